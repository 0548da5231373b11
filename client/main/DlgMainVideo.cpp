/*
 * QDlgMain turns the layout state held by m_layoutSync into widget geometry. SetLayout and the
 * other state changers write that state, and RecalcLayout passes it with the panel sizes to
 * CVideoLayout::Compute, keeps the result in m_geometry and places every panel and video window
 * from it. OnLayoutChanged then sends the state when this client is the layout presenter, records
 * it and rearranges the second-screen window. m_pMainDisplayWnd remembers which widget fills the
 * main rectangle, so the split bar, the screen-share capture area and window swaps can move it
 * later without another layout pass. The dialog's mouse handlers drive the split-bar drag and end
 * a video-window drag begun by BeginVideoDrag.
 */
#include "client/main/DlgMain.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <array>

#include "client/panels/DlgAudioPanel.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgSecondScreen.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/Qdlgbase.h"
#include "client/video/VideoMenu.h"
#include "common/TraceLog.h"
#include "common/ui/TabButton.h"
#include "platform/Clock.h"

// The video area of the main dialog: the twelve layouts applied to the panels and video
// windows, the windows' cameras, swapping and dragging windows, the split bar, full-screen
// video and the presenter's layout state.

namespace {
// Converts the layout's edge-based rectangle to a QRect, clamping a negative Width() or Height()
// to zero so an inverted rectangle becomes an empty widget instead of a negative size.
QRect ToQRect(const LayoutRect& r)
{
    return QRect(r.left, r.top, std::max<LONG>(0, r.Width()), std::max<LONG>(0, r.Height()));
}

int ScreenHeight()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Falls back to 768 when no primary screen is reported, so split positions are always scaled
    // against a nonzero height and ApplySplitPosition never divides by zero.
    return screen ? screen->size().height() : 768;
}

// Height in pixels of the grab zone just above the chat panel where the split bar can be dragged.
constexpr int kSplitHotStrip = 8;
constexpr int kShowCommand = 5;  // SW_SHOW
// Smallest distance in pixels kept between the dragged split line and the main display's top or
// the chat's bottom.
constexpr int kSplitMargin = 10;
}  // namespace

// ---------------------------------------------------------------- layouts

void QDlgMain::SetLayout(int layoutId)
{
    // Ids outside 0..kLayoutIdCount-1 are ignored and leave the state untouched.
    if (layoutId < 0 || layoutId >= kLayoutIdCount)
        return;
    // Choosing the layout already shown does not repaint the video area.
    const bool changed = LayoutId() != layoutId;
    // RecalcLayout runs even when the id is unchanged, so every window is placed again; only the
    // full repaint is skipped.
    m_layoutSync.State().bLayoutId = static_cast<BYTE>(layoutId);
    RecalcLayout(changed ? TRUE : FALSE);
}

void QDlgMain::RecalcLayout(BOOL repaint)
{
    const int w = width(), h = height();
    // Nothing is laid out before the dialog has a size and the control panel exists, because
    // PlaceWindows uses m_pDlgControl without checking it.
    if (w <= 0 || h <= 0 || m_pDlgControl == nullptr)
        return;
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    const bool full = IsFullScreenLayout();
    LayoutInput in;
    in.client = {0, 0, w, h};
    // In full-screen layout the top margin, status bar and left column collapse to zero, but the
    // training layout keeps its left column.
    in.top = full ? 0 : m_wTopMargin;
    in.status = full ? 0 : m_wStatusHeight;
    in.audio = m_wAudioHeight;
    in.left = (full && state.bLayoutId != kLayoutTraining) ? 0 : m_wLeftWidth;
    in.chat = m_wChatHeight;
    in.mainDisplay = state.bMainDisplay;
    in.chatHidden = state.bChatHidden == 1;
    // dwFullScreen is refreshed from the current mode on every pass, so the state sent to others
    // matches what this client shows.
    state.dwFullScreen = full ? 1 : 0;
    if (state.bLayoutId == kLayoutTraining) {
        // For the training layout the member shown in each window is collected; TrainingSwaps
        // reports how many of its swaps to apply and fills in.trainingMembers for Compute.
        std::array<WORD, kLayoutSlots> shown{};
        for (int i = 0; i < kVideoWindows; ++i)
            shown[i] = WindowMember(i);
        int swaps = 0;
        for (const CVideoLayout::Swap& swap : CVideoLayout::TrainingSwaps(shown, &swaps, &in.trainingMembers)) {
            // Stops after the reported count even if the returned list holds more swaps.
            if (swaps-- <= 0)
                break;
            m_layoutSync.SwapSlots(swap.a, swap.b);
        }
    }
    // Compute may change the main display choice, so that choice and the video size are copied
    // back into the shared state before the windows are placed.
    m_geometry = CVideoLayout::Compute(state.bLayoutId, in);
    state.bMainDisplay = m_geometry.mainDisplay;
    state.wVideoWidth = m_geometry.videoWidth;
    state.wVideoHeight = m_geometry.videoHeight;
    // Layouts 10, 3 and 4 write a trace line with the current tick count; the other layouts write
    // none.
    if (state.bLayoutId == 10 || state.bLayoutId == 3 || state.bLayoutId == 4)
        WriteTrace(state.bLayoutId == 10  ? "1+3 ============ d %d\n"
                   : state.bLayoutId == 3 ? "1+5 ============ d %d\n"
                                          : "1+7 ============ d %d\n",
                   qv::GetTickCount());
    PlaceWindows(m_geometry);
    // The hide-chat button tells what the area shows, whoever changed it.
    if ((m_pDlgControl->IsChatHidden() != FALSE) != (state.bChatHidden == 1))
        m_pDlgControl->SetChatHidden(state.bChatHidden == 1 ? TRUE : FALSE);
    // SetLayout with a new id, ResetMainDisplay, ApplyFullScreenState and leaving full-screen
    // video ask for this repaint; the other callers rely on the widgets' own updates.
    if (repaint)
        update();
    // Runs after every recalculation, so the presenter's state goes out even when nothing moved.
    OnLayoutChanged();
}

