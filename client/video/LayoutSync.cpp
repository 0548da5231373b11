/*
 * Keeps the layout state in step between presenter and members. The presenter copies m_current,
 * may zero cameras that are not broadcast, and sends it only when its bytes differ from the last
 * copy sent. A member checks a received state, applies it group by group (layout, main display,
 * windows, split, full-screen video), calls the view only for groups that changed, then records
 * the result.
 */
#include "client/video/LayoutSync.h"

#include <cstring>

#include "common/TraceLog.h"

namespace {
bool Same(const ST_LAYOUT_STATE& a, const ST_LAYOUT_STATE& b)
{
    // The struct is packed with no padding, so the byte comparison is exact, reserved fields
    // included.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
}  // namespace

CLayoutSync::CLayoutSync(ILayoutSyncView& view) : m_view(view)
{
    m_current.bLayoutId = kLayoutFiveWindows;
    m_current.bMainDisplay = kShowVideo;
}

void CLayoutSync::SetSlotMember(int slot, WORD mediaId)
{
    if (slot >= 0 && slot < kLayoutSlots)
        m_current.wMediaIds[slot] = mediaId;
}

bool CLayoutSync::SendLayoutState(WORD screenHeight, const WORD* chatTop)
{
    m_current.wRefHeight = screenHeight;
    if (chatTop != nullptr)
        m_current.wSplitPos = *chatTop;
    // Clearing works on the outgoing copy, so m_current keeps the ids the windows actually show.
    m_outgoing = m_current;
    if (m_clearAbsent)
        ClearAbsentIds(m_outgoing);
    // An unchanged state is not resent; ForgetLastSent forces the next one out.
    if (Same(m_outgoing, m_lastSent))
        return false;
    m_view.SendLayout(m_outgoing);
    m_lastSent = m_outgoing;
    return true;
}

void CLayoutSync::ClearAbsentIds(ST_LAYOUT_STATE& state)
{
    for (WORD& id : state.wMediaIds)
        if (id != 0 && !m_view.IsVideoBroadcast(id))
            id = 0;
}

void CLayoutSync::ToggleClearAbsent()
{
    m_clearAbsent = !m_clearAbsent;
    for (int i = 0; i < kLayoutSlots; ++i) {
        const WORD shown = m_view.WindowMember(i);
        // Ids are rebuilt from the windows, not from m_current, so turning the option off brings
        // back ids it had zeroed.
        m_current.wMediaIds[i] = (m_clearAbsent && shown != 0 && !m_view.IsVideoBroadcast(shown)) ? 0 : shown;
    }
}

bool CLayoutSync::ApplyLayoutState(const BYTE* data, std::size_t length)
{
    if (data == nullptr || length != sizeof(ST_LAYOUT_STATE))
        return false;
    ST_LAYOUT_STATE in;
    std::memcpy(&in, data, sizeof(in));
    if (in.bLayoutId >= kLayoutIdCount || !IsKnownMainDisplay(in.bMainDisplay)) {
        WriteTrace("layout state refused: layout %u, main display %u\n", in.bLayoutId, in.bMainDisplay);
        return false;
    }
    // An identical state returns here without touching the view or recording anything.
    if (Same(in, m_current))
        return true;
    // This group also takes main display and chat along, so the next check finds them equal and
    // only the full-screen re-layout runs.
    if (in.bLayoutId != m_current.bLayoutId || in.bPanelFlags != m_current.bPanelFlags ||
        in.dwFullScreen != m_current.dwFullScreen) {
        m_current.bLayoutId = in.bLayoutId;
        m_current.bPanelFlags = in.bPanelFlags;
        m_current.dwFullScreen = in.dwFullScreen;
        m_current.bChatHidden = in.bChatHidden;
        m_current.bChatChoice = in.bChatChoice;
        m_current.bMainDisplay = in.bMainDisplay;
        m_view.ApplyFullScreenState(m_current);
    }
    if (in.bMainDisplay != m_current.bMainDisplay || in.bChatHidden != m_current.bChatHidden) {
        m_current.bMainDisplay = in.bMainDisplay;
        m_current.bChatHidden = in.bChatHidden;
        m_current.bChatChoice = in.bChatChoice;
        m_view.RelayoutMainDisplay(m_current.bChatHidden == 1);
    }
    // Only a change of window members copies the state into m_received, which the slot sync reads.
    if (std::memcmp(in.wMediaIds, m_current.wMediaIds, sizeof(in.wMediaIds)) != 0) {
        m_received = in;
        SyncToReceivedState();
    }
    if (in.wSplitPos != m_current.wSplitPos) {
        // This reads the layout id already updated above; any other layout drops the split
        // position to 0.
        const bool split = m_current.bLayoutId == kLayoutTraining || m_current.bLayoutId == kLayoutFiveWindows;
        m_current.wSplitPos = split ? in.wSplitPos : 0;
        m_current.wRefHeight = in.wRefHeight;
        m_view.ApplySplitPosition();
    }
    if (in.wFullScreenId != m_current.wFullScreenId) {
        m_current.wFullScreenId = in.wFullScreenId;
        m_view.SwitchFullScreenVideo(in.wFullScreenId, in.wFullScreenId != 0);
    }
    // Records m_current, not the received bytes; the received video width and height are never
    // taken over.
    m_view.RecordLayoutState(m_current);
    return true;
}

void CLayoutSync::SyncToReceivedState()
{
    for (int i = 0; i < kLayoutSlots; ++i) {
        const WORD current = m_current.wMediaIds[i];
        const WORD wanted = m_received.wMediaIds[i];
        if (current == wanted)
            continue;
        // SyncSlot may swap this window with a later one and reread that slot's id from the view;
        // the later slot is still compared on its own turn.
        SyncSlot(i, current, wanted);
        m_current.wMediaIds[i] = wanted;
    }
    for (int i = 0; i < kLayoutSlots; ++i) {
        if (m_current.wMediaIds[i] != 0)
            continue;
        // A window whose slot ended at 0 but still shows a member stops that member's video.
        if (const WORD shown = m_view.WindowMember(i))
            m_view.RequestVideo(shown, false);
    }
}

void CLayoutSync::SyncSlot(int slot, WORD current, WORD wanted)
{
    if (wanted == 0) {
        // If the received state wants the leaving member in another slot, the windows swap instead
        // of its video stopping.
        const int j = FindReceivedSlot(current);
        if (j < 0)
            m_view.RequestVideo(current, false);
        else
            SwapSlots(slot, j);
        return;
    }
    // Example: slot 0 shows 5 and wants 9, and window 3 shows 9, so windows 0 and 3 swap and no
    // request is made. If no window shows 9, video 5 is stopped and video 9 requested.
    const int j = FindWindowByMember(0, wanted);
    if (j < 0) {
        if (current != 0)
            m_view.RequestVideo(current, false);
        m_view.RequestVideo(wanted, true);
    } else {
        SwapSlots(slot, j);
    }
}

int CLayoutSync::FindWindowByMember(int start, WORD mediaId)
{
    if (mediaId == 0)
        return -1;
    // Searches the view's windows, not m_current; a negative start counts as 0 and media id 0
    // never matches.
    for (int i = start < 0 ? 0 : start; i < kLayoutSlots; ++i)
        if (m_view.WindowMember(i) == mediaId)
            return i;
    return -1;
}

int CLayoutSync::FindReceivedSlot(WORD mediaId) const
{
    if (mediaId == 0)
        return -1;
    for (int i = 0; i < kLayoutSlots; ++i)
        if (m_received.wMediaIds[i] == mediaId)
            return i;
    return -1;
}

void CLayoutSync::SwapSlots(int slotA, int slotB)
{
    if (slotA == slotB || slotA < 0 || slotB < 0 || slotA >= kLayoutSlots || slotB >= kLayoutSlots)
        return;
    m_view.SwapVideoWindows(slotA, slotB);
    // Ids are read back from the view rather than swapped in the array, so they match what the
    // view did.
    m_current.wMediaIds[slotA] = m_view.WindowMember(slotA);
    m_current.wMediaIds[slotB] = m_view.WindowMember(slotB);
}
