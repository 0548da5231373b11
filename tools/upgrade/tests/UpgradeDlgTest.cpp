// The upgrade window offscreen, with a stand-in for the file transfer client and the
// installer's process: the progress it shows, its texts, what it runs and what it
// deletes. Timers are driven by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QAbstractButton>

#include "common/LangText.h"
#include "filetransfer/CFtpMgrBase.h"
#include "tools/upgrade/CUpgradeDlg.h"
#include "tools/upgrade/CdMessageBox.h"
#include "tools/upgrade/tests/TestKeys.h"
#include "tools/upgrade/tests/UpgradeTestEnv.h"

namespace {

using upgradetest::Exists;
using upgradetest::WriteFile;

// Shared state of the fake transfer functions below: state and percent are what FakeGetRecState
// reports, started and stopped count calls, and files and password keep what the last RecFile call
// asked for.
struct FakeTransfer {
    int state = int(FTP_STATUS_CREATED);
    int percent = 1;
    int started = 0;
    int stopped = 0;
    std::vector<std::string> files;
    DWORD password = 0;
};
// The fakes are plain functions stored in QuvlFApi members and cannot capture anything, so they
// reach their state through this global; SetUp and the failure loop reset it with FakeTransfer{}.
FakeTransfer g_fake;

// Copies the count file names the dialog asked for, so the first test can check both the installer
// and its ".sig" were requested; the returned -3 is ignored by the other fakes, which skip their
// first argument.
int FakeRecFile(DWORD, const BYTE*, DWORD password, const char* const* files, const char*, int, int count, BOOL, WORD)
{
    ++g_fake.started;
    g_fake.password = password;
    g_fake.files.assign(files, files + count);
    return -3;
}

// Index and done are always 0; only the state and percent set by the test vary.
int FakeGetRecState(int, int* index, int* percent, int* done)
{
    *index = 0;
    *percent = g_fake.percent;
    *done = 0;
    return g_fake.state;
}

// Each test expects exactly one stop, whether the dialog finished, failed or was cancelled.
int FakeStopRec(int)
{
    ++g_fake.stopped;
    return 1;
}

class UpgradeDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        upgradetest::EnsureQtApp();
        // QV_RUN_DIR must name the folder with the skin and Language files; without it the test
        // fails at once instead of comparing against texts that were never loaded.
        const char* run = std::getenv("QV_RUN_DIR");
        ASSERT_NE(run, nullptr);
        InitSkinPathsAt(std::string(run) + "/");
        g_strConfigIni = "/nonexistent/none.ini";  // nothing is written back
        SelectLanguageFile("English");
        // A folder per process, so test processes running side by side never share installer
        // files; TearDown removes it.
        m_dir = testing::TempDir() + "qvupg-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(m_dir);
        // The key matching m_keys goes into the folder handed to the dialog in Make, so signatures
        // made by Deliver can be checked against it.
        ASSERT_TRUE(m_keys.WritePublicKey(m_dir + "upgrade.pub"));
        g_fake = FakeTransfer{};
        m_api.RecFile = FakeRecFile;
        m_api.GetRecState = FakeGetRecState;
        m_api.StopRec = FakeStopRec;
        std::snprintf(m_args.szServerIp, sizeof m_args.szServerIp, "127.0.0.1");
        m_args.wPort = 9000;
        m_args.nFilePwd = 4242;
        std::snprintf(m_args.szInstaller, sizeof m_args.szInstaller, "%sUpgradeNew", m_dir.c_str());
        // Every message box answers 1 at once and is recorded as "caption|text", the form the
        // failure test compares against.
        CdMessageBox::SetAnswer([this](const std::string& text, const std::string& caption) {
            m_messages.push_back(caption + "|" + text);
            return 1;
        });
    }
    void TearDown() override
    {
        // Cleared before the fixture dies, because the answer lambda captures this and would
        // otherwise write into a destroyed vector.
        CdMessageBox::SetAnswer(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    std::unique_ptr<CUpgradeDlg> Make()
    {
        auto dlg = std::make_unique<CUpgradeDlg>(m_args, m_api, m_dir, false);
        // The start hook records the path, arguments and the bytes readable at that path at that
        // moment, then overwrites the installer by name; the wait hook reports the end once
        // m_ticksLeft reaches 0, which with the default 12 is the twelfth call.
        dlg->SetProcess({[this](const std::string& program, const std::vector<std::string>& args) {
                             m_ran.push_back(program);
                             m_ranArgs = args;
                             m_ranBytes = upgradetest::ReadFile(program);
                             // The name no longer matters: changing it runs nothing else.
                             WriteFile(m_args.szInstaller, "#!/bin/sh\necho swapped\n");
                             // 4321 by default is taken as a started process; the failure test
                             // sets -1 for a start that fails.
                             return m_startResult;
                         },
                         [this](int) { return --m_ticksLeft <= 0; }});
        return dlg;
    }
    // Writes the installer and, unless sign is false, a signature over signedBytes (or the
    // installer itself) beside it; passing other signedBytes gives a signature that does not match
    // the file. State 2 stands for both files arrived, 1 for only the installer, 0 for nothing.
    void Deliver(const std::string& installer, bool sign = true, const std::string* signedBytes = nullptr)
    {
        WriteFile(m_args.szInstaller, installer);
        if (sign)
            WriteFile(std::string(m_args.szInstaller) + ".sig", m_keys.Sign(signedBytes ? *signedBytes : installer));
        g_fake.state = 2;
    }

    upgradetest::TestKeys m_keys;
    QuvlFApi m_api;
    ST_UPGRADE_ARGS m_args;
    std::string m_dir;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_ran;
    std::vector<std::string> m_ranArgs;
    std::string m_ranBytes;
    int m_startResult = 4321;
    // Counted down by the wait hook; see Make.
    int m_ticksLeft = 12;
};

TEST_F(UpgradeDlg, ProgressCapsAt90DownloadingAndRunsTheSignedInstaller)
{
    auto dlg = Make();
    ASSERT_EQ(g_fake.started, 1);
    EXPECT_EQ(g_fake.password, 4242u);
    EXPECT_EQ(g_fake.files, (std::vector<std::string>{m_args.szInstaller, std::string(m_args.szInstaller) + ".sig"}));
    EXPECT_TRUE(dlg->TimerRunning(CUpgradeDlg::TIMER_DOWNLOAD));
    EXPECT_TRUE(dlg->TimerRunning(CUpgradeDlg::TIMER_DOTS));
    EXPECT_TRUE(dlg->TimerRunning(CUpgradeDlg::TIMER_TOP));

    g_fake.state = int(FTP_STATUS_RUNNING);  // the installer is in, its signature not yet
    g_fake.percent = 50;
    dlg->OnTimer(CUpgradeDlg::TIMER_DOWNLOAD);
    EXPECT_EQ(dlg->Progress(), 50);
    EXPECT_EQ(dlg->PercentText(), "50%");
    // 95 is above the download phase's cap of 90, so the shown progress stays at the previous 50
    // rather than moving.
    g_fake.percent = 95;
    dlg->OnTimer(CUpgradeDlg::TIMER_DOWNLOAD);
    EXPECT_EQ(dlg->Progress(), 50);
    EXPECT_TRUE(m_ran.empty());

    const std::string installer = "#!/bin/sh\ntouch marker\n";
    Deliver(installer);
    g_fake.percent = 100;
    // With both files in and signed, one tick stops the download timer and the task, verifies the
    // installer and starts it.
    dlg->OnTimer(CUpgradeDlg::TIMER_DOWNLOAD);
    EXPECT_FALSE(dlg->TimerRunning(CUpgradeDlg::TIMER_DOWNLOAD));
    EXPECT_EQ(g_fake.stopped, 1);
    // It runs from the checked copy's descriptor, not by its name.
    ASSERT_EQ(m_ran.size(), 1u);
    // A /proc/self/fd/ path reads the opened, checked file, so m_ranBytes still equals the
    // delivered installer although the hook rewrote the file by name.
    EXPECT_EQ(m_ran[0].rfind("/proc/self/fd/", 0), 0u) << m_ran[0];
    EXPECT_EQ(m_ranBytes, installer);
    EXPECT_EQ(m_ranArgs, std::vector<std::string>{"/s"});
    // The signature is gone as soon as the installer starts; the installer itself only once the
    // install phase ends.
    EXPECT_FALSE(Exists(std::string(m_args.szInstaller) + ".sig"));
    EXPECT_TRUE(m_messages.empty());

    std::vector<int> seen;
    // At most 20 ticks, so an install timer that never stops fails the test instead of hanging it.
    while (dlg->TimerRunning(CUpgradeDlg::TIMER_INSTALL)) {
        dlg->OnTimer(CUpgradeDlg::TIMER_INSTALL);
        seen.push_back(dlg->Progress());
        ASSERT_LE(seen.size(), 20u);
    }
    // One step per tick from 91 to 99, held at 99 while the process still runs, then 100 on the
    // tick the wait hook reports the end: 9 + 2 + 1 = 12 ticks.
    EXPECT_EQ(seen, (std::vector<int>{91, 92, 93, 94, 95, 96, 97, 98, 99, 99, 99, 100}));
    // The label keeps "99%" even though the bar reached 100.
    EXPECT_EQ(dlg->PercentText(), "99%");
    EXPECT_EQ(dlg->StatusText().toStdString(), LoadLangString("IDS_UPDATEEND"));
    EXPECT_FALSE(dlg->TimerRunning(CUpgradeDlg::TIMER_DOTS));
    EXPECT_FALSE(Exists(m_args.szInstaller));
    EXPECT_TRUE(dlg->Quitting());
}

TEST_F(UpgradeDlg, FailuresShowTheirTextAndLeaveNoFile)
{
    const std::string installer = "#!/bin/sh\ntouch marker\n";
    std::string tampered = installer;
    // Index 3 is the 'b' of "/bin": one changed byte is enough for the signature over the original
    // text to fail.
    tampered[3] = 'X';
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* key;
    } cases[] = {
        {"no connection",
         [&] {
             // A partial file left by a failed connection must still be deleted.
             WriteFile(m_args.szInstaller, "part");
             g_fake.state = int(FTP_STATUS_CONNECTFAILED);
         },
         "IDS_MES64"},
        {"only the installer arrived",
         [&] {
             WriteFile(m_args.szInstaller, installer);
             // Only the installer without its signature still counts as a failed download, not as
             // an unsigned one.
             g_fake.state = 1;
         },
         "IDS_MES63"},
        {"nothing arrived", [&] { g_fake.state = 0; }, "IDS_MES63"},
        {"tampered installer", [&] { Deliver(tampered, true, &installer); }, "IDS_UPGNOTSIGNED"},
        {"no signature",
         [&] {
             Deliver(installer, false);
             g_fake.state = 2;
         },
         "IDS_UPGNOTSIGNED"},
        {"installer does not start",
         [&] {
             Deliver(installer);
             // Verification passes here and only the start fails, which shows the general failure
             // text.
             m_startResult = -1;
         },
         "IDS_MES63"},
    };
    // Each case resets what Make's hooks and the fakes keep, because those outlive a single
    // dialog.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_messages.clear();
        m_ran.clear();
        m_startResult = 4321;
        g_fake = FakeTransfer{};
        auto dlg = Make();
        c.arrange();
        dlg->OnTimer(CUpgradeDlg::TIMER_DOWNLOAD);
        // Exactly one message, captioned with IDS_QUVELAN's text.
        EXPECT_EQ(m_messages, std::vector<std::string>{LoadLangString("IDS_QUVELAN") + "|" + LoadLangString(c.key)});
        // Two keys that both failed to resolve would give equal texts, letting the check above
        // pass with the wrong message.
        EXPECT_NE(LoadLangString(c.key), "Not found");
        EXPECT_FALSE(Exists(m_args.szInstaller));
        EXPECT_FALSE(Exists(std::string(m_args.szInstaller) + ".sig"));
        EXPECT_TRUE(dlg->Quitting());
        EXPECT_EQ(g_fake.stopped, 1);
        // Only signature refusals must run nothing; in the failed start case the start hook is
        // called.
        if (std::string(c.key) == "IDS_UPGNOTSIGNED") {
            EXPECT_TRUE(m_ran.empty());
        }
    }
}