void QDlgMain::PlaceWindows(const LayoutGeometry& g)
{
    m_pDlgControl->setGeometry(ToQRect(g.control));
    if (m_pDlgInfoBar)
        m_pDlgInfoBar->setGeometry(ToQRect(g.status));
    if (m_pDlgAudio)
        m_pDlgAudio->setGeometry(ToQRect(g.audio));
    PlaceSidePanel(g.side);
    // PlaceMainDisplay must run before the video loop, because its result decides whether window 0
    // is used up by the main rectangle.
    const bool videoMain = PlaceMainDisplay(g.main);
    if (m_pDlgChat) {
        m_pDlgChat->setVisible(g.chatShown);
        if (g.chatShown) {
            m_pDlgChat->SetLayoutKind(g.layoutId);
            m_pDlgChat->setGeometry(ToQRect(g.chat));
            m_pDlgChat->RedrawControls();
            m_pDlgChat->raise();
        }
    }
    // Window 0 fills the main display when it shows video; the others take the video
    // rectangles in slot order (window 16 keeps its place when window 0 is one of them).
    const int first = videoMain ? 1 : 0;
    // With video as the main display, g.video[0] goes to window 1, g.video[1] to window 2 and so
    // on; otherwise g.video[0] goes to window 0. The array must therefore hold at least
    // kLayoutVideoRects+1 windows.
    for (int i = 0; i < kLayoutVideoRects; ++i) {
        Qdlgbase* window = m_pVideoWnd[first + i];
        if (window == nullptr)
            continue;
        window->setGeometry(ToQRect(g.video[i]));
        // A rectangle with zero width or height hides the window instead of leaving an empty
        // widget visible.
        window->setVisible(g.video[i].Width() > 0 && g.video[i].Height() > 0);
    }
}

bool QDlgMain::PlaceMainDisplay(const LayoutRect& rect)
{
    // Each display kind maps to one widget, and any value other than whiteboard, media share or
    // screen share falls back to video window 0.
    const int display = MainDisplay();
    QWidget* target = nullptr;
    if (display == kShowWhiteboard)
        target = m_pWhiteboardWnd;
    else if (display == kShowMediaShare)
        target = m_pDlgMediaShare;
    else if (display == kShowScreenShare)
        target = m_pDlgScreenShare;
    else
        target = m_pVideoWnd[0];
    // The other shared-content widgets are hidden, so only the chosen one stays in the main
    // rectangle.
    for (QWidget* other : {static_cast<QWidget*>(m_pWhiteboardWnd), static_cast<QWidget*>(m_pDlgMediaShare.data()),
                           static_cast<QWidget*>(m_pDlgScreenShare.data())})
        if (other && other != target)
            other->hide();
    // The capture frame belongs to screen share alone, so it is switched off whenever another
    // widget takes the main area.
    if (m_pDlgScreenShare && target != m_pDlgScreenShare.data())
        m_pDlgScreenShare->ShowCaptureFrame(FALSE);
    if (target) {
        target->setGeometry(ToQRect(rect));
        // Screen share sets its own visibility through PlaceScreenShare, so setVisible is skipped
        // for it.
        if (target == m_pDlgScreenShare.data())
            PlaceScreenShare(rect);
        else
            target->setVisible(rect.Width() > 0 && rect.Height() > 0);
    }
    // Kept for the split bar, window swaps and FollowScreenShareArea; it is null when the chosen
    // widget does not exist.
    m_pMainDisplayWnd = target;
    // True tells PlaceWindows that window 0 is taken by the main display.
    return display == kShowVideo;
}

