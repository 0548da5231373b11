#pragma once
// The frame's drawing settings, shared by every canvas of the frame: the colour, font,
// pen and fill of new objects, the zoom, the current tool, how a canvas hands an
// operation to the frame, the canvases' shared scratch buffer and the pointer-sync flag.
// The frame owns them and they outlive every canvas. UI thread only, except the scratch
// buffer, which its lock guards.

#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "whiteboard/WBTypes.h"

// The tools of the toolbar (the settings' tool field).
enum WB_TOOL : int {
    WB_TOOL_NONE = 0,
    WB_TOOL_ERASER = 1,
    WB_TOOL_SELECT = 2,
    WB_TOOL_ICON = 3,
    WB_TOOL_LINE = 4,
    WB_TOOL_ARROW = 5,
    WB_TOOL_RECT = 6,
    WB_TOOL_RECTFILL = 7,
    WB_TOOL_ROUNDRECT = 8,
    WB_TOOL_ROUNDRECTFILL = 9,
    WB_TOOL_ELLIPSE = 10,
    WB_TOOL_ELLIPSEFILL = 11,
    WB_TOOL_TEXT = 12,
    WB_TOOL_POLYGON = 13,
    WB_TOOL_POLYLINE = 14,
    WB_TOOL_FREEHAND = 15,
};

// Height -15, weight 400, pitch and family 0x30, face "宋体" (GBK), the rest 0.
inline LOGFONTA DefaultWBFont()
{
    LOGFONTA font;
    std::memset(&font, 0, sizeof(font));
    font.lfHeight = -15;
    font.lfWeight = 400;
    font.lfPitchAndFamily = 0x30;
    static const char kSongTi[] = "\xCB\xCE\xCC\xE5";
    std::memcpy(font.lfFaceName, kSongTi, sizeof(kSongTi));
    return font;
}

struct ST_WB_DRAW_SETTINGS {
    // How a canvas hands one operation to the frame: (view id, bytes, size). Called on the
    // UI thread, with scratchLock held except for the pointer operation.
    using SendViewData = std::function<void(DWORD viewId, const BYTE* op, std::size_t size)>;

    COLORREF color = 0xFF0000;
    LOGFONTA font = DefaultWBFont();
    BYTE penWidth = 3;      // 1, 2, 3, 4, 6, 8 or 10
    BYTE lineStyle = 0;     // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
    BYTE fillStyle = 0;     // 0 solid, 1..6 hatches
    int zoomNumerator = 0;  // percent; 0 fits the page to the window
    int zoomDenominator = 100;
    int tool = WB_TOOL_FREEHAND;
    SendViewData sendViewData;
    std::mutex scratchLock;  // guards scratch
    std::vector<BYTE> scratch;
    int pointerSync = 0;
};
