/*
 * Emulates DrawText and a few GDI helpers on QPainter. It has a fixed system colour table, line
 * layout with alignment, ellipsis and measuring, tiled fills and regions built from alpha or
 * rounded rectangles. It also converts colours to and from HLS on a 0 to 255 scale and tints by
 * percent. Drawing and measuring share one layout, so a measured rectangle matches what is drawn,
 * apart from the ellipsis.
 */
#include "common/ui/UiDraw.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

COLORREF GetSysColor(int index)
{
    // The values are fixed, not read from the desktop; any other index gives black.
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    default: return RGB(0, 0, 0);
    }
}

namespace {

QStringList WrapLines(const QString& text, const QFont& font, int width, bool wordBreak)
{
    QStringList out;
    // Each newline starts a paragraph; without word breaking each paragraph stays one line,
    // however wide.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        if (!wordBreak) {
            out << para;
            continue;
        }
        // QTextLayout breaks at words and, for CJK text, between characters.
        QTextLayout layout(para, font);
        layout.beginLayout();
        bool any = false;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // Width is at least 1, so a zero-width rectangle still makes progress, one character
            // per line.
            line.setLineWidth(std::max(1, width));
            // trimmed drops the spaces a line was broken at.
            out << para.mid(line.textStart(), line.textLength()).trimmed();
            any = true;
        }
        layout.endLayout();
        // An empty paragraph still gives one empty line, so blank lines keep their height.
        if (!any)
            out << QString();
    }
    return out;
}

// The lines DrawText would draw, before any ellipsis.
QStringList LayoutLines(const QFont& font, const QRect& rect, const QString& text, UINT format)
{
    if (format & DT_SINGLELINE) {
        QString t = text;
        // Single-line text turns newlines into spaces.
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QStringList{t};
    }
    return WrapLines(text, font, rect.width(), (format & DT_WORDBREAK) != 0);
}

int FirstLineTop(const QRect& rect, int total, UINT format)
{
    const bool single = (format & DT_SINGLELINE) != 0;
    // As in DrawText, vertical centring and bottom alignment apply only to single-line text. For
    // example, top 0, height 20 and one 14 px line give a first line at y 3.
    if (single && (format & DT_VCENTER))
        return rect.top() + (rect.height() - total) / 2;
    if (single && (format & DT_BOTTOM))
        return rect.bottom() + 1 - total;
    return rect.top();
}

int LineLeft(const QRect& rect, int width, UINT format)
{
    // DT_CENTER wins over DT_RIGHT; centring a 40 px line in a 100 px rect starting at 0 gives
    // left 30.
    if (format & DT_CENTER)
        return rect.left() + (rect.width() - width) / 2;
    if (format & DT_RIGHT)
        return rect.right() + 1 - width;
    return rect.left();
}

}  // namespace

void DrawTextRef(QPainter& painter, const QRect& rect, const QString& text, UINT format)
{
    const QFontMetrics fm(painter.font());
    const QStringList lines = LayoutLines(painter.font(), rect, text, format);
    const int lineHeight = fm.height();
    int y = FirstLineTop(rect, lineHeight * static_cast<int>(lines.size()), format);

    painter.save();
    if (!(format & DT_NOCLIP))
        painter.setClipRect(rect, Qt::IntersectClip);
    for (QString line : lines) {
        if (format & DT_END_ELLIPSIS)
            line = fm.elidedText(line, Qt::ElideRight, rect.width());
        // The baseline is the line top plus the ascent, and centring uses the elided width.
        painter.drawText(QPoint(LineLeft(rect, fm.horizontalAdvance(line), format), y + fm.ascent()), line);
        y += lineHeight;
    }
    painter.restore();
}

QRect MeasureTextRef(const QFont& font, const QRect& rect, const QString& text, UINT format)
{
    // Empty text measures as a null rectangle.
    if (text.isEmpty())
        return QRect();
    const QFontMetrics fm(font);
    const QStringList lines = LayoutLines(font, rect, text, format);
    const int lineHeight = fm.height();
    const int top = FirstLineTop(rect, lineHeight * static_cast<int>(lines.size()), format);
    QRect extent;
    int y = top;
    for (const QString& line : lines) {
        const int w = fm.horizontalAdvance(line);
        // Each line box is at least 1 px wide, so empty lines still add their height; widths are
        // taken before any ellipsis.
        extent |= QRect(LineLeft(rect, w, format), y, std::max(1, w), lineHeight);
        y += lineHeight;
    }
    return extent;
}

