/*
 * Draws the whiteboard's menus by overriding the Qt style hooks for menu items, the menu panel and
 * the menu metrics, and passes every other element on to the Fusion base. sizeFromContents and
 * drawControl lay an item out the same way: a kGutter-wide icon column, a 6-pixel gap, the item
 * text, then 24 pixels at the right for the submenu arrow. If one of these offsets changes without
 * the other, the text is clipped or gaps appear. Item height comes from the constructor, and
 * separators use kSeparatorHeight. Colours are read from g_SkinInfo on every paint, so a reloaded
 * skin shows on the next repaint.
 */
#include "whiteboard/ui/WBMenuStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "common/ui/SkinInfo.h"

namespace {

QColor Color(COLORREF c)
{
    // The COLORREF's red, green and blue bytes become an opaque QColor.
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The text before a tab (the rest would be a shortcut, which these menus do not have).
QString ItemText(const QStyleOptionMenuItem& item)
{
    // section(…, 0, 0) keeps only the first field: "Copy\tCtrl+C" gives "Copy", and text without a
    // tab comes back whole.
    return item.text.section(QLatin1Char('\t'), 0, 0);
}

}  // namespace

// Based on Fusion so the look does not depend on the platform's own style.
CWBMenuStyle::CWBMenuStyle(int itemHeight, QObject* parent)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_itemHeight(itemHeight)
{
    // The proxy owns the Fusion style it wraps, and the parent deletes this style along with
    // itself.
    setParent(parent);
}

void CWBMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Only menu items are drawn here; other controls, and options that are not menu-item options,
    // go to Fusion.
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRect r = item->rect;
    const QColor line = Color(g_SkinInfo.crLine);
    // Every path after this point, including the separator's early return, ends in restore(), so
    // pen, font, brush and render hints do not carry over to the next item.
    painter->save();
    painter->fillRect(r, Color(g_SkinInfo.crList));
    // The gutter is painted on separators too, so the icon column runs unbroken down the menu.
    painter->fillRect(QRect(r.left(), r.top(), kGutter, r.height()), Color(g_SkinInfo.crBack));
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        const int y = r.center().y();
        painter->setPen(line);
        painter->drawLine(r.left() + kGutter + 4, y, r.right() - 4, y);
        painter->restore();
        return;
    }
    const bool enabled = item->state & State_Enabled;
    // Disabled items get no highlight even when hovered.
    if ((item->state & State_Selected) && enabled) {
        // A 1-pixel pen in drawRect reaches one pixel past the rect's right and bottom, so the
        // highlight is inset by 2 on those sides to keep its frame inside the item.
        const QRect hot = r.adjusted(1, 1, -2, -2);
        painter->fillRect(hot, line.lighter(175));
        painter->setPen(line);
        painter->drawRect(hot);
    }
    const QColor ink = enabled ? QColor(Qt::black) : QColor(Qt::gray);
    // Both exclusive and non-exclusive check types get the same tick, and an unchecked item shows
    // nothing.
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
        // A tick in the middle of the icon column.
        const QPoint c(r.left() + kGutter / 2, r.center().y());
        QPen pen(ink, 2);
        painter->setPen(pen);
        painter->setRenderHint(QPainter::Antialiasing, false);
        // With kGutter 22 the centre is 11 pixels in, so the tick runs from 7 to 10 (three pixels
        // lower) and on to 15 (three pixels higher).
        const QPoint tick[] = {c + QPoint(-4, 0), c + QPoint(-1, 3), c + QPoint(4, -3)};
        painter->drawPolyline(tick, 3);
    }
    painter->setPen(ink);
    painter->setFont(item->font);
    // The width is the item width minus kGutter and 24: a 200-pixel item gives 154 pixels of text,
    // starting 28 pixels from its left edge.
    const QRect textRect(r.left() + kGutter + 6, r.top(), r.width() - kGutter - 24, r.height());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, ItemText(*item));
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // A small arrow at the right end.
        const int x = r.right() - 10, y = r.center().y();
        painter->setBrush(ink);
        painter->setPen(Qt::NoPen);
        // The arrow is 8 pixels tall, and its tip sits 6 pixels inside the right edge.
        const QPoint arrow[] = {{x, y - 4}, {x + 4, y}, {x, y + 4}};
        painter->drawPolygon(arrow, 3);
    }
    painter->restore();
}

void CWBMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    // The panel and the frame both get a one-pixel border in the line colour; only the panel is
    // also filled.
    if (element == PE_PanelMenu || element == PE_FrameMenu) {
        painter->save();
        if (element == PE_PanelMenu)
            painter->fillRect(option->rect, Color(g_SkinInfo.crList));
        painter->setPen(Color(g_SkinInfo.crLine));
        // Shrinking by one keeps the outline inside option->rect, because drawRect reaches one
        // pixel past the right and bottom.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize CWBMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                     const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return {kGutter + 20, kSeparatorHeight};
    const int text = QFontMetrics(item->font).horizontalAdvance(ItemText(*item));
    // Matches drawControl's layout: "Open" measuring 30 pixels gives 22 + 6 + 30 + 24 = 82. The
    // incoming size is ignored, so every item gets m_itemHeight.
    return {kGutter + 6 + text + 24, m_itemHeight};
}

int CWBMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    // The one-pixel panel width and margins leave room for the one-pixel border drawPrimitive
    // draws around the items.
    case PM_MenuPanelWidth: return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin: return 1;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
