#pragma once
// What the client's whiteboard tests share: a chair-mode room whose information names the
// reference whiteboard server, and what they do to a whiteboard host: find its canvas,
// send its frame a command or a colour as the toolbar would.

#include <QAbstractScrollArea>
#include <QApplication>

#include <memory>
#include <string>

#include "client/panels/DlgWhiteBoard.h"
#include "client/tests/MainTestEnv.h"
#include "common/ui/WindowCommand.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/conference/ConfServer.h"
#include "testing/servers/file/FileServer.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/IQuvlDataCtr.h"

namespace wbhost {

// One chair-mode room "白板室" (only the presenter may draw) with the whiteboard server on
// wbPort and no reachable media servers.
inline ConfServerConfig WhiteboardRoom(WORD wbPort)
{
    ConfServerConfig config = logintest::MakeConfig({"白板室"});
    config.rooms[0].password = maintest::kChairPassword;
    config.rooms[0].mode = 1;
    config.av.port = 1;
    config.screen.port = 1;
    config.media.port = 1;
    config.whiteboard.port = wbPort;
    return config;
}

// Such a room on the reference servers (the file server too when asked for), with alice
// and bob logged in and both whiteboards at the whiteboard server.
struct WhiteboardRoomPair {
    CFileServer files;
    std::unique_ptr<CWBServer> wb;
    std::unique_ptr<CConfServer> conf;
    std::unique_ptr<QMainFrame> alice, bob;

    void Enter(bool withFiles)
    {
        qtcpc_Startup();
        CWBServer::Config wbConfig;
        if (withFiles) {
            ASSERT_TRUE(files.Start());
            wbConfig.fileServerList = "127.0.0.1:" + std::to_string(files.Port()) + ":1;";
        }
        wb = std::make_unique<CWBServer>(wbConfig);
        ASSERT_TRUE(wb->Start());
        conf = std::make_unique<CConfServer>(WhiteboardRoom(wb->Port()));
        ASSERT_TRUE(conf->Start(0));
        alice = maintest::LoginFrame(conf->Port(), "alice", "secret1");
        ASSERT_NE(alice, nullptr);
        bob = maintest::LoginFrame(conf->Port(), "bob", "secret2");
        ASSERT_NE(bob, nullptr);
        ASSERT_TRUE(maintest::WaitUntil([&] { return wb->MembersOf(maintest::kRoomId) == 2; }));
    }
};

constexpr UINT kCommand = WM_COMMAND;  // the frame's command message: wParam = command id

// The host's first canvas, or null.
inline QAbstractScrollArea* Canvas(CDlgWhiteBoard* host)
{
    for (QWidget* w : host->findChildren<QWidget*>())
        if (w->inherits("CWBView"))
            return static_cast<QAbstractScrollArea*>(w);
    return nullptr;
}

inline void Command(CDlgWhiteBoard* host, int id)
{
    CWindowMessageEvent command(kCommand, static_cast<WPARAM>(id), 0);
    QApplication::sendEvent(host->Frame()->GetHwnd(), &command);
}

inline void Colour(CDlgWhiteBoard* host, COLORREF c)
{
    CWindowMessageEvent colour(WM_COLORBUTTON_CHANGE, c, 0);
    QApplication::sendEvent(host->Frame()->GetHwnd(), &colour);
}

}  // namespace wbhost
