// The job monitor: jobs are helper programs in process groups of their own; the job-done
// event, the recorded job id, deleting a job with its helpers and removing stale jobs.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "docconv/PrinterMonitorThread.h"
#include "docconv/ThreadBase.h"
#include "docconv/tests/ConvertCorpus.h"

namespace {

// Every test on this fixture relies on Start succeeding for a named printer.
class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_monitor.Start()); }
    CPrinterMonitorThread m_monitor{"Oblimar Printer"};
};

}  // namespace

TEST_F(MonitorTest, AJobThatEndedBeforeTheWaitStillCounts)
{
    // ClearJob resets the job-done event and the recorded id, so the waits below reflect only the
    // job added next.
    m_monitor.ClearJob();
    // The job is added with true as its last argument, and the echo's output is expected back in
    // the outcome.
    const std::uint32_t id = m_monitor.AddJob("/bin/echo", {"page one"}, true);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(m_monitor.GetJobId(), id);
    CPrinterMonitorThread::Outcome outcome;
    // WaitJob(-1) blocks with no time limit. The echo may already have ended before the first
    // wait, and the loop still ends because the event stays set.
    while (!m_monitor.JobOutcome(id, &outcome))
        ASSERT_TRUE(m_monitor.WaitJob(-1));
    EXPECT_TRUE(m_monitor.WaitJob(0)) << "the event stays set until the next ClearJob";
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "page one\n");
    m_monitor.ClearJob();
    EXPECT_FALSE(m_monitor.WaitJob(0));
    EXPECT_EQ(m_monitor.GetJobId(), 0u);
}

TEST_F(MonitorTest, TheLaterJobIsTheOneRecordedAndDeleted)
{
    const std::string folder = doccorpus::MakeFolder("monitor");
    const std::string first = doccorpus::MakeHangingOffice(folder, folder + "/first.pid");
    m_monitor.ClearJob();
    const std::uint32_t a = m_monitor.AddJob(first, {}, false);
    // b is added after a, so b is the id the monitor records.
    const std::uint32_t b = m_monitor.AddJob("/bin/sleep", {"600"}, false);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(m_monitor.GetJobId(), b);
    EXPECT_FALSE(m_monitor.WaitJob(0));
    EXPECT_TRUE(m_monitor.DeleteJob(m_monitor.GetJobId()));
    CPrinterMonitorThread::Outcome outcome;
    while (!m_monitor.JobOutcome(b, &outcome))
        ASSERT_TRUE(m_monitor.WaitJob(-1));
    // exited is false because the job was ended by DeleteJob rather than exiting by itself.
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(m_monitor.QueuedJobs(), 1u);
    // The stale-job removal: jobs older than 0 s go, with the helper the script started.
    while (!std::filesystem::exists(folder + "/first.pid"))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int helper = std::stoi(doccorpus::ReadFile(folder + "/first.pid"));
    // Sleeping just over a second makes job a older than 0 seconds when its age is counted in
    // whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(m_monitor.DeleteStaleJobs(0), 1);
    while (!m_monitor.JobOutcome(a, &outcome))
        ASSERT_TRUE(m_monitor.WaitJob(-1));
    // The helper ends with job a because it runs in the job's process group. The check waits up to
    // 10000 ms.
    EXPECT_TRUE(doccorpus::ProcessGoneWithin(helper, 10000));
    EXPECT_EQ(m_monitor.QueuedJobs(), 0u);
    std::filesystem::remove_all(folder);
}

TEST_F(MonitorTest, AProgramThatCannotStartIsNoJob)
{
    // A program that cannot be started gets id 0 and leaves nothing queued.
    EXPECT_EQ(m_monitor.AddJob("/nonexistent/program", {}, false), 0u);
    EXPECT_EQ(m_monitor.QueuedJobs(), 0u);
}

TEST(MonitorWithoutPrinter, WaitsReturnAtOnce)
{
    // With an empty printer name, Start fails and each call returns false or 0 at once instead of
    // waiting.
    CPrinterMonitorThread monitor("");
    EXPECT_FALSE(monitor.Start());
    EXPECT_FALSE(monitor.WaitJob(5));
    EXPECT_FALSE(monitor.ClearJob());
    EXPECT_EQ(monitor.AddJob("/bin/true", {}, false), 0u);
}

namespace {

class Refusing : public CThreadBase {
public:
    // Join in the destructor ends the thread before the counters it touches are destroyed.
    ~Refusing() override { Join(); }
    std::atomic<int> ran{0}, exited{0};

protected:
    bool InitInstance() override { return false; }
    int Run() override { return ++ran; }
    bool ExitInstance() override { return ++exited > 0; }
};

class Counting : public CThreadBase {
public:
    ~Counting() override { Join(); }
    std::vector<unsigned> seen;

protected:
    int OnThreadMessage(unsigned message, std::intptr_t, std::intptr_t) override
    {
        seen.push_back(message);
        return 0;
    }
};

}  // namespace

TEST(ThreadBase, InitFailureSkipsRunAndMessagesEndAtQuit)
{
    Refusing refusing;
    // Start succeeds even though InitInstance refuses. Run is then skipped, but ExitInstance still
    // runs once.
    ASSERT_TRUE(refusing.Start());
    refusing.Join();
    EXPECT_EQ(refusing.ran, 0);
    EXPECT_EQ(refusing.exited, 1);
    EXPECT_FALSE(refusing.Running());

    Counting counting;
    // A message posted before Start is still delivered, in order. kQuit ends the loop and never
    // reaches OnThreadMessage.
    counting.PostThreadMessage(0x400);
    ASSERT_TRUE(counting.Start());
    counting.PostThreadMessage(0x401);
    counting.PostThreadMessage(CThreadBase::kQuit);
    counting.Join();
    EXPECT_EQ(counting.seen, (std::vector<unsigned>{0x400, 0x401}));
}
