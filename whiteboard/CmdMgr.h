#pragma once
// The whiteboard's session with its server: owns the connection (replaced on every
// reconnect), runs the command thread that logs in, sends the heartbeat every 20 s,
// reports reconnects with their back-off and dispatches every server message, and builds
// every client message. Whiteboard records from the server are copied into a queue of 10
// buffers that the frame drains on the UI thread.
//
// Threads: Connect, Disconnect, SetLoginInfo and the senders run on the UI thread; the
// dispatcher, login, heartbeat and reconnect logic on the command thread, which also
// calls IWBNotify, IWBFileService and IWBFrameLink. Every send of the connection goes
// through one lock. Connect and Disconnect wait for the command thread and must not be
// called on it. Time comes from the injected clock. Between turns the command thread
// sleeps until a message or the link arrives, a login is asked for, it is stopped, or the
// next heartbeat or reconnect step is due.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "whiteboard/BufferQueue.h"
#include "whiteboard/IWBDataSender.h"
#include "whiteboard/IWBFileService.h"
#include "whiteboard/IWBFrameLink.h"
#include "whiteboard/IWBNotify.h"
#include "whiteboard/NetMgr.h"
#include "whiteboard/WBProtocol.h"
#include "whiteboard/WBThread.h"

class CCmdMgr : public CWBThread, public IWBDataSender {
public:
    static constexpr DWORD kQueueCount = 10;
    static constexpr DWORD kQueueBufferSize = 10240;
    static constexpr std::uint32_t kHeartbeatMs = 20000;
    static constexpr std::uint32_t kBackoffStepMs = 8000;
    static constexpr std::uint32_t kBackoffMaxMs = 16000;
    static constexpr std::size_t kListStart = 1048576;
    // The largest folder list a server may announce.
    static constexpr std::size_t kListMax = 64u * 1024u * 1024u;

    explicit CCmdMgr(qv::IClock* clock = nullptr);
    ~CCmdMgr() override;

    int Connect(const char* address, WORD port);
    int Disconnect();
    int SetLoginInfo(DWORD meetingId, DWORD userId, DWORD loginParam);
    void SetNotify(IWBNotify* notify);
    void SetFrame(IWBFrameLink* frame);
    void SetFileTrsMgr(IWBFileService* service);
    // Passes a code on to the client's sink (any thread; the sink only posts).
    void Notify(int code, int value);
    // The retry interval of new connections (tests shorten it).
    void SetConnectRetryMs(DWORD ms) { m_retryMs = ms; }
    // Makes the command thread take a turn now, reading the clock afresh (after a test
    // moved the injected clock).
    void Wake();
    // Turns the command thread has finished (tests).
    std::uint32_t Turns() const { return m_turns.load(); }
    // How long the command thread sleeps after a turn: until the next heartbeat, or the
    // next reconnect step while a login or reconnect waits for the link (pending is
    // kEventReconnect, kEventLogin or kEventNone).
    static std::uint32_t TurnSleepMs(std::uint32_t now, std::uint32_t lastActive, int pending, bool up,
                                     std::uint32_t attempts, std::uint32_t backoffBase);

    enum { kEventNone = 0, kEventStop, kEventReconnect, kEventLogin };

    int SendWBData(const void* records, WORD n) override;
    int SendFileRequest(WORD uploadNumber, const BYTE* folderKey, BYTE folderUpload, WORD fileCount, BYTE copyFlag,
                        BYTE zero, WORD width, WORD height, const char* gbkName);
    int SendFileResult(const BYTE* key, WORD result);
    int DocRename(const BYTE* key, const char* gbkName);
    int DocDelete(const BYTE* key);
    int DocMove(const BYTE* key, const BYTE* key2, const BYTE* target);
    int DocNewFolder(const BYTE* parent, const char* gbkName);
    int DocRefreshList();

    // The frame's record queue.
    CBufferQueue& WBDataQueue() { return m_wbQueue; }

    // Logins sent on this object so far, and how many had been sent when the last record
    // block went out. The server keeps a block only when it came after the session's
    // login, so a board whose records went out after login n belongs to session n.
    DWORD LoginsSent() const { return m_loginsSent; }
    DWORD SessionOfLastRecords();

    // Handles one received message as the command thread does (exposed for the fuzz
    // target and tests).
    void Dispatch(const BYTE* data, std::size_t size);

protected:
    int ThreadProc() override;

private:
    int Send(WORD cmd, const void* payload, std::size_t length);
    int SendLogin();
    // key[16], u8 n, n bytes of the name cut at a whole GBK character.
    int SendKeyAndName(WORD cmd, const BYTE* key, const char* gbkName);
    bool InternalReConnect();
    // Ends the command thread (not on it) and closes the connection.
    void StopSession();
    void CloseConnection();
    // A folder list arrives in chunks in order from position 0; it is handed on once its
    // total has come, and dropped at a chunk that does not continue it inside the total.
    void OnListChunk(WORD result, const BYTE* payload, std::size_t length);
    void QueueRecords(const BYTE* records, std::size_t n);
    // The first of stop, reconnect and login that is set within ms; 0 when none.
    int WaitEvents(std::uint32_t ms);
    // Sleeps up to ms, or until stop or Wake.
    void SleepUntilWoken(std::uint32_t ms);
    // The wait of back-off steps before the next reconnect step may start.
    static std::uint32_t BackoffMs(int pending, std::uint32_t attempts);

    qv::IClock& m_clock;
    CBufferQueue m_wbQueue{kQueueCount, kQueueBufferSize};

    std::mutex m_sendLock;  // guards m_net's use for sending and its replacement
    std::unique_ptr<CNetMgr> m_net;
    std::atomic<DWORD> m_loginsSent{0};  // counted under m_sendLock
    DWORD m_recordsSession = 0;          // guarded by m_sendLock
    DWORD m_retryMs = CNetMgr::kRetryMs;

    std::mutex m_eventLock;  // guards the event flags
    std::condition_variable m_eventChanged;
    bool m_stop = false;
    bool m_reconnect = false;
    bool m_login = false;
    bool m_wake = false;  // something arrived since the turn began
    std::atomic<std::uint32_t> m_turns{0};

    std::atomic<DWORD> m_meetingId{0}, m_userId{0}, m_loginParam{0};
    std::string m_address;
    WORD m_port = 0;
    std::atomic<bool> m_relogin{false};
    std::atomic<std::uint32_t> m_attempts{0};  // set by SetLoginInfo, used by the thread
    std::atomic<std::uint32_t> m_backoffBase{0};
    std::uint32_t m_lastActive = 0;
    bool m_activeSent = false;

    std::mutex m_sinkLock;  // guards the three sink pointers
    IWBNotify* m_notify = nullptr;
    IWBFrameLink* m_frame = nullptr;
    IWBFileService* m_files = nullptr;

    std::vector<BYTE> m_list;  // folder list reassembly (command thread only)
    std::size_t m_listTotal = 0;
    std::size_t m_listReceived = 0;
    bool m_listValid = false;
};
