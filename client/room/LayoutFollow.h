#pragma once
// Following the presenter's layout: the last received layout state waits here until it
// may be applied (data link ready, following not paused), and a
// waiting one is applied when following resumes or the data link comes up in chair mode.
// UI thread only.

#include <array>

#include "client/room/RoomRules.h"

class IRoomView;
class CRoomMembers;

class CLayoutFollow {
public:
    CLayoutFollow(IRoomView& view, const CRoomMembers& members) : m_view(view), m_members(members) {}

    // A layout state the relay table let through (56 bytes from the presenter).
    void Receive(const BYTE* state);
    // Applies a waiting state when the room is in chair mode.
    void ApplyPendingLayout();
    // The first data-link report: received states apply from now on.
    void SetDataLinkReady() { m_dataLinkReady = true; }
    bool IsDataLinkReady() const { return m_dataLinkReady; }
    // Pauses or resumes; resuming applies a waiting state.
    void Toggle();
    bool IsPaused() const { return m_paused; }
    bool HasPending() const { return m_pending; }

private:
    IRoomView& m_view;
    const CRoomMembers& m_members;
    bool m_dataLinkReady = false;
    bool m_paused = false;
    bool m_pending = false;
    std::array<BYTE, kLayoutStateSize> m_state{};
};
