#pragma once
// The client's connection with the conference server: connect, versions, room list,
// login, commands, and the notifications that PollRecv dispatches on the caller's thread.
// Texts passed in and out are UTF-8; records keep the wire layout (GBK text fields).

#include "confmgr/ConfProtocol.h"
#include "confmgr/IConfUserManager.h"

class IConfNotify {
public:
    virtual void OnLockConf(BYTE lockState) = 0;
    // The connection is already closed when this runs.
    virtual void OnKickUser(WORD leftTime, const char* reason) = 0;
    // data is valid only during the call.
    virtual void OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length) = 0;
    virtual void OnRecvVideo(WORD userId, WORD result, DWORD value) = 0;
    virtual void OnBroadcastVideo(WORD userId, WORD result, BYTE videoState, DWORD value) = 0;
    virtual void OnSpeekStatus(WORD userId, BYTE status, BYTE extra, DWORD value) = 0;
    virtual void OnObtainChair() = 0;
    virtual void OnConfMode(BYTE mode) = 0;
    virtual void OnConfPrivateData(WORD offset, WORD size, const BYTE* data) = 0;
    virtual void OnUserPrivateData(WORD userId, WORD offset, WORD size, const BYTE* data) = 0;
    // Never called by the manager: a lost connection is a negative PollRecv.
    virtual void OnDisconnect() = 0;
    virtual ~IConfNotify() = default;
};

class IConfManager {
public:
    virtual void SetNotify(IConfNotify* notify) = 0;
    virtual IConfUserManager* GetUserManager() = 0;
    virtual ST_CONFERENCE_INFO* GetConfInfo() = 0;

    // Connects to the first server of the list that answers and exchanges versions.
    // serverVersion receives 12 bytes (always terminated). Result: the server's entry
    // count, or -1 connect failed, -2 request not sent, -3 no or short answer.
    virtual int ConnectServerList(const ST_SERVER_ADDR* servers, int count, const char* clientVersion,
                                  char* serverVersion) = 0;
    // As above for one server; *servers receives the server's entries (owned by the
    // manager, valid until the next connect or the manager's end).
    virtual int ConnectServer(const char* host, WORD port, const char* clientVersion, char* serverVersion,
                              ST_SERVER_ADDR** servers) = 0;
    // *entries is owned by the manager, valid until the next call or its end.
    virtual int GetUpdateServerAddr(GUID clientGuid, const char* version, ST_UPDATE_SERVER_ADDR** entries) = 0;
    // digest: the 32 lowercase hex characters of the password's MD5.
    virtual int GetConfList(const char* userName, const char* digest, ST_CONF_LIST_ITEM** list, int* total) = 0;
    virtual void FreeConfList() = 0;
    // 0 entered, 4096 removed and not yet allowed back, else a failure or the server's code.
    virtual int LoginConf(DWORD confId, const char* userName, const char* digest, BYTE loginFlag) = 0;
    virtual WORD GetKickLeftTime() = 0;

    virtual int GetLastTransmitData(void* buffer, int capacity) = 0;
    virtual int UpdateDeviceInfo(BYTE hasAudio, BYTE hasVideo, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                                 BYTE audioDevicesCount, BYTE audioDeviceIndex) = 0;
    virtual int ObtainLeading() = 0;
    virtual int AbandonLeading() = 0;
    virtual int AwardLeading(WORD userId, BYTE status) = 0;
    // password: a text of at most 32 bytes; sent zero-padded.
    virtual int ObtainChair(const char* password) = 0;
    virtual int AbandonChair() = 0;
    virtual int LockConf(bool lock) = 0;
    virtual int KickUser(WORD userId, WORD leftTime, const char* reason) = 0;
    virtual int TransmitData(WORD target, WORD kind, const void* data, DWORD length) = 0;
    virtual int RecvVideo(WORD userId) = 0;
    virtual int BroadcastVideo(WORD userId, BYTE status) = 0;
    virtual int RequestSpeek(bool request) = 0;
    virtual int AwardSpeek(WORD userId, BYTE status) = 0;
    virtual int SendReserved352(BYTE value) = 0;
    virtual int SendReserved356() = 0;
    virtual int GetConfPrivateData(WORD offset, WORD size) = 0;
    virtual int SetConfPrivateData(WORD offset, DWORD length, const void* data, BYTE flag) = 0;
    virtual int GetUserPrivateData(WORD userId, WORD offset, WORD size) = 0;
    virtual int SetUserPrivateData(WORD userId, WORD offset, DWORD length, const void* data, BYTE flag) = 0;

    virtual void CloseConf() = 0;
    // Bytes received and dispatched, 0 when nothing arrived, negative when the connection
    // is lost or closed.
    virtual int PollRecv() = 0;

protected:
    ~IConfManager() = default;
};

extern "C" {
QV_EXPORT IConfManager* QV_CreateConfManager();
QV_EXPORT void QV_DestroyConfManager(IConfManager* manager);
// How long PollRecv waits for a message (50 ms unless set); 0 takes only what has already
// arrived, for an owner whose thread must never wait on the network. manager: one made by
// QV_CreateConfManager; null is ignored.
QV_EXPORT void QV_SetConfPollLimit(IConfManager* manager, int milliseconds);
}
