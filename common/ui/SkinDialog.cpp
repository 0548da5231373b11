/*
 * Gives the suite's dialogs a frameless, skin-painted window with Win32-style entry points.
 * Initialisation runs once through EnsureInit, whichever of Create, DoModal or the first show
 * comes first, and loads the frame bitmaps that paintEvent then draws. OK and Cancel end the
 * dialog through QDialog::done with IDOK or IDCANCEL, and Qt's accept and reject are routed into
 * them. A left press drags the window, and Enter clicks the focused button or gives OK.
 */
#include "common/ui/SkinDialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/ui/SkinFrame.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "common/ui/WindowMessageEvent.h"

CSkinDialog::CSkinDialog(int dialogId, QWidget* parent) : QDialog(parent), m_dialogId(dialogId)
{
    // No system caption is drawn, so the window moves only by the drag handling in the mouse
    // events below.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

CSkinDialog::~CSkinDialog() = default;

bool CSkinDialog::OnInitDialog()
{
    m_skinLoaded = LoadFrameBitmaps();
    return true;
}

void CSkinDialog::EnsureInit()
{
    if (m_initDone)
        return;
    // Set before the call so an OnInitDialog that shows the window does not run itself a second
    // time.
    m_initDone = true;
    OnInitDialog();
}

bool CSkinDialog::Create()
{
    EnsureInit();
    return true;
}

int CSkinDialog::DoModal()
{
    EnsureInit();
    // Any other exec result is reported as IDCANCEL.
    return exec() == IDOK ? IDOK : IDCANCEL;
}

void CSkinDialog::OnOK()
{
    // done rather than accept, which is overridden to call OnOK and would recurse.
    QDialog::done(IDOK);
}

void CSkinDialog::OnCancel()
{
    QDialog::done(IDCANCEL);
}

bool CSkinDialog::LoadFrameBitmaps()
{
    LoadSkinFrame(m_frame);
    return true;
}

void CSkinDialog::ReloadSkin()
{
    LoadFrameBitmaps();
    update();
}

void CSkinDialog::OnSizeRoundRect(int cx, int cy)
{
    setMask(RoundRectRegion(cx, cy, 8, 8));
    update();
}

bool CSkinDialog::PaintFrame(QPainter& g, int cx, int cy) const
{
    if (!m_skinLoaded)
        return false;
    PaintSkinFrame(g, m_frame, cx, cy);
    return true;
}

void CSkinDialog::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    PaintFrame(g, width(), height());
}

void CSkinDialog::showEvent(QShowEvent* event)
{
    EnsureInit();
    // Opens centred on the window it belongs to; shown again, where it was left.
    m_place.OnShow(this);
    QDialog::showEvent(event);
}

void CSkinDialog::hideEvent(QHideEvent* event)
{
    m_place.OnHide(this);
    QDialog::hideEvent(event);
}

void CSkinDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter that no control kept presses the focused button, else it is the dialog's OK,
    // as with the system's dialogs (Escape is already Cancel through reject).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier; removing it lets that key count as a plain Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        event->accept();
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        // isAncestorOf keeps a focused button outside this dialog from being clicked.
        if (button && button->isVisible() && button->isEnabled() && isAncestorOf(button))
            button->click();
        else
            OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSkinDialog::mousePressEvent(QMouseEvent* event)
{
    // The whole surface is the caption: a press anywhere outside a control drags.
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Distance of the press from the window's outer corner; e.g. a press at (500, 300) on a
        // window at (400, 250) stores (100, 50), so moves keep that grip.
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on any button's release, which ends a drag.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
