/*
 * Draws one menu bar item from the bar's shared pictures and reports mouse-over, leave and click
 * to the bar by the item's id. The static hot id and menu-open flag kept by CMenuBar are shared by
 * every item: the hot id picks the picture and caption colour at paint time, and the menu-open
 * flag decides whether leaving the item ends its highlight.
 */
#include "client/panels/MenuBarButton.h"

#include <QFontMetrics>
#include <QPainter>

#include "client/panels/MenuBar.h"
#include "common/ui/UiFont.h"

CMenuBarButton::CMenuBarButton(CMenuBar* bar, int id, const Pictures& pictures)
    : QAbstractButton(bar), m_bar(bar), m_id(id), m_pics(pictures)
{
    // Mouse tracking delivers moves with no button held, so every move over the item reaches
    // OnCursorOver.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // The bar learns of a click by the item's id (1000 + index), not by its index.
    connect(this, &QAbstractButton::clicked, this, [this] { m_bar->OnItemClick(m_id); });
}

int CMenuBarButton::BackgroundId() const
{
    // The hot check comes first, so item 1000 shows picture 220 rather than 218 while it is hot.
    if (m_id == CMenuBar::HotId())
        return 220;
    if (m_id == CMenuBar::kFirstItemId)
        return 218;
    return m_id == 1004 ? 219 : 217;
}

namespace {
// The caption is centred in the band y 6..24.
constexpr int kCaptionTop = 6, kCaptionBottom = 24;
}  // namespace

QSize CMenuBarButton::sizeHint() const
{
    const QFontMetrics metrics(g_fontUI);
    // The height is the 6-px top margin, the font height and whatever the item has below y 24; for
    // a 26-px item with a 14-px font that is 6 + 14 + 2 = 22.
    return QSize(metrics.horizontalAdvance(text()), kCaptionTop + metrics.height() + (height() - kCaptionBottom));
}

void CMenuBarButton::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    const QImage* picture = nullptr;
    switch (BackgroundId()) {
    case 220: picture = m_pics.hot; break;
    case 218: picture = m_pics.first; break;
    case 219: picture = m_pics.id1004; break;
    default: picture = m_pics.normal; break;
    }
    QPainter painter(this);
    // A missing or null picture leaves the background unpainted.
    if (picture != nullptr && !picture->isNull())
        painter.fillRect(rect(), QBrush(*picture));
    const bool hot = m_id == CMenuBar::HotId();
    painter.setFont(g_fontUI);
    painter.setPen(hot ? QColor(255, 255, 255) : QColor(0xF1, 0xF2, 0xF1));
    painter.drawText(QRect(0, kCaptionTop, width(), kCaptionBottom - kCaptionTop), Qt::AlignCenter, text());
}

void CMenuBarButton::OnCursorOver()
{
    // Every move over an item clears the menu-open state, so a later leave ends the highlight.
    CMenuBar::SetMenuOpen(false);
    // m_hover limits OnItemHot to the first move after the mouse comes over the item.
    if (m_hover)
        return;
    m_hover = true;
    m_bar->OnItemHot(m_id);
}

void CMenuBarButton::OnMouseLeave()
{
    m_hover = false;
    // While a menu is open the item stays hot when the mouse leaves it for the dropped menu.
    if (!CMenuBar::IsMenuOpen())
        m_bar->OnItemLeave(m_id);
}

void CMenuBarButton::enterEvent(QEnterEvent* event)
{
    OnCursorOver();
    QAbstractButton::enterEvent(event);
}

void CMenuBarButton::mouseMoveEvent(QMouseEvent* event)
{
    OnCursorOver();
    QAbstractButton::mouseMoveEvent(event);
}

void CMenuBarButton::leaveEvent(QEvent* event)
{
    OnMouseLeave();
    QAbstractButton::leaveEvent(event);
}
