#pragma once
// The TCP session of one media-control object with the audio/video server: connect,
// connect word and login, keep-alive, reconnect after a failure, and the timing of the
// re-sent receive requests. The owner reads the server's messages through the handler.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/WinTypes.h"

class IMdSessionHandler {
public:
    // One whole message from the server, on the session thread.
    virtual void ProcessRecvData(const BYTE* pData, int nLength) = 0;
    // A connect attempt failed or the connection was lost (never while stopping).
    virtual void OnSessionDown() = 0;
    // The re-send interval has passed while the re-send flag is set.
    virtual BOOL ResendAVList() = 0;

protected:
    virtual ~IMdSessionHandler() = default;
};

struct ST_MD_SESSION_OPTIONS {
    qv::IClock* pClock = nullptr;  // nullptr: the default clock
    int nRecvTimeoutMs = 2000;     // real wait of one receive call
    DWORD dwRetryMs = 2000;        // clock time between connect attempts
    int nPollMs = 0;               // longest real wait between clock checks while waiting;
                                   // 0: sleep until due (a hand-moved clock needs checks)
};

class CMediaSession {
public:
    static constexpr DWORD kActiveAnswerMs = 20000;
    static constexpr DWORD kActiveRepeatMs = 1000;
    static constexpr DWORD kResendMs = 5000;

    // bFull: the main camera's session (connect word, failure notices, pause after a
    // lost connection). szClass names the owner in trace lines.
    CMediaSession(IMdSessionHandler* pHandler, bool bFull, const char* szClass);
    ~CMediaSession();
    CMediaSession(const CMediaSession&) = delete;
    CMediaSession& operator=(const CMediaSession&) = delete;

    void SetOptions(const ST_MD_SESSION_OPTIONS& options);
    qv::IClock& Clock() const;

    // Stores the server and login values and starts the session thread if none runs.
    // The IP text is cut to 15 characters. Returns whether a thread runs.
    BOOL Start(WORD wLocalMediaID, const char* szServerIP, WORD wServerPort, DWORD dwPassword);
    // Sets the stop flag, shuts the connection down, waits for the thread and closes.
    void Stop();
    // Stop flag, and the connection shut down without waiting, so that a send blocked on
    // a server that no longer reads returns.
    void Interrupt();

    // One message on the session. 0 when not connected while stopping, or when the
    // transport took fewer bytes than given (the session is then marked lost).
    BOOL Send(const void* pData, int nLength);

    bool IsConnected() const { return m_bConnected; }
    bool IsStopping() const { return m_bStop; }
    bool IsRunning() const { return m_thread.joinable(); }
    // Whether the caller runs on this session's thread (which Stop cannot wait for).
    bool IsSessionThread() const;
    WORD LocalMediaID() const { return m_wLocalMediaID; }
    std::string ServerIP() const;

    // Tick of the last RESPONSE_MD_ACTIVE (0 before the first).
    DWORD LastActiveAnswer() const { return m_dwLastActiveAnswer; }

    void SetResendNeeded(bool bNeeded) { m_bResendNeeded = bNeeded; }
    bool IsResendNeeded() const { return m_bResendNeeded; }
    // Marks now as the time of the last re-send.
    void NoteResend();

    // Makes a session thread waiting between connect attempts look at the clock and its
    // state at once. Stopping calls it; a test calls it after moving its clock.
    void Wake();
    // How long a thread waiting until dwMs have passed since dwStart sleeps at `now` before
    // it looks again (milliseconds, 0 when due already).
    int ClockWaitMs(DWORD dwStart, DWORD dwMs, DWORD now) const;

private:
    void ThreadPro();
    bool Connect();
    void CloseHandle();
    // Waits until dwMs of clock time have passed since dwStart, or until stopping.
    void WaitClock(DWORD dwStart, DWORD dwMs);
    void AfterReceive();

    IMdSessionHandler* m_pHandler;
    const bool m_bFull;
    const std::string m_strClass;
    ST_MD_SESSION_OPTIONS m_options;

    std::thread m_thread;
    std::atomic<std::uint32_t> m_hSocket{0};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bResendNeeded{false};
    // WaitClock sleeps on m_wake; Wake notifies it under m_waitLock so no wake-up is lost.
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    std::uint64_t m_wakeCount = 0;

    mutable std::mutex m_serverLock;
    WORD m_wLocalMediaID = 0;
    char m_szServerIP[16] = {};
    WORD m_wServerPort = 0;
    DWORD m_dwPassword = 0;

    std::atomic<DWORD> m_dwLastActiveAnswer{0};
    std::atomic<DWORD> m_dwLastActiveSent{0};
    std::atomic<DWORD> m_dwLastResend{0};
    std::vector<BYTE> m_recvBuffer;
};
