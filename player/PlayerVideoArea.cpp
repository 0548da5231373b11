/*
 * Plays a recording's streams into the player's video area and keeps its layout in step with the
 * recorded layout states. DispatchRecord runs on the reader's thread: audio and video go to the
 * play control, data to the screen playback and media to the stream playback. Chat parts are
 * queued to the UI thread, and command records are copied into m_queue buffers. A UI timer drains
 * that queue into ApplyStateRecord, which converts each record to a LayoutState and applies only
 * what differs from m_current: mode, members, split and zoom. CreatePlayObjects sets up and resets
 * everything for one playback, and DestroyPlayObjects tears it down.
 */
#include "player/PlayerVideoArea.h"

#include <cstring>

#include "media/control/QVMedia.h"
#include "media/video/IVideoView.h"
#include "outside/recfile/RecFormat.h"
#include "outside/screen/IScreenPlay.h"
#include "outside/screen/QV_Screen.h"
#include "platform/TextCodec.h"
#include "player/ChatRecordPanel.h"
#include "player/RecordListPanel.h"
#include "player/ScreenPlayDlg.h"
#include "player/StreamPlayDlg.h"
#include "player/VideoCellDlg.h"

using namespace layout_state;

namespace {

// An empty rectangle hides the widget instead of giving it zero size.
void Place(QWidget* w, const PlayerRect& r)
{
    if (r.Empty()) {
        w->hide();
        return;
    }
    w->setGeometry(r.left, r.top, r.Width(), r.Height());
    w->show();
}

RECT ToRect(const PlayerRect& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

// Reads four bytes as a little-endian colour: bytes 0x10, 0x20, 0x30, 0x00 give 0x00302010.
COLORREF ColorOf(const char* body)
{
    return static_cast<COLORREF>(static_cast<BYTE>(body[0]) | (static_cast<BYTE>(body[1]) << 8) |
                                 (static_cast<BYTE>(body[2]) << 16) | (static_cast<BYTE>(body[3]) << 24));
}

// Creates and destroys the play control; SetPlayControlMaker swaps this pair for every video area.
CPlayerVideoArea::PlayControlMaker g_playControlMaker{QVMedia_CreateMediaPlayControl, QVMedia_DestroyMediaPlayControl};

}  // namespace

void CPlayerVideoArea::SetPlayControlMaker(const PlayControlMaker& maker)
{
    g_playControlMaker = maker;
}

CPlayerVideoArea::CPlayerVideoArea(QWidget* parent)
    : QWidget(parent),
      m_screenHost(new CScreenPlayDlg(this)),
      m_streamHost(new CStreamPlayDlg(this)),
      m_chat(new CChatRecordPanel(this)),
      m_recordList(new CRecordListPanel(this))
{
    setProperty("dialogId", kDialogId);
    // The letterbox margins and every uncovered place stay black.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // A double click on a cell asks for full screen, as one on the screen host or on the area
    // itself does.
    for (int k = 0; k < kCells; ++k) {
        m_cells[static_cast<std::size_t>(k)] = new CVideoCellDlg(k, this);
        connect(m_cells[static_cast<std::size_t>(k)], &CVideoCellDlg::DoubleClicked, this,
                &CPlayerVideoArea::FullScreenRequested);
    }
    connect(m_screenHost, &CScreenPlayDlg::DoubleClicked, this, &CPlayerVideoArea::FullScreenRequested);
    m_chat->hide();
    // Until a state record arrives, the recorded area is taken as 800 by 600 showing video.
    SetU16(m_current, kAreaWidth, 800);
    SetU16(m_current, kAreaHeight, 600);
    m_current[kContent] = kContentVideo;
    // Set before the first SetLayoutMode; until then resizeEvent ignores resizes.
    m_initialised = true;
    SetLayoutMode(0);
    connect(&m_drainTimer, &QTimer::timeout, this, &CPlayerVideoArea::DrainStateQueue);
    m_drainTimer.start(kDrainMs);
}

CPlayerVideoArea::~CPlayerVideoArea()
{
    m_drainTimer.stop();
    DestroyPlayObjects();
}

void CPlayerVideoArea::CreatePlayObjects(int device)
{
    // Any previous objects are destroyed first, so calling this twice keeps only one set.
    DestroyPlayObjects();
    m_playControl = g_playControlMaker.create();
    if (m_playControl != nullptr)
        m_playControl->Init(device);
    m_screenPlay = QV_CreateScreenPlay();
    if (m_screenPlay != nullptr)
        m_screenPlay->Create(m_screenHost, kScreenBackground);
    m_stream = CreateStreamPlayback(m_streamHost, 0);
    // The queue is reopened so the reader thread can take state buffers again. m_current and
    // m_pending are zeroed, so the file's first state record is compared against an empty layout.
    m_queue.ResetStopEvent();
    m_current.fill(0);
    m_pending.fill(0);
    m_states.SetFormat(CRecordedLayoutState::kUnknown);
    m_chatPlacement = 0;
}

void CPlayerVideoArea::DestroyPlayObjects()
{
    // Cells drop their video views and members before the play control that supplied those views
    // is uninitialised and destroyed.
    for (CVideoCellDlg* cell : m_cells) {
        cell->SetVideo(nullptr);
        cell->SetMember(0);
    }
    if (m_playControl != nullptr) {
        m_playControl->Uninit();
        g_playControlMaker.destroy(m_playControl);
        m_playControl = nullptr;
    }
    if (m_screenPlay != nullptr) {
        m_screenPlay->Close();
        QV_DestroyScreenPlay(m_screenPlay);
        m_screenPlay = nullptr;
    }
    m_stream.reset();
    // States still queued belong to the playback that ends here.
    while (CDataBuffer* buffer = m_queue.GetDataBuffer(0))
        m_queue.PutFreeBuffer(buffer);
    ClearChat();
    m_chat->hide();
}

void CPlayerVideoArea::StopQueue()
{
    m_queue.SetStopEvent();
}

void CPlayerVideoArea::ResumeQueue()
{
    m_queue.ResetStopEvent();
}

void CPlayerVideoArea::ClearChat()
{
    // Lines already on their way from before the clear are dropped.
    ++m_chatGeneration;
    m_chat->Clear();
}

int CPlayerVideoArea::DispatchRecord(WORD type, WORD id, const void* data, WORD length)
{
    switch (type) {
    // Runs on the reader's thread. Audio records are dropped while muted; video keeps playing.
    case REC_STREAM_AUDIO:
        if (m_playControl != nullptr && !m_muted)
            m_playControl->PlayAudioStream(id, static_cast<const BYTE*>(data), length);
        break;
    case REC_STREAM_VIDEO:
        if (m_playControl != nullptr)
            m_playControl->PlayVideoStream(id, static_cast<const BYTE*>(data), length);
        break;
    case REC_STREAM_DATA:
        if (m_screenPlay != nullptr)
            m_screenPlay->PlayData(id, data, length);
        break;
    case REC_STREAM_COMMAND:
        // Waits for the UI thread to return a buffer, but gives up when the queue is stopped
        // (Pause and Stop stop it before they wait for this thread): the record is dropped
        // and the next state record, at most a second later, restores the layout.
        if (CDataBuffer* buffer = m_queue.GetFreeBuffer(qv::kInfinite)) {
            if (buffer->SetData(data, length))
                m_queue.PutDataBuffer(buffer);
            else
                m_queue.PutFreeBuffer(buffer);
        }
        break;
    case REC_STREAM_MEDIA:
        if (m_stream)
            m_stream->PlayData(id, data, length);
        break;
    case REC_STREAM_CHAT: {
        // Only chat ids 1 to 4 are accepted, and the length must leave room for the terminating
        // zero in m_chatText. Parts 1 and 2 carry a colour in their first four bytes and are
        // dropped if shorter. Parts 3 and 4 carry text converted from GBK to UTF-8.
        if (length >= kChatLimit || (data == nullptr && length != 0) || id < 1 || id > 4)
            break;
        std::memcpy(m_chatText, data, length);
        m_chatText[length] = '\0';
        const BYTE part = static_cast<BYTE>(id);
        const COLORREF color = part <= 2 && length >= 4 ? ColorOf(m_chatText) : 0;
        if (part <= 2 && length < 4)
            break;
        std::string text = part >= 3 ? qv::GbkToUtf8(m_chatText) : std::string();
        // The generation read here travels with the part. If ClearChat runs before delivery, it
        // raises the counter and OnChatPart drops the part.
        const int generation = m_chatGeneration.load();
        QMetaObject::invokeMethod(
            this,
            [this, generation, part, color, text = std::move(text)] { OnChatPart(generation, part, color, text); },
            Qt::QueuedConnection);
        break;
    }
    default: break;
    }
    // Always returns 0.
    return 0;
}

void CPlayerVideoArea::OnChatPart(int generation, BYTE part, COLORREF color, const std::string& text)
{
    if (generation != m_chatGeneration.load())
        return;
    if (part == 1)
        m_chat->SetHeaderColor(color);
    else if (part == 2)
        m_chat->SetTextColor(color);
    else
        m_chat->AppendLine(part, text.c_str());
}

void CPlayerVideoArea::DrainStateQueue()
{
    // Runs on the UI thread. Each buffer returns to the free list after use, which lets a reader
    // thread waiting in GetFreeBuffer go on. A repaint asked for by layout changes happens once
    // per drain.
    while (CDataBuffer* buffer = m_queue.GetDataBuffer(0)) {
        ApplyStateRecord(buffer->GetData(), static_cast<WORD>(buffer->GetLength()));
        m_queue.PutFreeBuffer(buffer);
    }
    if (m_repaint) {
        m_repaint = false;
        update();
    }
}

void CPlayerVideoArea::ApplyStateRecord(const void* data, WORD length)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    LayoutState s{};
    // m_current is the base for the conversion, and a record that cannot be converted is ignored.
    if (!m_states.Convert(bytes, length, m_current, s))
        return;
    // Format 6 records also carry one caption per cell and decide where the chat goes: never
    // split, below the main window for modes 2 and 7, otherwise in the strip.
    if (m_states.Format() == 6) {
        for (int k = 0; k < kCells; ++k) {
            const std::string caption = qv::GbkToUtf8(CRecordedLayoutState::Caption(bytes, length, k));
            m_cells[static_cast<std::size_t>(k)]->SetCaption(caption.c_str());
        }
        m_chatPlacement = s[kSplitFlag] == kNeverSplit       ? CLayoutGeometry::kChatNeverSplit
                          : (s[kMode] == 2 || s[kMode] == 7) ? CLayoutGeometry::kChatBelowMain
                                                             : CLayoutGeometry::kChatInStrip;
    }
    ApplyLayoutState(s);
}

