/*
 * Draws a row of image buttons itself rather than as child widgets, keeping each id's state in
 * m_buttons and the laid-out rectangles in m_rects, which Layout rebuilds whenever visibility,
 * width or size changes. The mouse handlers map a point to a button id through ButtonAt over those
 * rectangles and track the hovered and pressed ids. A completed click goes to the command
 * callback, and a press on a drop-down arrow goes to the drop-down callback. Painting reads the
 * same state to pick a highlight and one of the three image lists. The two skin buttons are real
 * child widgets, placed at the right edge and raised above the row.
 */
#include "whiteboard/ui/WBToolBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "whiteboard/ui/WBModule.h"

namespace {
// Takes the red, green and blue bytes of a COLORREF and drops any other bits.
QColor Color(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
constexpr int kArrowWidth = 10;  // the drop-down part of a button with an arrow
}  // namespace

CWBToolBar::CWBToolBar(QWidget* parent, const CWBSkinImages& images) : QWidget(parent), m_images(images)
{
    setProperty("ctrlId", kControlId);
    setFixedHeight(kHeight);
    setMouseTracking(true);
    // Button i starts with image i, in kButtons order; ids not in kButtons never get an entry, so
    // the accessors below treat them as absent.
    for (int i = 0; i < static_cast<int>(kButtons.size()); ++i)
        m_buttons[kButtons[i]].image = i;
    // Both skin buttons must exist before ReloadImages, because its Layout call sets their
    // geometry.
    m_fullScreen = new CSkinButton(false, this);
    m_fullScreen->setProperty("ctrlId", kFullScreen);
    m_closeButton = new CSkinButton(false, this);
    m_closeButton->setProperty("ctrlId", kClose);
    ReloadImages();
    // The close skin button starts disabled, while the full-screen one stays enabled.
    m_closeButton->setEnabled(false);
    // Skin button clicks reach the owner through the same callback as drawn buttons, with the ids
    // kFullScreen and kClose; a click before SetCommand is dropped.
    connect(m_fullScreen, &QAbstractButton::clicked, this, [this] {
        if (m_command)
            m_command(kFullScreen);
    });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_command)
            m_command(kClose);
    });
    // The toolbar's own two buttons give way to the skin buttons.
    HideButton(kFullScreen, true);
    HideButton(kClose, true);
}

void CWBToolBar::ReloadImages()
{
    m_fullScreen->SetBitmaps(560, 562, 561, 563, 564, 566, 565);
    m_closeButton->SetBitmaps(556, 558, 557, 559);
    // Layout runs after the bitmaps are set, so the skin buttons are placed and shown for the
    // current width.
    Layout();
    update();
}

int CWBToolBar::MinWidthForSkinButtons()
{
    // Example: with both globals at 1, the skin buttons appear once the toolbar is at least 2 × 22
    // + 408 = 452 pixels wide.
    return (g_nOpenFile + g_nSaveFile) * 22 + 408;
}

int CWBToolBar::ImageIndexOf(int id)
{
    // Linear search of the ids; -1 for an id not on the toolbar, which paintEvent's range check
    // then treats as no image.
    for (int i = 0; i < static_cast<int>(kButtons.size()); ++i) {
        if (kButtons[i] == id)
            return i;
    }
    return -1;
}

void CWBToolBar::HideButton(int id, bool hide)
{
    auto it = m_buttons.find(id);
    // Unknown ids are ignored; any change reruns Layout, so later buttons shift into or out of the
    // gap.
    if (it == m_buttons.end())
        return;
    it->second.hidden = hide;
    Layout();
}

bool CWBToolBar::IsButtonHidden(int id) const
{
    auto it = m_buttons.find(id);
    // Ids not on the toolbar count as hidden.
    return it == m_buttons.end() || it->second.hidden;
}

