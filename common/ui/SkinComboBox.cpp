/*
 * Draws a combo box itself: the body, the current text of a list-only box, the flat drop button
 * and the frame, with an editable box's line edit placed inside the frame. A CHoverTracker bound
 * to the box and its edit field sets the hot state, which ButtonColors turns into colours.
 * showPopup and hidePopup set the pressed state. Enter pressed in the box or its edit field emits
 * enterPressed and goes no further.
 */
#include "common/ui/SkinComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

CSkinComboBox::CSkinComboBox(QWidget* parent, bool editable) : QComboBox(parent)
{
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(m_visibleItems);
    setFont(g_fontUI);
    setMouseTracking(true);
    // The callback replaces the default repaint and counts each enter and leave as it repaints.
    m_tracker.Bind(this, CHoverTracker::OptRepaint, [this] {
        ++m_hoverRepaints;
        update();
    });
    // Only a box that is editable at construction has a line edit to hook here.
    HookEdit();
    // The control starts 22 pixels high and keeps its width.
    resize(width(), 22);
}

void CSkinComboBox::HookEdit()
{
    if (QLineEdit* edit = lineEdit()) {
        edit->setFrame(false);
        edit->setMouseTracking(true);
        edit->installEventFilter(this);
    }
}

void CSkinComboBox::SetBorderColor(COLORREF color)
{
    m_borderColor = color;
    update();
}

QRect CSkinComboBox::DropButtonRect() const
{
    return QRect(width() - kButtonWidth, 0, kButtonWidth, height());
}

QRect CSkinComboBox::TextRect() const
{
    // Example: a box 120 wide puts the button at x 103 and the text rectangle at x 4, 97 wide.
    return QRect(4, 0, DropButtonRect().left() - 6, height());
}

int CSkinComboBox::WidthToShow(const QString& text) const
{
    // The box's width minus TextRect's width is always 23 (17 for the button plus 6 margins), so a
    // text 80 pixels wide needs a box 103 wide.
    return fontMetrics().horizontalAdvance(text) + width() - TextRect().width();
}

void CSkinComboBox::showPopup()
{
    // Set before the base call so the drop button paints as pressed while the list is open;
    // hidePopup clears it after the list closes.
    m_dropped = true;
    update();
    QComboBox::showPopup();
}

void CSkinComboBox::hidePopup()
{
    QComboBox::hidePopup();
    m_dropped = false;
    update();
}

void CSkinComboBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    m_fieldHeight = height() - 6;
    if (QLineEdit* edit = lineEdit()) {
        // The edit field sits inside the frame, left of the drop button: at 120 x 22 it covers x 3
        // to 100 and y 2 to 19.
        edit->setGeometry(3, 2, std::max(0, width() - kButtonWidth - 5), std::max(0, height() - 4));
        if (!edit->hasFocus())
            edit->deselect();  // no stray selection in a field the user is not in
    }
}

void CSkinComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool CSkinComboBox::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* w = qobject_cast<QWidget*>(watched);
    if (w && w == lineEdit()) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                emit enterPressed();
                return true;  // Enter stays in the combo box
            }
            break;
        }
        case QEvent::Enter:
        case QEvent::MouseMove: m_tracker.OnMouseMove(w); break;
        case QEvent::Leave: m_tracker.OnMouseLeave(w); break;
        default: break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CSkinComboBox::enterEvent(QEnterEvent* event)
{
    m_tracker.OnMouseMove(this);
    QComboBox::enterEvent(event);
}

void CSkinComboBox::mouseMoveEvent(QMouseEvent* event)
{
    m_tracker.OnMouseMove(this);
    QComboBox::mouseMoveEvent(event);
}

void CSkinComboBox::leaveEvent(QEvent* event)
{
    m_tracker.OnMouseLeave(this);
    QComboBox::leaveEvent(event);
}

void CSkinComboBox::ButtonColors(COLORREF* face, COLORREF* outline, COLORREF* arrow) const
{
    const bool disabled = !isEnabled();
    const bool pressed = m_dropped;
    // An open list counts as hot even with the mouse away, and the disabled state overrides both.
    const bool hot = m_tracker.IsInside() || pressed;
    if (!hot || disabled) {
        *face = RGB(215, 215, 215);
        *outline = GetSysColor(COLOR_BTNSHADOW);
    } else {
        *outline = GetSysColor(COLOR_HIGHLIGHT);
        *face = pressed ? TintColor(*outline, 50, -50) : TintColor(*outline, 70, -57);
    }
    if (pressed && !disabled)
        *arrow = RGB(240, 240, 240);
    else if (disabled)
        *arrow = GetSysColor(COLOR_GRAYTEXT);
    else if (hot)
        *arrow = RGB(0, 0, 0);
    else
        *arrow = GetSysColor(COLOR_BTNTEXT);
}

void CSkinComboBox::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    const QRect client = rect();
    const COLORREF inner = isEnabled() ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
    const QRect button = DropButtonRect();
    g.fillRect(QRect(0, 0, button.left(), height()), ToQColor(inner));
    if (!isEditable()) {
        g.setFont(font());
        g.setPen(ToQColor(isEnabled() ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT)));
        DrawTextRef(g, TextRect(), currentText(), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    // The drop button's flat face.
    COLORREF face = 0, outline = 0, arrow = 0;
    ButtonColors(&face, &outline, &arrow);
    g.fillRect(button, ToQColor(face));
    g.setPen(ToQColor(outline));
    g.drawRect(button.adjusted(0, 0, -1, -1));
    const int x = (button.left() + button.right() + 1) / 2;
    const int y = (button.top() + button.bottom() + 1) / 2 + 2;
    // Rows 1, 3, 5 and 7 pixels wide are stacked upwards from y, so the arrow points down; at 120
    // x 22 its tip is at (111, 13).
    for (int i = 0; i < 4; ++i)
        g.fillRect(QRect(x - i, y - i, 2 * i + 1, 1), ToQColor(arrow));
    // Frame: border colour outside, the body colour one pixel inside up to the button.
    g.setPen(ToQColor(m_borderColor));
    g.drawRect(client.adjusted(0, 0, -1, -1));
    g.setPen(ToQColor(inner));
    g.drawRect(QRect(1, 1, button.left() - 1, height() - 2).adjusted(0, 0, -1, -1));
    // This line paints over the left edge of the button's outline, so the body runs into the
    // button without a dividing line.
    g.drawLine(button.left(), 1, button.left(), height() - 2);
}
