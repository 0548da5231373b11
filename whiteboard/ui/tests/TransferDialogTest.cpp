// The transfer windows on screen (offscreen): the upload dialog shows itself when the
// server accepts, runs its job's timers and shows the progress in the language's text,
// and closes itself at the end; the download strip sits in the view's corner while the
// page on screen comes and closes at the end. Pictures go to QUVELAN_SHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <set>

#include "common/LangText.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TimerSet.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/tests/UiTestEnv.h"
#include "filetransfer/CFtpMgrBase.h"
#include "platform/Clock.h"
#include "docconv/DocrenderResult.h"
#include "whiteboard/DocConvertResult.h"
#include "whiteboard/FileTrsMgr.h"
#include "whiteboard/ui/DlgConvertProgress.h"
#include "whiteboard/ui/DlgFileRec.h"
#include "whiteboard/ui/DlgFileSend.h"
#include "whiteboard/ui/TransferDialogs.h"

namespace {

// A file service whose tasks report the state the test sets.
class StateFiles : public IQuvlFApi {
public:
    // Starting a send reports 1, which the upload test expects back from the job's Task();
    // starting a receive reports -3.
    int SendFileByPage(DWORD, const BYTE*, DWORD, const char* const*, const char*, int, int, BOOL, BOOL) override
    {
        return 1;
    }
    int RecFileByPage(DWORD, const BYTE*, DWORD, const char* const*, const char*, int, int, BOOL, BOOL) override
    {
        return -3;
    }
    // Send and receive states both come from Report, so the same fields drive the upload and the
    // download tests.
    int GetSendState(int, int* i, int* p, int* d) override { return Report(i, p, d); }
    int GetRecState(int, int* i, int* p, int* d) override { return Report(i, p, d); }
    int RequestSendPage(int, int) override { return 1; }
    int RequestRecPage(int, int) override { return 1; }
    // The comma operator counts the stop and still returns 1; the upload test expects exactly one
    // stop when its job ends.
    int StopSend(int) override { return ++stops, 1; }
    int StopRec(int) override { return ++stops, 1; }
    int Report(int* i, int* p, int* d)
    {
        *i = index;
        *p = percent;
        *d = done;
        return static_cast<int>(state);
    }
    // Defaults traced through the tests: index 1 of 3 files gives the upload bar 33 and the status
    // text for file 2, and percent 40 is the download strip's bar.
    DWORD state = FTP_STATUS_RUNNING;
    int index = 1, percent = 40, done = 1, stops = 0;
};

// View 3 is active with page 1 of 3; with StateFiles' index 1 the download test expects its strip
// shown as the page on screen.
class NoFrame : public IWBTransferFrame {
public:
    int OpenLocalFile(const char*, const BYTE*, int) override { return 0; }
    void UploadToFolder(const char*, const BYTE*, int) override {}
    int CloseWhiteBoard() override { return 0; }
    int OpenServerFile(const ST_WB_SERVER_FILE*) override { return 0; }
    void AnnounceUploadedView(DWORD, const BYTE*, DWORD, BYTE, const char*) override {}
    void SetViewUpload(DWORD, CFileSendJob*) override {}
    void SetViewDownload(DWORD, CFileRecJob*) override {}
    void SetViewPagesMissing(DWORD, MissingReason) override {}
    DWORD ActiveViewId() override { return 3; }
    int CurrentPage(DWORD) override { return 1; }
    int PageCount(DWORD) override { return 3; }
    void RepaintView(DWORD) override { ++repaints; }
    int repaints = 0;
};

// shot is both the suffix of the saved pictures and the test's name; status is compared with the
// upload's status line.
struct Language {
    const char* name;
    const char* shot;
    const char* status;  // the upload's status line for 3 files, the second being sent
};
// Lets GoogleTest print a parameter by its language name instead of its bytes.
void PrintTo(const Language& l, std::ostream* os)
{
    *os << l.name;
}

class TransferDialogTest : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override
    {
        // Each language gets its own program directory, made before the test and dropped after it.
        dir = std::make_unique<uitest::ProgramDir>(0, GetParam().name);
        // With the manual clock, the dialogs' timers fire only when a test calls
        // CTimerSet::AdvanceManual; TearDown clears it before the directory goes.
        CTimerSet::UseManualClock(&clock);
    }
    void TearDown() override
    {
        CTimerSet::UseManualClock(nullptr);
        dir.reset();
    }
    // Runs pending events, such as a dialog showing itself.
    void Settle() { QApplication::processEvents(); }
    qv::ManualClock clock{0};
    std::unique_ptr<uitest::ProgramDir> dir;
    StateFiles files;
};

