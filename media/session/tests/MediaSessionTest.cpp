// The session thread's waits between connect attempts: due on the injected clock, ended at
// once by stopping, and asleep for the whole pause rather than in short steps.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/testing/WaitUntil.h"
#include "media/session/MediaSession.h"
#include "platform/qtcpc/qtcpc.h"

namespace {

using qv::test::WaitUntil;

class CountingHandler : public IMdSessionHandler {
public:
    void ProcessRecvData(const BYTE*, int) override {}
    void OnSessionDown() override { ++downs; }
    BOOL ResendAVList() override { return TRUE; }
    std::atomic<int> downs{0};
};

// A loopback port nobody listens on: connect attempts there fail at once.
WORD ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class MediaSessionTest : public ::testing::Test {
protected:
    MediaSessionTest() : m_clock(5000), m_session(&m_handler, true, "CMediaSessionTest")
    {
        qtcpc_Startup();
        m_options.pClock = &m_clock;
        m_session.SetOptions(m_options);
    }
    ~MediaSessionTest() override
    {
        m_session.Stop();
        qtcpc_Cleanup();
    }

    bool StartFailing() { return m_session.Start(0x104, "127.0.0.1", ClosedPort(), 1234) != FALSE; }

    qv::ManualClock m_clock;
    ST_MD_SESSION_OPTIONS m_options;
    CountingHandler m_handler;
    CMediaSession m_session;
};

TEST_F(MediaSessionTest, RetryPauseIsOneSleepUntilDue)
{
    // Without a poll limit a waiting thread sleeps until the attempt is due, not in steps.
    EXPECT_EQ(m_session.ClockWaitMs(5000, 2000, 5000), 2000);
    EXPECT_EQ(m_session.ClockWaitMs(5000, 2000, 6500), 500);
    EXPECT_EQ(m_session.ClockWaitMs(5000, 2000, 7000), 0);
    EXPECT_EQ(m_session.ClockWaitMs(5000, 2000, 9000), 0);
    EXPECT_EQ(m_session.ClockWaitMs(0xFFFFFF00u, 2000, 0x100u), 1488);  // across the tick's wrap
    // A poll limit caps each sleep, so a hand-moved clock is looked at again.
    m_options.nPollMs = 20;
    m_session.SetOptions(m_options);
    EXPECT_EQ(m_session.ClockWaitMs(5000, 2000, 5000), 20);
    EXPECT_EQ(m_session.ClockWaitMs(5000, 2000, 6995), 5);
}

TEST_F(MediaSessionTest, StopEndsTheRetryPauseAtOnce)
{
    m_options.dwRetryMs = 600000;  // a pause no test run outlasts
    m_session.SetOptions(m_options);
    ASSERT_TRUE(StartFailing());
    ASSERT_TRUE(WaitUntil([&] { return m_handler.downs >= 1; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        m_session.Stop();
        stopped = true;
    });
    const bool ended = WaitUntil([&] { return stopped.load(); });
    if (!ended) {  // a thread that missed the stop still ends, so that the test does
        m_clock.Advance(m_options.dwRetryMs);
        m_session.Wake();
    }
    stopper.join();
    EXPECT_TRUE(ended);
}

TEST_F(MediaSessionTest, NextAttemptComesWhenTheClockReachesTheRetryTime)
{
    ASSERT_TRUE(StartFailing());
    ASSERT_TRUE(WaitUntil([&] { return m_handler.downs >= 1; }));
    EXPECT_EQ(m_handler.downs, 1);
    m_clock.Advance(m_options.dwRetryMs);
    m_session.Wake();
    ASSERT_TRUE(WaitUntil([&] { return m_handler.downs >= 2; }));
    m_clock.Advance(m_options.dwRetryMs);
    m_session.Wake();
    ASSERT_TRUE(WaitUntil([&] { return m_handler.downs >= 3; }));
}

}  // namespace
