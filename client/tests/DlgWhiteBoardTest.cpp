// The whiteboard host: it makes the whiteboard and keeps its frame filling it; two
// clients in a chair-mode room log their whiteboards in with the room information's
// whiteboard server; only the presenter may draw (the room's rules), what the presenter
// draws with the mouse shows on the other client at the same place, the presenter's
// pointer is shared, and the member without the right sends nothing; the presenter's
// full screen and back leaves both member lists as they were; her board's tab follows a
// switch of the interface language.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QSet>

#include "client/panels/DlgUserList.h"
#include "client/panels/DlgWhiteBoard.h"
#include "client/panels/UserListBox.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/TextFit.h"
#include "client/tests/WBHostInput.h"
#include "client/video/LayoutState.h"
#include "common/ui/TabButton.h"
#include "common/ui/WindowMessageEvent.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/IQuvlDataCtr.h"
#include "whiteboard/WBProtocol.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/WBServerLog.h"

using namespace maintest;

namespace {

using wbhost::Canvas;
using wbhost::Colour;
using wbhost::Command;

// The child of root with the control id, or the first child of the class.
QWidget* Control(QWidget* root, int ctrlId)
{
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->property("ctrlId").toInt() == ctrlId)
            return w;
    return nullptr;
}

void Drag(QAbstractScrollArea* canvas, std::initializer_list<QPoint> points)
{
    wbtest::Drag(canvas->viewport(), points);
}

using wbtest::Bounds;

std::size_t WBDataFrom(CWBServer& server, DWORD user)
{
    return wbtest::CountReceived(server, user, wbproto::CMD_CTOS_WBDATA);
}

}  // namespace

TEST(DlgWhiteBoard, HostsTheWhiteboardFrameAndKeepsItFilled)
{
    ClientDir dir;
    QWidget main;
    auto* host = new CDlgWhiteBoard(&main);
    ASSERT_NE(host->DataCtr(), nullptr);
    ASSERT_NE(host->Frame(), nullptr);
    EXPECT_NE(host->GetFileTrsMgr(), nullptr);
    main.show();
    host->resize(640, 480);
    QApplication::processEvents();
    WBRect r{};
    host->Frame()->GetWindowRect(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(host->EnableDraw(TRUE), 1);
    // Escape never closes the host; Enter elsewhere than the text entry does nothing.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(host, &press);
        EXPECT_TRUE(press.isAccepted());
        EXPECT_TRUE(host->isVisible());
    }
    EXPECT_EQ(host->Login(nullptr, 0, 1, 2, 0), 0) << "no server: not started";
    delete host;
}

