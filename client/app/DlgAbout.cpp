#include "client/app/DlgAbout.h"

#include <QMouseEvent>
#include <QPainter>

#include "client/app/LoginBackground.h"
#include "client/main/ClientSettings.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/TransparentStatic.h"

CDlgAbout::CDlgAbout(QWidget* parent) : CBitmapDialog(kDialogId, parent)
{
    m_label = new CTransparentStatic(this);
    SetCtrlId(m_label, IDC_VERSION_LABEL);
    m_version = new CTransparentStatic(this);
    SetCtrlId(m_version, IDC_VERSION);
    LocalizeDialog(this, kDialogId);
    m_label->setGeometry(234, 152, 80, 20);
    m_version->setGeometry(318, 152, 110, 20);
    m_strVersion = QString::fromStdString(g_clientSettings.clientVersion);
    m_strName = QString::fromStdString(g_clientSettings.clientName);
    m_version->setText(m_strVersion);
    setWindowTitle(m_strName);
    LoadDialogPicture(this, "About");
    if (!HasBackground())
        resize(440, 200);
    SetRoundCorners(this);
}

void CDlgAbout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintDialogFace(this, painter);
    if (!HasBackground()) {
        QFont font = painter.font();
        font.setPixelSize(20);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 60, width(), 40), Qt::AlignCenter, m_strName);
    }
}

void CDlgAbout::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        hide();
    CBitmapDialog::mouseReleaseEvent(event);
}