TEST_F(UpgradeDlg, DotsFollowTheBaseTextAndCancelStopsTheTask)
{
    m_args.nHideCancel = 0;
    auto dlg = Make();
    const QString base = dlg->StatusText();
    EXPECT_EQ(base.toStdString(), "Updating, please wait");
    for (int i = 1; i <= 7; ++i) {
        dlg->OnTimer(CUpgradeDlg::TIMER_DOTS);
        // The dots cycle from 1 to 6 and start again: at i = 7, (7 - 1) % 6 + 1 = 1 dot.
        EXPECT_EQ(dlg->StatusText(), base + QString((i - 1) % 6 + 1, QLatin1Char('.')));
    }
    // Cancel stops the task once, ends the dialog and the download timer.
    dlg->OnCancel();
    EXPECT_EQ(g_fake.stopped, 1);
    EXPECT_TRUE(dlg->Quitting());
    EXPECT_FALSE(dlg->TimerRunning(CUpgradeDlg::TIMER_DOWNLOAD));
}

TEST_F(UpgradeDlg, HiddenCancelAndScreenshotsInBothLanguages)
{
    for (const char* language : {"English", "Simplified Chinese"}) {
        SelectLanguageFile(language);
        m_args.nHideCancel = 0;
        auto dlg = Make();
        g_fake.percent = 42;
        dlg->OnTimer(CUpgradeDlg::TIMER_DOWNLOAD);
        dlg->OnTimer(CUpgradeDlg::TIMER_DOTS);
        dlg->OnTimer(CUpgradeDlg::TIMER_DOTS);
        dlg->show();
        // The window keeps 330 by 120 in both languages.
        EXPECT_EQ(dlg->size(), QSize(330, 120));
        const QImage shot = dlg->grab().toImage();
        // The body's colour below the title band, the title band's above it.
        EXPECT_EQ(shot.pixelColor(150, 100), QColor(233, 238, 241));
        EXPECT_NE(shot.pixelColor(150, 15), QColor(233, 238, 241));
        // Screenshots are saved only when QUVELAN_SHOT_DIR is set.
        if (const char* shots = std::getenv("QUVELAN_SHOT_DIR")) {
            const std::string name = std::string(language) == "English" ? "en" : "zh";
            shot.save(QString::fromStdString(std::string(shots) + "/upgrade-" + name + ".png"));
        }
        QWidget* cancel = dlg->findChild<QAbstractButton*>();
        ASSERT_NE(cancel, nullptr);
        // Visible buttons are counted because with nHideCancel set a button may exist but be
        // hidden.
        m_args.nHideCancel = 1;
        auto hidden = Make();
        hidden->show();
        int visibleButtons = 0;
        for (QAbstractButton* b : hidden->findChildren<QAbstractButton*>())
            visibleButtons += b->isVisible();
        EXPECT_EQ(visibleButtons, 0);
    }
}
}  // namespace
