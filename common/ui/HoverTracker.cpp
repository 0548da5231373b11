/*
 * Keeps one inside/outside flag for a control built from several windows, so moving among them
 * counts as one hover. Apply runs once on entering and once on leaving, through the bound callback
 * or else the repaint and geometry options.
 */
#include "common/ui/HoverTracker.h"

#include <QWidget>

void CHoverTracker::Bind(QWidget* served, unsigned char options, std::function<void()> apply)
{
    m_served = served;
    m_options = options;
    m_apply = std::move(apply);
}

void CHoverTracker::Apply()
{
    if (m_apply) {
        m_apply();
        return;
    }
    if (m_served && (m_options & OptRepaint))
        m_served->update();
    if (m_served && (m_options & OptRecalcFrame))
        m_served->updateGeometry();
}

void CHoverTracker::OnMouseMove(QWidget* window)
{
    if (!window)
        window = m_served;
    if (!m_inside) {
        m_inside = true;
        Apply();
        m_tracked = window;
    } else if (window != m_tracked) {
        // Moving between the windows of one control stays inside, without a repaint.
        m_tracked = window;
    }
}

void CHoverTracker::OnMouseLeave(QWidget* window)
{
    if (!window)
        window = m_served;
    // A leave from any window other than the one last moved over is ignored.
    if (window != m_tracked || !m_inside)
        return;
    m_inside = false;
    m_tracked = nullptr;
    Apply();
}
