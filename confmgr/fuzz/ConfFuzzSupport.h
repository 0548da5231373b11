/*
 * Gives the conference manager's fuzz targets one sink object and one read-back routine.
 * TouchingNotify implements both the room and the member notification interfaces, so a single
 * instance can be set on the manager and on its user manager. Every callback that receives a
 * pointer reads each byte it is given and adds it into the one shared sum. ReadBack runs after the
 * messages have been dispatched. It walks the member table and the room strings through the public
 * getters and folds them into that same sum.
 */
#pragma once
// What the conference manager's fuzz targets share: sinks that read every byte they are
// handed (so a pointer past the message is caught) and a look at the member table.

#include <cstring>

#include "confmgr/ConfManager.h"

namespace conffuzz {

class TouchingNotify final : public IConfNotify, public IConfUserNotify {
public:
    // Unsigned, so overflow wraps instead of being undefined; its value matters only as something
    // every read feeds into.
    unsigned sum = 0;

    void Touch(const void* data, std::size_t length)
    {
        // Reads exactly length bytes from data, so the length the manager passes has to cover
        // memory that really belongs to the message.
        auto p = static_cast<const BYTE*>(data);
        for (std::size_t i = 0; i < length; ++i)
            sum += p[i];
    }
    // strlen reads up to the first zero byte, so a name or reason without a terminator is read
    // past its field.
    void TouchText(const char* text) { Touch(text, std::strlen(text)); }

    void OnLockConf(BYTE) override {}
    void OnKickUser(WORD, const char* reason) override { TouchText(reason); }
    void OnTransmitData(WORD, WORD, WORD, const BYTE* data, WORD length) override { Touch(data, length); }
    void OnRecvVideo(WORD, WORD, DWORD) override {}
    void OnBroadcastVideo(WORD, WORD, BYTE, DWORD) override {}
    void OnSpeekStatus(WORD, BYTE, BYTE, DWORD) override {}
    void OnObtainChair() override {}
    void OnConfMode(BYTE) override {}
    void OnConfPrivateData(WORD, WORD size, const BYTE* data) override { Touch(data, size); }
    void OnUserPrivateData(WORD, WORD, WORD size, const BYTE* data) override { Touch(data, size); }
    void OnDisconnect() override {}
    // Only the name up to its terminator is read, while OnUserDeviceInfo reads the whole record.
    void OnUserAdd(const ST_USER_INFO* user) override { TouchText(user->szUserName); }
    void OnUserRemove(WORD, BYTE) override {}
    void OnUserDeviceInfo(const ST_USER_INFO* user) override { Touch(user, sizeof(*user)); }
    void OnUserLeadingStatus(WORD, BYTE, BYTE) override {}
    void OnUserType(WORD, BYTE) override {}
};

// Reads the member table and the room information the way the client's panels do.
inline void ReadBack(CConfManager& manager, TouchingNotify& notify)
{
    IConfUserManager* users = manager.GetUserManager();
    const int count = users->GetUserCount();
    // One slot more than the reported count, so the vector is never empty and data() points at
    // storage even when the table has no members.
    std::vector<ST_USER_INFO> all(static_cast<std::size_t>(count) + 1);
    // The loop uses the number actually copied, not count, so a table that changed size between
    // the two calls is still read within what was filled.
    const int copied = users->GetAllUsers(all.data(), static_cast<int>(all.size()));
    for (int i = 0; i < copied; ++i) {
        char name[200];
        // The name is only read back when the lookup reports a positive length.
        if (users->GetUserName(all[i].wUserID, name, sizeof(name)) > 0)
            notify.TouchText(name);
        notify.sum += users->GetUserVideoState(all[i].wUserID);
    }
    const ST_CONFERENCE_INFO* info = manager.GetConfInfo();
    notify.TouchText(info->szConfName);
    notify.TouchText(info->szAVServerIP);
    notify.TouchText(info->szMediaServerIP);
    // Sized by the manager's own copy constant; the return value is added to the sum, so the copy
    // call cannot be dropped.
    BYTE layout[CConfManager::kLayoutCopySize];
    notify.sum += static_cast<unsigned>(manager.GetLastTransmitData(layout, sizeof(layout)));
}

}  // namespace conffuzz
