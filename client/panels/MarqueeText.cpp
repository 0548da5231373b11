/*
 * Moves the notice's rectangle: Start fixes the area and text width, and each Scroll widens the
 * rectangle leftwards, then narrows it from the right until Restart begins again.
 */
#include "client/panels/MarqueeText.h"

#include <algorithm>

void CMarqueeText::Start(const QRect& area, int textWidth)
{
    m_area = area;
    // A negative width counts as zero, so the leaving phase then ends on its first step.
    m_textWidth = std::max(textWidth, 0);
    m_running = true;
    Restart();
}

void CMarqueeText::Stop()
{
    m_running = false;
    m_textWidth = 0;
    m_rect = QRect();
}

void CMarqueeText::Restart()
{
    m_phase = kEntering;
    const int right = m_area.x() + m_area.width();
    m_rect = QRect(QPoint(right, m_area.y()), QSize(0, m_area.height()));
}

bool CMarqueeText::Scroll()
{
    if (!m_running)
        return false;
    if (m_phase == kEntering) {
        // Drawn from its rectangle's left edge: the text travels across the whole area.
        m_rect.setLeft(m_rect.left() - kStep);
        // With a 100-px area, twenty steps take the left edge from x 100 to 0.
        if (m_rect.width() >= m_area.width()) {
            m_phase = kLeaving;
            m_rect = QRect(m_area.x(), m_area.y(), m_textWidth, m_area.height());
        }
    } else {
        m_rect.setWidth(m_rect.width() - kStep);
        if (m_rect.width() <= 0)
            Restart();
    }
    return true;
}
