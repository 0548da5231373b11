#pragma once
// The client's one connection with the conference server. Every operation, receiving
// included, runs on the caller's thread; the owner polls with PollRecv.

#include <cstdint>
#include <memory>
#include <vector>

#include "confmgr/ConfUserManager.h"
#include "confmgr/ConnectThread.h"
#include "confmgr/IConfManager.h"
#include "platform/Clock.h"

class CConfManager final : public IConfManager {
public:
    CConfManager();
    ~CConfManager();
    CConfManager(const CConfManager&) = delete;
    CConfManager& operator=(const CConfManager&) = delete;

    void SetNotify(IConfNotify* notify) override { m_notify = notify; }
    IConfUserManager* GetUserManager() override { return &m_users; }
    ST_CONFERENCE_INFO* GetConfInfo() override { return &m_confInfo; }

    int ConnectServerList(const ST_SERVER_ADDR* servers, int count, const char* clientVersion,
                          char* serverVersion) override;
    int ConnectServer(const char* host, WORD port, const char* clientVersion, char* serverVersion,
                      ST_SERVER_ADDR** servers) override;
    int GetUpdateServerAddr(GUID clientGuid, const char* version, ST_UPDATE_SERVER_ADDR** entries) override;
    int GetConfList(const char* userName, const char* digest, ST_CONF_LIST_ITEM** list, int* total) override;
    void FreeConfList() override;
    int LoginConf(DWORD confId, const char* userName, const char* digest, BYTE loginFlag) override;
    WORD GetKickLeftTime() override { return m_kickLeftTime; }

    int GetLastTransmitData(void* buffer, int capacity) override;
    int UpdateDeviceInfo(BYTE hasAudio, BYTE hasVideo, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                         BYTE audioDevicesCount, BYTE audioDeviceIndex) override;
    int ObtainLeading() override { return SendHeaderOnly(REQUEST_OBTAIN_LEADING); }
    int AbandonLeading() override { return SendHeaderOnly(REQUEST_ABANDON_LEADING); }
    int AwardLeading(WORD userId, BYTE status) override;
    int ObtainChair(const char* password) override;
    int AbandonChair() override { return SendHeaderOnly(REQUEST_ABANDON_CHAIR); }
    int LockConf(bool lock) override;
    int KickUser(WORD userId, WORD leftTime, const char* reason) override;
    int TransmitData(WORD target, WORD kind, const void* data, DWORD length) override;
    int RecvVideo(WORD userId) override;
    int BroadcastVideo(WORD userId, BYTE status) override;
    int RequestSpeek(bool request) override;
    int AwardSpeek(WORD userId, BYTE status) override;
    int SendReserved352(BYTE value) override;
    int SendReserved356() override { return SendHeaderOnly(REQUEST_RESERVED_356); }
    int GetConfPrivateData(WORD offset, WORD size) override;
    int SetConfPrivateData(WORD offset, DWORD length, const void* data, BYTE flag) override;
    int GetUserPrivateData(WORD userId, WORD offset, WORD size) override;
    int SetUserPrivateData(WORD userId, WORD offset, DWORD length, const void* data, BYTE flag) override;

    void CloseConf() override;
    int PollRecv() override;

    // Handles one received message as a poll would; for callers that feed bytes directly.
    void DispatchMessage(const BYTE* data, int length);

    // The time source of the keep-alive (default: the process clock).
    void SetClock(qv::IClock* clock) { m_clock = clock; }
    // Limits of the synchronous exchanges and of the list connect, in milliseconds.
    void SetLimits(int exchangeMs, int loginMs, int listConnectMs);
    // How long one poll waits for a message, in milliseconds (50 unless set); an owner
    // whose thread must never wait polls with 0 and takes only what has arrived.
    void SetPollLimit(int pollMs) { m_pollLimitMs = pollMs < 0 ? 0 : pollMs; }
    bool IsConnected() const { return m_connected; }
    // The result code of the last chair refusal received (ChairRefusal.h).
    WORD ChairRefusal() const { return m_chairRefusal; }
    // The result code of the last removal of this client received (KickCause.h).
    WORD KickCause() const { return m_kickCause; }

    static constexpr int kLayoutCopySize = 1024;

private:
    std::uint32_t Tick() { return m_clock ? m_clock->TickMs() : qv::GetTickCount(); }
    int SendData(const void* data, int length);
    void CloseSocket();
    int CreateSocket(const char* host, WORD port);
    int CreateSocketList(const ST_SERVER_ADDR* servers, int count);
    int Receive(int limitMs);
    int ExchangeVersion(const char* clientVersion, char* serverVersion, int* received);
    // A request of only the header, built in the send buffer.
    int SendHeaderOnly(WORD cmdId);
    void ReadLoginMembers();
    void AddMembers(const BYTE* data, int length, bool* last);
    bool IsOwnChair() const { return m_confInfo.bUserType == 0; }

    void OnKickUserMessage(const BYTE* data, int length);
    void OnConfPrivateDataMessage(const BYTE* data, int length);
    void OnUserPrivateDataMessage(const BYTE* data, int length);
    void OnTransmitDataMessage(const BYTE* data, int length);

    IConfNotify* m_notify = nullptr;
    ST_CONFERENCE_INFO m_confInfo;
    CConfUserManager m_users;
    std::unique_ptr<ST_CONF_LIST_ITEM[]> m_confList;
    std::unique_ptr<ST_SERVER_ADDR[]> m_serverList;
    std::unique_ptr<ST_UPDATE_SERVER_ADDR[]> m_updateList;
    std::uint32_t m_handle = 0;
    char m_host[16] = {};
    DWORD m_port = 0;
    std::vector<std::unique_ptr<CConnectThread>> m_workers;
    bool m_connected = false;
    std::uint32_t m_lastKeepAliveAnswer = 0;
    std::uint32_t m_lastKeepAliveRequest = 0;
    WORD m_kickLeftTime = 0;
    bool m_stop = false;
    std::vector<BYTE> m_recvBuffer;
    std::vector<BYTE> m_sendBuffer;
    DWORD m_layoutLength = 0;
    BYTE m_layoutCopy[kLayoutCopySize];
    qv::IClock* m_clock = nullptr;
    int m_exchangeLimitMs = 10000;
    int m_loginLimitMs = 20000;
    int m_listConnectLimitMs = 10000;
    int m_pollLimitMs = 50;
    WORD m_chairRefusal = 0;
    WORD m_kickCause = 0;
};
