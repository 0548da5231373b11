#pragma once
// What the client's whiteboard tests share: a chair-mode room whose information names the
// reference whiteboard server, and what they do to a whiteboard host: find its canvas,
// send its frame a command or a colour as the toolbar would.

#include <QAbstractScrollArea>
#include <QApplication>

#include "client/panels/DlgWhiteBoard.h"
#include "client/tests/MainTestEnv.h"
#include "common/ui/WindowMessageEvent.h"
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

constexpr UINT kCommand = 0x0111;  // the frame's command message: wParam = command id

// The host's first canvas, or null.
inline QAbstractScrollArea* Canvas(CDlgWhiteBoard* host)
{
    for (QWidget* w : host->findChildren<QWidget*>())
        if (w->inherits("CWBView")) return static_cast<QAbstractScrollArea*>(w);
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
