// The canvas window's editing half: mouse, keys, cursor, rubber band and the in-place
// text editor, all handed to the canvas rules.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "common/ui/SkinInfo.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBView.h"

namespace {

WBPoint ToWB(const QPointF& p)
{
    // Fractional positions are cut toward zero, so 12.7 becomes 12.
    return {static_cast<LONG>(p.x()), static_cast<LONG>(p.y())};
}

bool CtrlDown(const QInputEvent* event)
{
    return (event->modifiers() & Qt::ControlModifier) != 0;
}

QCursor CursorOf(int kind)
{
    switch (kind) {
    case CWBCanvasModel::kCursorMove: return Qt::SizeAllCursor;
    // The kinds without named constants map to Qt's sizing cursors.
    case 2: return Qt::SizeVerCursor;
    case 3: return Qt::SizeHorCursor;
    case 4: return Qt::SizeFDiagCursor;
    case 5: return Qt::SizeBDiagCursor;
    case CWBCanvasModel::kCursorErase:
    case CWBCanvasModel::kCursorSelect:
    case CWBCanvasModel::kCursorDraw: {
        const QCursor skin = LoadSkinCursor(kind);
        // A skin cursor counts as loaded when it has a pixmap or a shape other than the plain
        // arrow; otherwise the draw kind falls back to the cross and the others to the arrow.
        if (skin.shape() != Qt::ArrowCursor || !skin.pixmap().isNull())
            return skin;
        return kind == CWBCanvasModel::kCursorDraw ? Qt::CrossCursor : Qt::ArrowCursor;
    }
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

void CWBView::mousePressEvent(QMouseEvent* event)
{
    // A click activates the canvas for the keys (before a text editor takes the focus).
    setFocus(Qt::MouseFocusReason);
    // Stored before the model runs, so CursorPos returns this event's point while the model
    // handles it.
    m_cursorPos = ToWB(event->position());
    if (event->button() == Qt::LeftButton) {
        m_model.LButtonDown(m_cursorPos, CtrlDown(event));
    } else if (event->button() == Qt::RightButton) {
        m_model.RButtonDown(m_cursorPos);
    }
    // The cursor is refreshed after the model has handled the button, so it reflects the state the
    // click left.
    UpdateCursor(event->position().toPoint(), true);
}

void CWBView::mouseReleaseEvent(QMouseEvent* event)
{
    m_cursorPos = ToWB(event->position());
    if (event->button() == Qt::LeftButton) {
        m_model.LButtonUp(m_cursorPos, CtrlDown(event));
    } else if (event->button() == Qt::RightButton) {
        m_model.RButtonUp(m_cursorPos);
    }
    UpdateCursor(event->position().toPoint(), true);
}

void CWBView::mouseMoveEvent(QMouseEvent* event)
{
    m_cursorPos = ToWB(event->position());
    // Outside the viewport the plain arrow is shown; the cursor is set before the model handles
    // the move.
    UpdateCursor(event->position().toPoint(), viewport()->rect().contains(event->position().toPoint()));
    m_model.MouseMove(m_cursorPos, CtrlDown(event));
}

void CWBView::UpdateCursor(QPoint pos, bool inside)
{
    // Reads the application's current modifier state, not the event's.
    const bool ctrl = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    viewport()->setCursor(inside ? CursorOf(m_model.CursorAt({pos.x(), pos.y()}, ctrl)) : QCursor(Qt::ArrowCursor));
}

void CWBView::keyPressEvent(QKeyEvent* event)
{
    // Only Escape and Delete are passed to the model, as the codes it expects; any other key, or
    // one the model does not take, goes on to the scroll area.
    int vk = 0;
    if (event->key() == Qt::Key_Escape)
        vk = 0x1B;
    if (event->key() == Qt::Key_Delete)
        vk = 0x2E;
    if (vk && m_model.KeyDown(vk)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CWBView::viewportEvent(QEvent* event)
{
    // The keyboard reaches the canvas also while the viewport has the focus.
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- IWBCanvasWindow: mouse, band and editor ----

void CWBView::CaptureMouse()
{
    viewport()->grabMouse();
}

void CWBView::ReleaseMouse()
{
    // Only a grab the viewport holds is released, so another widget's grab is left alone.
    if (QWidget::mouseGrabber() == viewport())
        viewport()->releaseMouse();
}

WBPoint CWBView::CursorPos() const
{
    return m_cursorPos;
}

void CWBView::DrawRubberBand(WBPoint from, WBPoint to)
{
    // Drawing the same band again erases it, like an exclusive-or pen.
    if (m_rubberShown && from == m_rubberFrom && to == m_rubberTo) {
        m_rubberShown = false;
    } else {
        m_rubberShown = true;
        m_rubberFrom = from;
        m_rubberTo = to;
    }
    viewport()->update();
}

void CWBView::OpenTextEditor(WBPoint windowPos, const LOGFONTA& font, COLORREF color)
{
    // Any earlier editor is removed first, so at most one exists.
    DestroyTextEditor();
    m_editor = new CWBTextEdit(viewport());
    m_editor->SetBackColor(0xFFFFFF);
    m_editor->SetFont(font);
    m_editor->SetTextColor(color);
    const WBPoint offset = m_model.Offsets();
    const WBPoint scroll = m_model.ScrollPos();
    const WBSize zoomed = m_model.ZoomedPageSize();
    // The page box is in window coordinates: page offset minus scroll position, sized as the
    // zoomed page; e.g. offset 100 and scroll 40 put its left edge at 60.
    m_editor->SetPage(m_model.ZoomNumerator(), m_model.ZoomDenominator(),
                      QRect(offset.x - scroll.x, offset.y - scroll.y, zoomed.cx, zoomed.cy),
                      {m_model.PageWidth(), m_model.PageHeight()});
    m_editor->resize(1, 1);
    m_editor->Place({windowPos.x, windowPos.y});
    m_editor->show();
    m_editor->setFocus();
}

bool CWBView::TakeTextEditor(std::string* utf8, WBRect* windowRect, WBSize* pageSize)
{
    // Without an editor the outputs are left untouched.
    if (!m_editor)
        return false;
    *utf8 = m_editor->TextUtf8();
    *pageSize = m_editor->PageBoxSize();
    // Right and bottom are left plus width and top plus height: an 80 by 20 editor at 100,320
    // gives {100, 320, 180, 340}.
    const QRect r = m_editor->geometry();
    *windowRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

void CWBView::DestroyTextEditor()
{
    if (!m_editor)
        return;
    CWBTextEdit* editor = m_editor;
    // The member is cleared before hiding, and deleteLater leaves the deletion to the event loop,
    // so a call made from inside the editor's own event handling does not delete the object whose
    // handler is still running.
    m_editor = nullptr;
    editor->hide();
    editor->deleteLater();
}
