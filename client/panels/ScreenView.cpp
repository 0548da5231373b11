#include "client/panels/ScreenView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "outside/screen/IRemoteControl.h"
#include "outside/screen/RemoteControlProtocol.h"

namespace {

QColor ColourOf(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

CScreenView::CScreenView(QWidget* parent) : QWidget(parent), m_background(ColourOf(kBackground))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CScreenView::SetInputTarget(IRemoteControl* control)
{
    m_control = control;
    setMouseTracking(control != nullptr);
}

void CScreenView::ClearScreen(COLORREF background)
{
    QMetaObject::invokeMethod(
        this,
        [this, background] {
            m_background = ColourOf(background);
            m_picture = QImage();
            update();
        },
        Qt::QueuedConnection);
}

void CScreenView::PresentScreen(const BYTE* bgrx, int width, int height, int stride)
{
    // A deep copy: the session's buffer is only valid during the call.
    QImage copy = QImage(bgrx, width, height, stride, QImage::Format_RGB32).copy();
    QMetaObject::invokeMethod(
        this,
        [this, copy = std::move(copy)]() mutable {
            m_picture = std::move(copy);
            update();
        },
        Qt::QueuedConnection);
}

QRect CScreenView::PictureRect() const
{
    if (m_picture.isNull())
        return QRect();
    QSize size = m_picture.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void CScreenView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    const QRect at = PictureRect();
    if (!at.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, at.size() != m_picture.size());
        painter.drawImage(at, m_picture);
    }
}

unsigned CScreenView::VirtualKey(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<unsigned>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 0x70 + static_cast<unsigned>(key - Qt::Key_F1);
    static const struct {
        int qt;
        unsigned vk;
    } kKeys[] = {
        {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},     {Qt::Key_Return, 0x0D},   {Qt::Key_Enter, 0x0D},
        {Qt::Key_Shift, 0x10},     {Qt::Key_Control, 0x11}, {Qt::Key_Alt, 0x12},      {Qt::Key_Escape, 0x1B},
        {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},  {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},
        {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},    {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},
        {Qt::Key_Down, 0x28},      {Qt::Key_Insert, 0x2D},  {Qt::Key_Delete, 0x2E},   {Qt::Key_Semicolon, 0xBA},
        {Qt::Key_Equal, 0xBB},     {Qt::Key_Comma, 0xBC},   {Qt::Key_Minus, 0xBD},    {Qt::Key_Period, 0xBE},
        {Qt::Key_Slash, 0xBF},
    };
    for (const auto& k : kKeys) {
        if (k.qt == key)
            return k.vk;
    }
    return 0;
}

void CScreenView::keyPressEvent(QKeyEvent* event)
{
    // Keys are the viewed screen's, never handled here.
    const unsigned vk = VirtualKey(event->key());
    if (m_control != nullptr && vk != 0)
        m_control->SendInput(kRcKeyDown, vk, 0);
    event->accept();
}

void CScreenView::keyReleaseEvent(QKeyEvent* event)
{
    const unsigned vk = VirtualKey(event->key());
    if (m_control != nullptr && vk != 0)
        m_control->SendInput(kRcKeyUp, vk, 0);
    event->accept();
}

void CScreenView::SendMouse(unsigned message, unsigned wParam, const QPointF& at)
{
    const QRect area = PictureRect();
    if (m_control == nullptr || area.isEmpty() || !area.contains(at.toPoint()))
        return;
    const int x = static_cast<int>((at.x() - area.left()) * m_picture.width() / area.width());
    const int y = static_cast<int>((at.y() - area.top()) * m_picture.height() / area.height());
    m_control->SendInput(message, wParam, static_cast<LPARAM>((y << 16) | (x & 0xFFFF)));
}

void CScreenView::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const unsigned message = event->button() == Qt::RightButton    ? kRcRButtonDown
                             : event->button() == Qt::MiddleButton ? kRcMButtonDown
                                                                   : kRcLButtonDown;
    SendMouse(message, 1, event->position());
}

void CScreenView::mouseReleaseEvent(QMouseEvent* event)
{
    const unsigned message = event->button() == Qt::RightButton    ? kRcRButtonUp
                             : event->button() == Qt::MiddleButton ? kRcMButtonUp
                                                                   : kRcLButtonUp;
    SendMouse(message, 0, event->position());
}

void CScreenView::mouseMoveEvent(QMouseEvent* event)
{
    SendMouse(kRcMouseMove, 0, event->position());
}
