// Two whiteboard frames of one meeting through the reference whiteboard server, drawn on
// with the mouse: a rectangle, a free-hand stroke and a Chinese text drawn on one canvas
// show on the other at the same page positions (the objects' records are equal and the
// two canvases' pictures have each colour in the same place); the live pointer, page and
// zoom follow; and a frame without the right to draw sends nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "common/testing/WaitUntil.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/qtcpc/qtcpc.h"
#include "platform/tests/TempDir.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/WBProtocol.h"
#include "whiteboard/tests/WBTestSinks.h"
#include "whiteboard/ui/QuvlDataCtr.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBTabBar.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/WBServerLog.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"
#include "whiteboard/ui/tests/WBFrameMember.h"

namespace {

using wbtest::Bounds;
using wbtest::Member;
using wbtest::PumpUntil;

std::size_t WBDataSentBy(CWBServer& server, DWORD user)
{
    return wbtest::CountReceived(server, user, wbproto::CMD_CTOS_WBDATA);
}

TEST(WBFrameSync, DrawingPointerPageAndZoomFollowTheMemberWhoMayDraw)
{
    wbtest::ProgramDir program;
    qtcpc_Startup();
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Member a(server.Port(), 1), b(server.Port(), 2);
    ASSERT_TRUE(PumpUntil([&] { return a.Frame().RecordsFlowing() && b.Frame().RecordsFlowing(); }));
    b.Frame().EnableDraw(FALSE);

    // A board of three blank pages, opened from a whiteboard file.
    qv::test::TempDir dir;
    {
        CWBDoc three;
        three.CreatePages(3, 0);
        ASSERT_TRUE(three.SaveToFile(dir / "三页.qwb"));
    }
    ASSERT_EQ(a.Frame().OpenLocalFile((dir / "三页.qwb").c_str(), nullptr, 1), 1);
    ASSERT_TRUE(PumpUntil([&] { return b.View() && b.View()->GetViewId() == a.View()->GetViewId(); }));
    EXPECT_EQ(b.View()->GetTitle(), "三页");

    // Red rectangle, green free-hand stroke, blue Chinese text, with the mouse.
    a.Colour(0x0000FF);
    a.Command(32795);
    a.Drag({{100, 90}, {200, 140}, {300, 190}});
    a.Colour(0x00C000);
    a.Command(32806);
    a.Drag({{110, 260}, {150, 300}, {200, 280}, {260, 330}, {320, 300}});
    a.Colour(0xFF0000);
    a.Command(32807);
    a.Drag({{130, 400}, {130, 400}});
    CWBTextEdit* editor = a.View()->TextEditor();
    ASSERT_NE(editor, nullptr);
    for (QChar ch : QStringLiteral("会议白板")) {  // typed, as an input method hands it over
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &key);
    }
    a.Command(32795);  // another tool ends the text box
    ASSERT_EQ(a.Records(0).size(), 3u);
    ASSERT_TRUE(PumpUntil([&] { return b.Records(0).size() == 3; }));
    EXPECT_EQ(b.Records(0), a.Records(0));

    const QImage pa = wbtest::Picture(a.View()->viewport());
    const QImage pb = wbtest::Picture(b.View()->viewport());
    ASSERT_EQ(pa.size(), pb.size());
    for (QRgb colour : {qRgb(255, 0, 0), qRgb(0, 192, 0), qRgb(0, 0, 255)}) {
        const QRect ra = Bounds(pa, colour), rb = Bounds(pb, colour);
        EXPECT_GT(ra.width(), 20) << std::hex << colour;
        EXPECT_EQ(ra, rb) << std::hex << colour;
    }
    wbtest::SaveShot(&a.host, QStringLiteral("wbframe-sync-drawer"));
    wbtest::SaveShot(&b.host, QStringLiteral("wbframe-sync-viewer"));

    // The live pointer: the viewer's marker follows the drawer's mouse.
    a.Frame().SetPointerSync(TRUE);
    b.Frame().SetPointerSync(TRUE);
    a.Mouse(QEvent::MouseMove, {400, 250}, Qt::NoButton);
    ASSERT_TRUE(PumpUntil([&] { return b.View()->PointerMarker() && b.View()->PointerMarker()->isVisible(); }));
    const QPoint centre = b.View()->PointerMarker()->geometry().center();
    const QPoint onViewer = b.View()->viewport()->mapFrom(b.View(), centre);
    EXPECT_LE((onViewer - QPoint(400, 250)).manhattanLength(), 40) << onViewer.x() << "," << onViewer.y();

    // Page and zoom follow, with the combos.
    ASSERT_TRUE(a.Frame().GoToPage(2));
    a.Frame().ZoomCombo()->setCurrentIndex(3);
    emit a.Frame().ZoomCombo()->activated(3);
    ASSERT_TRUE(PumpUntil([&] { return b.View()->GetCurrentPage() == 2 && b.Frame().Settings().zoomNumerator == 75; }));
    EXPECT_EQ(b.Frame().PageCombo()->currentIndex(), 2);
    EXPECT_EQ(b.Frame().ZoomCombo()->currentIndex(), 3);
    EXPECT_EQ(b.View()->Model().ZoomNumerator(), 75);

    // Without the right to draw the viewer's mouse draws nothing and nothing is sent.
    const std::size_t sent = WBDataSentBy(server, 2);
    b.Command(32795);
    b.Drag({{100, 100}, {200, 200}});
    b.Frame().OnHookKey(0x21);
    b.Frame().ZoomCombo()->setCurrentIndex(1);
    emit b.Frame().ZoomCombo()->activated(1);
    QApplication::processEvents();
    // Whatever b sent went before this request on its connection.
    ASSERT_EQ(b.ctr.CmdMgr()->DocRefreshList(), 1);
    ASSERT_TRUE(
        server.WaitFor([&] { return wbtest::CountReceived(server, 2, wbproto::CMD_CTOS_DOC_REFRESHLIST) > 0; }));
    EXPECT_TRUE(b.Records(2).empty());
    EXPECT_EQ(b.View()->GetCurrentPage(), 2);
    EXPECT_EQ(WBDataSentBy(server, 2), sent);
    EXPECT_GT(WBDataSentBy(server, 1), 5u);
}

}  // namespace

// A board made while the login answer is on its way to the UI thread went out after the
// login, so the server keeps it and relays it: handling the answer must not close it.
TEST(WBFrameSync, BoardMadeWhileTheLoginAnswerIsOnItsWayStays)
{
    wbtest::ProgramDir program;
    qtcpc_Startup();
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Member a(server.Port(), 1);
    ASSERT_TRUE(PumpUntil([&] { return a.Frame().RecordsFlowing(); }));
    a.Frame().EnableDraw(FALSE);

    Member b(server.Port(), 2);
    // The command thread has taken the answer; the UI thread has not seen it yet.
    ASSERT_TRUE(b.notify.WaitFor(WBN_LOGIN_OK, 0));
    ASSERT_FALSE(b.Frame().RecordsFlowing());
    b.Command(32771);
    ASSERT_NE(b.View(), nullptr);
    const DWORD id = b.View()->GetViewId();

    ASSERT_TRUE(PumpUntil([&] { return b.Frame().RecordsFlowing() && a.View(); }));
    ASSERT_NE(b.View(), nullptr) << "the board stays with its maker";
    EXPECT_EQ(b.View()->GetViewId(), id);
    EXPECT_EQ(a.View()->GetViewId(), id);
    EXPECT_EQ(b.Frame().TabBar()->GetTabCount(), 1);
}
