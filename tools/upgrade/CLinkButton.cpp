/*
 * A hand-painted push button, flat or three-dimensional. Its face and text colours follow hover,
 * press and focus, and it can show a picture or icon pair with separate "in" and "out" looks. A
 * click toggles it when it is a check box; otherwise it opens the first submenu of its menu and
 * posts the chosen action's id as WM_COMMAND; otherwise it opens its URL. Bitmap loading, URL
 * opening and menu display go through process-wide hooks shared by every button, so tests can
 * replace them.
 */
#include "tools/upgrade/CLinkButton.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QUrl>

#include "common/ui/UiDraw.h"
#include "common/ui/WindowCommand.h"
#include "common/ui/WindowMessageEvent.h"

namespace {

// These hooks are shared by all buttons. When one is empty, SetBitmaps gets no picture, URLs go to
// QDesktopServices, and menus run with QMenu::exec.
std::function<QPixmap(int)> g_bitmapSource;
std::function<void(const std::string&)> g_urlOpener;
std::function<QAction*(QMenu*, const QPoint&)> g_menuChooser;

// A mask that keeps every pixel but those of the transparent colour.
QBitmap MaskOf(const QPixmap& picture, COLORREF transparent)
{
    return picture.createMaskFromColor(ToQColor(transparent), Qt::MaskInColor);
}

}  // namespace