void CPlayerVideoArea::ApplyLayoutState(const LayoutState& s)
{
    auto same = [&](std::size_t from, std::size_t n) {
        return std::memcmp(s.data() + from, m_current.data() + from, n) == 0;
    };
    // Four groups are compared: mode with split flag and area size, members, split values, and
    // zoom. When all of them match, nothing moves and m_current keeps its old bytes.
    const bool layoutSame = same(kMode, 2) && same(kSplitFlag, 1) && same(kAreaWidth, 4);
    const bool membersSame = same(kMembers, 2 * kWindows);
    if (layoutSame && membersSame && same(kSplitDen, 4) && same(kZoomed, 2))
        return;
    // Order matters here. A new mode recomputes every placement, the member swaps then move cells
    // within it, the split resizes the placed windows, and the zoom comes last and can override
    // all of them.
    if (!layoutSame) {
        std::memcpy(m_current.data() + kAreaWidth, s.data() + kAreaWidth, 4);
        m_current[kContent] = s[kContent];
        m_current[kSplitFlag] = s[kSplitFlag];
        m_current[kKeptWithMode] = s[kKeptWithMode];
        SetLayoutMode(s[kMode]);
    }
    if (!membersSame) {
        m_pending = s;
        ReassignCells();
    }
    if (!same(kSplitNum, 2)) {
        std::memcpy(m_current.data() + kSplitDen, s.data() + kSplitDen, 4);
        ApplySplit();
    }
    if (!same(kZoomed, 2)) {
        std::memcpy(m_current.data() + kZoomed, s.data() + kZoomed, 6);
        ZoomMember(U16(s, kZoomed));
    }
    // Every byte of the record becomes current, including bytes not compared above.
    m_current = s;
}