void CWBToolBar::EnableButton(int id, bool enable)
{
    auto it = m_buttons.find(id);
    // Repaints only on a real change; enablement does not affect the layout.
    if (it == m_buttons.end() || it->second.enabled == enable)
        return;
    it->second.enabled = enable;
    update();
}

bool CWBToolBar::IsButtonEnabled(int id) const
{
    auto it = m_buttons.find(id);
    return it != m_buttons.end() && it->second.enabled;
}

void CWBToolBar::CheckButton(int id, bool check)
{
    auto it = m_buttons.find(id);
    // The checked state only changes the highlight, so a repaint is enough.
    if (it == m_buttons.end() || it->second.checked == check)
        return;
    it->second.checked = check;
    update();
}

bool CWBToolBar::IsButtonChecked(int id) const
{
    auto it = m_buttons.find(id);
    return it != m_buttons.end() && it->second.checked;
}

void CWBToolBar::SetButtonImage(int id, int imageIndex)
{
    auto it = m_buttons.find(id);
    if (it == m_buttons.end())
        return;
    // No range check here; an index outside the current image list just draws nothing.
    it->second.image = imageIndex;
    update();
}

int CWBToolBar::ButtonImage(int id) const
{
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? -1 : it->second.image;
}

void CWBToolBar::SetControl(int id, int width, QWidget* control)
{
    auto it = m_buttons.find(id);
    if (it == m_buttons.end())
        return;
    // The width replaces the default 24, and the control is reparented onto the toolbar; Layout
    // then gives it the button's rectangle minus one pixel on each side. With a null control the
    // width stays and the slot is drawn as a button again.
    it->second.width = width;
    it->second.control = control;
    if (control)
        control->setParent(this);
    Layout();
}

QRect CWBToolBar::ButtonRect(int id) const
{
    // Only visible buttons get rectangles in Layout, so hidden or unknown ids give an empty QRect.
    auto it = m_rects.find(id);
    return it == m_rects.end() ? QRect() : it->second;
}

void CWBToolBar::Layout()
{
    m_rects.clear();
    // Buttons are packed left to right from x = 2 and centred vertically: with kHeight 25 and
    // kButtonHeight 22 each sits at y = 1. Example: two plain buttons occupy x 2–25 and 26–49.
    int x = 2;
    for (int id : kButtons) {
        const Button& b = m_buttons[id];
        if (b.hidden)
            continue;
        // The drop-down button gets kArrowWidth extra for its arrow unless a control fills it,
        // e.g. 24 + 10 = 34.
        const int w = b.width + (id == m_dropDownId && !b.control ? kArrowWidth : 0);
        const QRect r(x, (kHeight - kButtonHeight) / 2, w, kButtonHeight);
        m_rects[id] = r;
        if (b.control)
            b.control->setGeometry(r.adjusted(1, 0, -1, 0));
        x += w;
    }
    // The skin buttons take the last 44 pixels, 22 each and 21 high; below the minimum width they
    // get zero width and are hidden. Raising keeps them above any control laid out under them.
    const int width = this->width() >= MinWidthForSkinButtons() ? 22 : 0;
    m_fullScreen->setGeometry(this->width() - 44, 0, width, 21);
    m_closeButton->setGeometry(this->width() - 22, 0, width, 21);
    m_fullScreen->setVisible(width > 0);
    m_closeButton->setVisible(width > 0);
    m_fullScreen->raise();
    m_closeButton->raise();
}

void CWBToolBar::resizeEvent(QResizeEvent*)
{
    Layout();
}

int CWBToolBar::ButtonAt(const QPoint& p) const
{
    for (const auto& [id, r] : m_rects) {
        // Visible rectangles do not overlap, so the first hit in id order is the only one. Slots
        // holding a control are never reported, and 0 means no button.
        if (r.contains(p) && !m_buttons.at(id).control)
            return id;
    }
    return 0;
}

QString CWBToolBar::Tip(int id) const
{
    const auto it = m_tips.find(id);
    return it == m_tips.end() ? QString() : it->second;
}

