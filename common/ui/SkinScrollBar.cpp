/*
 * Draws and drives a scroll bar from one skin bitmap cut into square cells, nine cells wide, where
 * each kind of part has its own column and rows 0, 1 and 2 give the normal, hover and pressed
 * looks. The length is split into two arrows, the track before and after the thumb, and the thumb,
 * sized from range and page. Arrow and track presses send their code at once, then repeatedly
 * after a delay; a thumb drag sends SB_THUMBTRACK while moving and SB_THUMBPOSITION on release,
 * all through the handler.
 */
#include "common/ui/SkinScrollBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"

namespace {
// Timer ids, not periods; the periods are passed to Set.
constexpr int kRepeatTimer = 100;
constexpr int kDelayTimer = 200;
}  // namespace

CSkinScrollBar::CSkinScrollBar(bool vertical, QWidget* parent) : QWidget(parent), m_vertical(vertical)
{
    setMouseTracking(true);
    m_timers = new CTimerSet([this](int id) { OnTimer(id); }, this);
}

CSkinScrollBar::~CSkinScrollBar() = default;

void CSkinScrollBar::SetBitmap(const QImage& bitmap)
{
    m_bitmap = bitmap;
    // A bitmap narrower than 9 pixels keeps the previous cell size; a 144-pixel-wide one gives 16.
    if (bitmap.width() >= 9)
        m_cell = bitmap.width() / 9;
    if (m_vertical)
        resize(m_cell, height());
    else
        resize(width(), m_cell);
    update();
}

void CSkinScrollBar::SetScrollInfo(const SkinScrollInfo& info, bool redraw)
{
    // Only the fields named in mask change; the rest keep their values.
    if (info.mask & SIF_RANGE) {
        m_min = info.min;
        m_max = info.max;
    }
    if (info.mask & SIF_PAGE)
        m_page = info.page;
    if (info.mask & SIF_POS)
        m_pos = info.pos;
    if (redraw)
        update();
}

SkinScrollInfo CSkinScrollBar::GetScrollInfo() const
{
    SkinScrollInfo info;
    info.min = m_min;
    info.max = m_max;
    info.page = m_page;
    info.pos = m_pos;
    info.trackPos = m_trackPos;
    return info;
}

int CSkinScrollBar::TrackLength() const
{
    // e.g. a length of 100 with 16-pixel cells leaves a 68-pixel track.
    return std::max(0, Length() - 2 * m_cell);
}

int CSkinScrollBar::ArrowSize() const
{
    // A bar shorter than two cells splits its length between the arrows: 20 long gives two
    // 10-pixel arrows.
    return TrackLength() == 0 ? Length() / 2 : m_cell;
}

int CSkinScrollBar::ThumbSize(bool forPaint) const
{
    const int t = TrackLength();
    if (t <= 5)
        return 0;
    // Computed in 64 bits so max - min + 1 cannot overflow for extreme int ranges.
    const long long range = static_cast<long long>(m_max) - m_min + 1;
    if (range <= 0)
        return 0;
    // When the page covers the whole range the thumb is not painted, though hit testing still sees
    // it.
    if (forPaint && range - m_page == 0)
        return 0;
    // Proportional to page over range, at least 6 pixels: range 100, page 10 and track 68 give
    // 6.8, cut to 6.
    const long long s = static_cast<long long>(m_page) * t / range;
    return static_cast<int>(std::clamp<long long>(s, 6, t));
}

int CSkinScrollBar::ThumbOffset() const
{
    const int t = TrackLength(), s = ThumbSize(false);
    const long long divisor = static_cast<long long>(m_max) - m_min - m_page + 1;
    // No room to scroll, so the thumb is centred.
    if (divisor == 0)
        return (t - s) / 2;
    // The thumb sits by how far the position is into the range, whatever its start.
    const long long p = static_cast<long long>(m_dragging ? m_trackPos : m_pos) - m_min;
    // e.g. range 0..99, page 10, pos 45, track 68 and thumb 6 give 62 * 45 / 90 = 31.
    const long long off = static_cast<long long>(t - s) * p / divisor;
    return static_cast<int>(std::clamp<long long>(off, 0, std::max(0, t - s)));
}

QRect CSkinScrollBar::AlongRect(int start, int size) const
{
    return m_vertical ? QRect(0, start, m_cell, size) : QRect(start, 0, size, m_cell);
}

