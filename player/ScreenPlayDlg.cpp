/*
 * Keeps the last recorded screen picture and paints it over a background colour. ClearScreen and
 * PresentScreen may run off the UI thread. They change the picture or background under m_lock and
 * queue update() to the widget's own thread. paintEvent copies both under the same lock and draws
 * after releasing it.
 */
#include "player/ScreenPlayDlg.h"

#include <QPainter>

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
    // The queued call makes the repaint run on the widget's thread, whichever thread cleared the
    // screen.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CScreenPlayDlg::PresentScreen(const BYTE* bgrx, int w, int h, int stride)
{
    // A stride shorter than one row of 4-byte pixels is refused, and so is a negative stride.
    if (bgrx == nullptr || w <= 0 || h <= 0 || stride < w * 4)
        return;
    // copy() gives the image its own pixels, so the picture stays valid once the caller's buffer
    // goes away.
    QImage picture = QImage(bgrx, w, h, stride, QImage::Format_RGB32).copy();
    if (picture.isNull())
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_picture = std::move(picture);
    }
    // Counted only after the picture is stored, so a counted picture can already be read through
    // Picture().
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
    QImage picture;
    COLORREF background;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        picture = m_picture;
        background = m_background;
    }
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(background));
    if (picture.isNull())
        return;
    // The whole recorded screen, scaled into the host with its aspect kept.
    const QSize size = picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    // Centred: a 400x300 host and an 800x400 picture give 400x200 drawn at (0,50).
    const QRect dest(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(dest, picture);
}

void CScreenPlayDlg::mouseDoubleClickEvent(QMouseEvent*)
{
    emit DoubleClicked();
}
