#pragma once
// The drawing objects' painter interface over a QPainter: GDI-like pens (five styles,
// width), solid and hatched brushes aligned to a brush origin, shapes, GBK text and the
// skin's icons. UI thread only; the QPainter outlives it.

#include <QPainter>

#include "whiteboard/IWBPainter.h"

class CWBQtPainter : public IWBPainter {
public:
    // origin: where page (0, 0) lands on the device.
    CWBQtPainter(QPainter& painter, WBPoint origin);

    void SetPen(int style, int width, COLORREF color) override;
    void SetBrush(int kind, COLORREF color) override;
    void SetBrushOrigin(WBPoint origin) override;
    WBPoint ViewportOrigin() const override { return m_origin; }
    void Line(WBPoint from, WBPoint to) override;
    void Polyline(const WBPoint* points, int count) override;
    void Polygon(const WBPoint* points, int count) override;
    void Rectangle(const WBRect& box) override;
    void RoundRect(const WBRect& box, int cornerWidth, int cornerHeight) override;
    void Ellipse(const WBRect& box) override;
    void Arc(const WBRect& box, WBPoint start, WBPoint end) override;
    void Text(WBPoint at, const WBRect& clip, std::string_view gbkText, const LOGFONTA& font, COLORREF color) override;
    WBSize TextExtent(std::string_view gbkText, const LOGFONTA& font) override;
    WBSize TextLeastExtent(std::string_view gbkText, const LOGFONTA& font) override;
    void Icon(int iconId, WBPoint at, int width) override;
    void InvertRect(const WBRect& box) override;

    // The family of every text box's characters that its face lacks (Chinese in a Latin
    // face), and of every character when this system lacks the face.
    static constexpr const char* kTextFamily = "Noto Sans CJK SC";

    static QColor ToQColor(COLORREF c);
    // The font a LOGFONTA names (pixel height from lfHeight, weight, italic, face when
    // installed, then kTextFamily).
    static QFont ToQFont(const LOGFONTA& font);

private:
    QPainter& m_painter;
    WBPoint m_origin;
};