QRect CSkinScrollBar::GetPartRect(int part) const
{
    const int l = Length(), a = ArrowSize(), p = ThumbOffset(), s = ThumbSize(true);
    switch (part) {
    case PartFirstArrow: return AlongRect(0, a);
    case PartSecondArrow: return AlongRect(l - a, a);
    case PartTrackBefore: return AlongRect(a, p);
    // Clamped to 0 so a thumb at the far end leaves an empty rect.
    case PartTrackAfter: return AlongRect(a + p + s, std::max(0, l - a - (a + p + s)));
    case PartThumb: return AlongRect(a + p, s);
    default: return QRect();
    }
}

int CSkinScrollBar::HitTest(QPoint point) const
{
    const int along = AlongOf(point);
    const int across = m_vertical ? point.x() : point.y();
    const int l = Length(), a = ArrowSize(), p = ThumbOffset(), s = ThumbSize(false);
    if (along < 0 || along >= l || across < 0 || across >= m_cell)
        return PartNone;
    if (along < a)
        return PartFirstArrow;
    if (along >= l - a)
        return PartSecondArrow;
    if (along < a + p)
        return PartTrackBefore;
    if (along < a + p + s)
        return PartThumb;
    return PartTrackAfter;
}

QRect CSkinScrollBar::Cell(int kind, int row) const
{
    // Vertical bars use columns 0 to 3, horizontal ones 4 to 7.
    const int col = (m_vertical ? 0 : 4) + kind;
    return QRect(col * m_cell, row * m_cell, m_cell, m_cell);
}

void CSkinScrollBar::DrawPart(QPainter& g, int part, int row)
{
    const QRect r = GetPartRect(part);
    if (r.isEmpty() || m_bitmap.isNull())
        return;
    const int c = m_cell;
    if (part == PartFirstArrow || part == PartSecondArrow) {
        g.drawImage(r, m_bitmap, Cell(part, row));
        return;
    }
    if (part == PartTrackBefore || part == PartTrackAfter) {
        // The track always uses row 0 of its column, passed to FillPattern with the rect's corner
        // as origin.
        const QImage track = m_bitmap.copy(Cell(3, 0));
        FillPattern(g, r, track, r.topLeft());
        return;
    }
    // The thumb: 3-pixel ends from the cell's ends, the middle tiled from its middle.
    const QRect cell = Cell(2, row);
    const int len = m_vertical ? r.height() : r.width();
    // Short thumbs get shorter ends: a 4-pixel thumb has 2-pixel ends and no middle.
    const int end = std::min(3, len / 2);
    if (m_vertical) {
        g.drawImage(QRect(r.left(), r.top(), c, end), m_bitmap, QRect(cell.left(), cell.top(), c, end));
        g.drawImage(QRect(r.left(), r.bottom() + 1 - end, c, end), m_bitmap,
                    QRect(cell.left(), cell.bottom() + 1 - end, c, end));
        // The cell's middle between its 3-pixel ends, at least one pixel long.
        const QImage middle = m_bitmap.copy(QRect(cell.left(), cell.top() + 3, c, std::max(1, c - 6)));
        FillPattern(g, QRect(r.left(), r.top() + end, c, len - 2 * end), middle, QPoint(r.left(), r.top() + end));
    } else {
        g.drawImage(QRect(r.left(), r.top(), end, c), m_bitmap, QRect(cell.left(), cell.top(), end, c));
        g.drawImage(QRect(r.right() + 1 - end, r.top(), end, c), m_bitmap,
                    QRect(cell.right() + 1 - end, cell.top(), end, c));
        const QImage middle = m_bitmap.copy(QRect(cell.left() + 3, cell.top(), std::max(1, c - 6), c));
        FillPattern(g, QRect(r.left() + end, r.top(), len - 2 * end, c), middle, QPoint(r.left() + end, r.top()));
    }
}

void CSkinScrollBar::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    auto rowOf = [this](int part) {
        if (part == PartThumb && m_dragging)
            return 2;
        // A pressed part looks pressed only while the pointer stays on it.
        if (part == m_pressedPart && !m_suspended)
            return 2;
        return part == m_hoverPart ? 1 : 0;
    };
    for (int part : {PartFirstArrow, PartSecondArrow, PartTrackBefore, PartTrackAfter, PartThumb})
        DrawPart(g, part, (part == PartTrackBefore || part == PartTrackAfter) ? 0 : rowOf(part));
}

