#pragma once
// The whiteboard frame's drawing settings, owned by the frame and read by every canvas and
// drawing object: colour, text font, pen, line and fill style, zoom, tool, how a canvas
// hands a canvas operation to the frame, a shared scratch buffer and the pointer sync.
// UI thread only, except the scratch buffer, which has its own lock.

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "whiteboard/WBTypes.h"

// Tool numbers.
enum WB_TOOL : int {
    kToolNone = 0,
    kToolDeleteRect = 1,
    kToolSelect = 2,
    kToolIcon = 3,
    kToolLine = 4,
    kToolArrow = 5,
    kToolRect = 6,
    kToolRectFill = 7,
    kToolRoundRect = 8,
    kToolRoundRectFill = 9,
    kToolEllipse = 10,
    kToolEllipseFill = 11,
    kToolText = 12,
    kToolPolygon = 13,
    kToolPen = 14,
    kToolPencil = 15,
};

struct ST_WB_DRAW_SETTINGS {
    // A canvas operation of view viewId for the others (the frame's record writer).
    using SendFn = std::function<void(DWORD viewId, const BYTE* op, WORD n)>;

    COLORREF crColor = 0xFF0000;
    LOGFONTA font = DefaultFont();
    BYTE nPenWidth = 3;    // 1, 2, 3, 4, 6, 8 or 10
    BYTE nLineStyle = 0;   // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
    BYTE nFillStyle = 0;   // 0 solid, 1 to 6 hatches
    int nZoomNumerator = 0;  // percent; 0 = fit to the window
    int nZoomDenominator = 100;
    int nTool = kToolPencil;
    SendFn send;
    std::mutex scratchLock;  // guards scratch
    std::vector<BYTE> scratch;
    int bPointerSync = 0;

    // Height -15, weight 400, face "宋体" (GBK), pitch and family 0x30.
    static LOGFONTA DefaultFont()
    {
        LOGFONTA f{};
        f.lfHeight = -15;
        f.lfWeight = 400;
        f.lfPitchAndFamily = 0x30;
        static const char kSongTi[] = "\xCB\xCE\xCC\xE5";
        std::memcpy(f.lfFaceName, kSongTi, sizeof kSongTi);
        return f;
    }
};
