/*
 * Checks CWorkThread's start, exit code, naming and auto-delete through two subclasses. One blocks
 * in Run on an event until the test releases it, and the other records its own deletion.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "media/buffers/WorkThread.h"
#include "platform/Sync.h"

namespace {

class CountingThread : public CWorkThread {
public:
    CountingThread() : CWorkThread("counter", 7) {}
    // Joining here ends the thread before runs and release, which Run uses, are destroyed.
    ~CountingThread() override { Join(); }
    int Run() override
    {
        ++runs;
        release.Wait();
        return 42;
    }
    std::atomic<int> runs{0};
    qv::CEvent release{true, false};
};

class SelfDeletingThread : public CWorkThread {
public:
    SelfDeletingThread(std::atomic<int>* deleted, qv::CEvent* done) : m_deleted(deleted), m_done(done) {}
    ~SelfDeletingThread() override
    {
        ++*m_deleted;
        m_done->Set();
    }
    int Run() override { return 1; }

private:
    std::atomic<int>* m_deleted;
    qv::CEvent* m_done;
};

}  // namespace

TEST(WorkThread, StartedTwiceRunsOnceAndReportsItsExitCode)
{
    CountingThread thread;
    EXPECT_EQ(thread.Name(), "counter");
    EXPECT_EQ(thread.Param(), 7);
    ASSERT_TRUE(thread.Start());
    // Run is still blocked, so the second Start returns TRUE without creating a second thread, and
    // runs ending at 1 confirms it.
    ASSERT_TRUE(thread.Start());
    DWORD code = 0;
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // The thread is running, so this applies at once: nice -4, kept at the old level if the system
    // refuses.
    thread.SetPriority(THREAD_PRIORITY_HIGHEST);
    thread.release.Set();
    thread.Join();
    EXPECT_EQ(thread.runs.load(), 1);
    ASSERT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 42u);
}

TEST(WorkThread, UnnamedThreadAndAutoDelete)
{
    CWorkThread plain;
    EXPECT_EQ(plain.Name(), "No name");

    // Static: the thread may still be inside Set when the test returns.
    static std::atomic<int> deleted{0};
    static qv::CEvent done(true, false);
    auto* thread = new SelfDeletingThread(&deleted, &done);
    thread->SetAutoDelete(TRUE);
    ASSERT_TRUE(thread->Start());
    // The event is set only by the destructor, so this wait shows that the worker deleted the
    // object after Run.
    ASSERT_TRUE(done.Wait(10000));
    EXPECT_EQ(deleted.load(), 1);
}