CLayoutGeometry::Input CPlayerVideoArea::MakeInput() const
{
    CLayoutGeometry::Input in;
    in.clientWidth = width();
    in.clientHeight = height();
    in.areaWidth = U16(m_current, kAreaWidth);
    in.areaHeight = U16(m_current, kAreaHeight);
    in.content = m_current[kContent];
    in.format = m_states.Format();
    in.splitFlag = m_current[kSplitFlag];
    in.chatPlacement = m_chatPlacement;
    return in;
}

void CPlayerVideoArea::SetLayoutMode(BYTE mode)
{
    // When no geometry can be computed for this mode, nothing changes, not even the stored mode.
    if (!m_geo.Compute(mode, MakeInput()))
        return;
    m_current[kMode] = mode;
    m_current[kContent] = m_geo.content;
    PlaceWindows();
    m_repaint = true;
}

void CPlayerVideoArea::PlaceWindows()
{
    const BYTE content = m_geo.content;
    // The screen host is hidden first and then placed in the secondary area when the screen shares
    // a split. When the content is a screen it is moved to the main area; the last placement wins.
    Place(m_screenHost, {});
    if (m_geo.splitForScreen) {
        Place(m_screenHost, m_geo.secondary);
        if (m_screenPlay != nullptr)
            m_screenPlay->SetPlayArea(m_screenHost, ToRect(m_geo.secondary));
    }
    Place(m_chat, m_geo.chatShown ? m_geo.secondary : PlayerRect{});
    Place(m_cells[0], content == kContentVideo ? m_geo.main : PlayerRect{});
    Place(m_streamHost, content == kContentStream ? m_geo.main : PlayerRect{});
    if (m_stream)
        m_stream->AdjustPlayArea();
    if ((content == kContentScreen || content == kContentScreenToo) && m_screenPlay != nullptr) {
        Place(m_screenHost, m_geo.main);
        m_screenPlay->SetPlayArea(m_screenHost, ToRect(m_geo.main));
    }
    Place(m_recordList, m_geo.strip);
    m_recordList->Refresh(true);
    // With video content, cell 0 fills the main area and cells 1 to 16 take the 16 grid slots.
    // Otherwise cells 0 to 15 take the slots and cell 16 is hidden.
    const int first = content == kContentVideo ? 1 : 0;
    for (int k = 0; k < 16; ++k)
        Place(m_cells[static_cast<std::size_t>(first + k)], m_geo.cells[static_cast<std::size_t>(k)]);
    if (first == 0)
        Place(m_cells[16], {});
}

