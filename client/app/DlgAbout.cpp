#include "client/app/DlgAbout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "client/app/LoginBackground.h"
#include "client/panels/ClientSettings.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiFont.h"

CDlgAbout::CDlgAbout(QWidget* parent) : CBitmapDialog(kDialogId, parent)
{
    m_label = new CTransparentStatic(this);
    SetCtrlId(m_label, IDC_VERSION_LABEL);
    m_version = new CTransparentStatic(this);
    SetCtrlId(m_version, IDC_VERSION);
    // The box has no frame: without a button of its own, only a click would close it.
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    SetCtrlId(m_ok, IDOK);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    m_label->setGeometry(234, 152, 80, 20);
    m_version->setGeometry(318, 152, 110, 20);
    // The version reads on from its label rather than from the box's far edge.
    m_version->SetLeftAlign();
    m_strVersion = QString::fromStdString(g_clientSettings.clientVersion);
    m_version->setText(m_strVersion);
    UpdateLanguage();
    LoadDialogPicture(this, "About");
    if (!HasBackground())
        resize(440, 200);
    m_ok->setFont(g_fontUI);
    // Bottom left: the version line runs to the right edge above the bottom.
    m_ok->setGeometry(16, height() - 38, 76, 26);
    m_ok->setFocus();
    SetRoundCorners(this);
}

void CDlgAbout::UpdateLanguage()
{
    LocalizeDialog(this, kDialogId);
    m_strName = QString::fromStdString(g_clientSettings.ClientName());
    setWindowTitle(m_strName);
    update();
}

void CDlgAbout::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        UpdateLanguage();
    CBitmapDialog::changeEvent(event);
}

void CDlgAbout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintDialogFace(this, painter);
    // The picture carries no lettering: the program name goes on its band, beside the
    // emblem, or centred on the plain face when there is no picture.
    QFont font = g_fontUI;
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    if (HasBackground()) {
        const QRect band(130, 40, width() - 145, 50);
        painter.setPen(QColor(16, 40, 90, 150));
        painter.drawText(band.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, m_strName);
        painter.setPen(Qt::white);
        painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, m_strName);
    } else {
        painter.drawText(QRect(0, 60, width(), 40), Qt::AlignCenter, m_strName);
    }
}

void CDlgAbout::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        hide();
    CBitmapDialog::mouseReleaseEvent(event);
}
