// The page transfers against a scripted file service: the download strip's state machine
// as a table (what the view repaints, whether the strip shows, when it ends and stops its
// task), the upload's compression flag, refusals, unknown answers and a view closed
// while its pages download.

#include <gtest/gtest.h>

#include "filetransfer/CFtpMgrBase.h"
#include "whiteboard/tests/TransferFakes.h"
#include "whiteboard/tests/WBTestSinks.h"

using namespace wbxfer;

namespace {

// One scripted answer to a state query: Next returns state as the call's result and writes index,
// percent and done through the caller's pointers.
struct Poll {
    DWORD state;
    int index, percent, done;
};

// Send and receive share one script: both state queries draw from the same polls queue, and both
// stop calls append to the same stopped list.
class ScriptedFiles : public IQuvlFApi {
public:
    int SendFileByPage(DWORD, const BYTE*, DWORD, const char* const*, const char*, int, int, BOOL compress,
                       BOOL) override
    {
        // Kept so a test can check the compression flag that reached the service.
        sentCompress = compress;
        return startTask;
    }
    int RecFileByPage(DWORD, const BYTE*, DWORD, const char* const*, const char*, int, int, BOOL, BOOL) override
    {
        // A nonzero startTask gives every download the task id -3, which is why tests expect
        // stopped to be {-3}; zero means the task could not be started.
        return startTask ? -3 : 0;
    }
    int GetSendState(int task, int* index, int* percent, int* done) override
    {
        return Next(task, index, percent, done);
    }
    int GetRecState(int task, int* index, int* percent, int* done) override { return Next(task, index, percent, done); }
    // The comma operator records the page and then reports success as 1.
    int RequestSendPage(int, int page) override { return requested = page, 1; }
    int RequestRecPage(int, int page) override { return requested = page, 1; }
    // Each stop appends its task id, so a test can check that a task was stopped exactly once, and
    // in what order among several.
    int StopSend(int task) override { return stopped.push_back(task), 1; }
    int StopRec(int task) override { return stopped.push_back(task), 1; }