void QDlgMain::PlaceScreenShare(const LayoutRect& rect)
{
    // The layout rectangle is copied field by field into a RECT for the screen-share dialog's
    // capture area.
    RECT area;
    area.left = rect.left;
    area.top = rect.top;
    area.right = rect.right;
    area.bottom = rect.bottom;
    m_pDlgScreenShare->SetCaptureRect(&area);
    // The presenter sends what lies behind the frame; everybody else sees it here.
    if (IsOwnPresenter()) {
        // The presenter's own share window is hidden and only the capture frame is shown.
        m_pDlgScreenShare->ShowWindow(0);
        m_pDlgScreenShare->ShowCaptureFrame(TRUE);
    } else {
        // Viewers get the window shown with SW_SHOW unless the rectangle is empty.
        m_pDlgScreenShare->ShowWindow(rect.Width() > 0 && rect.Height() > 0 ? kShowCommand : 0);
    }
}

void QDlgMain::FollowScreenShareArea()
{
    // Acts only while screen share is the chosen main display and actually holds the main
    // rectangle.
    if (m_pDlgScreenShare == nullptr || m_pMainDisplayWnd != m_pDlgScreenShare.data() ||
        MainDisplay() != kShowScreenShare)
        return;
    // The split bar moves the widget directly, so the capture area is rebuilt from its current
    // geometry. For example, QRect(10, 20, 100, 50) gives right 110 and bottom 70, the exclusive
    // edges that ToQRect turns back into the same size.
    const QRect r = m_pDlgScreenShare->geometry();
    LayoutRect rect;
    rect.left = r.left();
    rect.top = r.top();
    rect.right = r.left() + r.width();
    rect.bottom = r.top() + r.height();
    PlaceScreenShare(rect);
}

void QDlgMain::HideScreenFrame(BOOL hide)
{
    if (m_pDlgScreenShare)
        m_pDlgScreenShare->HideFrame(hide);
}

void QDlgMain::PlaceSidePanel(const LayoutRect& side)
{
    // Both tab buttons must exist; without them neither list panel is placed.
    if (m_pTabUserList == nullptr || m_pTabFileList == nullptr)
        return;
    const int top = side.top;
    // The tab buttons have fixed sizes at x 0 and 101, and the list panels start 31 pixels lower,
    // under the tab row.
    m_pTabUserList->setGeometry(0, top, 103, 31);
    m_pTabFileList->setGeometry(101, top, 104, 31);
    // The panel height is the side height less the 31-pixel tab row, clamped at zero.
    const QRect panel(side.left, top + 31, std::max<LONG>(0, side.Width()), std::max<LONG>(0, side.Height() - 31));
    if (m_pDlgUserList) {
        m_pDlgUserList->setGeometry(panel);
        // m_nCurrentTab 1 shows the user list and 2 the document list; any other value shows
        // neither.
        m_pDlgUserList->setVisible(m_nCurrentTab == 1);
    }
    if (m_pDocListWnd) {
        m_pDocListWnd->setGeometry(panel);
        m_pDocListWnd->setVisible(m_nCurrentTab == 2);
    }
    // The tabs appear only when the side rectangle has width and does not start at the top edge,
    // so a layout that puts the side area at top 0 hides them.
    const bool tabs = top != 0 && side.Width() > 0;
    m_pTabUserList->setVisible(tabs);
    m_pTabFileList->setVisible(tabs);
}

void QDlgMain::OnLayoutChanged()
{
    // Only the layout presenter sends the state; recording and second-screen arrangement happen on
    // every client.
    if (IsLayoutPresenter())
        SendLayoutState();
    if (m_pLayoutRecord)
        m_pLayoutRecord->RecordArrangement();
    // The layouts move the video windows even while the output window holds them.
    if (m_pDlgSecondScreen)
        m_pDlgSecondScreen->Arrange();
}

// ---------------------------------------------------------------- conference recording

void QDlgMain::FillLayoutRecord(BYTE* out) const
{
    // Captions are indexed by window position, and positions without a window keep empty strings
    // when the free function FillLayoutRecord writes the record into out.
    std::array<std::string, kLayoutSlots> captions;
    for (int i = 0; i < kVideoWindows; ++i)
        if (m_pVideoWnd[i])
            captions[i] = m_pVideoWnd[i]->GetDisplayText();
    ::FillLayoutRecord(m_layoutSync.State(), captions, out);
}