void CSkinScrollBar::Send(int code, int pos)
{
    if (m_handler)
        m_handler(m_vertical ? WM_VSCROLL : WM_HSCROLL, code, pos);
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pt = event->position().toPoint();
    m_lastMouse = pt;
    const int part = HitTest(pt);
    if (part == PartThumb) {
        m_dragging = true;
        m_dragStart = pt;
        // The drag starts from the current position; trackPos follows the pointer until release.
        m_trackPos = m_dragStartPos = m_pos;
    } else if (part != PartNone) {
        m_pressedPart = part;
        // The part's own number is sent as the scroll code.
        Send(part);
        // The first repeat comes after 500 ms.
        m_timers->Set(kDelayTimer, 500);
        m_suspended = false;
    }
    update();
    event->accept();
}

void CSkinScrollBar::OnTimer(int id)
{
    if (id == kDelayTimer) {
        // The first delay tick swaps to the 100 ms repeat timer and still sends a step below.
        m_repeating = true;
        m_timers->Kill(kDelayTimer);
        m_timers->Set(kRepeatTimer, 100);
    }
    // While the pointer is off the pressed part the timer keeps running but sends nothing, so
    // steps resume on return.
    if (m_suspended || m_pressedPart < 0 || m_pressedPart > 3)
        return;
    switch (m_pressedPart) {
    case PartFirstArrow:
        if (m_pos == m_min)
            m_timers->Kill(kRepeatTimer);
        else
            Send(SB_LINEUP);
        break;
    case PartSecondArrow:
        if (m_pos == m_max)
            m_timers->Kill(kRepeatTimer);
        else
            Send(SB_LINEDOWN);
        break;
    default:
        // Track paging stops once the thumb reaches the pointer.
        if (HitTest(m_lastMouse) == PartThumb)
            m_timers->Kill(kRepeatTimer);
        else
            Send(m_pressedPart);
        break;
    }
}

void CSkinScrollBar::SetHover(int part)
{
    if (part == m_hoverPart)
        return;
    m_hoverPart = part;
    update();
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    m_lastMouse = pt;
    if (m_dragging) {
        const int t = TrackLength(), s = ThumbSize(false);
        const long long span = static_cast<long long>(m_max) - m_min - m_page + 1;
        const int moved = AlongOf(pt) - AlongOf(m_dragStart);
        // Pointer travel is scaled by span over free track: span 90, free track 62 and 31 pixels
        // moved give +45.
        long long pos = m_dragStartPos + (t == s ? 0 : span * moved / (t - s));
        // The last position shows the range's last page.
        pos = std::clamp<long long>(pos, m_min, std::max<long long>(m_min, m_min + span));
        // Only a changed position repaints and notifies.
        if (pos != m_trackPos) {
            m_trackPos = static_cast<int>(pos);
            update();
            Send(SB_THUMBTRACK, m_trackPos);
        }
    } else if (m_pressedPart >= 0) {
        // Leaving the pressed part suspends its repeat and pressed look; re-entering restores
        // them.
        const bool outside = !GetPartRect(m_pressedPart).contains(pt);
        if (outside != m_suspended) {
            m_suspended = outside;
            update();
        }
    } else {
        SetHover(HitTest(pt));
    }
    event->accept();
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    EndPress(event->position().toPoint());
    event->accept();
}

void CSkinScrollBar::EndPress(QPoint pt)
{
    if (m_dragging) {
        m_dragging = false;
        // The final position goes out before trackPos is reset to -1.
        Send(SB_THUMBPOSITION, m_trackPos);
        m_trackPos = -1;
        // Keeps the hover look if the release lands on the thumb.
        m_hoverPart = HitTest(pt) == PartThumb ? PartThumb : -1;
    } else if (m_pressedPart >= 0) {
        m_timers->Kill(kRepeatTimer);
        // Both timers are killed, since the press may end during the delay or during the repeat.
        m_timers->Kill(kDelayTimer);
        m_repeating = false;
        m_pressedPart = -1;
        m_suspended = false;
    }
    update();
}

void CSkinScrollBar::hideEvent(QHideEvent* event)
{
    // A hidden bar gets no release: end the press here, or the repeat would run on.
    if (m_dragging || m_pressedPart >= 0)
        EndPress(QPoint(-1, -1));
    QWidget::hideEvent(event);
}

void CSkinScrollBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget's default turns a double click into another press; accepting here stops that extra
    // step.
    event->accept();
}

void CSkinScrollBar::leaveEvent(QEvent* event)
{
    SetHover(-1);
    QWidget::leaveEvent(event);
}
