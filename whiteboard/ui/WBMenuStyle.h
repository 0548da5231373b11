#pragma once
// The look of the whiteboard's owner-drawn menus: items of a fixed height on the skin list
// colour with an icon column in the skin back colour, the hovered item filled and framed in
// the skin line colour, a check mark in the icon column, and separators as thin lines.
// Set on each menu and submenu (a submenu does not take its parent's style). UI thread only.

#include <QProxyStyle>

class CWBMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kGutter = 22;  // icon column
    static constexpr int kSeparatorHeight = 7;

    CWBMenuStyle(int itemHeight, QObject* parent);

    int ItemHeight() const { return m_itemHeight; }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

private:
    int m_itemHeight;
};
