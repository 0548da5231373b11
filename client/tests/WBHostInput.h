#pragma once
// What the client's whiteboard tests do to a whiteboard host: find its canvas, send its
// frame a command or a colour as the toolbar would.

#include <QAbstractScrollArea>
#include <QApplication>

#include "client/panels/DlgWhiteBoard.h"
#include "common/ui/WindowMessageEvent.h"
#include "whiteboard/IQuvlDataCtr.h"

namespace wbhost {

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
