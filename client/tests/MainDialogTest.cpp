// The main window's own handling: the key and mouse hooks (seen through the application's
// event filter), the close question, the side tabs, the tray icon's callback and the
// full-screen messages other windows post.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <cstring>
#include <vector>

#include "client/panels/ClientMessage.h"
#include "client/main/QuvlHk.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgFullScreenBar.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgUserList.h"
#include "common/ui/TabButton.h"
#include "platform/IniFile.h"
#include "client/tests/MainTestEnv.h"

using namespace maintest;

namespace {

// Input as the window system delivers it: to the top-level window of the widget.
void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The event goes to the top-level QWindow rather than the widget, so it passes through the
    // application's event filter as window-system input would; processEvents then runs whatever
    // the handler posted.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target->window()->windowHandle(), &press);
    QCoreApplication::processEvents();
}

void MoveMouse(QWidget* target, QPoint global)
{
    // The local position is fixed; only the global position varies between tests.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target->window()->windowHandle(), &move);
    QCoreApplication::processEvents();
}

// A main window in a free room, with its 1023 timer run (the keyboard hook is in).
class MainDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = LoginFrame(servers, "alice", "secret1");
        ASSERT_TRUE(frame);
        // Keys are sent only once the trace shows the keyboard hook was installed; the trace
        // capture is a member built before SetUp, so it sees the login's lines.
        ASSERT_TRUE(WaitUntil([&] { return trace.Find("CMainFrame::Create SetkeyboardHook() Success") >= 0; }));
    }
    ClientDir dir;
    logintest::MessageCapture messages;
    TraceCapture trace;
    Servers servers{{"alice", "secret1"}};
    std::unique_ptr<QMainFrame> frame;
};

// Whether the device dialog and the layout chooser are still visible after the key.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool deviceShownAfter;
    bool layoutPopupShownAfter;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class MainDialogKey : public MainDialog, public ::testing::WithParamInterface<KeyCase> {};

}  // namespace

TEST_P(MainDialogKey, HookedKeysHideTheDeviceDialogOrTheLayoutChooser)
{
    const KeyCase& c = GetParam();
    frame->Device()->show();
    frame->LayoutPopup()->show();
    if (c.key == Qt::Key_Escape)
        frame->LayoutPopup()->hide();  // Esc hides only the first of the two it finds
    PressKey(frame->Chat(), c.key, c.modifiers);
    // A predicate that never holds turns WaitUntil into a plain wait, giving queued events time to
    // hide the dialogs.
    WaitUntil([] { return false; }, 30);
    EXPECT_EQ(frame->Device()->isVisible(), c.deviceShownAfter);
    // With Escape the chooser was hidden beforehand, so its state says nothing.
    if (c.key != Qt::Key_Escape) {
        EXPECT_EQ(frame->LayoutPopup()->isVisible(), c.layoutPopupShownAfter);
    }
}

