/*
 * Keeps the last picture delivered by the streaming library's threads and paints it stretched over
 * the whole widget. GetClientRect reads atomics that resizeEvent updates, so those threads never
 * ask the widget for its geometry. A stream without video is marked through a queued call and then
 * painted black.
 */
#include "player/StreamPlayDlg.h"

#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <QResizeEvent>

CStreamPlayDlg::CStreamPlayDlg(QWidget* parent) : QWidget(parent)
{
    setProperty("dialogId", kDialogId);
    // Qt does not erase the widget before painting, so when there is no picture yet paintEvent
    // draws nothing and the old contents stay.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void CStreamPlayDlg::GetClientRect(LONG* width, LONG* height)
{
    *width = m_width.load();
    *height = m_height.load();
}

void CStreamPlayDlg::PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG, LONG, LONG, LONG)
{
    // A negative stride passes here. PictureRow picks each source row.
    if (rgb32 == nullptr || width <= 0 || height <= 0 || std::abs(stride) < width * 4)
        return;
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    // Each row is copied, width × 4 bytes, into the image's own memory, so the library may reuse
    // its buffer once this call returns.
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), PictureRow(rgb32, stride, y), static_cast<std::size_t>(width) * 4);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_picture = std::move(picture);
    }
    ++m_pictures;
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CStreamPlayDlg::OnStreamTracks(BOOL hasVideo, BOOL)
{
    QMetaObject::invokeMethod(
        this,
        [this, hasVideo] {
            // m_noVideo is a plain bool. It is written only here on the UI thread, where
            // paintEvent and HasNoVideo read it.
            m_noVideo = !hasVideo;
            update();
        },
        Qt::QueuedConnection);
}

QImage CStreamPlayDlg::Picture()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_picture;
}

void CStreamPlayDlg::resizeEvent(QResizeEvent* event)
{
    // These sizes are what GetClientRect returns to the library's threads.
    m_width = event->size().width();
    m_height = event->size().height();
    QWidget::resizeEvent(event);
}

void CStreamPlayDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_noVideo) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QImage picture = Picture();
    if (picture.isNull())
        return;
    // Stretched to the host, as the stream playback draws it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Fills the whole rectangle without keeping the aspect ratio, unlike the screen host.
    painter.drawImage(rect(), picture);
}