TEST_P(TransferDialogTest, UploadDialogShowsProgressAndClosesAtTheEnd)
{
    CTransferDialogs dialogs(nullptr);
    CFileSendJob::Params params;
    params.name = "report";
    // The job reads its states from the fixture's files; the dialog takes the job, and raw keeps a
    // handle for driving it while the dialog lives.
    auto job = std::make_unique<CFileSendJob>(nullptr, files, params);
    CFileSendJob* raw = job.get();
    // QPointer goes null once the dialog deletes itself, which the last check relies on.
    QPointer<CDlgFileSend> dialog(static_cast<CDlgFileSend*>(dialogs.CreateSendWindow(std::move(job), 0)));
    ASSERT_TRUE(dialog);
    const char* pages[] = {"/p/report1.jpg", "/p/report2.jpg", "/p/report3.jpg"};
    ASSERT_TRUE(raw->SetFiles(3, pages));
    EXPECT_FALSE(dialog->isVisible()) << "hidden until the server accepts";
    const BYTE key[16] = {1};
    raw->Accept(key, "127.0.0.1:9:1;", 5);
    Settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->size(), QSize(330, 120));
    // 10 ms starts the task and 50 more reach the first poll; the download test takes the same
    // steps.
    CTimerSet::AdvanceManual(10);  // the task starts
    EXPECT_EQ(raw->Task(), 1);
    CTimerSet::AdvanceManual(50);  // the first poll
    EXPECT_EQ(dialog->Bar()->value(), 33);
    EXPECT_EQ(dialog->Status()->text(), QString::fromUtf8(GetParam().status));
    uitest::SaveShot(dialog, QString("wbimport_upload_") + GetParam().shot);
    files.state = 3;  // all three sent
    // The next poll sees the finished state, hides the dialog and stops the task once.
    CTimerSet::AdvanceManual(50);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(files.stops, 1);
    // The dialog deletes itself later, so deferred deletes are run before checking the pointer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "the dialog deleted itself with its job";
}

// The conversion dialog's status line shows its texts whole: the first one, while the
// office suite starts, and the page count after it.
TEST_P(TransferDialogTest, ConversionDialogShowsItsStatusWhole)
{
    CDlgConvertProgress dialog(nullptr);
    // A text counts as whole when the box MeasureTextRef needs for it, in the label's font and
    // format, fits in the label, and the label ends above the bar and no further right.
    auto expectWhole = [&](const char* key) {
        SCOPED_TRACE(key);
        CTransparentStatic* status = dialog.Status();
        const QString text = status->text();
        EXPECT_FALSE(text.isEmpty());
        const QRect needs = MeasureTextRef(status->TextFont(), status->rect(), text, status->Format());
        EXPECT_TRUE(status->rect().contains(needs))
            << text.toStdString() << " needs " << needs.width() << " x " << needs.height() << ", has "
            << status->width() << " x " << status->height();
        EXPECT_LE(status->geometry().right(), dialog.Bar()->geometry().right());
        EXPECT_LT(status->geometry().bottom(), dialog.Bar()->geometry().top());
    };
    // Begin shows the dialog with the preparing text; SetTotal later switches it to the page
    // count.
    dialog.Begin();
    Settle();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Status()->text(), QString::fromStdString(LoadLangString("IDS_PREPARE_FORMAT")));
    expectWhole("IDS_PREPARE_FORMAT");
    uitest::SaveShot(&dialog, QString("wbconvert_prepare_") + GetParam().shot);
    dialog.SetTotal(12);
    Settle();
    expectWhole("IDS_CONVERT_PROGRESS");
    uitest::SaveShot(&dialog, QString("wbconvert_pages_") + GetParam().shot);
    dialog.End();
    Settle();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_P(TransferDialogTest, DownloadStripSitsInTheViewWhileThePageOnScreenComes)
{
    QWidget view;
    view.resize(400, 300);
    view.show();
    NoFrame frame;
    CCmdMgr cmd;
    CFileTrsMgr mgr;
    // Only view 3 has a window, so the download for view 4 is refused with 0.
    CTransferDialogs dialogs([&](DWORD id) { return id == 3 ? &view : nullptr; });
    // The manager is wired to commands, frame, window factory and file service before any
    // download.
    mgr.SetCmdMgr(&cmd);
    mgr.SetFrame(&frame);
    mgr.SetWindowFactory(&dialogs);
    mgr.SetFileApi(&files);
    const BYTE key[16] = {1};
    const char* pages[] = {"/tmp/a.jpg", "/tmp/b.jpg", "/tmp/c.jpg"};
    EXPECT_EQ(mgr.DownloadFile(4, key, 1, 0, pages, 3, "127.0.0.1:9:1;", 7), 0) << "a view without a window";
    ASSERT_EQ(mgr.DownloadFile(3, key, 1, 0, pages, 3, "127.0.0.1:9:1;", 7), 1);
    // The strip is created as a child of view 3's window and found there.
    QPointer<CDlgFileRec> strip(view.findChild<CDlgFileRec*>());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->TotalLabel()->text(), "Total:3");
    CTimerSet::AdvanceManual(10);
    CTimerSet::AdvanceManual(50);
    EXPECT_TRUE(strip->isVisible()) << "file 2 is the page on screen";
    EXPECT_EQ(strip->pos(), QPoint(0, 0));
    // Index 1 from StateFiles is shown as file 2.
    EXPECT_EQ(strip->CurrentLabel()->text(), "Current:2");
    EXPECT_EQ(strip->CurrentBar()->value(), 40);
    uitest::SaveShot(&view, QString("wbimport_download_") + GetParam().shot);
    // At the next poll the finished download hides its strip, leaves the manager's list and makes
    // the frame repaint the view.
    files.state = FTP_STATUS_FINISHED;
    CTimerSet::AdvanceManual(50);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(mgr.Downloads(), 0u);
    EXPECT_GE(frame.repaints, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(strip);
}

