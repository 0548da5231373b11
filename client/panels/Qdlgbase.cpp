#include "client/panels/Qdlgbase.h"

#include <QPainter>

#include "client/main/ConfEvent.h"
#include "common/LangText.h"
#include "media/control/IConfMediaControl.h"

Qdlgbase::Qdlgbase(QWidget* parent) : CPanelWindow(kDialogId, parent) {}

void Qdlgbase::SetMemberID(WORD mediaId)
{
    m_mediaId = mediaId;
    if (mediaId == 0) {
        m_caption.clear();
        m_pView = nullptr;
        m_recvTag = 0;
    }
    update();
}

void Qdlgbase::SetView(const std::string& caption, void* view)
{
    m_caption = caption;
    m_pView = view;
    update();
}

void Qdlgbase::AttachVideo(IConfMediaControl* control)
{
    if (control == nullptr || m_mediaId == 0)
        return;
    // The engine draws into an IVideoRenderTarget; this window is none yet, so it gets no
    // pictures (null: "not a window") rather than calls on the wrong type.
    control->StartRecvVideo(m_mediaId, m_recvTag, reinterpret_cast<std::uintptr_t>(this), nullptr,
                            WM_VIDEO_FIRST_PICTURE);
}

void Qdlgbase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 32, 48));
    painter.setPen(QColor(90, 110, 140));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int band = 20;
    painter.fillRect(QRect(1, height() - band, width() - 2, band - 1), QColor(40, 56, 84));
    painter.setPen(Qt::white);
    const QString caption = m_mediaId
        ? QString::fromStdString(m_caption.empty() ? std::to_string(m_mediaId) : m_caption)
        : QString::fromStdString(LoadLangString("IDS_NOVIDEOWND"));
    painter.drawText(QRect(6, height() - band, width() - 12, band), Qt::AlignVCenter | Qt::AlignLeft,
                     caption);
    if (m_mediaId != 0 && m_pView == nullptr) {
        painter.setPen(QColor(150, 160, 180));
        painter.drawText(rect().adjusted(0, 0, 0, -band), Qt::AlignCenter,
                         QString::fromStdString(LoadLangString("IDS_WAITVIDEO")));
    }
}