// Read across: F5, Ctrl+Left, Ctrl+2, Ctrl+keypad 3 and VolumeUp hide only the device dialog, F8
// only the chooser, and F11, Left alone and Ctrl+3 without the keypad hide neither; the name
// generator makes each case's name part of the test name.
INSTANTIATE_TEST_SUITE_P(
    Keys, MainDialogKey,
    ::testing::Values(KeyCase{"F5", Qt::Key_F5, Qt::NoModifier, false, true},
                      KeyCase{"F8", Qt::Key_F8, Qt::NoModifier, true, false},
                      KeyCase{"F11", Qt::Key_F11, Qt::NoModifier, true, true},
                      KeyCase{"CtrlLeft", Qt::Key_Left, Qt::ControlModifier, false, true},
                      KeyCase{"LeftAlone", Qt::Key_Left, Qt::NoModifier, true, true},
                      KeyCase{"Ctrl2", Qt::Key_2, Qt::ControlModifier, false, true},
                      KeyCase{"Ctrl3", Qt::Key_3, Qt::ControlModifier, true, true},
                      KeyCase{"CtrlKeypad3", Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, false, true},
                      KeyCase{"VolumeUp", Qt::Key_VolumeUp, Qt::NoModifier, false, true},
                      KeyCase{"EscapeHidesTheDevice", Qt::Key_Escape, Qt::NoModifier, false, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Screen y below 20 shows the toolbar, above 20 hides it, 20 itself changes nothing.
TEST_F(MainDialog, MouseNearTheTopShowsTheUndockedRemoteToolbar)
{
    CDlgRemoteControl* remote = frame->RemoteControl();
    // The window is maximised and its toolbar undocked before any move; the wait makes sure the
    // maximise has taken effect.
    remote->showMaximized();
    remote->SetToolBarDocked(FALSE);
    ASSERT_TRUE(WaitUntil([&] { return remote->isMaximized(); }));
    MoveMouse(frame->Chat(), QPoint(100, 10));
    ASSERT_TRUE(WaitUntil([&] { return remote->IsToolBarShown(); }));
    MoveMouse(frame->Chat(), QPoint(100, 20));
    WaitUntil([] { return false; }, 30);
    EXPECT_TRUE(remote->IsToolBarShown());
    MoveMouse(frame->Chat(), QPoint(100, 25));
    ASSERT_TRUE(WaitUntil([&] { return !remote->IsToolBarShown(); }));
    // A docked toolbar is left alone.
    remote->SetToolBarDocked(TRUE);
    MoveMouse(frame->Chat(), QPoint(100, 10));
    WaitUntil([] { return false; }, 30);
    EXPECT_FALSE(remote->IsToolBarShown());
}

TEST_F(MainDialog, ClosingAsksOnceAndCancelKeepsTheWindow)
{
    int asked = 0;
    int answer = IDCANCEL;
    // The presenter counts questions, checks their texts and posts a second WM_CLOSE while the
    // first question is still open; asked staying 1 shows that close is ignored. Cancel keeps the
    // window, its resources and the tray icon, though the device dialog is hidden.
    SetClientMessagePresenter([&](const std::string& title, const std::string& text, int) {
        ++asked;
        EXPECT_EQ(title, "退出会议");
        EXPECT_EQ(text, "确定要退出会议并关闭程序吗？");
        // A second close while the question is open is ignored.
        PostWindowMessage(frame.get(), WM_CLOSE, 0, 0);
        QCoreApplication::processEvents();
        return answer;
    });
    frame->Device()->show();
    PostWindowMessage(frame.get(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return asked == 1; }));
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(frame->IsClosed());
    EXPECT_FALSE(frame->IsReleased());
    EXPECT_FALSE(frame->Device()->isVisible());
    EXPECT_TRUE(frame->HasTrayIcon());

    answer = IDOK;
    // Closing directly asks again; IDOK lets the window close, release and remove its tray icon.
    frame->close();
    ASSERT_TRUE(WaitUntil([&] { return frame->IsClosed(); }));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(frame->IsReleased());
    EXPECT_FALSE(frame->HasTrayIcon());
}

TEST_F(MainDialog, SideTabsSwitchBetweenMembersAndDocuments)
{
    // Members is the starting tab, number 1; documents is number 2 and hides the member list.
    CTabButton* members = frame->TabButton(QDlgMain::kUserListTab);
    CTabButton* documents = frame->TabButton(QDlgMain::kFileListTab);
    ASSERT_TRUE(members && documents);
    EXPECT_TRUE(members->IsSelected());
    EXPECT_FALSE(documents->IsSelected());
    EXPECT_TRUE(frame->UserList()->isVisible());

    documents->click();
    EXPECT_EQ(frame->CurrentTab(), 2);
    EXPECT_TRUE(documents->IsSelected());
    EXPECT_FALSE(members->IsSelected());
    EXPECT_FALSE(frame->UserList()->isVisible());

    members->click();
    EXPECT_EQ(frame->CurrentTab(), 1);
    EXPECT_TRUE(frame->UserList()->isVisible());
}

TEST_F(MainDialog, TrayClickRestoresTheMinimisedWindow)
{
    frame->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return frame->isMinimized(); }));
    // A mouse move over the tray icon leaves the window minimised; only the double click restores
    // it.
    PostWindowMessage(frame.get(), WM_TRAY_NOTIFY, QDlgMain::kTrayIconId, WM_MOUSEMOVE);
    WaitUntil([] { return false; }, 30);
    EXPECT_TRUE(frame->isMinimized());
    PostWindowMessage(frame.get(), WM_TRAY_NOTIFY, QDlgMain::kTrayIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(WaitUntil([&] { return !frame->isMinimized(); }));
}