void FillPattern(QPainter& painter, const QRect& rect, const QImage& image, QPoint origin)
{
    if (image.isNull() || rect.isEmpty())
        return;
    QBrush brush(image);
    // Shifting the brush puts the tile's origin at origin, so neighbouring fills with the same
    // origin line up.
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    painter.fillRect(rect, brush);
}

QRegion RegionFromAlpha(const QImage& image)
{
    QRegion region(0, 0, image.width(), image.height());
    // An image without alpha gives its whole rectangle.
    if (image.isNull() || !image.hasAlphaChannel())
        return region;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRegion cut;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int x = 0;
        // Only fully transparent pixels are cut, collected as one rectangle per run within a row.
        while (x < argb.width()) {
            if (qAlpha(row[x]) != 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < argb.width() && qAlpha(row[x]) == 0)
                ++x;
            cut += QRect(start, y, x - start, 1);
        }
    }
    return region.subtracted(cut);
}

QRegion RoundRectRegion(int w, int h, int ew, int eh)
{
    if (w <= 0 || h <= 0)
        return QRegion();
    // ew and eh are full corner diameters, capped at the region's size. For example, 100 x 40 with
    // ew = eh = 20 gives two crossing rectangles and four 20 x 20 corner ellipses.
    const int rx = std::min(ew / 2, w / 2);
    const int ry = std::min(eh / 2, h / 2);
    QRegion r(rx, 0, w - 2 * rx, h);
    r += QRegion(0, ry, w, h - 2 * ry);
    const int dx = 2 * rx, dy = 2 * ry;
    r += QRegion(0, 0, dx, dy, QRegion::Ellipse);
    r += QRegion(w - dx, 0, dx, dy, QRegion::Ellipse);
    r += QRegion(0, h - dy, dx, dy, QRegion::Ellipse);
    r += QRegion(w - dx, h - dy, dx, dy, QRegion::Ellipse);
    return r;
}

void ColorToHls(COLORREF color, int& h, int& l, int& s)
{
    // All three outputs run from 0 to 255, with the 360-degree hue scaled to 255. Pure red gives h
    // 0, l 128 and s 255; any grey gives hue and saturation 0.
    const double r = GetRValue(color) / 255.0, g = GetGValue(color) / 255.0, b = GetBValue(color) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double lum = (mx + mn) / 2;
    double hue = 0, sat = 0;
    if (mx != mn) {
        const double d = mx - mn;
        sat = lum <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (mx == r)
            hue = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            hue = (b - r) / d + 2;
        else
            hue = (r - g) / d + 4;
        hue *= 60;
    }
    h = static_cast<int>(std::lround(hue * 255 / 360));
    l = static_cast<int>(std::lround(lum * 255));
    s = static_cast<int>(std::lround(sat * 255));
}

namespace {

double HueToRgb(double m1, double m2, double hue)
{
    // The hue is first wrapped back into 0..1, since callers pass hue ± 1/3.
    if (hue < 0)
        hue += 1;
    if (hue > 1)
        hue -= 1;
    if (hue < 1.0 / 6)
        return m1 + (m2 - m1) * hue * 6;
    if (hue < 0.5)
        return m2;
    if (hue < 2.0 / 3)
        return m1 + (m2 - m1) * (2.0 / 3 - hue) * 6;
    return m1;
}

int Tint(int v, int p)
{
    // Positive p moves v that percent of the way to 255 and negative p moves it towards 0. For
    // example, v 100 with p 50 gives 177 and with p -50 gives 50.
    return p >= 0 ? v + (255 - v) * p / 100 : v * (100 + p) / 100;
}

}  // namespace

COLORREF HlsToColor(int h, int l, int s)
{
    const double hue = h / 255.0, lum = l / 255.0, sat = s / 255.0;
    double r = lum, g = lum, b = lum;
    // With zero saturation all three channels equal the lightness.
    if (sat != 0) {
        const double m2 = lum <= 0.5 ? lum * (1 + sat) : lum + sat - lum * sat;
        const double m1 = 2 * lum - m2;
        r = HueToRgb(m1, m2, hue + 1.0 / 3);
        g = HueToRgb(m1, m2, hue);
        b = HueToRgb(m1, m2, hue - 1.0 / 3);
    }
    // Each channel is rounded and clamped to 0..255.
    auto to8 = [](double v) { return static_cast<BYTE>(std::clamp<long>(std::lround(v * 255), 0, 255)); };
    return RGB(to8(r), to8(g), to8(b));
}

COLORREF TintColor(COLORREF color, int lightnessPercent, int saturationPercent)
{
    int h = 0, l = 0, s = 0;
    ColorToHls(color, h, l, s);
    // The hue is kept; only lightness and saturation are tinted.
    return HlsToColor(h, Tint(l, lightnessPercent), Tint(s, saturationPercent));
}