QRect QDlgMain::RecordedScreenArea() const
{
    const int display = MainDisplay();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Video and media share give an empty rectangle at the dialog's global origin; whiteboard and
    // screen share give the main rectangle in global coordinates.
    if (display == kShowVideo || display == kShowMediaShare)
        return QRect(origin, QSize(0, 0));
    return ToQRect(m_geometry.main).translated(origin);
}

void QDlgMain::PrepareRecordLayout()
{
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The reference height comes from the available screen area, with 768 when there is no screen.
    // SaveSplitPosition, by contrast, stores the full screen height.
    state.wRefHeight = static_cast<WORD>(screen ? screen->availableGeometry().height() : 768);
    // The video size is the client area less the left column, top margin and status bar, clamped
    // at zero before narrowing to WORD.
    state.wVideoWidth = static_cast<WORD>(std::max(0, width() - m_wLeftWidth));
    state.wVideoHeight = static_cast<WORD>(std::max(0, height() - m_wStatusHeight - m_wTopMargin));
}

void QDlgMain::RecordLayoutState(const ST_LAYOUT_STATE& state)
{
    if (m_pLayoutRecord)
        m_pLayoutRecord->RecordLayoutState(state);
}

// ---------------------------------------------------------------- main display

void QDlgMain::ResetMainDisplay()
{
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    // Returns to video as the main display, with chat shown and the saved chat choice cleared.
    state.bMainDisplay = kShowVideo;
    state.bChatHidden = 0;
    state.bChatChoice = 0;
    // The five-window layout, repainted even when it is already the current one.
    state.bLayoutId = kLayoutFiveWindows;
    RecalcLayout(TRUE);
    // SaveSplitPosition calls OnLayoutChanged again, after the call made inside RecalcLayout.
    SaveSplitPosition();
    InvalidateSplitter();
    InvalidateEmptyWindows();
}

void QDlgMain::RelayoutScreenShare()
{
    // Relayouts only when this client presents its own screen share, so the capture frame follows
    // the new area.
    if (m_pDlgScreenShare && m_pMainDisplayWnd == m_pDlgScreenShare.data() && IsOwnPresenter())
        RecalcLayout(FALSE);
}

void QDlgMain::ToggleClearAbsent()
{
    // Only the presenter may toggle this, and the change is sent at once instead of waiting for
    // the next layout pass.
    if (!IsLayoutPresenter())
        return;
    m_layoutSync.ToggleClearAbsent();
    SendLayoutState();
    m_layoutSync.ReceivedIsCurrent();
}

// ---------------------------------------------------------------- second monitor

int QDlgMain::GetOutputMode() const
{
    // Returns 0 when there is no output window.
    return m_pDlgSecondScreen ? m_pDlgSecondScreen->GetMode() : 0;
}

bool QDlgMain::HasSecondMonitor() const
{
    // A second monitor exists only when more than one monitor is reported.
    return m_pDlgSecondScreen && m_pDlgSecondScreen->MonitorCount() > 1;
}

