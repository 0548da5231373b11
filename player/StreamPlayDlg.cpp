#include "player/StreamPlayDlg.h"

#include <QPainter>

CStreamPlayDlg::CStreamPlayDlg(QWidget* parent) : QWidget(parent)
{
    setProperty("dialogId", kDialogId);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void CStreamPlayDlg::OnStreamTracks(unsigned tracks)
{
    m_noVideo = tracks == kNoVideo;
    update();
}

void CStreamPlayDlg::paintEvent(QPaintEvent*)
{
    if (m_noVideo) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
}
