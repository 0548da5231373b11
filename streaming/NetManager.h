#pragma once
// The streaming library's link to the media-stream server for one handle: connects and
// logs in, asks for another member's stream, keeps the link alive, sends the own stream,
// hands received stream data to the receiver and to the record sink, and reconnects on
// its own when the link breaks (logging in again, re-sending the open stream's header and
// repeating the last stream request every 3 s until it is accepted). Stream data, the
// header too, goes on a link only after that link's login; a header held back so goes
// right after the login. All protocol handling and every IStreamNotify call run on its
// command thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "streaming/StreamResult.h"

class CNetMgr;
class IStreamNotify;

// What the command thread feeds received streams into (the receiver).
class IStreamReceiver {
public:
    // A stream header (kind 0xAD payload).
    virtual HRESULT Open(const BYTE* header, std::size_t length) = 0;
    // One piece (kinds 0xAA..0xAC payload).
    virtual HRESULT OnData(const BYTE* data, std::size_t length) = 0;

protected:
    ~IStreamReceiver() = default;
};

// The handle that owns the manager: the record sink and the sender's header.
class IStreamOwner {
public:
    // 1 only when the record sink took it.
    virtual BOOL ForwardRecord(DWORD flag, const void* data, DWORD length) = 0;
    // The open stream's header once more, after a reconnection.
    virtual void SendHeaderAgain() = 0;

protected:
    ~IStreamOwner() = default;
};

class CNetManager {
public:
    static constexpr DWORD kRequestRepeatMs = 3000;

    // retryMs: how long a link waits between two connection attempts.
    explicit CNetManager(IStreamNotify* notify, DWORD retryMs = 8000);
    ~CNetManager();
    CNetManager(const CNetManager&) = delete;
    CNetManager& operator=(const CNetManager&) = delete;

    void Link(IStreamReceiver* receiver, IStreamOwner* owner);

    BOOL Connect(const char* ip, WORD port);
    BOOL SetLogin(WORD userId, DWORD password);
    BOOL Disconnect();
    BOOL ReqStartRecMediaData(BOOL bRec, WORD srcId, DWORD srcPassword);
    // Before a start request: after a reconnection the stream is asked for again.
    void MarkReceiveRequested(bool requested) { m_recvRequested = requested; }
    // FALSE before the link's login, and for frames while the server has not said to send.
    BOOL SendStreamData(BYTE kind, BYTE version, const BYTE* data, DWORD length, BOOL first, BOOL last);
    void SetStreamOpen(bool open) { m_streamOpen = open; }
    bool SendAllowed() const { return m_sendAllowed.load(); }
    bool LoggedIn() const { return m_loggedIn.load(); }
    // Whether the current link is connected (logged in or not).
    bool LinkUp();

private:
    void ThreadProc();
    void StopThread();
    bool SendLogin();
    bool SendMessage(const std::vector<BYTE>& message);
    void SendKeepAlive();
    void DealCmdData(const BYTE* data, std::size_t length);
    void OnLoginResponse(const BYTE* data, std::size_t length);
    void OnStreamData(const BYTE* data, std::size_t length);
    void ForwardRecord(const BYTE* payload, std::size_t length);
    void InternalReConnect();
    void Notify(int event, int value);
    std::shared_ptr<CNetMgr> CurrentLink();
    void ReplaceLink(std::shared_ptr<CNetMgr> link);
    // The login went out on link (unless it was replaced meanwhile).
    void MarkLoginSent(const std::shared_ptr<CNetMgr>& link);
    // Sends the login on link; once it has gone, stream data may follow.
    void LogIn(const std::shared_ptr<CNetMgr>& link);

    IStreamNotify* const m_notify;
    const DWORD m_retryMs;
    // Read by the command thread; the owner unlinks them once that thread has ended.
    std::atomic<IStreamReceiver*> m_receiver{nullptr};
    std::atomic<IStreamOwner*> m_owner{nullptr};

    std::thread m_thread;
    qv::CEvent m_stop{true};
    qv::CEvent m_relogin{true};
    qv::CEvent m_login{true};
    qv::CEvent m_requestRepeat{true};

    std::mutex m_linkLock;  // guards m_link and m_linkLoginSent (replaced by the command thread, used by senders)
    std::shared_ptr<CNetMgr> m_link;
    // The server takes nothing but a login first on a link and ends one that brings
    // anything else: stream data waits for the login of its link.
    bool m_linkLoginSent = false;
    std::mutex m_sendLock;  // one stream message at a time

    std::string m_address;
    WORD m_port = 0;
    std::atomic<WORD> m_userId{0};
    std::atomic<DWORD> m_password{0};
    std::atomic<WORD> m_srcId{0};
    std::atomic<DWORD> m_srcPassword{0};

    // A new login asked for on the caller's thread: the command thread starts its
    // reconnect pacing afresh from this tick.
    std::atomic<std::uint32_t> m_loginTick{0};
    std::atomic<bool> m_loginRestart{false};

    // Command thread only.
    int m_reconnectCount = 0;
    std::uint32_t m_lastStep = 0;
    bool m_reloginPending = false;
    std::uint32_t m_lastActive = 0;
    bool m_activeSent = false;
    std::uint32_t m_lastRequest = 0;
    std::uint32_t m_lastHeaderCopy = 0;
    bool m_headerCopyDue = true;
    std::vector<BYTE> m_header;

    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_sendAllowed{false};
    std::atomic<bool> m_requestAnswered{false};
    std::atomic<bool> m_streamOpen{false};
    std::atomic<bool> m_recvRequested{false};
};
