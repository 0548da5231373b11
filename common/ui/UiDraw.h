#pragma once
// Drawing helpers shared by the skinned controls: COLORREF conversion at the painter,
// DrawText-style text layout, pattern fills, shapes cut from bitmaps and colour tints.
// Colours stay COLORREF (0x00BBGGRR) everywhere else; only these helpers convert.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>

#include "platform/WinTypes.h"

// DrawText format flags, with the values the suite's owners store.
enum : UINT {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};

// System colours the controls ask for (the light desktop palette).
enum {
    COLOR_WINDOW = 5,
    COLOR_HIGHLIGHT = 13,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
COLORREF GetSysColor(int index);

inline QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF ToColorRef(const QColor& c)
{
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

// Lays text out as DrawText does: DT_VCENTER and DT_BOTTOM only count on a single line,
// DT_WORDBREAK wraps at words, DT_END_ELLIPSIS shortens a line that does not fit.
void DrawTextRef(QPainter& painter, const QRect& rect, const QString& text, UINT format);
// Where DrawTextRef puts that text's lines in rect, at their full width (no ellipsis):
// the text fits when rect contains it. Empty for an empty text.
QRect MeasureTextRef(const QFont& font, const QRect& rect, const QString& text, UINT format);

// A pattern brush of image filling rect, the image tiled from origin.
void FillPattern(QPainter& painter, const QRect& rect, const QImage& image, QPoint origin = QPoint(0, 0));

// The full rectangle of image minus every pixel whose alpha is 0 (32-bit images only;
// others give the full rectangle).
QRegion RegionFromAlpha(const QImage& image);

// A rounded rectangle (0, 0, w, h) with corner ellipses of ew x eh.
QRegion RoundRectRegion(int w, int h, int ew, int eh);

// HLS tint: positive percentages move lightness or saturation towards 255, negative
// ones towards 0, each on a 0-255 scale.
COLORREF TintColor(COLORREF color, int lightnessPercent, int saturationPercent);
void ColorToHls(COLORREF color, int& h, int& l, int& s);
COLORREF HlsToColor(int h, int l, int s);
