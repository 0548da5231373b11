// The whiteboard host: it makes the whiteboard and keeps its frame filling it; two
// clients in a chair-mode room log their whiteboards in with the room information's
// whiteboard server; only the presenter may draw (the room's rules), what the presenter
// draws with the mouse shows on the other client at the same place, the presenter's
// pointer is shared, and the member without the right sends nothing.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

#include "client/panels/DlgWhiteBoard.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/WBHostInput.h"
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