TEST(DlgWhiteBoard, PresenterDrawsAndTheOtherClientShowsItInPlace)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    wbhost::WhiteboardRoomPair room;
    // Both whiteboards log in with the room's whiteboard server, each as its member.
    ASSERT_NO_FATAL_FAILURE(room.Enter(false));
    std::unique_ptr<QMainFrame>& alice = room.alice;
    std::unique_ptr<QMainFrame>& bob = room.bob;
    const WORD aliceId = alice->GetMyUserID(), bobId = bob->GetMyUserID();
    CDlgWhiteBoard* hostA = alice->WhiteBoard();
    CDlgWhiteBoard* hostB = bob->WhiteBoard();
    ASSERT_TRUE(hostA && hostB && hostA->Frame() && hostB->Frame());
    // In a chair-mode room without a presenter nobody draws.
    EXPECT_FALSE(Control(hostA->Frame()->GetHwnd(), 32805)->isEnabled());
    EXPECT_FALSE(Control(hostB->Frame()->GetHwnd(), 32805)->isEnabled());

    TakeChair(*alice);
    ASSERT_TRUE(WaitUntil([&] { return alice->FindUser(aliceId) && alice->FindUser(aliceId)->bUserType != 0; }));
    alice->AwardLeading(bobId, 2);
    ASSERT_TRUE(WaitUntil([&] { return Control(hostB->Frame()->GetHwnd(), 32805)->isEnabled(); }))
        << "the presenter may draw";
    EXPECT_FALSE(Control(hostA->Frame()->GetHwnd(), 32805)->isEnabled());
    for (auto* frame : {alice.get(), bob.get()})
        frame->SetMainDisplay(kMainDisplayWhiteboard);
    alice->resize(1024, 768);
    bob->resize(1024, 768);
    hostA->resize(760, 560);
    hostB->resize(760, 560);

    // Bob makes a board and draws a red rectangle and a green stroke with the mouse.
    Command(hostB, 32771);
    ASSERT_TRUE(WaitUntil([&] { return Canvas(hostB) && Canvas(hostA); }));
    Colour(hostB, 0x0000FF);
    Command(hostB, 32795);
    Drag(Canvas(hostB), {{80, 60}, {200, 120}, {260, 170}});
    Colour(hostB, 0x00C000);
    Command(hostB, 32806);
    Drag(Canvas(hostB), {{90, 230}, {140, 270}, {190, 250}, {250, 300}});
    ASSERT_EQ(Canvas(hostA)->viewport()->size(), Canvas(hostB)->viewport()->size());
    QRect redA, greenA, redB, greenB;
    ASSERT_TRUE(WaitUntil([&] {
        const QImage a = wbtest::Picture(Canvas(hostA)->viewport());
        redA = Bounds(a, qRgb(255, 0, 0));
        greenA = Bounds(a, qRgb(0, 192, 0));
        return !redA.isEmpty() && !greenA.isEmpty();
    }));
    const QImage b = wbtest::Picture(Canvas(hostB)->viewport());
    redB = Bounds(b, qRgb(255, 0, 0));
    greenB = Bounds(b, qRgb(0, 192, 0));
    EXPECT_EQ(redA, redB);
    EXPECT_EQ(greenA, greenB);

    // Alice has no right: her mouse draws nothing and she sends nothing.
    Command(hostA, 32795);
    Drag(Canvas(hostA), {{300, 300}, {400, 400}});
    hostA->OnKey(0x22);

    // The presenter's pointer is shared: alice's canvas shows it where bob's mouse is.
    wbtest::MouseAt(Canvas(hostB)->viewport(), QEvent::MouseMove, {330, 210}, Qt::NoButton);
    QPoint at;
    ASSERT_TRUE(WaitUntil([&] {
        for (QWidget* w : Canvas(hostA)->findChildren<QWidget*>()) {
            if (!w->inherits("CPointerMarker") || !w->isVisible())
                continue;
            at = Canvas(hostA)->viewport()->mapFrom(w->parentWidget(), w->geometry().center());
            if ((at - QPoint(330, 210)).manhattanLength() <= 40)
                return true;
        }
        return false;
    })) << "the marker is at "
        << at.x() << "," << at.y();

    EXPECT_EQ(WBDataFrom(*room.wb, aliceId), 0u);
    EXPECT_GT(WBDataFrom(*room.wb, bobId), 0u);
    EXPECT_TRUE(Bounds(wbtest::Picture(Canvas(hostB)->viewport()), qRgb(255, 0, 0)) == redB);
}

namespace {

// The member rows the panel shows as a person sees it: rows whose name is drawn where the
// row lies in the panel's picture (the name's area holds more than the row's plain colour).
int DrawnRows(CDlgUserList& panel)
{
    const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    CUserListBox& list = *panel.ListBox();
    int drawn = 0;
    for (int row = 0; row < list.RowCount(); ++row) {
        const QRect name = list.NameRect(row);
        const QRect area = QRect(list.viewport()->mapTo(&panel, name.topLeft()), name.size()).intersected(shot.rect());
        QSet<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                colours.insert(shot.pixel(x, y));
        drawn += colours.size() > 3;
    }
    return drawn;
}

// A whiteboard room in the parameter's language: alice holds the chair and presents, bob is
// beside her.
class AlicePresents : public ::testing::TestWithParam<textfit::Language> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(room.Enter(false));
        QMainFrame& alice = *room.alice;
        TakeChair(alice);
        alice.ObtainLeading();
        ASSERT_TRUE(WaitUntil([&] { return alice.GetMyUserType() == 0 && alice.GetMyLeadingStatus() == 2; }));
    }

    ClientDir dir{GetParam().name};
    logintest::MessageCapture messages;
    wbhost::WhiteboardRoomPair room;
};

class WhiteboardFullScreen : public AlicePresents {};

}  // namespace