// Returns -1 when no cell shows m; FindCell(0) finds a free cell.
int CPlayerVideoArea::FindCell(WORD m) const
{
    for (int k = 0; k < kCells; ++k)
        if (m_cells[static_cast<std::size_t>(k)]->GetMember() == m)
            return k;
    return -1;
}

void CPlayerVideoArea::ReassignCells()
{
    // The first pass brings each slot to its wanted member; the second releases any member still
    // shown in a cell whose slot is now empty.
    for (int k = 0; k < kCells; ++k) {
        const WORD cur = Member(m_current, k), want = Member(m_pending, k);
        if (cur == want)
            continue;
        MoveMember(k, cur, want);
        SetMember(m_current, k, want);
    }
    for (int k = 0; k < kCells; ++k) {
        const WORD shown = m_cells[static_cast<std::size_t>(k)]->GetMember();
        if (Member(m_current, k) == 0 && shown != 0)
            ReleaseMember(shown);
    }
}

void CPlayerVideoArea::MoveMember(int k, WORD oldId, WORD newId)
{
    // If the emptied slot's member is wanted in another slot, its cell is swapped there and its
    // video keeps running; otherwise the member is released.
    if (newId == 0) {
        int j = -1;
        for (int p = 0; oldId != 0 && p < kCells; ++p)
            if (Member(m_pending, p) == oldId)
                j = p;
        if (j < 0)
            ReleaseMember(oldId);
        else
            SwapCells(k, j);
        return;
    }
    // A wanted member that no cell shows yet takes a free cell after the old member is released,
    // and is then swapped into slot k.
    int at = FindCell(newId);
    if (at < 0) {
        ReleaseMember(oldId);
        AttachMember(newId);
        at = FindCell(newId);
    }
    if (at >= 0)
        SwapCells(k, at);
}

