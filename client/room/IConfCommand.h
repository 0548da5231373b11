#pragma once
// The commands the panels send to the conference through the main frame.

#include "confmgr/ConfProtocol.h"

class IConfCommand {
public:
    // Toggles between asking for the floor and giving it up, by the own speak status.
    virtual int RequestSpeek() = 0;
    virtual int AwardSpeek(WORD userId, BYTE status) = 0;
    virtual int ObtainLeading() = 0;
    virtual int Abandonleading() = 0;
    virtual int AwardLeading(WORD userId, BYTE status) = 0;
    virtual int BroadcastVideo(WORD userId, BYTE status) = 0;
    // Own cameras are answered at once without a request.
    virtual int RecvVideo(WORD mediaId, bool start) = 0;
    virtual int UpdateDevice(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                             BYTE audioDevicesCount, BYTE audioDeviceIndex) = 0;
    // password: a buffer of at least 32 bytes.
    virtual int ObtainChair(const char* password) = 0;
    virtual int AbandonChair() = 0;
    virtual int KickUser(WORD userId, WORD leftTime, const char* reason) = 0;
    virtual int LockConf() = 0;
    virtual int UnlockConf() = 0;
    virtual int SendUserData(WORD target, WORD kind, const void* data, WORD length) = 0;
    // A copy of every member record; the caller frees it with delete[]. Returns the count.
    virtual int GetUserArray(ST_USER_INFO** users) = 0;
    virtual void GetMyUserInfo(ST_USER_INFO* info) = 0;

protected:
    ~IConfCommand() = default;
};