    int Next(int, int* index, int* percent, int* done)
    {
        // at() throws std::out_of_range when the job polls more often than the row scripted, so an
        // extra poll fails the test instead of reading past the script.
        const Poll p = polls.at(at++);
        *index = p.index;
        *percent = p.percent;
        *done = p.done;
        return static_cast<int>(p.state);
    }
    int startTask = 1;
    // -1 is neither TRUE nor FALSE, so it shows that no send has reached the service yet.
    BOOL sentCompress = -1;
    std::vector<Poll> polls;
    // Index of the next scripted poll; it only ever moves forward.
    std::size_t at = 0;
    std::vector<int> stopped;
    // Stays -1 until a page request reaches the service.
    int requested = -1;
};

// Wires the manager to fresh fakes; each test or row builds its own, so the logs, the stopped list
// and the window list start empty.
struct Fixture {
    ScriptedFiles files;
    FakeFactory factory;
    FakeFrame frame;
    TreeLog tree;
    NotifyLog notify;
    CCmdMgr cmd;
    CFileTrsMgr mgr;
    Fixture()
    {
        // The command manager reports through the notify log, where tests look for
        // WBN_FILE_SERVER_FAILED.
        cmd.SetNotify(&notify);
        mgr.SetCmdMgr(&cmd);
        mgr.SetFrame(&frame);
        mgr.SetWindowFactory(&factory);
        mgr.SetFileApi(&files);
        mgr.SetDocListSink(&tree);
    }
};

// A fixed key handed to every transfer call; ScriptedFiles does not read it.
const BYTE kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

constexpr DWORD kView = 42;

struct RecRow {
    const char* name;
    WORD count;
    int currentPage;
    std::vector<Poll> polls;
    std::vector<DWORD> repaints;  // after the last poll (one entry per repaint of the view)
    bool visible;                 // the strip after the last poll
    bool ended;                   // the strip closed and its task stopped
    // What the view is told of pages that will not come; the file server out of reach is
    // also said to the client.
    IWBTransferFrame::MissingReason missing = IWBTransferFrame::kMissingNone;
};

// Each row runs the same sequence: start a download of count pages, fire the start timer once,
// then fire the poll timer once per scripted poll, and compare repaints, visibility, stop and
// clean-up against the row.
TEST(FileRecJobTable, DownloadStateMachine)
{
    // Short alias so the rows stay readable.
    const DWORD run = FTP_STATUS_RUNNING;
    const RecRow rows[] = {
        {"FirstPageArrivingShowsOnScreen", 3, 0, {{run, 0, 40, 0}}, {kView}, true, false},
        {"PageNotOnScreenHidesTheStrip", 3, 2, {{run, 0, 40, 0}}, {kView}, false, false},
        {"SameFileAtFullPercentHides", 3, 0, {{run, 0, 40, 0}, {run, 0, 100, 0}}, {kView}, false, false},
        {"ZeroPercentCountsAsOne", 1, 0, {{run, 0, 0, 0}}, {kView}, true, false},
        {"AllFilesDoneEnds", 2, 1, {{run, 0, 100, 1}, {run, 1, 100, 2}}, {kView, kView, kView, kView}, false, true},
        {"TaskEndedAfterThreeOfFiveRepaintsPageThree",
         5,
         2,
         {{run, 2, 50, 2}, {3, 2, 100, 3}},
         {kView, kView, kView},
         false,
         true,
         IWBTransferFrame::kMissingIncomplete},
        {"ConnectFailedEndsWithTheIndex",
         4,
         3,
         {{FTP_STATUS_CONNECTFAILED, 1, 10, 1}},
         {kView},
         false,
         true,
         IWBTransferFrame::kMissingNoServer},
        {"FinishedShortOfTheCountEnds",
         4,
         0,
         {{FTP_STATUS_FINISHED, 3, 100, 3}},
         {kView, kView},
         false,
         true,
         IWBTransferFrame::kMissingIncomplete},
        {"FinishedEnds", 4, 0, {{FTP_STATUS_FINISHED, 3, 100, 4}}, {kView, kView}, false, true},
        {"CreatedKeepsPolling", 2, 1, {{FTP_STATUS_CREATED, 0, 0, 0}}, {}, false, false},
    };
    for (const RecRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh fixture per row keeps repaints, stops and notifications from leaking into the
        // next row.
        Fixture f;
        f.frame.active = kView;
        // The page on screen decides visibility: in PageNotOnScreenHidesTheStrip page 0 arrives
        // while page 2 is shown, so the strip hides.
        f.frame.currentPage[kView] = row.currentPage;
        f.frame.pageCount[kView] = row.count;
        f.files.polls = row.polls;
        // names owns the strings and must outlive paths, which only holds pointers into them.
        std::vector<std::string> names(row.count, "/tmp/none.jpg");
        std::vector<const char*> paths;
        for (auto& n : names)
            paths.push_back(n.c_str());
        // 1 means the download was accepted; the factory's first window belongs to it.
        ASSERT_EQ(f.mgr.DownloadFile(kView, kKey, 9, 0, paths.data(), row.count, "127.0.0.1:1:1;", 7), 1);
        FakeWindow& w = *f.factory.windows.at(0);
        EXPECT_EQ(w.labels[ITransferWindow::kLabelTotal].first, row.count);
        ASSERT_TRUE(w.HasTimer(ITransferWindow::kTimerStart));
        // The start timer starts the task and is replaced by the poll timer.
        w.Fire(ITransferWindow::kTimerStart);
        EXPECT_FALSE(w.HasTimer(ITransferWindow::kTimerStart));
        ASSERT_TRUE(w.HasTimer(ITransferWindow::kTimerPoll));
        // While the download runs, the frame knows the view's job.
        EXPECT_EQ(f.frame.downloadOf[kView], w.RecJob());
        // A destroyed window has no job left to poll, so the loop stops there.
        for (std::size_t i = 0; i < row.polls.size() && !w.destroyed; ++i)
            w.Fire(ITransferWindow::kTimerPoll);
        EXPECT_EQ(f.frame.repaints, row.repaints);
        EXPECT_EQ(w.visible, row.visible);
        EXPECT_EQ(w.destroyed, row.ended);
        // An ended download stops its task (-3 from the fake) exactly once; a running one stops
        // nothing.
        EXPECT_EQ(f.files.stopped, row.ended ? std::vector<int>{-3} : std::vector<int>{});
        EXPECT_EQ(f.mgr.Downloads(), row.ended ? 0u : 1u);
        if (row.ended) {
            EXPECT_EQ(f.frame.downloadOf[kView], nullptr);
        }
        // Every row scripts at least one poll, so back() is safe here.
        const Poll last = row.polls.back();
        // The label is one-based: in the row whose last poll has index 2, the label shows 3.
        EXPECT_EQ(w.labels[ITransferWindow::kLabelCurrent].first, last.index + 1);
        // A percent of 0 is shown as 1, as in ZeroPercentCountsAsOne; any other percent is shown
        // unchanged.
        EXPECT_EQ(w.bars[ITransferWindow::kBarCurrent], last.percent ? last.percent : 1);
        // count() is checked first so a view that was never told of missing pages reads as
        // kMissingNone.
        EXPECT_EQ(f.frame.missing.count(kView) ? f.frame.missing[kView] : IWBTransferFrame::kMissingNone, row.missing);
        // Only an unreachable server is also reported to the client.
        EXPECT_EQ(f.notify.Has(WBN_FILE_SERVER_FAILED, 0), row.missing == IWBTransferFrame::kMissingNoServer);
    }
}

TEST(FileRecJobTable, TaskThatCannotStartClosesTheStrip)
{
    Fixture f;
    // With startTask 0 the fake's RecFileByPage returns 0, the case where the task cannot be
    // started.
    f.files.startTask = 0;
    const char* paths[] = {"/tmp/a.jpg"};
    ASSERT_EQ(f.mgr.DownloadFile(kView, kKey, 9, 0, paths, 1, "127.0.0.1:1:1;", 7), 1);
    // Only the start timer is fired: the failure closes the strip before any poll.
    f.factory.windows[0]->Fire(ITransferWindow::kTimerStart);
    EXPECT_TRUE(f.factory.windows[0]->destroyed);
    EXPECT_EQ(f.mgr.Downloads(), 0u);
    EXPECT_EQ(f.frame.missing[kView], IWBTransferFrame::kMissingNoServer);
    EXPECT_TRUE(f.notify.Has(WBN_FILE_SERVER_FAILED, 0));
}

TEST(FileRecJobTable, DownloadNeedsPathsListAndFrame)
{
    Fixture f;
    const char* paths[] = {"/tmp/a.jpg"};
    // Each call lacks one thing (page count, path list, the server string, then the frame) and is
    // refused with 0, leaving no download behind.
    EXPECT_EQ(f.mgr.DownloadFile(kView, kKey, 9, 0, paths, 0, "x:1:1;", 7), 0);
    EXPECT_EQ(f.mgr.DownloadFile(kView, kKey, 9, 0, nullptr, 1, "x:1:1;", 7), 0);
    EXPECT_EQ(f.mgr.DownloadFile(kView, kKey, 9, 0, paths, 1, nullptr, 7), 0);
    f.mgr.SetFrame(nullptr);
    EXPECT_EQ(f.mgr.DownloadFile(kView, kKey, 9, 0, paths, 1, "x:1:1;", 7), 0);
    EXPECT_EQ(f.mgr.Downloads(), 0u);
}

TEST(FileRecJobTable, ClosingTheViewStopsItsDownload)
{
    Fixture f;
    f.frame.currentPage[kView] = 0;
    f.frame.pageCount[kView] = 2;
    f.files.polls = {{FTP_STATUS_RUNNING, 0, 10, 0}};
    const char* paths[] = {"/tmp/a.jpg", "/tmp/b.jpg"};
    ASSERT_EQ(f.mgr.DownloadFile(kView, kKey, 9, 0, paths, 2, "127.0.0.1:1:1;", 7), 1);
    FakeWindow& w = *f.factory.windows[0];
    w.Fire(ITransferWindow::kTimerStart);
    w.Fire(ITransferWindow::kTimerPoll);
    // The page request is forwarded to the service with the same page number.
    w.RecJob()->RequestPage(1);
    EXPECT_EQ(f.files.requested, 1);
    // Cancelling by view id destroys the window, stops the task and clears the frame's link.
    f.mgr.CancelDownload(kView);
    EXPECT_TRUE(w.destroyed);
    EXPECT_EQ(f.files.stopped, std::vector<int>{-3});
    EXPECT_EQ(f.mgr.Downloads(), 0u);
    EXPECT_EQ(f.frame.downloadOf[kView], nullptr);
}

// Every board closes at a new login and takes its transfer windows with it: a window that
// goes while its task runs stops the task.
TEST(FileTransferJobs, WindowDeletedWithItsBoardStopsItsTask)
{
    Fixture f;
    f.frame.currentPage[kView] = 0;
    f.frame.pageCount[kView] = 1;
    const char* paths[] = {"/tmp/a.jpg"};
    ASSERT_EQ(f.mgr.DownloadFile(kView, kKey, 9, 0, paths, 1, "127.0.0.1:1:1;", 7), 1);
    f.factory.windows[0]->Fire(ITransferWindow::kTimerStart);
    // Deleting the window from the factory takes its job with it, and the job stops task -3.
    f.factory.windows[0].reset();
    EXPECT_EQ(f.files.stopped, std::vector<int>{-3});
    EXPECT_EQ(f.mgr.Downloads(), 0u);

    CFileSendJob::Params params;
    params.viewId = kView;
    // The send job is built directly, outside the manager, and is owned by the window.
    auto window = std::make_unique<FakeWindow>(std::make_unique<CFileSendJob>(nullptr, f.files, params));
    // SetFiles, Accept and Run come before the start timer, so the task can be started when it
    // fires.
    ASSERT_TRUE(window->SendJob()->SetFiles(1, paths));
    window->SendJob()->Accept(kKey, "127.0.0.1:1:1;", 9);
    window->Run();
    window->Fire(ITransferWindow::kTimerStart);
    ASSERT_TRUE(window->HasTimer(ITransferWindow::kTimerPoll));
    // The send task's id is startTask (1), so it is appended after the earlier -3.
    window.reset();
    EXPECT_EQ(f.files.stopped, (std::vector<int>{-3, 1}));
}

// JPG, JPEG and GIF, matched without regard to case, are sent uncompressed (0); other extensions
// get 1, and so does a name with no dot, as "/p/jpg" shows.
TEST(FileSendJobTable, CompressionFlagFromTheFirstFilesExtension)
{
    const struct {
        const char* path;
        BYTE compress;
    } rows[] = {{"/p/PAGE.JPG", 0}, {"/p/a.jpeg", 0}, {"/p/a.Gif", 0}, {"/p/a.bmp", 1}, {"/p/a.png", 1}, {"/p/jpg", 1}};
    for (const auto& row : rows) {
        CFileSendJob job(nullptr, *std::make_unique<ScriptedFiles>(), {});
        ASSERT_TRUE(job.SetFiles(1, &row.path));
        EXPECT_EQ(job.CompressFlag(), row.compress) << row.path;
    }
    CFileSendJob job(nullptr, *std::make_unique<ScriptedFiles>(), {});
    // An empty file list is refused.
    EXPECT_FALSE(job.SetFiles(0, nullptr));
}

TEST(FileSendJobTable, UploadWithoutSessionLinkIsNotKept)
{
    const struct {
        const char* name;
        BYTE wbCopy;
        bool treeTold;
    } rows[] = {{"FolderUpload", 0, true}, {"WhiteboardCopy", 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        const int size[2] = {800, 600};
        const char* paths[] = {"/p/a.jpg"};
        // Without a session link the request cannot go out: nothing is kept.
        EXPECT_EQ(f.mgr.SendFile(0, kKey, 1, row.wbCopy, "doc", size, paths, 1, 7, 0), 0);
        EXPECT_EQ(f.mgr.Uploads(), 0u);
        // No transfer window is left open after the refusal.
        EXPECT_TRUE(f.factory.AllClosed());
    }
}

}  // namespace
