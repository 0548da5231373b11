#pragma once
// The arrangement of the video area and its synchronisation: the current layout state,
// the copy last received from the presenter and the copy last sent. A presenter sends
// the state whenever its 56 bytes change; a member applies a received state by
// re-laying out, swapping its windows and requesting the cameras named in it.
// UI thread only.

#include <cstddef>

#include "client/video/ILayoutSyncView.h"

class CLayoutSync {
public:
    explicit CLayoutSync(ILayoutSyncView& view);

    ST_LAYOUT_STATE& State() { return m_current; }
    const ST_LAYOUT_STATE& State() const { return m_current; }
    const ST_LAYOUT_STATE& Received() const { return m_received; }
    const ST_LAYOUT_STATE& LastSent() const { return m_lastSent; }
    void SetSlotMember(int slot, WORD mediaId);

    // Presenter side: the state with the reference height and chat top of this screen
    // (chatTop null: no chat panel, the split position stays); sent only when it differs
    // from the last one sent. True when sent.
    bool SendLayoutState(WORD screenHeight, const WORD* chatTop);
    // Flips the clear-absent option: cameras that are not broadcast are sent as 0.
    void ToggleClearAbsent();
    bool IsClearAbsent() const { return m_clearAbsent; }
    // Every media id of a camera that is not broadcast becomes 0.
    void ClearAbsentIds(ST_LAYOUT_STATE& state);
    // So that the next state goes out whole (presenter role lost) or applies whole.
    void ForgetLastSent() { m_lastSent = {}; }
    void ForgetReceived() { m_received = {}; }
    // After the presenter's own change: its current state counts as received.
    void ReceivedIsCurrent() { m_received = m_current; }

    // Member side: a received state. Refused (false): a length other than 56, a layout id
    // above 11, a main display other than video, whiteboard, media share or screen share.
    // True when accepted (also when it equals the current state and changes nothing).
    bool ApplyLayoutState(const BYTE* data, std::size_t length);
    void SyncToReceivedState();
    void SyncSlot(int slot, WORD current, WORD wanted);
    int FindWindowByMember(int start, WORD mediaId);
    int FindReceivedSlot(WORD mediaId) const;
    // Swaps two windows through the view and keeps both slots' ids current.
    void SwapSlots(int slotA, int slotB);

private:
    ILayoutSyncView& m_view;
    ST_LAYOUT_STATE m_current{};
    ST_LAYOUT_STATE m_received{};
    ST_LAYOUT_STATE m_outgoing{};
    ST_LAYOUT_STATE m_lastSent{};
    bool m_clearAbsent = true;  // on from the start
};
