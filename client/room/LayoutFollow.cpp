/*
 * Keeps the latest layout state and applies it at once unless paused or the data link is not
 * ready; otherwise it stays pending until ApplyPendingLayout finds a known room in chair mode.
 */
#include "client/room/LayoutFollow.h"

#include <cstring>

#include "client/room/IRoomView.h"
#include "client/room/RoomMembers.h"

void CLayoutFollow::Receive(const BYTE* state)
{
    m_pending = true;
    std::memcpy(m_state.data(), state, m_state.size());
    if (!m_paused && m_dataLinkReady)
        m_view.FollowLayoutState(m_state.data());
}

void CLayoutFollow::ApplyPendingLayout()
{
    if (m_pending && m_members.Info() != nullptr && m_members.RoomMode() == kRoomModeChair) {
        m_view.FollowLayoutState(m_state.data());
        m_pending = false;
    }
}

void CLayoutFollow::Toggle()
{
    m_paused = !m_paused;
    if (!m_paused)
        ApplyPendingLayout();
}