void QDlgMain::OnOutputCommand(UINT id)
{
    CDlgSecondScreen* output = m_pDlgSecondScreen;
    if (output == nullptr)
        return;
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    // Shared handling for whiteboard, screen share and media share. Choosing the mode already
    // active brings the window back and, if mayShow is set, makes it the main display. Choosing
    // another mode moves the window out, and video takes over if that window was the main display.
    const auto single = [&](int mode, QWidget* window, BYTE display, bool mayShow) {
        if (output->GetMode() == mode) {
            output->Restore(true);
            if (mayShow)
                state.bMainDisplay = display;
        } else {
            // When TakeWindow fails, the state is not changed and no recalculation happens.
            if (!output->TakeWindow(window, mode))
                return;  // no second monitor: the window stays here
            if (state.bMainDisplay == display)
                state.bMainDisplay = kShowVideo;
        }
        RecalcLayout(FALSE);
    };
    switch (id) {
    case ID_MULTI_VIDEO1:
    case ID_MULTI_VIDEO_AUTO: {
        // Both video commands move every video window: ID_MULTI_VIDEO1 in one-video mode and
        // ID_MULTI_VIDEO_AUTO in grid mode.
        const int mode = id == ID_MULTI_VIDEO1 ? CDlgSecondScreen::kOneVideo : CDlgSecondScreen::kVideoGrid;
        // Repeating the active mode brings the windows back and restores video as the main
        // display.
        if (output->GetMode() == mode) {
            output->Restore(true);
            state.bMainDisplay = kShowVideo;
            RecalcLayout(FALSE);
        } else {
            Qdlgbase* windows[kVideoWindows];
            for (int i = 0; i < kVideoWindows; ++i)
                windows[i] = m_pVideoWnd[i];
            if (!output->TakeVideoWindows(windows, mode))
                break;  // no second monitor: the windows stay here
            // With the videos gone, the whiteboard replaces video as the main display and layout 0
            // is applied.
            if (state.bMainDisplay == kShowVideo)
                state.bMainDisplay = kShowWhiteboard;
            SetLayout(0);
        }
        break;
    }
    case ID_MULTI_WB: single(CDlgSecondScreen::kWhiteboard, m_pWhiteboardWnd, kShowWhiteboard, true); break;
    case ID_MULTI_SCREEN:
        // Screen share and media share take back the main area only while they are being broadcast
        // or shared and this user has the manage right; otherwise they return without it.
        single(CDlgSecondScreen::kScreenShare, m_pDlgScreenShare, kShowScreenShare,
               IsScreenBroadcasting() && HasManageRight());
        break;
    case ID_MULTI_MEDIA:
        single(CDlgSecondScreen::kMediaShare, m_pDlgMediaShare, kShowMediaShare, IsMediaSharing() && HasManageRight());
        break;
    default: break;
    }
}

void QDlgMain::SetMainDisplay(int display)
{
    // Unknown values and the display already shown are ignored, and video can't become the main
    // display in the training layout.
    if (!IsKnownMainDisplay(static_cast<BYTE>(display)) || MainDisplay() == display)
        return;
    if (display == kShowVideo && LayoutId() == kLayoutTraining)
        return;
    m_layoutSync.State().bMainDisplay = static_cast<BYTE>(display);
    RecalcLayout(FALSE);
    for (Qdlgbase* window : m_pVideoWnd)
        if (window)
            window->update();
}

// ---------------------------------------------------------------- windows and cameras

Qdlgbase* QDlgMain::AssignVideoWindow(WORD mediaId, DWORD receiveTag)
{
    // Media id 0 marks an empty window, so it can't be assigned.
    if (mediaId == 0)
        return nullptr;
    // A camera already shown keeps its window; otherwise the first window with member 0 is
    // claimed, and null is returned when every window is taken.
    Qdlgbase* window = FindVideoWindow(mediaId);
    if (window == nullptr) {
        for (Qdlgbase* empty : m_pVideoWnd) {
            if (empty && empty->GetMemberID() == 0) {
                window = empty;
                break;
            }
        }
        if (window == nullptr)
            return nullptr;
        window->SetMemberID(mediaId);
        window->SetRecvTag(receiveTag);
    }
    // The slot is recorded in the shared state in both cases, so assigning the same camera again
    // brings the state back in step.
    m_layoutSync.SetSlotMember(window->GetSlotIndex(), mediaId);
    // The training layout recalculates when a camera lands in slot 1 or above.
    if (LayoutId() == kLayoutTraining && window->GetSlotIndex() >= 1)
        RecalcLayout(FALSE);
    OnLayoutChanged();
    return window;
}

void QDlgMain::ReleaseVideoWindow(WORD mediaId)
{
    Qdlgbase* window = FindVideoWindow(mediaId);
    if (window == nullptr)
        return;
    window->SetMemberID(0);
    m_layoutSync.SetSlotMember(window->GetSlotIndex(), 0);
    // The training layout recalculates when window 0 or 1 becomes empty.
    if (LayoutId() == kLayoutTraining && (WindowMember(0) == 0 || WindowMember(1) == 0))
        RecalcLayout(FALSE);
    OnLayoutChanged();
}

Qdlgbase* QDlgMain::FindVideoWindow(WORD mediaId) const
{
    // mediaId 0 never matches, so empty windows can't be found this way.
    for (Qdlgbase* window : m_pVideoWnd)
        if (window && mediaId != 0 && window->GetMemberID() == mediaId)
            return window;
    return nullptr;
}

Qdlgbase* QDlgMain::VideoWindow(int index) const
{
    return index >= 0 && index < kVideoWindows ? m_pVideoWnd[index] : nullptr;
}

void QDlgMain::SetVideoView(WORD mediaId, const std::string& caption, IVideoView* view, IConfMediaControl* control)
{
    if (Qdlgbase* window = FindVideoWindow(mediaId)) {
        window->SetVideoRemote(view, control);
        // Unknown media ids are ignored; the caption is passed as a C string.
        window->OnRecVideoDataMsg(caption.c_str());
    }
}

