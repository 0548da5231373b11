/*
 * Draws a free-hand stroke. A press starts it, moves add points spaced by more than kMinStep, and
 * the release moves the last point to where the button came up. One notice function, shared by
 * every pencil, warns when the stroke grows too long.
 */
#include "whiteboard/PencilObj.h"

#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_noticeLock;  // guards g_notice
CPencilObj::NoticeFn g_notice;
}  // namespace

void CPencilObj::SetTooLongNotice(NoticeFn notice)
{
    std::lock_guard<std::mutex> lock(g_noticeLock);
    g_notice = std::move(notice);
}

int CPencilObj::CreateLButtonDown(WBPoint p)
{
    if (!m_points.empty() || m_creating)
        return kCreateGoOn;
    m_points.reserve(10);
    m_points.push_back(p);
    m_creating = true;
    return kCreateGoOn;
}

int CPencilObj::CreateMouseMove(WBPoint p)
{
    if (!m_creating || m_points.empty())
        return kCreateGoOn;
    // The stroke ends once it holds 451 points.
    if (m_points.size() > kMaxPoints) {
        if (!m_busy) {
            m_busy = true;
            NoticeFn notice;
            {
                std::lock_guard<std::mutex> lock(g_noticeLock);
                // Copied under the lock and called outside it, so a notice may itself call
                // SetTooLongNotice.
                notice = g_notice;
            }
            if (notice)
                notice("You are draw too long", "System Tip");
            m_busy = false;
        }
        m_creating = false;
        return kCreateDone;
    }
    const WBPoint last = m_points.back();
    // From (0, 0), a move to (3, 3) is kept (6 > 5) but a move to (2, 3) is not (5).
    if (std::abs(p.x - last.x) + std::abs(p.y - last.y) <= kMinStep)
        return kCreateGoOn;
    Append(p);
    return kCreateGoOn;
}

int CPencilObj::CreateLButtonUp(WBPoint p)
{
    if (m_creating && !m_points.empty())
        m_points.back() = p;
    m_creating = false;
    return kCreateDone;
}
