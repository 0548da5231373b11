#pragma once
// One TCP link to the media-stream server: its receive thread connects (at once, then
// again every retry interval until it is stopped), sends the hello, and hands every
// received message to the command thread through a pool of 100 buffers of 10,240 bytes.
// A buffer of length 0 marks the end of the link. Sends may come from any thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "streaming/QBufPool.h"
#include "streaming/StreamFormats.h"

class CNetMgr {
public:
    static constexpr int kPoolBuffers = 100;
    static constexpr DWORD kPoolBufferBytes = qvstream::kMaxMessage;
    static constexpr DWORD kRetryMs = 8000;

    explicit CNetMgr(DWORD retryMs = kRetryMs);
    ~CNetMgr();
    CNetMgr(const CNetMgr&) = delete;
    CNetMgr& operator=(const CNetMgr&) = delete;

    // false for a null address or port 0.
    bool Start(const char* ip, WORD port);
    bool SendData(const void* data, int length);
    bool CloseConnect();
    bool IsUp() const { return m_bStart.load(); }
    CQBufPool& Pool() { return m_pool; }

private:
    bool OpenConnect();
    bool ConnectServer();
    void ThreadProc();

    const DWORD m_retryMs;
    std::thread m_thread;
    CQBufPool m_pool{kPoolBuffers, kPoolBufferBytes};
    std::atomic<std::uint32_t> m_handle{0};
    std::string m_address;
    WORD m_port = 0;
    qv::CEvent m_stop{true};
    qv::CEvent m_wait{true};
    std::atomic<bool> m_bStart{false};
};