WORD QDlgMain::WindowMember(int slot)
{
    Qdlgbase* window = VideoWindow(slot);
    return window ? window->GetMemberID() : 0;
}

bool QDlgMain::IsVideoBroadcast(WORD mediaId)
{
    return m_pDlgUserList && m_pDlgUserList->IsVideoBroadcast(mediaId);
}

void QDlgMain::SwapVideoWindows(int slotA, int slotB)
{
    // Exchanges two windows' places: geometry, visibility and slot index are swapped, and so are
    // the array entries, so the array stays indexed by slot.
    Qdlgbase* a = VideoWindow(slotA);
    Qdlgbase* b = VideoWindow(slotB);
    if (a == nullptr || b == nullptr || a == b)
        return;
    // When video is the main display and one of the pair fills it, the pointer moves to the window
    // that now takes that place.
    if (MainDisplay() == kShowVideo) {
        if (m_pMainDisplayWnd == a)
            m_pMainDisplayWnd = b;
        else if (m_pMainDisplayWnd == b)
            m_pMainDisplayWnd = a;
    }
    // Both geometries and visibilities are read before any is set, so neither is overwritten
    // early.
    const QRect placeA = a->geometry(), placeB = b->geometry();
    const bool shownA = a->isVisible(), shownB = b->isVisible();
    a->setGeometry(placeB);
    b->setGeometry(placeA);
    a->setVisible(shownB);
    b->setVisible(shownA);
    a->SetSlotIndex(slotB);
    b->SetSlotIndex(slotA);
    m_pVideoWnd[slotA] = b;
    m_pVideoWnd[slotB] = a;
}

void QDlgMain::SwapVideoWindows(Qdlgbase* a, Qdlgbase* b)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    // This overload moves no widgets; it only asks m_layoutSync to swap the two windows' slots.
    m_layoutSync.SwapSlots(a->GetSlotIndex(), b->GetSlotIndex());
}

Qdlgbase* QDlgMain::VideoWindowFromPoint(const QPoint& global) const
{
    // The first visible window whose global rectangle contains the point wins, and hidden windows
    // are skipped.
    for (Qdlgbase* window : m_pVideoWnd)
        if (window && window->isVisible() && QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(global))
            return window;
    return nullptr;
}

void QDlgMain::BeginVideoDrag(Qdlgbase* source)
{
    m_pDragSource = source;
    // Grabbing the mouse makes the release arrive in this dialog's mouseReleaseEvent wherever it
    // happens.
    grabMouse(Qt::ClosedHandCursor);
}

void QDlgMain::EndVideoDrag(const QPoint& global)
{
    Qdlgbase* source = m_pDragSource;
    // The drag is cleared and the grab released before hit-testing, so no drag stays pending
    // whatever the drop hits.
    m_pDragSource = nullptr;
    releaseMouse();
    Qdlgbase* target = VideoWindowFromPoint(global);
    // Dropping on nothing or on the source window cancels the drag without a change.
    if (source && target && source != target) {
        SwapVideoWindows(source, target);
        OnLayoutChanged();
    }
}

void QDlgMain::InvalidateEmptyWindows()
{
    // An empty window next to a used one has its placeholder drawn again: the one after a
    // used one while window 0 is the main display (and window 1 when 0 and 1 are empty),
    // else the one before a used one.
    const auto empty = [&](int i) { return m_pVideoWnd[i] && m_pVideoWnd[i]->GetMemberID() == 0; };
    // Example with video as the main display and a member only in window 2: window 3 is redrawn
    // because window 2 is used, and window 1 because windows 0 and 1 are both empty.
    const bool video = MainDisplay() == kShowVideo;
    for (int i = 0; i < kVideoWindows; ++i) {
        if (!empty(i))
            continue;
        const int neighbour = video ? i - 1 : i + 1;
        const bool nextToUsed = neighbour >= 0 && neighbour < kVideoWindows && m_pVideoWnd[neighbour] &&
                                m_pVideoWnd[neighbour]->GetMemberID() != 0;
        if (nextToUsed || (video && i == 1 && empty(0)))
            m_pVideoWnd[i]->update();
    }
}

void QDlgMain::InvalidateSplitter()
{
    if (IsChatHidden() || m_pDlgChat == nullptr)
        return;
    const QRect chat = m_pDlgChat->geometry();
    // Repaints the 4-pixel band just above the chat panel.
    update(QRect(chat.left(), chat.top() - 4, chat.width(), 4));
}

// ---------------------------------------------------------------- chat and split bar