// Each way a conversion can fail has a message of its own, shown whole in the suite's box.
TEST_P(TransferDialogTest, ConversionFailuresSayWhatWentWrong)
{
    // -7 is a code with no message of its own; its text must still name the number.
    const struct {
        const char* shot;
        int code;
    } rows[] = {
        {"unsupported", wbconv::kUnsupported},
        {"unreadable", wbconv::kUnreadable},
        {"password", wbconv::kPassword},
        {"too_many_pages", wbconv::kTooManyPages},
        {"failed", DOCRENDER_ERR_EXCEPTION},
        {"timed_out", wbconv::kTimedOut},
        {"printer", wbconv::kRendererFailed},
        {"unconfined", DOCRENDER_ERR_UNCONFINED},
        {"unknown", -7},
    };
    // Texts already seen; a second insert of the same text fails, catching two failures sharing
    // one message.
    std::set<std::string> texts;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shot);
        DocConvertResult result;
        result.code = row.code;
        // The page limit must appear in the too-many-pages text.
        result.pageLimit = 200;
        const std::string text = ConvertFailureText(result);
        // Every code must give a text other than "Not found".
        EXPECT_NE(text, "Not found");
        EXPECT_TRUE(texts.insert(text).second) << text << ": said for another failure too";
        if (row.code == wbconv::kTooManyPages) {
            EXPECT_NE(text.find("200"), std::string::npos) << text;
        }
        if (row.code == -7) {
            EXPECT_NE(text.find("-7"), std::string::npos) << text;
        }
        // Each text is shown in the suite's message box and must fit above its OK button.
        CDlgMessageBox box(QString::fromStdString(LoadLangString("IDS_QUVELAN")), QString::fromStdString(text), 0,
                           CDlgMessageBox::ButtonsOk, nullptr);
        box.Create();
        box.show();
        Settle();
        CTransparentStatic* message = box.MessageText();
        const QRect needs = MeasureTextRef(message->TextFont(), message->rect(), message->text(), message->Format());
        EXPECT_TRUE(message->rect().contains(needs)) << text;
        EXPECT_LT(box.MessageText()->geometry().bottom(), box.OkButton()->geometry().top());
        uitest::SaveShot(&box, QString("wbconvert_failure_%1_%2").arg(row.shot).arg(GetParam().shot));
    }
    // The office suite's own words for a kind it does not take, as the converter said them.
    if (std::string(GetParam().shot) == "zh") {
        DocConvertResult unsupported;
        unsupported.code = wbconv::kUnsupported;
        EXPECT_EQ(ConvertFailureText(unsupported), "不支持该类型文档");
    }
}

// Runs every parameterised test above once per language; the name generator names each run by its
// shot, en or zh.
INSTANTIATE_TEST_SUITE_P(Languages, TransferDialogTest,
                         ::testing::Values(Language{"English", "en", "Total 3 files, sending file 2"},
                                           Language{"Simplified Chinese", "zh", "共3个文件，正在发送第2个"}),
                         [](const auto& info) { return std::string(info.param.shot); });

// Only %d is replaced, in order; a %d with no value left stays, and %s, %x and %% are left as they
// are.
TEST(FormatNumbers, TakesOnlyPercentD)
{
    EXPECT_EQ(FormatLangInts("a %d b %d c %d", {1, 2}), "a 1 b 2 c %d");
    EXPECT_EQ(FormatLangInts("%s %x %d%%", {7}), "%s %x 7%%");
}

}  // namespace
