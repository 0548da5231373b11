#pragma once
// What a drawing object draws through: a small GDI-like surface. The canvas implements it
// over QPainter; tests record the calls. Called on the canvas's window thread only.
//
// Pens: style 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot (the objects never pass
// another). Brushes: none, solid, or one of the six hatches (1 backward diagonal, 2 cross,
// 3 diagonal cross, 4 forward diagonal, 5 horizontal, 6 vertical). A shape is outlined with
// the current pen and filled with the current brush.

#include <string_view>

#include "whiteboard/WBTypes.h"

class IWBPainter {
public:
    enum BrushKind { kNoBrush = -1, kSolidBrush = 0 };  // 1..6: the hatches above

    virtual ~IWBPainter() = default;
    virtual void SetPen(int style, int width, COLORREF color) = 0;
    virtual void SetBrush(int kind, COLORREF color) = 0;
    virtual void SetBrushOrigin(WBPoint origin) = 0;
    // Where page position (0, 0) lands on the device; brush origins are aligned to it.
    virtual WBPoint ViewportOrigin() const = 0;

    virtual void Line(WBPoint from, WBPoint to) = 0;
    virtual void Polyline(const WBPoint* points, int count) = 0;
    virtual void Polygon(const WBPoint* points, int count) = 0;
    virtual void Rectangle(const WBRect& box) = 0;
    virtual void RoundRect(const WBRect& box, int cornerWidth, int cornerHeight) = 0;
    virtual void Ellipse(const WBRect& box) = 0;
    // An elliptical arc in box from the ray through start to the ray through end,
    // counter-clockwise; start == end draws the whole ellipse.
    virtual void Arc(const WBRect& box, WBPoint start, WBPoint end) = 0;
    // GBK text (lines split at CR LF) laid out at the font's pixel height with its top-left
    // at `at`, with a transparent background and nothing drawn outside clip.
    virtual void Text(WBPoint at, const WBRect& clip, std::string_view gbkText, const LOGFONTA& font,
                      COLORREF color) = 0;
    // The pixels Text covers right of and below `at` (lines and ink) for the text in the font.
    virtual WBSize TextExtent(std::string_view gbkText, const LOGFONTA& font) = 0;
    // A size TextExtent is never smaller than, where it can be had for less (the lines
    // without their ink); 0 x 0 where it cannot.
    virtual WBSize TextLeastExtent(std::string_view, const LOGFONTA&) { return {0, 0}; }
    // The skin icon `iconId` with its top-left at `at`, `width` pixels wide, natural height.
    virtual void Icon(int iconId, WBPoint at, int width) = 0;
    // Inverts the destination in the rectangle (drawing twice restores it).
    virtual void InvertRect(const WBRect& box) = 0;
};
