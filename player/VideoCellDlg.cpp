/*
 * Shows one video cell: a member's pictures, or the skin background when the cell is empty.
 * PresentPicture copies each picture and its target rectangle under m_pictureLock and queues a
 * repaint. OnFirstPicture marks the cell attached through a queued call. paintEvent picks one of
 * three looks: empty (member 0), not yet attached (black with text), or the last picture on grey.
 * SetVideo fits the view and resends the caption only when a member is already set, so SetMember
 * comes first. GetClientRect reads atomics that resizeEvent updates.
 */
#include "player/VideoCellDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "media/video/IVideoView.h"

CVideoCellDlg::CVideoCellDlg(int slot, QWidget* parent) : QWidget(parent), m_slot(slot)
{
    setProperty("dialogId", kDialogId);
    // When the file does not load the image stays null, and an empty cell shows only its fill
    // colour.
    m_background.load(QString::fromStdString(g_strAppDir + "Skins/VedioBack.png"));
}

CVideoCellDlg::~CVideoCellDlg() = default;

void CVideoCellDlg::SetMember(WORD mediaId)
{
    m_member = mediaId;
    // Clearing the member also drops the receiver, the attached flag and the last picture. A later
    // member therefore starts on the black view until its first picture arrives.
    if (mediaId == 0) {
        m_receiver = nullptr;
        m_attached = false;
        std::lock_guard<std::mutex> guard(m_pictureLock);
        m_picture = QImage();
    }
    update();
}

void CVideoCellDlg::SetVideo(IVideoView* receiver)
{
    m_receiver = receiver;
    // A new receiver keeps the attached flag; only a null receiver clears it.
    if (receiver == nullptr)
        m_attached = false;
    // With member 0 nothing is sent to the receiver. The stored caption is resent here, so a
    // caption set before the receiver still appears.
    if (m_member != 0 && receiver != nullptr) {
        FitVideo();
        if (!m_caption.empty())
            receiver->SetDrawTextAt(m_caption.c_str(), kCaptionX, kCaptionY, TRUE);
    }
}

void CVideoCellDlg::SetCaption(const char* text)
{
    m_caption = text != nullptr ? text : "";
    // A null text stores an empty caption but sends nothing, so the receiver keeps the text it was
    // last given.
    if (text != nullptr && m_receiver != nullptr)
        m_receiver->SetDrawTextAt(m_caption.c_str(), kCaptionX, kCaptionY, TRUE);
}

void CVideoCellDlg::FitVideo()
{
    if (m_receiver == nullptr || m_member == 0)
        return;
    // Insets one pixel on each side with a floor of 1: a 160x120 cell gives {1,1,159,119}.
    const VIDEO_RECT r{1, 1, std::max(1, width() - 1), std::max(1, height() - 1)};
    m_receiver->SetPreviewPos(&r);
}

void CVideoCellDlg::GetClientRect(LONG* w, LONG* h)
{
    // A null pointer is skipped, so a caller may ask for one value only.
    if (w != nullptr)
        *w = m_width.load();
    if (h != nullptr)
        *h = m_height.load();
}

void CVideoCellDlg::PresentPicture(const BYTE* rgb32, int w, int h, int stride, LONG left, LONG top, LONG right,
                                   LONG bottom)
{
    if (rgb32 == nullptr || w <= 0 || h <= 0 || std::abs(stride) < w * 4)
        return;
    QImage picture(w, h, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    for (int y = 0; y < h; ++y)
        std::memcpy(picture.scanLine(y), PictureRow(rgb32, stride, y), static_cast<std::size_t>(w) * 4);
    {
        std::lock_guard<std::mutex> guard(m_pictureLock);
        m_picture = std::move(picture);
        // A QRect built from two corners includes both, so the -1 makes it exactly right - left
        // wide: left 0 and right 160 give width 160.
        m_dest = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    ++m_pictures;
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void CVideoCellDlg::OnFirstPicture()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the lambda runs on the UI thread. If the receiver was cleared in the
            // meantime, the cell does not become attached.
            if (m_receiver != nullptr) {
                m_attached = true;
                update();
            }
        },
        Qt::QueuedConnection);
}

void CVideoCellDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    if (m_member == 0) {
        // A skin colour of 0 falls back to RGB(226, 234, 244). The background image is centred at
        // its own size, not scaled.
        painter.fillRect(client, ToQColor(g_SkinInfo.crBack != 0 ? g_SkinInfo.crBack : RGB(226, 234, 244)));
        if (!m_background.isNull())
            painter.drawImage((width() - m_background.width()) / 2, (height() - m_background.height()) / 2,
                              m_background);
        return;
    }
    if (!m_attached) {
        painter.fillRect(client, Qt::black);
        painter.setPen(Qt::white);
        painter.drawText(client, Qt::AlignCenter, QString::fromUtf8("正在接收视频....."));
        return;
    }
    QImage picture;
    QRect dest;
    {
        // Scaling happens outside the lock: the renderer never waits for a paint.
        std::lock_guard<std::mutex> guard(m_pictureLock);
        picture = m_picture;
        dest = m_dest;
    }
    // The grey shows wherever the picture's rectangle leaves the cell uncovered.
    painter.fillRect(client, QColor(229, 229, 229));
    if (!picture.isNull())
        painter.drawImage(dest.isValid() ? dest : client.adjusted(1, 1, -1, -1), picture);
}

void CVideoCellDlg::resizeEvent(QResizeEvent*)
{
    m_width = width();
    // The atomics serve GetClientRect on other threads. The view is refitted to the new size.
    m_height = height();
    FitVideo();
}

void CVideoCellDlg::mouseDoubleClickEvent(QMouseEvent*)
{
    emit DoubleClicked();
}
