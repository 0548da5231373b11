/*
 * Keeps a position between a minimum and a maximum and draws it as two arrow halves. A press steps
 * once at once, then a delay timer hands over to a repeat timer through CTimerSet, and every step
 * goes through OnDeltaPos. OnDeltaPos wraps in the standard look and clamps in the custom one,
 * updates the limit state that greys an arrow, marks the next paint as pressed and emits
 * positionChanged. QLineEdit buddies are mapped to their spin in one static table, so typed
 * numbers reach OnDeltaPos with delta 0. Init recomputes every derived field and is called by each
 * setter.
 */
#include "common/ui/SkinSpinButton.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"

namespace {

// The delay timer fires once, after kRepeatDelay, and is then replaced by the repeat timer, which
// runs every kRepeatInterval.
constexpr int kRepeatTimer = 1;
constexpr int kDelayTimer = 2;

// The connection is kept so the textChanged link can be cut when the entry is dropped or another
// spin takes the edit.
struct BuddyEntry {
    CSkinSpinButton* spin;
    QMetaObject::Connection connection;
};

// A function-local static holds the table, keyed by buddy widget, with at most one spin per buddy,
// because std::map keys are unique.
std::map<const QWidget*, BuddyEntry>& BuddyTable()
{
    static std::map<const QWidget*, BuddyEntry> table;
    return table;
}

// atoi of the text without its thousands separators (U+00A0), without overflow.
int BuddyNumber(QString text)
{
    // strtol stops at the first non-digit, so "12abc" gives 12 and text with no leading number
    // gives 0; the clamp keeps a value wider than int, such as "99999999999" where long is 64-bit,
    // at INT_MAX.
    text.remove(QChar(0xA0));
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const long v = std::strtol(bytes.constData(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// Delta 0 makes the typed value the position without the pressed look and without rewriting the
// buddy's text.
void OnBuddyText(QLineEdit* edit)
{
    auto it = BuddyTable().find(edit);
    if (it != BuddyTable().end())
        it->second.spin->OnDeltaPos(BuddyNumber(edit->text()), 0);
}

}  // namespace

// The timer set is a child of this widget and routes every tick to OnTimer; 18 x 20 is the size
// the fixed triangle points in PaintHalf are laid out for.
CSkinSpinButton::CSkinSpinButton(QWidget* parent, UINT style)
    : QWidget(parent), m_style(style), m_timers(new CTimerSet([this](int id) { OnTimer(id); }, this))
{
    resize(18, 20);
    Init();
}

CSkinSpinButton::~CSkinSpinButton()
{
    // Drops this spin's table entries, so later text changes in the buddy no longer reach a
    // destroyed spin.
    Unregister();
}

bool CSkinSpinButton::HookInstalled()
{
    return !BuddyTable().empty();
}

CSkinSpinButton* CSkinSpinButton::BuddyOwner(const QWidget* buddy)
{
    auto it = BuddyTable().find(buddy);
    return it == BuddyTable().end() ? nullptr : it->second.spin;
}

void CSkinSpinButton::Unregister()
{
    // The whole map is scanned because only the value, not the key, names this spin.
    if (!m_registered)
        return;
    m_registered = false;
    auto& table = BuddyTable();
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.spin == this) {
            QObject::disconnect(it->second.connection);
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

void CSkinSpinButton::SetBuddy(QWidget* buddy)
{
    // The old buddy's entry goes first; Init then registers the new one and computes m_alignment,
    // which the move below reads.
    Unregister();
    m_buddy = buddy;
    Init();
    if (buddy) {
        // Sit right behind the buddy, on the side the style asks for.
        if (m_alignment == 1)
            move(buddy->geometry().right() + 1, buddy->y());
        else if (m_alignment == 2)
            move(buddy->x() - width(), buddy->y());
        // Lowering the spin under the buddy leaves the buddy visible wherever the two overlap.
        stackUnder(buddy);
    }
}

void CSkinSpinButton::SetRange32(int lower, int upper)
{
    // Both bounds are stored as given; for example (100, 0) becomes min 0, max 100 and a
    // descending control in Init.
    m_lower = lower;
    m_upper = upper;
    Init();
}

void CSkinSpinButton::SetPos(int pos)
{
    // The position is not clamped here, and Init reports a limit only when it equals an end
    // exactly.
    m_pos = pos;
    Init();
}

void CSkinSpinButton::Init()
{
    // The wrapping look draws no greyed or pressed arrows, so the derived fields are left as they
    // were.
    if (m_style & UDS_WRAP) {
        m_customLook = false;
        update();
        return;
    }
    // 1 places the spin right of the buddy and 2 places it left; UDS_ALIGNRIGHT wins when both
    // bits are set.
    m_alignment = (m_style & UDS_ALIGNRIGHT) ? 1 : ((m_style & UDS_ALIGNLEFT) ? 2 : 0);
    m_vertical = !(m_style & UDS_HORZ);
    // Equal bounds also count as descending; that case ends up as LimitBoth, where direction does
    // not matter.
    m_descending = !(m_lower < m_upper);
    m_min = std::min(m_lower, m_upper);
    m_max = std::max(m_lower, m_upper);
    // A position outside the range matches neither end and gives LimitNone.
    m_limit = m_pos == m_min ? LimitMin : (m_pos == m_max ? LimitMax : LimitNone);
    if (m_min == m_max)
        m_limit = LimitBoth;
    auto* edit = qobject_cast<QLineEdit*>(m_buddy.data());
    if (edit) {
        // Set before the lookup, so Unregister knows it has entries to scan.
        m_registered = true;
        auto& table = BuddyTable();
        auto it = table.find(edit);
        // Another spin owned this edit; its connection is cut so each edit feeds only one spin.
        if (it != table.end() && it->second.spin != this) {
            QObject::disconnect(it->second.connection);
            table.erase(it);
            it = table.end();
        }
        // An existing entry for this spin is kept, so repeated Init calls from SetPos or
        // SetRange32 do not stack connections.
        if (it == table.end()) {
            BuddyEntry entry{this,
                             QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { OnBuddyText(edit); })};
            table.emplace(edit, entry);
            // A buddy that dies first takes its entry with it.
            QObject::connect(edit, &QObject::destroyed, [edit] { BuddyTable().erase(edit); });
        }
    }
    update();
}

int CSkinSpinButton::OnDeltaPos(int pos, int delta)
{
    // The sum is taken in long long so INT_MAX + 1 cannot overflow. For example, in [0, 10], pos
    // 10 with delta 1 gives 11 and wraps to 0.
    if (!m_customLook) {
        // The standard control: wraps around at the ends.
        long long next = static_cast<long long>(pos) + delta;
        if (next > m_max)
            next = m_min;
        else if (next < m_min)
            next = m_max;
        if (next == m_pos)
            return 1;
        m_pos = static_cast<int>(next);
        emit positionChanged(m_pos);
        update();
        return 0;
    }
    // Clamped, so in [0, 100] pos 98 with delta 5 gives 100. A result equal to the current
    // position is refused with 1.
    const long long next = std::clamp<long long>(static_cast<long long>(pos) + delta, m_min, m_max);
    if (next == m_pos)
        return 1;
    // Only a step draws the pressed look, and a step that lands on an end clears it again below,
    // because that arrow is drawn grey instead.
    if (delta != 0)
        m_pressedPending = true;
    if (next > m_min && next < m_max)
        m_limit = LimitNone;
    else if (next == m_max)
        m_limit = m_min == m_max ? LimitBoth : LimitMax;
    else
        m_limit = LimitMin;
    if (m_limit != LimitNone)
        m_pressedPending = false;
    m_pos = static_cast<int>(next);
    update();
    emit positionChanged(m_pos);
    // A buddy is written only after a step. The textChanged that follows comes back as
    // OnDeltaPos(m_pos, 0), which returns 1 at once, so it does not loop.
    if ((m_style & UDS_SETBUDDYINT) && delta != 0) {
        if (auto* edit = qobject_cast<QLineEdit*>(m_buddy.data()))
            edit->setText(QString::number(m_pos));
    }
    return 0;
}

int CSkinSpinButton::DisabledHalves() const
{
    if (m_limit == LimitBoth)
        return 3;  // nothing can move: both arrows grey
    // Bit 1 is the arrow that moves towards the maximum. In a descending control that is the other
    // arrow, so for range (100, 0) at pos 100 the lower half greys.
    int half = 0;
    if (m_limit == LimitMax)
        half = 1;
    else if (m_limit == LimitMin)
        half = 2;
    if (half && m_descending)
        half = 3 - half;
    return half;
}

QRect CSkinSpinButton::HalfRect(int half) const
{
    // Next to a buddy, 2 px come off the top and bottom and 2 px off the side away from the buddy.
    QRect area = rect();
    if (m_alignment) {
        area.adjust(0, 2, 0, -2);
        if (m_alignment == 1)
            area.adjust(0, 0, -2, 0);
        else
            area.adjust(2, 0, 0, 0);
    }
    // For an 18 x 20 spin right of its buddy, the area is (0, 2, 16, 16) and mid is 10, giving
    // halves of height 8 at y 2 and y 10; with an odd size the second half gets the extra pixel.
    if (m_vertical) {
        const int mid = area.top() + area.height() / 2;
        return half == 0 ? QRect(area.left(), area.top(), area.width(), mid - area.top())
                         : QRect(area.left(), mid, area.width(), area.bottom() + 1 - mid);
    }
    const int mid = area.left() + area.width() / 2;
    return half == 0 ? QRect(area.left(), area.top(), mid - area.left(), area.height())
                     : QRect(mid, area.top(), area.right() + 1 - mid, area.height());
}

void CSkinSpinButton::PaintHalf(QPainter& g, int half, bool disabled, bool pressed)
{
    const QRect r = HalfRect(half);
    // The clip keeps each half's fill, frame and triangle inside its own rectangle.
    g.save();
    g.setClipRect(r);
    g.setRenderHint(QPainter::Antialiasing, false);
    // A pressed half shows its picture one pixel right and down, inside a sunken frame.
    if (pressed)
        g.translate(1, 1);
    g.fillRect(r.adjusted(1, 1, -1, -1), QColor(215, 215, 215));
    g.setBrush(Qt::NoBrush);
    g.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
    g.drawRect(r.adjusted(0, 0, -1, -1));
    QPolygon tri;
    // The vertical triangles use widget coordinates, not coordinates relative to r.
    if (m_vertical) {
        // Laid out for an 18 x 20 control.
        if (half == 0)
            tri << QPoint(9, 3) << QPoint(6, 7) << QPoint(12, 7);
        else
            tri << QPoint(9, 17) << QPoint(6, 13) << QPoint(12, 13);
    } else {
        const QPoint c = r.center();
        if (half == 0)
            tri << QPoint(c.x() - 2, c.y()) << QPoint(c.x() + 2, c.y() - 4) << QPoint(c.x() + 2, c.y() + 4);
        else
            tri << QPoint(c.x() + 2, c.y()) << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() - 2, c.y() + 4);
    }
    if (disabled) {
        // The embossed look: highlight one pixel down-right, shadow in place.
        const QColor light = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        g.setPen(light);
        g.setBrush(light);
        g.drawPolygon(tri.translated(1, 1));
        const QColor shadow = ToQColor(GetSysColor(COLOR_BTNSHADOW));
        g.setPen(shadow);
        g.setBrush(shadow);
    } else {
        g.setPen(Qt::black);
        g.setBrush(Qt::black);
    }
    g.drawPolygon(tri);
    if (pressed) {
        // The translation is undone so the sunken rings sit on the half's true edges.
        g.translate(-1, -1);
        auto frame = [&g](const QRect& f, COLORREF topLeft, COLORREF bottomRight) {
            g.setPen(ToQColor(topLeft));
            g.drawLine(f.topLeft(), f.topRight());
            g.drawLine(f.topLeft(), f.bottomLeft());
            g.setPen(ToQColor(bottomRight));
            g.drawLine(f.bottomLeft(), f.bottomRight());
            g.drawLine(f.topRight(), f.bottomRight());
        };
        // On the half's own edge pixels, then one and two pixels inside.
        frame(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        frame(r.adjusted(1, 1, -1, -1), GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        frame(r.adjusted(2, 2, -2, -2), face, face);
    }
    g.restore();
}

bool CSkinSpinButton::IsHalfGrey(int half) const
{
    // Bit 1 is the arrow towards the maximum: the upper half, or the right one.
    const int grey = DisabledHalves();
    // For example, a vertical spin with DisabledHalves 1 greys half 0 and a horizontal one greys
    // half 1.
    const int towardsMax = m_vertical ? 0 : 1;
    return (grey & (half == towardsMax ? 1 : 2)) != 0;
}

void CSkinSpinButton::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), ToQColor(GetSysColor(COLOR_BTNFACE)));
    // The wrapping look shows both arrows plain, never greyed or pressed.
    if (!m_customLook) {
        PaintHalf(g, 0, false, false);
        PaintHalf(g, 1, false, false);
        return;
    }
    int pressedHalf = -1;
    // The pressed look lasts for one paint only. The rectangle is fixed at the first paint after a
    // press from the last mouse point and reused for later steps of the same hold.
    if (m_pressedPending) {
        if (m_pressedRect.isEmpty())
            m_pressedRect = HalfRect(HalfRect(0).contains(m_lastMouse) ? 0 : 1);
        pressedHalf = m_pressedRect == HalfRect(0) ? 0 : 1;
        m_pressedPending = false;
    }
    PaintHalf(g, 0, IsHalfGrey(0), pressedHalf == 0);
    PaintHalf(g, 1, IsHalfGrey(1), pressedHalf == 1);
    if (m_alignment) {
        // Join the control's frame to the buddy's border.
        const int x = m_alignment == 1 ? 0 : width() - 1;
        g.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
        g.drawLine(x, 0, width() - 1 - x, 0);
        g.setPen(ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
        g.drawLine(x, height() - 1, width() - 1 - x, height() - 1);
    }
}

void CSkinSpinButton::mousePressEvent(QMouseEvent* event)
{
    // Any other button is ignored so the parent can still handle it.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressedRect = QRect();
    m_lastMouse = event->position().toPoint();
    // Vertical: the upper half gives +1 and the lower -1. Horizontal: the left half gives -1 and
    // the right +1. A descending control negates the delta.
    m_heldHalf = HalfRect(0).contains(m_lastMouse) ? 0 : 1;
    // The up (or right) arrow moves towards the upper end as set.
    m_heldDelta = m_vertical ? (m_heldHalf == 0 ? 1 : -1) : (m_heldHalf == 0 ? -1 : 1);
    if (m_descending)
        m_heldDelta = -m_heldDelta;
    OnDeltaPos(m_pos, m_heldDelta);
    m_timers->Set(kDelayTimer, kRepeatDelay);
    event->accept();
}

void CSkinSpinButton::mouseMoveEvent(QMouseEvent* event)
{
    // The point is kept only during a hold; StepHeld and the pressed rectangle read it.
    if (m_heldHalf >= 0)
        m_lastMouse = event->position().toPoint();
    event->accept();
}

void CSkinSpinButton::OnTimer(int id)
{
    // The one-shot delay turns into the periodic repeat; both kinds of tick take a step.
    if (id == kDelayTimer) {
        m_timers->Kill(kDelayTimer);
        m_timers->Set(kRepeatTimer, kRepeatInterval);
    }
    StepHeld();
}

void CSkinSpinButton::StepHeld()
{
    if (m_heldHalf < 0)
        return;
    // The repeat pauses while the pointer is off the pressed arrow.
    if (!HalfRect(m_heldHalf).contains(m_lastMouse))
        return;
    // A refused step means an end was reached, so the repeat stops there.
    if (OnDeltaPos(m_pos, m_heldDelta) != 0)
        StopRepeat();
}

void CSkinSpinButton::StopRepeat()
{
    m_timers->Kill(kDelayTimer);
    m_timers->Kill(kRepeatTimer);
    // -1 marks no hold, which turns StepHeld and mouse tracking into no-ops.
    m_heldHalf = -1;
}

void CSkinSpinButton::mouseReleaseEvent(QMouseEvent* event)
{
    StopRepeat();
    // Painted at once, not queued with the next update.
    repaint();
    event->accept();
}

void CSkinSpinButton::hideEvent(QHideEvent* event)
{
    StopRepeat();  // the release may never come
    QWidget::hideEvent(event);
}

void CSkinSpinButton::changeEvent(QEvent* event)
{
    // Disabling stops the repeat, as a disabled widget may not get the release.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        StopRepeat();
    QWidget::changeEvent(event);
}
