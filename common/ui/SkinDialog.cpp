#include "common/ui/SkinDialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "common/ui/WindowMessageEvent.h"

CSkinDialog::CSkinDialog(int dialogId, QWidget* parent) : QDialog(parent), m_dialogId(dialogId)
{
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
    return exec() == IDOK ? IDOK : IDCANCEL;
}

void CSkinDialog::OnOK()
{
    QDialog::done(IDOK);
}

void CSkinDialog::OnCancel()
{
    QDialog::done(IDCANCEL);
}

bool CSkinDialog::LoadFrameBitmaps()
{
    for (int i = 0; i < 6; ++i)
        m_frame[i] = LoadSkinBitmap(110 + i);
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
    auto piece = [&](int i, int x, int y, int w, int h) {
        if (!m_frame[i].isNull())
            g.drawImage(QRect(x, y, w, h), m_frame[i], QRect(0, 0, w, h));
    };
    auto stretchColumn = [&](int i, int x, int y, int w, int h) {
        if (!m_frame[i].isNull() && w > 0)
            g.drawImage(QRect(x, y, w, h), m_frame[i], QRect(0, 0, 1, h));
    };
    piece(0, 0, 0, 10, 32);
    stretchColumn(1, 10, 0, cx - 10, 32);
    piece(2, cx - 11, 0, 10, 32);
    piece(3, 0, cy - 7, 6, 6);
    stretchColumn(4, 6, cy - 7, cx - 6, 6);
    piece(5, cx - 7, cy - 7, 6, 6);
    if (cy - 6 > 32)
        g.fillRect(QRect(0, 32, cx, cy - 6 - 32), ToQColor(g_SkinInfo.crBack));
    const QColor line = ToQColor(g_SkinInfo.crLine);
    for (int x : {0, cx - 2}) {
        if (cy - 6 > 32)
            g.fillRect(QRect(x, 32, 1, cy - 6 - 32), line);
    }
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
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        event->accept();
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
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
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