bool CWBToolBar::event(QEvent* event)
{
    // Only tooltip events are handled here. The tip's rectangle is the button's, so Qt hides the
    // tip once the mouse leaves that button. An empty tip hides any shown tip and leaves the event
    // ignored; this includes id 0, over no button. Returning true marks the event as handled
    // either way.
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int id = ButtonAt(help->pos());
    const QString tip = Tip(id);
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, this, ButtonRect(id));
    }
    return true;
}

void CWBToolBar::mouseMoveEvent(QMouseEvent* event)
{
    // Repaints only when the hovered id changes, so moving within one button costs nothing.
    const int hot = ButtonAt(event->position().toPoint());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void CWBToolBar::leaveEvent(QEvent*)
{
    // Leaving clears the hover highlight; a pressed button stays pressed until release.
    m_hot = 0;
    update();
}

void CWBToolBar::mousePressEvent(QMouseEvent* event)
{
    const int id = ButtonAt(event->position().toPoint());
    // Presses on no button or on a disabled one do nothing.
    if (!id || !IsButtonEnabled(id))
        return;
    // On the drop-down button, the rightmost kArrowWidth pixels call the drop-down at once,
    // without a pressed state. Example: a 34-wide button at x 2 has right() 35, so presses at x ≥
    // 25 hit the arrow.
    if (id == m_dropDownId && event->position().x() >= ButtonRect(id).right() - kArrowWidth) {
        if (m_dropDown)
            m_dropDown(id);
        return;
    }
    m_pressed = id;
    update();
}

void CWBToolBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The command fires only when the release is over the button that was pressed; the pressed
    // state is cleared either way, so dragging off cancels the click.
    const int id = m_pressed;
    m_pressed = 0;
    update();
    if (id && id == ButtonAt(event->position().toPoint()) && m_command)
        m_command(id);
}

void CWBToolBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Color(g_SkinInfo.crListBk));
    for (const auto& [id, r] : m_rects) {
        const Button& b = m_buttons[id];
        if (b.control)
            continue;
        // Checked or pressed buttons get the list colour, and a hovered enabled one a translucent
        // white, each with a one-pixel frame inside the rectangle.
        if (b.checked || id == m_pressed || (id == m_hot && b.enabled)) {
            p.fillRect(r.adjusted(1, 1, -1, -1),
                       b.checked || id == m_pressed ? Color(g_SkinInfo.crList) : QColor(255, 255, 255, 120));
            p.setPen(Color(g_SkinInfo.crLine));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        }
        // Disabled wins over hot when choosing the image list; an index outside the list draws no
        // image.
        const auto& list = !b.enabled ? m_images.Disabled() : (id == m_hot ? m_images.Hot() : m_images.Normal());
        if (b.image >= 0 && b.image < static_cast<int>(list.size())) {
            const QImage& img = list[b.image];
            // The image is centred in b.width, not in the rectangle, so on the drop-down button it
            // stays left of the arrow area.
            p.drawImage(r.left() + (b.width - img.width()) / 2, r.top() + (r.height() - img.height()) / 2, img);
        }
        if (id == m_dropDownId) {
            // The arrow is centred in the arrow area and greyed when the button is disabled.
            const int ax = r.right() - kArrowWidth / 2 - 1, ay = r.center().y();
            p.setPen(Qt::NoPen);
            p.setBrush(b.enabled ? QColor(60, 60, 60) : QColor(160, 160, 160));
            p.drawPolygon(QPolygon({QPoint(ax - 3, ay - 1), QPoint(ax + 3, ay - 1), QPoint(ax, ay + 2)}));
        }
    }
    // A line along the bottom edge separates the toolbar from what lies below it.
    p.setPen(Color(g_SkinInfo.crLine));
    p.drawLine(0, height() - 1, width(), height() - 1);
}
