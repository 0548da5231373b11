// Two whiteboard objects of one meeting through the reference server: objects added,
// moved and deleted on one appear on the other in order, page and zoom follow, and a
// dropped connection reports 3, reconnects with 6 and 5 and the board catches up. And the
// object's picture measuring through Qt.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "common/testing/WaitUntil.h"
#include "platform/tests/TempDir.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/RectObj.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/tests/WBTestSinks.h"
#include "whiteboard/ui/QuvlDataCtr.h"
#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"
#include "whiteboard/ui/tests/WBTestApp.h"

namespace {

QApplication& App()
{
    return WBTestApp();
}

// Runs the UI thread's events until the condition holds.
bool PumpUntil(const std::function<bool()>& done)
{
    return qv::test::WaitUntil([&] {
        QApplication::processEvents();
        return done();
    });
}

struct Member {
    bool appReady = (App(), true);  // before any widget
    qv::ManualClock clock{1000};
    NotifyLog notify;  // outlives the object, whose command thread calls it
    QWidget host;
    CQuvlDataCtr ctr{&clock};
    Member()
    {
        EXPECT_EQ(ctr.Init(&host), 1);
        ctr.CmdMgr()->SetConnectRetryMs(20);
        ctr.SetNotify(&notify);
    }
    bool Login(WORD port, DWORD user)
    {
        char ip[] = "127.0.0.1";
        ST_WB_LOGIN_INFO info{};
        info.dwUserID = user;
        info.dwMeetingID = 77;
        info.wPort = port;
        info.lpszServerIP = ip;
        return ctr.Login(&info) == 1;
    }
    CWBFrame& Frame() { return *ctr.Frame(); }
    CWBView* View() { return Frame().ActiveView(); }
    const CWBPage::ObjectList& Objects(int page)
    {
        static const CWBPage::ObjectList none;
        CWBView* view = View();
        CWBPage* p = view ? view->Document().GetPage(page) : nullptr;
        return p ? p->Objects() : none;
    }
    // A change on the active board as its canvas makes it: applied here, then sent.
    bool Draw(int page, std::unique_ptr<CDrawObj> obj)
    {
        CWBView* view = View();
        if (!view || !Frame().DrawAllowed())
            return false;
        const auto op = CWBCanvasOps::BuildAddObject(static_cast<WORD>(page), *obj);
        view->Document().AddObject(page, std::move(obj));
        Frame().Settings().sendViewData(view->GetViewId(), op.data(), op.size());
        return true;
    }
    bool Apply(const std::vector<BYTE>& op)
    {
        CWBView* view = View();
        if (!view || !Frame().DrawAllowed())
            return false;
        view->ProcessMovePage(op.data(), static_cast<int>(op.size()));
        Frame().Settings().sendViewData(view->GetViewId(), op.data(), op.size());
        return true;
    }
};

std::unique_ptr<CDrawObj> Rect(LONG id, WBRect box)
{
    auto rect = std::make_unique<CRectObj>(id);
    rect->SetBox(box);
    return rect;
}

TEST(TwoMembers, BoardStaysInStepThroughTheServer)
{
    qtcpc_Startup();
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Member a, b;
    ASSERT_TRUE(a.Login(server.Port(), 1));
    ASSERT_TRUE(b.Login(server.Port(), 2));
    ASSERT_TRUE(a.notify.WaitFor(WBN_LOGIN_OK, 0));
    ASSERT_TRUE(b.notify.WaitFor(WBN_LOGIN_OK, 0));
    ASSERT_TRUE(PumpUntil([&] { return a.Frame().RecordsFlowing() && b.Frame().RecordsFlowing(); }))
        << "both frames handled their login";

    a.Frame().EnableDraw(TRUE);
    b.Frame().EnableDraw(FALSE);  // a frame starts with the right; the client takes it
    // A board of three pages, as a whiteboard file of three blank pages makes it.
    qv::test::TempDir dir;
    {
        CWBDoc three;
        three.CreatePages(3, 0);
        ASSERT_TRUE(three.SaveToFile(dir / "Board.qwb"));
    }
    ASSERT_EQ(a.Frame().OpenLocalFile((dir / "Board.qwb").c_str(), nullptr, 1), 1);
    const DWORD view = a.View()->GetViewId();
    ASSERT_TRUE(a.Draw(0, Rect(11, {10, 20, 110, 70})));
    ASSERT_TRUE(a.Draw(0, Rect(12, {200, 200, 300, 300})));
    ASSERT_TRUE(a.Apply(CWBCanvasOps::BuildMove(0, 5, 5, {11})));
    ASSERT_TRUE(a.Apply(CWBCanvasOps::BuildDelete(0, {12})));
    ASSERT_TRUE(a.Frame().GoToPage(2));
    ASSERT_TRUE(a.Frame().SetZoom(75, 100));

    ASSERT_TRUE(PumpUntil([&] {
        CWBView* v = b.View();
        return v && v->GetCurrentPage() == 2 && b.Frame().Settings().zoomNumerator == 75;
    }));
    EXPECT_EQ(b.View()->GetViewId(), view);
    ASSERT_EQ(b.Objects(0).size(), 1u);
    EXPECT_EQ(b.Objects(0)[0]->GetId(), 11);
    EXPECT_EQ(b.Objects(0)[0]->Points()[0], (WBPoint{15, 25})) << "added, then moved";
    EXPECT_FALSE(b.Draw(0, Rect(13, {0, 0, 5, 5}))) << "b has no right to draw";

    // b's link drops while the server takes no connections.
    server.PauseListening();
    server.DropUser(2);
    ASSERT_TRUE(b.notify.WaitFor(WBN_DISCONNECTED, 0));
    b.clock.Advance(1);
    ASSERT_TRUE(b.notify.WaitFor(WBN_RECONNECTING, 2));
    ASSERT_TRUE(a.Draw(1, Rect(14, {1, 1, 9, 9})));  // drawn meanwhile
    ASSERT_TRUE(server.ResumeListening());
    ASSERT_TRUE(b.notify.WaitFor(WBN_RELOGIN_OK, 0));
    const std::vector<std::pair<int, int>> codes = {{2, 0}, {3, 0}, {6, 2}, {5, 0}};
    EXPECT_EQ(b.notify.Codes(), codes);

    // The relogin clears b's views; the server's replay rebuilds the board.
    ASSERT_TRUE(PumpUntil([&] {
        CWBView* v = b.View();
        return v && v->GetPageCount() == 3 && b.Objects(1).size() == 1 && v->GetCurrentPage() == 2;
    })) << (b.View() ? b.View()->GetPageCount() : -1)
        << " pages, page 1 holds " << b.Objects(1).size() << ", current page "
        << (b.View() ? b.View()->GetCurrentPage() : -1);
    ASSERT_EQ(b.Objects(0).size(), 1u);
    EXPECT_EQ(b.Objects(0)[0]->Points()[0], (WBPoint{15, 25}));
    EXPECT_EQ(b.Objects(1)[0]->GetId(), 14);
    EXPECT_EQ(b.Frame().ViewManager()->Views().size(), 1u);
}

}  // namespace

namespace {

TEST(WhiteboardObject, PicturesAreMeasuredWithQtReaders)
{
    App();
    qv::test::TempDir dir;
    QImage image(37, 21, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(QString::fromStdString(dir / "page.png")));
    QWidget host;
    CQuvlDataCtr ctr;
    ASSERT_EQ(ctr.Init(&host), 1);
    LONG w = 0, h = 0;
    ASSERT_TRUE(CWBDoc::GetPictureSize(dir / "page.png", &w, &h));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
}

}  // namespace
