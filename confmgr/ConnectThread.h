#pragma once
// One worker of a parallel connect to a list of conference servers. The first worker
// whose connect succeeds hands its handle over; the others close theirs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/Sync.h"
#include "platform/WinTypes.h"

// What the workers of one list connect share with the caller. Kept alive by every worker,
// so a caller that stops waiting leaves nothing dangling.
struct ConnectRace {
    static constexpr std::uint32_t kClosed = 0xFFFFFFFFu;  // the caller stopped waiting
    std::atomic<std::uint32_t> winner{0};
    char host[16] = {};
    WORD port = 0;
    std::atomic<int> pending{0};
    qv::CEvent finished{true, false};  // a worker won, or every worker failed
};

class CConnectThread {
public:
    CConnectThread(std::shared_ptr<ConnectRace> race, const char* host, WORD port);
    // Waits for the thread; Abort first when it may still be connecting.
    virtual ~CConnectThread();
    CConnectThread(const CConnectThread&) = delete;
    CConnectThread& operator=(const CConnectThread&) = delete;

    void Start();
    // Ends a connect still in progress, so the destructor's wait is short.
    void Abort();

protected:
    virtual void Run();

private:
    std::shared_ptr<ConnectRace> m_race;
    char m_host[16] = {};
    WORD m_port = 0;
    std::thread m_thread;
    std::atomic<std::uint32_t> m_attempt{0};
    std::atomic<bool> m_aborted{false};
};