TEST_F(MainDialog, EscapeLeavesFullScreenVideoFirstThenTheFullScreenLayout)
{
    ASSERT_TRUE(frame->HasManageRight());  // a free room
    const QSize screen = QGuiApplication::primaryScreen()->size();

    // lParam 1 turns the full-screen layout on, and the bar shows with it.
    PostWindowMessage(frame.get(), WM_FULLSCREEN_LAYOUT, 0, 1);
    ASSERT_TRUE(WaitUntil([&] { return QDlgMain::IsFullScreenLayout(); }));
    EXPECT_TRUE(frame->FullScreenBar()->isVisible());
    PostWindowMessage(frame.get(), WM_VIDEO_FULLSCREEN, 7, 1);
    ASSERT_TRUE(WaitUntil([&] { return frame->IsFullScreenVideo(); }));
    // Full-screen video covers the whole primary screen from its origin.
    EXPECT_EQ(frame->geometry(), QRect(QPoint(0, 0), screen));

    // Each Escape undoes one level: first the video, then the layout with its bar.
    PressKey(frame->Chat(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !frame->IsFullScreenVideo(); }));
    EXPECT_TRUE(QDlgMain::IsFullScreenLayout());
    EXPECT_TRUE(frame->FullScreenBar()->isVisible());

    PressKey(frame->Chat(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !QDlgMain::IsFullScreenLayout(); }));
    EXPECT_FALSE(frame->FullScreenBar()->isVisible());
    EXPECT_LE(frame->width(), 1680);

    // The document tree brings the whiteboard forward.
    PostWindowMessage(frame.get(), WM_DOCTREE_USED, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return frame->MainDisplay() == 4; }));
}

TEST_F(MainDialog, FreeModeLeavesFullScreenVideoAndLayout)
{
    PostWindowMessage(frame.get(), WM_FULLSCREEN_LAYOUT, 0, 1);
    PostWindowMessage(frame.get(), WM_VIDEO_FULLSCREEN, 7, 1);
    ASSERT_TRUE(WaitUntil([&] { return frame->IsFullScreenVideo() && QDlgMain::IsFullScreenLayout(); }));
    // Called directly rather than posted, so both full-screen states are already off when it
    // returns.
    frame->OnConfMode(0);
    EXPECT_FALSE(frame->IsFullScreenVideo());
    EXPECT_FALSE(QDlgMain::IsFullScreenLayout());
    EXPECT_FALSE(frame->FullScreenBar()->isVisible());
}

TEST_F(MainDialog, FileOfferShowsTheTransferWindowCentredOnTheMainWindow)
{
    // The offer is 49 bytes: a zero byte, the 36-character id from offset 1, zeros, the name
    // length 5 at offset 42, the name at 43 to 47 and a last zero byte.
    std::vector<BYTE> offer(44 + 5, 0);
    std::memcpy(offer.data() + 1, "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", 36);
    offer[42] = 5;
    std::memcpy(offer.data() + 43, "a.txt", 5);
    frame->OnTransmitData(frame->GetMyUserID(), 99, TD_FILE_OFFER, offer.data(), static_cast<WORD>(offer.size()));
    QWidget* transfer = frame->FileTransfer();
    ASSERT_TRUE(transfer->isVisible());
    // Centred means within 2 pixels of the main window's centre, counted across both axes.
    EXPECT_LE((transfer->frameGeometry().center() - frame->frameGeometry().center()).manhattanLength(), 2);
}

// The first layout and main display come from the program's settings.
TEST(MainDialogSettings, LayoutModeAndMainDisplayPickTheFirstLayout)
{
    struct Case {
        int layoutMode, mainDisplay, layoutId, display;
    };
    // Each case is {layoutmode, maindisplay, layout id, main display}: layoutmode 9 with
    // maindisplay 1 gives layout 8 and display 4, while 3 with 7 gives the same 2 and 2 as 5 with
    // 0.
    const Case cases[] = {{9, 1, 8, 4}, {5, 0, 2, 2}, {0, 3, 7, 16}, {16, 2, 9, 8}, {3, 7, 2, 2}};
    for (const Case& c : cases) {
        // A fresh program folder per case keeps one case's settings from reaching the next; the
        // frame is created without logging in.
        ClientDir dir;
        logintest::MessageCapture messages;
        qv::IniFile::WriteInt("appinfo", "layoutmode", c.layoutMode, dir.ProgramIni());
        qv::IniFile::WriteInt("appinfo", "maindisplay", c.mainDisplay, dir.ProgramIni());
        OfflineFrame frame;
        frame.Create();
        EXPECT_EQ(frame.LayoutId(), c.layoutId) << c.layoutMode;
        EXPECT_EQ(frame.MainDisplay(), c.display) << c.mainDisplay;
    }
}
