#include "player/ScreenPlayDlg.h"

#include <QPainter>
#include <cstring>

#include "common/ui/UiDraw.h"

CScreenPlayDlg::CScreenPlayDlg(QWidget* parent) : QWidget(parent)
{
    setProperty("dialogId", kDialogId);
}

void CScreenPlayDlg::ClearScreen(COLORREF background)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_picture = QImage();
        m_background = background;
    }
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CScreenPlayDlg::PresentScreen(const BYTE* bgrx, int w, int h, int stride)
{
    if (bgrx == nullptr || w <= 0 || h <= 0 || stride < w * 4)
        return;
    QImage picture(w, h, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.scanLine(y), bgrx + static_cast<std::ptrdiff_t>(stride) * y, static_cast<std::size_t>(w) * 4);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_picture = std::move(picture);
    }
    ++m_pictures;
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

QImage CScreenPlayDlg::Picture()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_picture;
}

void CScreenPlayDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), ToQColor(m_background));
        return;
    }
    // The whole recorded screen, scaled into the host with its aspect kept.
    painter.fillRect(rect(), ToQColor(m_background));
    const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect dest(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(dest, m_picture);
}

void CScreenPlayDlg::mouseDoubleClickEvent(QMouseEvent*)
{
    emit DoubleClicked();
}
