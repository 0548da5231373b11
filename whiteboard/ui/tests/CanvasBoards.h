#pragma once
// Members' canvases without the session: one member's drawing settings and canvas manager
// in a window of their own, and two members' canvases of one board, the first one's
// operations applied on the second as they are received.

#include <QApplication>
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/WBDrawSettings.h"
#include "whiteboard/ui/WBModule.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"
#include "whiteboard/ui/tests/WBTestApp.h"

namespace wbtest {

// One member's frame side: the drawing settings and the canvas manager.
struct Board {
    bool appReady = (WBTestApp(), true);  // before any widget
    ST_WB_DRAW_SETTINGS settings;
    QWidget host;
    CWBViewManView* manager = new CWBViewManView(&host);
    std::vector<std::vector<BYTE>> sent;
    std::function<void(DWORD, const BYTE*, std::size_t)> peer;

    Board()
    {
        g_crWBBack = 0xF0E8E0;  // a skin's list colour, so the shots look like the program
        settings.zoomNumerator = 100;
        settings.sendViewData = [this](DWORD id, const BYTE* op, std::size_t n) {
            sent.emplace_back(op, op + n);
            if (peer)
                peer(id, op, n);
        };
        Resize({800, 600});
        host.show();
    }
    // The window's size (a full screen's, say).
    void Resize(QSize size)
    {
        host.resize(size);
        manager->setGeometry(0, 0, size.width(), size.height());
        QApplication::processEvents();
    }
    // Percent; 0 fits the page to the window.
    void Zoom(int numerator)
    {
        settings.zoomNumerator = numerator;
        manager->ApplyZoomAll();
    }
    CWBView* NewLocal(const std::string& title = "Board")
    {
        const char* blank[] = {nullptr};
        CWBView* view = manager->CreateLocalView(&settings, 1, title, blank);
        if (view)
            manager->SelectView(view->GetViewId());
        return view;
    }
    void Tool(int tool)
    {
        settings.tool = tool;
        manager->ToolChangedAll();
    }
};

// Two members' canvases of one board: A's operations are applied on B.
struct TwoCanvases {
    Board a, b;
    CWBView* viewA = nullptr;
    CWBView* viewB = nullptr;

    TwoCanvases()
    {
        viewA = a.NewLocal("A");
        viewB = b.manager->CreateRemoteView(&b.settings, viewA->GetViewId(), "B", 1050, 1280, 1, 0);
        b.manager->SelectView(viewA->GetViewId());
        a.peer = [this](DWORD id, const BYTE* op, std::size_t n) {
            CWBView* target = b.manager->FindView(id);
            if (!target)
                return;
            if (op[0] == CWBCanvasOps::kPointer) {
                target->ShowRemotePointer(op, static_cast<int>(n));
            } else {
                target->ProcessMovePage(op, static_cast<int>(n));
            }
        };
        QApplication::processEvents();
    }
};

}  // namespace wbtest
