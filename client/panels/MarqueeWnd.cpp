/*
 * Paints the scrolling notice: SetText gives the text and its measured width to the CMarqueeText
 * and starts a timer, each tick advances it one step and repaints, and painting shows the line
 * only inside the current rectangle.
 */
#include "client/panels/MarqueeWnd.h"

#include <QFontMetrics>
#include <QPainter>

#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"

CMarqueeWnd::CMarqueeWnd(QWidget* parent) : QWidget(parent)
{
    // Clicks go through to the widgets under the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timers = new CTimerSet([this](int id) { OnTimer(id); }, this);
}

void CMarqueeWnd::SetText(const std::string& text)
{
    if (text.empty()) {
        m_text.clear();
        m_scroll.Stop();
        m_timers->Kill(kScrollTimer);
    } else {
        m_text = QString::fromStdString(text);
        // The area is the widget's rectangle now; a later resize reaches the scroller only with
        // the next SetText.
        m_scroll.Start(rect(), QFontMetrics(font()).horizontalAdvance(m_text));
        m_timers->Set(kScrollTimer, kScrollMs);
    }
    update();
}

void CMarqueeWnd::OnTimer(int id)
{
    if (id == kScrollTimer && !m_text.isEmpty() && m_scroll.Scroll())
        update();
}

void CMarqueeWnd::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(font());
    const QRect r = m_scroll.TextRect();
    painter.setClipRect(r);
    // Entering lays the line out from the rectangle's left edge and leaving from its right edge,
    // so the head appears at the right and the tail leaves last at the left.
    const UINT format = m_scroll.GetPhase() == CMarqueeText::kEntering ? DT_VCENTER | DT_SINGLELINE
                                                                       : DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    // Laid out in a rectangle wide enough for the whole line; the clip shows the part in r.
    const int wide = QFontMetrics(font()).horizontalAdvance(m_text) + 2;
    const QRect line = m_scroll.GetPhase() == CMarqueeText::kEntering
                           ? QRect(r.left(), r.top(), wide, r.height())
                           : QRect(r.right() + 1 - wide, r.top(), wide, r.height());
    DrawTextRef(painter, line, m_text, format);
}
