#pragma once
// The geometry, font and object-type vocabulary of the whiteboard core. Coordinates are
// page pixels (the page at 100 %); rectangles are Windows-style (left, top, right, bottom)
// and are not normalised unless an operation says so.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/WinTypes.h"

enum WB_OBJ_TYPE : DWORD {
    WB_OBJ_LINE = 1,
    WB_OBJ_ARROW = 2,
    WB_OBJ_RECT = 3,
    WB_OBJ_RECTFILL = 4,
    WB_OBJ_ROUNDRECT = 5,
    WB_OBJ_ROUNDRECTFILL = 6,
    WB_OBJ_ELLIPSE = 7,
    WB_OBJ_ELLIPSEFILL = 8,
    WB_OBJ_POLY = 9,
    WB_OBJ_TEXT = 10,
    WB_OBJ_PEN = 11,
    WB_OBJ_PENCIL = 12,
    WB_OBJ_ICON = 13,
};
constexpr DWORD kWbObjTypeFirst = WB_OBJ_LINE;
constexpr DWORD kWbObjTypeLast = WB_OBJ_ICON;

struct WBPoint {
    LONG x = 0;
    LONG y = 0;
    friend bool operator==(const WBPoint&, const WBPoint&) = default;
};

struct WBSize {
    LONG cx = 0;
    LONG cy = 0;
    friend bool operator==(const WBSize&, const WBSize&) = default;
};

struct WBRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;

    friend bool operator==(const WBRect&, const WBRect&) = default;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    WBRect Normalized() const
    {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    WBRect Inflated(LONG d) const { return {left - d, top - d, right + d, bottom + d}; }
    // Like IntersectRect: true when the two (normalised) rectangles share an area.
    bool Intersects(const WBRect& o) const
    {
        return std::max(left, o.left) < std::min(right, o.right) && std::max(top, o.top) < std::min(bottom, o.bottom);
    }
    // Like UnionRect: empty rectangles do not count.
    WBRect United(const WBRect& o) const
    {
        if (IsEmpty())
            return o;
        if (o.IsEmpty())
            return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    bool Contains(WBPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// The Windows LOGFONTA layout, 60 bytes, as the text record carries it. The face name is
// GBK, NUL-terminated.
#pragma pack(push, 1)
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[32];
};
#pragma pack(pop)
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA is 60 bytes on the wire");
