#pragma once
// The member table inside the conference manager: one record per member keyed by user id,
// guarded by a re-entrant lock; the sink is called after the lock is left, except
// OnUserRemove, which runs under the lock while the record is still readable.

#include <atomic>
#include <map>
#include <memory>

#include "confmgr/IConfUserManager.h"
#include "platform/Sync.h"

class CConfUserManager final : public IConfUserManager {
public:
    CConfUserManager() = default;
    ~CConfUserManager() override;
    CConfUserManager(const CConfUserManager&) = delete;
    CConfUserManager& operator=(const CConfUserManager&) = delete;

    void SetNotify(IConfUserNotify* notify) override { m_notify = notify; }
    void Lock() override { m_lock.Lock(); }
    void Unlock() override { m_lock.Unlock(); }
    ST_USER_INFO* FindUser(WORD userId) override;
    int GetUserCount() override { return m_count.load(); }
    int GetAllUsers(ST_USER_INFO* users, int capacity) override;
    int GetUserName(WORD userId, char* name, int size) override;
    BYTE GetUserVideoState(WORD userId) override;

    // What the manager changes as the server's messages arrive.
    void AddUser(const ST_USER_INFO* user);
    void RemoveUser(WORD userId, BYTE reason);
    void RemoveAllUsers();
    // userId and the six device bytes in the order of the device-info messages.
    void SetDeviceInfo(WORD userId, const BYTE deviceBytes[6]);
    void SetLeadingStatus(WORD userId, BYTE status, BYTE extra);
    void SetUserType(WORD userId, BYTE userType);
    void SetSpeekStatus(WORD userId, BYTE status);
    void SetVideoState(WORD userId, BYTE state);
    // Copies size bytes into the member's private data at offset; false when the member
    // is unknown or the range does not fit.
    bool SetPrivateData(WORD userId, WORD offset, WORD size, const BYTE* data);

private:
    ST_USER_INFO* FindLocked(WORD userId);

    IConfUserNotify* m_notify = nullptr;
    qv::CCriticalSection m_lock;
    std::map<WORD, std::unique_ptr<ST_USER_INFO>> m_users;
    std::atomic<int> m_count{0};
};