CLinkButton::CLinkButton(QWidget* parent) : QPushButton(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // Colours start from the palette. There is no repaint, because the button is not shown yet.
    SetDefaultColors(false);
    connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

void CLinkButton::SetBitmapSource(std::function<QPixmap(int)> source)
{
    g_bitmapSource = std::move(source);
}

void CLinkButton::SetUrlOpener(std::function<void(const std::string&)> opener)
{
    g_urlOpener = std::move(opener);
}

void CLinkButton::SetMenuChooser(std::function<QAction*(QMenu*, const QPoint&)> chooser)
{
    g_menuChooser = std::move(chooser);
}

void CLinkButton::FreeImages()
{
    // Clears both icons and both pictures, so setting either kind drops the other.
    m_iconIn = m_iconOut = QIcon();
    m_in = m_out = Image{};
}

int CLinkButton::SetBitmaps(int inId, COLORREF inTransparent, int outId, COLORREF outTransparent)
{
    // An outId of 0 means no "out" picture. Without a bitmap source both pictures are null, and
    // the call returns 1.
    const QPixmap in = g_bitmapSource ? g_bitmapSource(inId) : QPixmap();
    const QPixmap out = outId != 0 && g_bitmapSource ? g_bitmapSource(outId) : QPixmap();
    return SetBitmaps(in, inTransparent, out, outTransparent);
}

// Returns 0 on success, 1 when there is no "in" picture, and 2 when a mask cannot be made. After
// any failure no image stays set.
int CLinkButton::SetBitmaps(const QPixmap& in, COLORREF inTransparent, const QPixmap& out, COLORREF outTransparent)
{
    FreeImages();
    if (in.isNull())
        return 1;
    m_in.picture = in;
    m_in.mask = MaskOf(in, inTransparent);
    if (m_in.mask.isNull()) {
        FreeImages();
        return 2;
    }
    if (!out.isNull()) {
        m_out.picture = out;
        m_out.mask = MaskOf(out, outTransparent);
        if (m_out.mask.isNull()) {
            FreeImages();
            return 2;
        }
    }
    update();
    return 0;
}

void CLinkButton::SetIcons(const QIcon& in, const QIcon& out)
{
    FreeImages();
    m_iconIn = in;
    m_iconOut = out;
    update();
}

void CLinkButton::SetURL(const char* url)
{
    // A null URL clears it; a longer one is cut to 259 characters.
    m_url = url ? std::string(url).substr(0, 259) : std::string();
}

void CLinkButton::SetDefaultColors(bool repaint)
{
    const QPalette pal = QApplication::palette();
    // m_colors holds pairs: an even index is a face colour and the next index is its text colour.
    // paintEvent picks pair 0, 2 or 4; here every pair gets the palette's button and button-text
    // colours.
    for (int i = 0; i < COLOR_MAX; i += 2) {
        m_colors[i] = pal.color(QPalette::Button);
        m_colors[i + 1] = pal.color(QPalette::ButtonText);
    }
    if (repaint)
        update();
}

void CLinkButton::SetColor(int index, COLORREF color, bool repaint)
{
    // An index out of range is ignored without a change.
    if (index < 0 || index >= COLOR_MAX)
        return;
    m_colors[index] = ToQColor(color);
    if (repaint)
        update();
}

void CLinkButton::SetTooltipText(const std::string& text)
{
    setToolTip(QString::fromStdString(text));
}

void CLinkButton::SetMenu(QMenu* menu, QWidget* receiver)
{
    m_menu = menu;
    m_menuReceiver = receiver;
}

void CLinkButton::SetCheck(int state)
{
    if (!m_checkBox)
        return;
    // Only a check-box button takes a state. Both 1 and 2 count as checked, and anything else as
    // unchecked.
    m_checked = state == 1 || state == 2;
    update();
}

void CLinkButton::ClearHover()
{
    // Only flat buttons ever set the hover flag (see enterEvent), so only they can need a repaint
    // here.
    if (m_flat && m_hovered) {
        m_hovered = false;
        update();
    } else {
        m_hovered = false;
    }
}

void CLinkButton::enterEvent(QEnterEvent* e)
{
    QPushButton::enterEvent(e);
    // A three-dimensional button never hovers, and neither does a button entered while the left
    // mouse button is held. An inactive window shows hover only when m_alwaysTrack is set.
    if (!m_flat || (QApplication::mouseButtons() & Qt::LeftButton))
        return;
    QWidget* top = window();
    if (!m_hovered && (m_alwaysTrack || (top && top->isActiveWindow()))) {
        m_hovered = true;
        update();
    }
}

void CLinkButton::leaveEvent(QEvent* e)
{
    QPushButton::leaveEvent(e);
    ClearHover();
}

void CLinkButton::focusOutEvent(QFocusEvent* e)
{
    QPushButton::focusOutEvent(e);
    ClearHover();
}

void CLinkButton::changeEvent(QEvent* e)
{
    QPushButton::changeEvent(e);
    // When the window loses activation, the highlight goes so it does not stay lit under a mouse
    // the window no longer gets events from.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) {
        ClearHover();
    } else if (e->type() == QEvent::EnabledChange && !isEnabled()) {
        // A disabled button hands the focus on before it loses its highlight.
        if (hasFocus() && parentWidget()) {
            QWidget* next = nextInFocusChain();
            // Walks the focus chain to the next enabled widget that takes tab focus. If the walk
            // comes back to this button or runs out, the parent takes the focus.
            while (next != this && next != nullptr && !(next->isEnabled() && next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            if (next != nullptr && next != this)
                next->setFocus(Qt::TabFocusReason);
            else
                parentWidget()->setFocus();
        }
        ClearHover();
    }
}

void CLinkButton::mouseReleaseEvent(QMouseEvent* e)
{
    QPushButton::mouseReleaseEvent(e);
}

// Pressing again sets the button down, so the release that follows emits clicked once more.
void CLinkButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click counts as one more click.
    mousePressEvent(e);
}

void CLinkButton::OnClicked()
{
    // While clicks are blocked, nothing happens: no focus change, toggle, menu or URL.
    if (m_blockClicks)
        return;
    // Only one action runs per click, in this order: check-box toggle, then menu, then URL.
    setFocus();
    if (m_checkBox) {
        m_checked = !m_checked;
        update();
        return;
    }
    if (m_menu) {
        // Only the first action that carries a submenu is shown. A menu without one makes the
        // click do nothing.
        const QList<QAction*> actions = m_menu->actions();
        QMenu* sub = nullptr;
        for (QAction* a : actions)
            if (a->menu()) {
                sub = a->menu();
                break;
            }
        if (sub == nullptr)
            return;
        // m_menuShown keeps the button drawn pressed while the menu runs. repaint paints at once,
        // before the blocking menu call, instead of queueing an update.
        m_menuShown = true;
        repaint();
        const QPoint at = mapToGlobal(QPoint(0, height()));
        QAction* chosen = g_menuChooser ? g_menuChooser(sub, at) : sub->exec(at);
        m_menuShown = false;
        update();
        // A dismissed menu gives no action. Otherwise the action's data, read as an int, becomes
        // WM_COMMAND's wParam, posted so the receiver handles it after this click has returned.
        if (chosen && m_menuReceiver)
            QCoreApplication::postEvent(m_menuReceiver,
                                        new CWindowMessageEvent(WM_COMMAND, WPARAM(chosen->data().toInt()), 0));
        return;
    }
    if (!m_url.empty()) {
        if (g_urlOpener)
            g_urlOpener(m_url);
        else
            QDesktopServices::openUrl(QUrl(QString::fromStdString(m_url)));
    }
}

void CLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A check box looks pressed while it is checked or held down; other buttons look pressed while
    // held or while their menu is open.
    const bool pressed = m_checkBox ? (m_checked || isDown()) : (isDown() || m_menuShown);
    const bool focused = hasFocus();
    const bool disabled = !isEnabled();
    QRect r = rect();
    const QPalette pal = palette();

    // 2. A black frame for a focused or default three-dimensional button.
    if (!m_flat && (focused || m_default)) {
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    // 3. Background.
    int state = 2;  // out
    // The pair index is 0 when hovered or pressed, 4 when focused, and 2 otherwise; the text
    // colour is at the index plus one.
    if (m_hovered || pressed)
        state = 0;
    else if (focused)
        state = 4;
    // A transparent button with a parent skips the fill, so the parent's painting stays visible.
    if (m_transparent && parentWidget()) {
        // The parent's background shows through.
    } else {
        p.fillRect(r, m_colors[state]);
    }
    // 4. Border.
    if (!m_flat) {
        if (!pressed) {
            p.setPen(pal.color(QPalette::Light));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        } else {
            p.setPen(pal.color(QPalette::Mid));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    // 5. Image.
    const bool showOut = m_checkBox ? !m_checked : !(pressed || m_hovered);
    QPixmap image;
    // The "out" image shows when the button is not pressed or hovered (for a check box, when
    // unchecked), falling back to "in" when no "out" image is set. Icons win over pictures.
    if (!m_iconIn.isNull()) {
        const QIcon& icon = showOut && !m_iconOut.isNull() ? m_iconOut : m_iconIn;
        // Icons are always drawn at 32 by 32.
        image = icon.pixmap(QSize(32, 32), disabled ? QIcon::Disabled : QIcon::Normal);
    } else if (!m_in.picture.isNull()) {
        const Image& img = showOut && !m_out.picture.isNull() ? m_out : m_in;
        image = img.picture;
        image.setMask(img.mask);
        if (disabled)
            image = QIcon(image).pixmap(image.size(), QIcon::Disabled);
    }
    // A pressed ordinary button shifts its picture and text one pixel down and right; check boxes
    // do not move.
    const int shift = pressed && !m_checkBox ? 1 : 0;
    QRect textRect = r;
    if (!image.isNull()) {
        QPoint at;
        const int w = image.width(), h = image.height();
        if (text().isEmpty()) {
            // With no text the picture is centred; for example, a 14 by 14 picture on an unframed
            // 55 by 22 face lands at (20, 4). With text, ALIGN_HORIZ and ALIGN_VERT put it 3
            // pixels in from the left or top and move the text past it. Any other alignment puts
            // it 3 pixels from the right, over the full text area.
            at = QPoint(r.left() + (r.width() - w) / 2, r.top() + (r.height() - h) / 2);
        } else if (m_align == ALIGN_HORIZ) {
            at = QPoint(r.left() + 3, r.top() + (r.height() - h) / 2);
            textRect.setLeft(at.x() + w);
        } else if (m_align == ALIGN_VERT) {
            at = QPoint(r.left() + (r.width() - w) / 2, r.top() + 3);
            textRect.setTop(at.y() + h);
        } else {
            at = QPoint(r.right() - 3 - w, r.top() + (r.height() - h) / 2);
        }
        p.drawPixmap(at + QPoint(shift, shift), image);
    }
    // 6. Text.
    if (!text().isEmpty()) {
        textRect.translate(shift, shift);
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        // Disabled text is drawn twice: light, offset one pixel, then dark on top, giving an
        // engraved look.
        if (disabled) {
            p.setPen(pal.color(QPalette::Light));
            p.drawText(textRect.translated(1, 1), flags, text());
            p.setPen(pal.color(QPalette::Dark));
            p.drawText(textRect, flags, text());
        } else {
            p.setPen(m_colors[state + 1]);
            p.drawText(textRect, flags, text());
        }
    }
    // 7. Focus rectangle.
    if (focused && (!m_flat || m_flatFocus)) {
        // The dotted focus rectangle sits 3 pixels inside the face. Flat buttons draw it only when
        // m_flatFocus is set.
        p.setPen(QPen(pal.color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
}