// The presenter's whiteboard full screen and back: both clients' member lists show every
// member again (the presenter's and the follower's), and keep them after the tabs are
// switched.
TEST_P(WhiteboardFullScreen, MemberListsShowEveryMemberAfterTheRoundTrip)
{
    std::unique_ptr<QMainFrame>& alice = room.alice;
    std::unique_ptr<QMainFrame>& bob = room.bob;
    // Bob follows alice's layout.
    // The tool bar's full-screen button, enabled for the presenter.
    auto* fullScreen = qobject_cast<QAbstractButton*>(Control(alice->WhiteBoard()->Frame()->GetHwnd(), 32814));
    ASSERT_NE(fullScreen, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return fullScreen->isEnabled(); })) << "alice presents";
    for (auto* frame : {alice.get(), bob.get()}) {
        frame->SetMainDisplay(kMainDisplayWhiteboard);
        frame->setGeometry(0, 0, 1280, 800);
    }
    auto shown = [&](QMainFrame& frame) {
        return frame.UserList()->isVisible() && frame.UserList()->ListBox()->RowCount() == 2 &&
               DrawnRows(*frame.UserList()) == 2;
    };
    ASSERT_TRUE(WaitUntil([&] { return shown(*alice) && shown(*bob); }));
    const QString suffix = QString::fromLatin1(GetParam().shot);
    logintest::SaveShot(bob.get(), QStringLiteral("wb_fullscreen_before_bob_%1").arg(suffix));

    // Alice clicks the tool bar's full-screen button: her side column goes; and again: it
    // comes back.
    auto sideShown = [](QMainFrame& frame) { return frame.TabButton(QDlgMain::kUserListTab)->isVisible(); };
    fullScreen->click();
    ASSERT_TRUE(WaitUntil([&] { return !sideShown(*alice); }));
    const ST_LAYOUT_STATE full = alice->LayoutState();
    fullScreen->click();
    ASSERT_TRUE(WaitUntil([&] { return sideShown(*alice); }));
    const ST_LAYOUT_STATE back = alice->LayoutState();
    // Bob, in a process of his own, follows the two layouts she sent. (Both clients share
    // this test's process and its one full-screen flag, so he is given them in turn.)
    bob->ApplyLayoutState(reinterpret_cast<const BYTE*>(&full), sizeof full);
    ASSERT_TRUE(WaitUntil([&] { return !sideShown(*bob); }));
    bob->ApplyLayoutState(reinterpret_cast<const BYTE*>(&back), sizeof back);
    ASSERT_TRUE(WaitUntil([&] { return sideShown(*bob); }));
    QCoreApplication::processEvents();
    logintest::SaveShot(bob.get(), QStringLiteral("wb_fullscreen_after_bob_%1").arg(suffix));
    logintest::SaveShot(alice.get(), QStringLiteral("wb_fullscreen_after_alice_%1").arg(suffix));
    for (auto* frame : {alice.get(), bob.get()}) {
        EXPECT_EQ(DrawnRows(*frame->UserList()), 2) << (frame == bob.get() ? "bob" : "alice");
        frame->OnTabCommand(QDlgMain::kFileListTab);
        frame->OnTabCommand(QDlgMain::kUserListTab);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->UserList()->isVisible());
        EXPECT_EQ(DrawnRows(*frame->UserList()), 2) << "after the tabs, " << (frame == bob.get() ? "bob" : "alice");
    }
}

namespace {

// The labels of the host's board tabs, as its tab bar (control 50000) holds them.
QStringList TabLabels(CDlgWhiteBoard* host)
{
    QWidget* tabs = Control(host->Frame()->GetHwnd(), 50000);
    return tabs ? tabs->property("labels").toStringList() : QStringList();
}

class WhiteboardLanguage : public AlicePresents {};

}  // namespace

// The presenter makes a board in a room: its tab is named in her interface's language and
// is renamed at once when she switches the interface to the other language and back. The
// other member's tab keeps the name her client sent.
TEST_P(WhiteboardLanguage, TheBoardTabFollowsASwitchInTheRoom)
{
    QMainFrame& alice = *room.alice;
    CDlgWhiteBoard* hostA = alice.WhiteBoard();
    CDlgWhiteBoard* hostB = room.bob->WhiteBoard();
    ASSERT_TRUE(WaitUntil([&] { return Control(hostA->Frame()->GetHwnd(), 32805)->isEnabled(); }));
    alice.SetMainDisplay(kMainDisplayWhiteboard);
    alice.setGeometry(0, 0, 1280, 800);
    Command(hostA, 32771);
    ASSERT_TRUE(WaitUntil([&] { return Canvas(hostA) && Canvas(hostB); }));

    const bool chinese = GetParam().shot == std::string("zh");
    const QString zh = QStringLiteral("白板0"), en = QStringLiteral("Whiteboard 0");
    const QString first = chinese ? zh : en, second = chinese ? en : zh;
    EXPECT_EQ(TabLabels(hostA), QStringList{first});
    EXPECT_EQ(TabLabels(hostB), QStringList{first});
    const QString suffix = QString::fromLatin1(GetParam().shot);
    logintest::SaveShot(&alice, QStringLiteral("wb_tab_before_switch_%1").arg(suffix));

    alice.SwitchLanguage(chinese ? "English" : "Simplified Chinese");
    EXPECT_EQ(TabLabels(hostA), QStringList{second});
    EXPECT_EQ(TabLabels(hostB), QStringList{first}) << "a name another member sent";
    QCoreApplication::processEvents();
    logintest::SaveShot(&alice, QStringLiteral("wb_tab_after_switch_from_%1").arg(suffix));

    alice.SwitchLanguage(GetParam().name);
    EXPECT_EQ(TabLabels(hostA), QStringList{first});
}

INSTANTIATE_TEST_SUITE_P(Languages, WhiteboardLanguage, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });

INSTANTIATE_TEST_SUITE_P(Languages, WhiteboardFullScreen, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });
