#pragma once
// A member of a meeting in the frame tests: a whiteboard object in a host window of its
// own, logged into the reference whiteboard server on loopback as the given user, with
// its messages collected instead of shown; and waiting with the UI thread's events
// flowing.

#include <QApplication>
#include <QEvent>
#include <functional>
#include <string>
#include <vector>

#include "common/testing/WaitUntil.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/WBPage.h"
#include "whiteboard/tests/WBTestSinks.h"
#include "whiteboard/ui/QuvlDataCtr.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"

namespace wbtest {

inline bool PumpUntil(const std::function<bool()>& done, int ms = 15000)
{
    return qv::test::WaitUntil(
        [&] {
            QApplication::processEvents();
            return done();
        },
        ms);
}

struct Member {
    Member(WORD port, DWORD user) : user(user)
    {
        host.resize(820, 640);
        EXPECT_EQ(ctr.Init(&host), 1);
        ctr.CmdMgr()->SetConnectRetryMs(20);
        ctr.SetNotify(&notify);
        const WBRect whole{0, 0, 820, 640};
        ctr.GetFrame()->MoveWindow(&whole);
        Frame().SetMessage([this](const std::string& text) { messages.push_back(text); });
        host.show();
        char ip[] = "127.0.0.1";
        ST_WB_LOGIN_INFO info{};
        info.dwUserID = user;
        info.dwMeetingID = 5;
        info.wPort = port;
        info.lpszServerIP = ip;
        EXPECT_EQ(ctr.Login(&info), 1);
    }
    CWBFrame& Frame() { return *ctr.Frame(); }
    CWBView* View() { return Frame().ActiveView(); }
    void Command(int id) { Frame().OnCommand(id); }
    void Colour(COLORREF c)
    {
        CWindowMessageEvent colour(WM_COLORBUTTON_CHANGE, c, 0);
        QApplication::sendEvent(&Frame(), &colour);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        MouseAt(View()->viewport(), type, at, buttons);
    }
    void Drag(std::initializer_list<QPoint> points) { wbtest::Drag(View()->viewport(), points); }
    // The records of the objects on a page of the active view.
    std::vector<std::vector<BYTE>> Records(int page)
    {
        std::vector<std::vector<BYTE>> out;
        if (CWBPage* p = View() ? View()->Document().GetPage(page) : nullptr)
            for (const auto& obj : p->Objects())
                out.push_back(RecordOf(*obj));
        return out;
    }
    // The page picture files of the active view.
    std::vector<std::string> Pictures()
    {
        std::vector<std::string> paths;
        if (View())
            View()->GetPicturePaths(&paths, View()->GetPageCount());
        return paths;
    }

    DWORD user;
    NotifyLog notify;  // outlives the object, whose command thread calls it
    QWidget host;
    CQuvlDataCtr ctr;
    std::vector<std::string> messages;
};

// Two members of one meeting on the reference server: a draws, b watches. Share opens on
// a board of blank pages from a whiteboard file and waits until b shows it.
struct MeetingOfTwo {
    MeetingOfTwo() : started((qtcpc_Startup(), server.Start())), a(server.Port(), 1), b(server.Port(), 2) {}
    bool Share(const std::string& path, int pages)
    {
        if (!started || !PumpUntil([&] { return a.Frame().RecordsFlowing() && b.Frame().RecordsFlowing(); }))
            return false;
        b.Frame().EnableDraw(FALSE);
        CWBDoc blank;
        blank.CreatePages(pages, 0);
        if (!blank.SaveToFile(path) || a.Frame().OpenLocalFile(path.c_str(), nullptr, 1) != 1)
            return false;
        return PumpUntil([&] { return b.View() && a.View() && b.View()->GetViewId() == a.View()->GetViewId(); });
    }

    CWBServer server;
    bool started;
    Member a, b;
};

}  // namespace wbtest