void QDlgMain::ToggleChat()
{
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    // The choice is stored as well, so a later SetChatHidden(FALSE) restores what the user picked.
    const BYTE hide = state.bChatHidden == 1 ? 0 : 1;
    state.bChatHidden = hide;
    state.bChatChoice = hide;
    RecalcLayout(FALSE);
}

void QDlgMain::SetChatHidden(BOOL hide)
{
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    // Hiding forces 1; otherwise the chat returns to the last toggled choice. No layout pass
    // happens here.
    state.bChatHidden = hide ? 1 : state.bChatChoice;
}

QRect QDlgMain::SplitStrip() const
{
    // The strip is empty when chat is hidden or not visible, so no hit test can succeed.
    if (IsChatHidden() || m_pDlgChat == nullptr || !m_pDlgChat->isVisible())
        return {};
    const QRect chat = m_pDlgChat->geometry();
    // For example, a chat top of 400 gives a strip covering y 392 to 399.
    return QRect(chat.left(), chat.top() - kSplitHotStrip, chat.width(), kSplitHotStrip);
}

void QDlgMain::MoveSplitter(int dy)
{
    // dy is the pointer's travel; a zero value or a missing widget changes nothing.
    if (m_pDlgChat == nullptr || m_pMainDisplayWnd == nullptr || dy == 0)
        return;
    QRect main = m_pMainDisplayWnd->geometry();
    // The main display's bottom and the chat's top move by the same dy, so the gap between them
    // stays the same.
    main.setBottom(main.bottom() + dy);
    m_pMainDisplayWnd->setGeometry(main);
    FollowScreenShareArea();
    QRect chat = m_pDlgChat->geometry();
    chat.setTop(chat.top() + dy);
    m_pDlgChat->setGeometry(chat);
    m_pDlgChat->RedrawControls();
    // The new chat top is stored and goes out through OnLayoutChanged.
    SaveSplitPosition();
}

void QDlgMain::SaveSplitPosition()
{
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    // The screen height is saved with the split position, so another screen can scale it.
    state.wRefHeight = static_cast<WORD>(ScreenHeight());
    if (m_pDlgChat)
        state.wSplitPos = static_cast<WORD>(std::max(0, m_pDlgChat->geometry().top()));
    OnLayoutChanged();
}

void QDlgMain::ApplySplitPosition()
{
    const ST_LAYOUT_STATE& state = m_layoutSync.State();
    // Applies only to the five-window and training layouts, with chat shown and a saved position;
    // 0 means no position has been saved.
    if (IsChatHidden() || (LayoutId() != kLayoutFiveWindows && LayoutId() != kLayoutTraining) || state.wSplitPos == 0 ||
        m_pDlgChat == nullptr)
        return;
    const int h = ScreenHeight();
    const int reference = state.wRefHeight ? state.wRefHeight : h;
    // Scales by current over recorded screen height: a split at 400 saved on a 768-pixel screen
    // becomes 600 on a 1152-pixel screen.
    const int top = h * state.wSplitPos / reference;
    if (m_pMainDisplayWnd) {
        QRect main = m_pMainDisplayWnd->geometry();
        main.setBottom(top - 1 - 1);  // the bottom edge is exclusive in the layout's terms
        m_pMainDisplayWnd->setGeometry(main);
        FollowScreenShareArea();
    }
    QRect chat = m_pDlgChat->geometry();
    chat.setTop(top);
    m_pDlgChat->setGeometry(chat);
    m_pDlgChat->RedrawControls();
}

void QDlgMain::mousePressEvent(QMouseEvent* event)
{
    const QRect strip = SplitStrip();
    // Only users with the manage right can start a split drag, and only from inside the strip
    // while a main display exists; the press is then consumed.
    if (event->button() == Qt::LeftButton && HasManageRight() && strip.contains(event->pos()) && m_pMainDisplayWnd) {
        m_bSplitDragging = true;
        // The start and current y begin equal, so a click without motion moves nothing.
        m_nSplitStartY = m_nSplitY = event->pos().y();
        setCursor(Qt::SizeVerCursor);
        return;
    }
    QDialog::mousePressEvent(event);
}

void QDlgMain::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bSplitDragging && m_pMainDisplayWnd && m_pDlgChat) {
        // Between 10 pixels below the main display's top and 10 above the chat's bottom.
        const int low = m_pMainDisplayWnd->geometry().top() + kSplitMargin;
        const int high = m_pDlgChat->geometry().bottom() + 1 - kSplitMargin;
        // For example, a main top of 50 and a chat bottom of 699 limit y to 60 through 690.
        m_nSplitY = std::clamp(event->pos().y(), low, high);
        // Widgets do not move during the drag; only the target y is tracked until release.
        return;
    }
    // Outside a drag, the resize cursor shows over the strip for users with the manage right.
    if (HasManageRight() && SplitStrip().contains(event->pos()))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QDialog::mouseMoveEvent(event);
}

