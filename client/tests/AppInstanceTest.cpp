// Start-up: one instance per user, and the named event a room switch waits for.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdlib>

#include <QCoreApplication>
#include <QApplication>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "client/app/DlgAbout.h"
#include "common/LangText.h"
#include "common/NamedEvent.h"
#include "client/app/QuvelanApp.h"
#include "client/app/SingleInstance.h"
#include "client/tests/LoginTestEnv.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/TransparentStatic.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

// Passed to posix_spawn so that the child inherits the QT_QPA_PLATFORM value set just before the
// spawn.
extern char** environ;

using namespace logintest;

namespace {

TEST(AppInstance, SecondHolderOfTheGuardIsRefusedUntilTheFirstEnds)
{
    ProgramDir dir;
    CSingleInstance first, second;
    ASSERT_TRUE(first.Acquire(CQuvelanApp::kInstanceName));
    // Two guards in the same process still exclude each other by name.
    EXPECT_FALSE(second.Acquire(CQuvelanApp::kInstanceName));
    EXPECT_TRUE(first.IsHeld());
    first.Release();
    // Release frees the name at once, and the holder does not have to end first.
    EXPECT_TRUE(second.Acquire(CQuvelanApp::kInstanceName));
}

TEST(AppInstance, SecondStartOfTheProgramShowsItsMessageAndEnds)
{
    const char* run = std::getenv("QV_RUN_DIR");
    const std::string program = std::string(run ? run : ".") + "/Quvelan";
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no program at " << program;
    ProgramDir dir;  // its own runtime folder
    CSingleInstance running;
    // Holding the guard here means the spawned program finds the name already taken.
    ASSERT_TRUE(running.Acquire(CQuvelanApp::kInstanceName));

    const std::string errPath = dir.Path() + "second.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to a file so the refusal text can be read after the child exits, and
    // standard input is /dev/null so the child never waits for input.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The offscreen platform lets the Qt program start without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t done = 0;
    // Polls every 20 ms for up to 30 s; waitpid with WNOHANG returns 0 while the child is still
    // running.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        usleep(20000);
    if (done == 0) {
        // A child that is still running is killed and reaped, so it does not outlive the test.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the second start did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    // The second start must end through its own exit, with a non-zero status.
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string err = qv::test::ReadFile(errPath);
    EXPECT_NE(err.find(CQuvelanApp::kAlreadyRunning), std::string::npos) << err;
    // The refused start leaves the test's guard held.
    EXPECT_TRUE(running.IsHeld());
}

TEST(AppInstance, NamedEventExistsWhileHeldAndStaysInsideTheRuntimeFolder)
{
    ProgramDir dir;
    {
        CNamedEvent event;
        ASSERT_TRUE(event.Create("E4242"));
        EXPECT_TRUE(CNamedEvent::Exists("E4242"));
        // rfind with a start of 0 only matches at position 0, so this checks that the path begins
        // with the runtime folder.
        EXPECT_EQ(CNamedEvent::PathFor("E4242").rfind(qv::GetRuntimeDir(), 0), 0u);
    }
    // Leaving the scope destroys the event, and with it the event's existence.
    EXPECT_FALSE(CNamedEvent::Exists("E4242"));
    // Even a name with parent steps in it must map inside the runtime folder, with no .. left in
    // the path.
    const std::string hostile = CNamedEvent::PathFor("../../etc/x");
    EXPECT_EQ(hostile.rfind(qv::GetRuntimeDir(), 0), 0u);
    EXPECT_EQ(hostile.find(".."), std::string::npos);
}

TEST(AppAbout, AboutBoxShowsTheVersionAndHidesOnAClick)
{
    ProgramDir dir;
    qv::IniFile::WriteString("appinfo", "clientversion", "2.1.0.7", dir.ProgramIni());
    TestClient client;  // reads the program's settings
    CQuvelanApp app;
    app.OnAppAbout();
    CDlgAbout* about = app.AboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->Version(), QString("2.1.0.7"));
    auto* version = qobject_cast<CTransparentStatic*>(GetDlgItem(about, CDlgAbout::IDC_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QString("2.1.0.7"));
    SaveShot(about, "about-box");
    // A mouse release anywhere inside the box hides it.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(about, &click);
    EXPECT_FALSE(about->isVisible());
    app.OnAppAbout();  // a second command makes a fresh box
    EXPECT_TRUE(app.AboutBox()->isVisible());
    // The box takes the keys: Esc, typed where the keyboard is, closes it.
    about = app.AboutBox();
    // Activation arrives as an event of the window system.
    for (int i = 0;
         i < 500 && (QApplication::focusWidget() == nullptr || QApplication::focusWidget()->window() != about); ++i) {
        // Each pass handles pending events for at most 10 ms, and up to 500 passes wait for the
        // focus to land in the box's window.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->window(), about);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the focused widget, as typed input would.
    QCoreApplication::sendEvent(keys, &escape);
    EXPECT_FALSE(about->isVisible());
    // So does its button, inside the box.
    app.OnAppAbout();
    about = app.AboutBox();
    QPushButton* ok = about->OkButton();
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(about->rect().contains(ok->geometry()));
    EXPECT_EQ(ok->text().toStdString(), LoadLangString("IDD100_1"));
    ok->click();
    EXPECT_FALSE(about->isVisible());
    // After ExitInstance, AboutBox must return null.
    app.ExitInstance();
    EXPECT_EQ(app.AboutBox(), nullptr);
}

}  // namespace
