/*
 * A child widget that draws one frame of an image strip, picking it from hover, press and a
 * toggled state, and emits command on press or on release. Frame 0 is normal, 1 hover and 2
 * pressed or toggled, each limited by how many frames the strip has. With forwarding on, every
 * press, move and release is re-sent to the parent in the parent's coordinates, which lets a
 * slider handle drags that start on its thumb.
 */
#include "common/ui/SkinSliderThumb.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "common/ui/SkinImageStrip.h"

CSkinSliderThumb::CSkinSliderThumb(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, 0, 0);
    setMouseTracking(true);
    show();
}

CSkinSliderThumb::~CSkinSliderThumb() = default;

void CSkinSliderThumb::SetImage(int skinBitmapId, int frameWidth, int frameHeight)
{
    m_strip = std::make_unique<CSkinImageStrip>(skinBitmapId, static_cast<unsigned>(std::max(0, frameWidth)),
                                                static_cast<unsigned>(std::max(0, frameHeight)));
    // The widget is sized to one frame of the strip.
    setGeometry(0, 0, static_cast<int>(m_strip->FrameWidth()), static_cast<int>(m_strip->FrameHeight()));
    update();
}

void CSkinSliderThumb::SetThumbCursor(const QCursor& cursor)
{
    setCursor(cursor);
}

int CSkinSliderThumb::Frames() const
{
    return m_strip ? m_strip->FrameCount() : 0;
}

void CSkinSliderThumb::paintEvent(QPaintEvent*)
{
    if (!m_strip)
        return;
    QPainter g(this);
    m_strip->DrawFrame(&g, m_frame, false, nullptr);
}

void CSkinSliderThumb::enterEvent(QEnterEvent* event)
{
    // Example: a two-frame strip, not toggled, gives hover frame 1; a one-frame strip stays at 0.
    m_frame = m_toggled ? 2 : (Frames() > 1 ? 1 : 0);
    update();
    QWidget::enterEvent(event);
}

void CSkinSliderThumb::leaveEvent(QEvent* event)
{
    m_frame = (m_toggled && Frames() > 1) ? 2 : 0;
    update();
    QWidget::leaveEvent(event);
}

void CSkinSliderThumb::mousePressEvent(QMouseEvent* event)
{
    // The pressed frame needs at least three frames and an untoggled thumb; otherwise frame 0 is
    // shown.
    m_frame = (!m_toggled && Frames() >= 3) ? 2 : 0;
    if (m_toggleMode)
        m_toggled = !m_toggled;
    update();
    if (m_commandOnPress)
        emit command();
    Forward(event);
    event->accept();
}

void CSkinSliderThumb::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_toggled) {
        m_frame = Frames() > 1 ? 1 : 0;
        update();
    }
    if (!m_commandOnPress)
        emit command();
    Forward(event);
    event->accept();
}

void CSkinSliderThumb::mouseMoveEvent(QMouseEvent* event)
{
    Forward(event);
    event->accept();
}

void CSkinSliderThumb::Forward(QMouseEvent* event)
{
    if (!m_forward || !parentWidget())
        return;
    // Only the position is mapped into the parent; scene and global positions are kept as they
    // were.
    QMouseEvent copy(event->type(), mapToParent(event->position()), event->scenePosition(), event->globalPosition(),
                     event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(parentWidget(), &copy);
}