void CPlayerVideoArea::SwapCells(int i, int j)
{
    // Exchanges the two cell widgets with their geometry and visibility, so a member's video stays
    // in its widget while it moves. m_current then follows the cells.
    if (i == j || i < 0 || j < 0)
        return;
    CVideoCellDlg* a = m_cells[static_cast<std::size_t>(i)];
    CVideoCellDlg* b = m_cells[static_cast<std::size_t>(j)];
    const QRect ra = a->geometry(), rb = b->geometry();
    const bool va = a->isVisible(), vb = b->isVisible();
    a->setGeometry(rb);
    a->setVisible(vb);
    b->setGeometry(ra);
    b->setVisible(va);
    std::swap(m_cells[static_cast<std::size_t>(i)], m_cells[static_cast<std::size_t>(j)]);
    m_cells[static_cast<std::size_t>(i)]->SetSlot(i);
    m_cells[static_cast<std::size_t>(j)]->SetSlot(j);
    SetMember(m_current, i, m_cells[static_cast<std::size_t>(i)]->GetMember());
    SetMember(m_current, j, m_cells[static_cast<std::size_t>(j)]->GetMember());
    a->update();
    b->update();
}

void CPlayerVideoArea::AttachMember(WORD m)
{
    // Member 0 stands for an empty slot. When every cell is taken, the member is not shown.
    if (m == 0)
        return;
    int at = FindCell(m);
    if (at < 0) {
        at = FindCell(0);
        if (at < 0)
            return;
        m_cells[static_cast<std::size_t>(at)]->SetMember(m);
    }
    SetMember(m_current, at, m);
    CVideoCellDlg* cell = m_cells[static_cast<std::size_t>(at)];
    if (m_playControl != nullptr) {
        m_playControl->StartRecvVideo(m, cell);
        if (IVideoView* receiver = m_playControl->GetVideoRemote(m))
            cell->SetVideo(receiver);
    }
}

void CPlayerVideoArea::ReleaseMember(WORD m)
{
    if (m == 0)
        return;
    const int at = FindCell(m);
    // The cell lets go of the view before the play control stops receiving that member's video.
    if (at >= 0)
        m_cells[static_cast<std::size_t>(at)]->SetVideo(nullptr);
    if (m_playControl != nullptr)
        m_playControl->StopRecvVideo(m);
    if (at >= 0) {
        m_cells[static_cast<std::size_t>(at)]->SetMember(0);
        SetMember(m_current, at, 0);
    }
}

