#pragma once
// The whiteboard's one TCP connection to its server through qtcpc. A receive thread
// connects (retrying every 8 s, up to 1,000,000 attempts), then turns every received
// message into a filled buffer of its queue (8 buffers of 65,536 bytes); the end of the
// connection arrives as one empty buffer. An object serves one connection; the owner
// replaces it for a reconnect.
//
// Threads: the receive thread produces; the owner consumes the queue and may send from
// its own thread (callers serialise their sends). CloseConnect cancels a running connect
// attempt and the retry wait, and must not be called on the receive thread. The owner's
// change sink runs on the receive thread once the link is up and after every buffer it
// queues, so the owner can sleep until then.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Sync.h"
#include "whiteboard/BufferQueue.h"
#include "whiteboard/WBThread.h"

class CNetMgr : public CWBThread {
public:
    static constexpr DWORD kBufferCount = 8;
    static constexpr DWORD kBufferSize = 65536;
    static constexpr DWORD kRetryMs = 8000;
    static constexpr DWORD kMaxAttempts = 1000000;

    explicit CNetMgr(DWORD retryMs = kRetryMs, std::function<void()> onChange = {});
    ~CNetMgr() override;

    int StartConnect(const char* address, WORD port);
    int OpenConnect();
    int ConnectServer();
    int SendData(const void* p, int size);
    int CloseConnect();
    bool IsStarted() const { return m_bStart.load(); }
    CBufferQueue& Queue() { return m_queue; }

protected:
    int ThreadProc() override;

private:
    CBufferQueue m_queue{kBufferCount, kBufferSize};
    std::mutex m_handleLock;  // guards m_handle and m_closing against CloseConnect
    std::uint32_t m_handle = 0;
    bool m_closing = false;
    std::string m_address;
    WORD m_port = 0;
    qv::CEvent m_exit{true, false};
    qv::CEvent m_retry{true, false};
    std::atomic<bool> m_bStart{false};
    DWORD m_retryMs;
    const std::function<void()> m_onChange;
};