void QDlgMain::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bSplitDragging) {
        m_bSplitDragging = false;
        unsetCursor();
        // The whole travel is applied once, on release.
        MoveSplitter(m_nSplitY - m_nSplitStartY);
    }
    // A pending video drag ends here as well, using the global position because the dialog holds
    // the mouse grab.
    if (m_pDragSource)
        EndVideoDrag(event->globalPosition().toPoint());
    QDialog::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- the presenter's state

void QDlgMain::ApplyLayoutState(const BYTE* data, int length)
{
    // Null data and negative lengths are ignored; the rest is passed to m_layoutSync to decode.
    if (data == nullptr || length < 0)
        return;
    m_layoutSync.ApplyLayoutState(data, static_cast<std::size_t>(length));
}

void QDlgMain::ApplyFullScreenState(const ST_LAYOUT_STATE& state)
{
    // A mismatch with the received full-screen flag toggles the full-screen layout; otherwise the
    // layout is recalculated with a repaint.
    if ((state.dwFullScreen != 0) != IsFullScreenLayout())
        ToggleFullScreenLayout();
    else
        RecalcLayout(TRUE);
}

void QDlgMain::RelayoutMainDisplay(bool chatHidden)
{
    RecalcLayout(FALSE);
    SetChatHidden(chatHidden ? TRUE : FALSE);
    InvalidateEmptyWindows();
}

void QDlgMain::SwitchFullScreenVideo(WORD mediaId, bool on)
{
    m_bFullScreenVideo = on ? TRUE : FALSE;
    ShowVideoFullScreen(mediaId, on ? TRUE : FALSE);
}

void QDlgMain::ShowVideoFullScreen(WORD mediaId, BOOL on)
{
    // On leaving full-screen video, the dialog stays full screen if the full-screen layout is on.
    SetWindowFullScreen(this, on || IsFullScreenLayout());
    ST_LAYOUT_STATE& state = m_layoutSync.State();
    // Entering hides the panels, chat and media share. Leaving shows only the control, info and
    // audio panels again, and RecalcLayout decides the rest.
    for (QWidget* panel : {static_cast<QWidget*>(m_pDlgControl.data()), static_cast<QWidget*>(m_pDlgInfoBar.data()),
                           static_cast<QWidget*>(m_pDlgAudio.data()), static_cast<QWidget*>(m_pDlgChat.data()),
                           static_cast<QWidget*>(m_pDlgMediaShare.data())})
        if (panel && on)
            panel->hide();
    if (!on) {
        // The window shown full screen until now is found by the stored id before that id is
        // cleared.
        if (Qdlgbase* shown = FindVideoWindow(state.wFullScreenId))
            shown->ClearFullScreen();
        state.wFullScreenId = 0;
        for (QWidget* panel : {static_cast<QWidget*>(m_pDlgControl.data()), static_cast<QWidget*>(m_pDlgInfoBar.data()),
                               static_cast<QWidget*>(m_pDlgAudio.data())})
            if (panel)
                panel->show();
        RecalcLayout(TRUE);
        return;
    }
    // The camera's window (else the first empty one) covers the whole client area.
    Qdlgbase* full = FindVideoWindow(mediaId);
    // With no window for the id, the first empty one is used. If there is none, no window is
    // enlarged, but the id is still stored.
    if (full == nullptr)
        for (Qdlgbase* window : m_pVideoWnd)
            if (window && window->GetMemberID() == 0) {
                full = window;
                break;
            }
    if (m_pWhiteboardWnd)
        m_pWhiteboardWnd->hide();
    if (m_pDlgScreenShare && MainDisplay() == kShowScreenShare) {
        m_pDlgScreenShare->ShowCaptureFrame(FALSE);
        m_pDlgScreenShare->ShowWindow(0);
    }
    // Every other video window is shrunk to zero size instead of being hidden.
    for (Qdlgbase* window : m_pVideoWnd)
        if (window && window != full)
            window->setGeometry(0, 0, 0, 0);
    if (full) {
        full->setGeometry(rect());
        full->show();
        full->raise();
    }
    state.wFullScreenId = mediaId;
    // The video size in the state becomes the whole client area.
    state.wVideoWidth = static_cast<WORD>(width());
    state.wVideoHeight = static_cast<WORD>(height());
    OnLayoutChanged();
}