void CPlayerVideoArea::ApplySplit()
{
    // Recordings marked never split keep the placed geometry.
    if (m_current[kSplitFlag] == kNeverSplit)
        return;
    const int h = height() - 2 * m_geo.mY;
    // A zero denominator counts as 768, and the product is taken in 64 bits. Example: numerator
    // 384, denominator 768 and a height of 600 give y 300; the upper window ends above 299 and the
    // lower one starts at 300.
    WORD den = U16(m_current, kSplitDen);
    if (den == 0)
        den = 768;
    const int y = static_cast<int>(static_cast<long long>(U16(m_current, kSplitNum)) * h / den);
    const BYTE content = m_current[kContent];
    QWidget* upper = nullptr;
    QWidget* lower = nullptr;
    // In format 6 with the chat below the main window, the main window is split over the chat.
    // Otherwise only video or stream content is split, over the screen host.
    if (m_states.Format() == 6 && m_chatPlacement == CLayoutGeometry::kChatBelowMain) {
        upper = content == kContentVideo    ? static_cast<QWidget*>(m_cells[0])
                : content == kContentStream ? static_cast<QWidget*>(m_streamHost)
                                            : static_cast<QWidget*>(m_screenHost);
        lower = m_chat;
    } else {
        if (content == kContentVideo)
            upper = m_cells[0];
        else if (content == kContentStream)
            upper = m_streamHost;
        else
            return;
        lower = m_screenHost;
    }
    const QRect u = upper->geometry();
    upper->setGeometry(u.left(), u.top(), u.width(), std::max(0, y - 1 - u.top()));
    if (upper == m_streamHost && m_stream)
        m_stream->AdjustPlayArea();
    const QRect l = lower->geometry();
    lower->setGeometry(l.left(), y, l.width(), std::max(0, l.bottom() + 1 - y));
    update();
}

void CPlayerVideoArea::ZoomMember(WORD m)
{
    // Member 0 ends the zoom by recomputing the current mode's layout.
    if (m == 0) {
        SetLayoutMode(m_current[kMode]);
        return;
    }
    m_geo.ComputeMargins(MakeInput());
    const QRect full(m_geo.mX, m_geo.mY, width() - 2 * m_geo.mX, height() - 2 * m_geo.mY);
    // A member shown in no cell is zoomed in a free cell; when there is none, every cell is
    // hidden.
    int at = FindCell(m);
    if (at < 0)
        at = FindCell(0);
    for (int k = 0; k < kCells; ++k) {
        CVideoCellDlg* cell = m_cells[static_cast<std::size_t>(k)];
        if (k == at) {
            cell->setGeometry(full);
            cell->show();
            cell->raise();
        } else {
            cell->hide();
        }
    }
    // While zoomed, the screen playback and the strip are hidden and their areas cleared.
    if (m_screenPlay != nullptr) {
        m_geo.secondary = {};
        m_screenHost->hide();
        m_screenPlay->SetPlayArea(m_screenHost, RECT{});
    }
    m_recordList->hide();
    m_geo.strip = {};
}

void CPlayerVideoArea::ShowOverlays(bool show)
{
    // The dialog calls this with false while it is minimised.
    m_screenHost->setVisible(show);
    if (m_screenPlay != nullptr)
        m_screenPlay->Show(show ? 5 : 0);
    m_streamHost->setVisible(show);
}

void CPlayerVideoArea::resizeEvent(QResizeEvent*)
{
    // Each non-empty resize recomputes the layout of the current mode.
    if (m_initialised && width() > 0 && height() > 0)
        SetLayoutMode(m_current[kMode]);
}

void CPlayerVideoArea::moveEvent(QMoveEvent*)
{
    // After a move, the screen and stream playbacks are given their play areas again.
    if (m_screenPlay != nullptr && !m_geo.secondary.Empty())
        m_screenPlay->SetPlayArea(m_screenHost, ToRect(m_geo.secondary));
    if (m_stream)
        m_stream->AdjustPlayArea();
}

void CPlayerVideoArea::mouseDoubleClickEvent(QMouseEvent*)
{
    emit FullScreenRequested();
}
