#include "client/panels/DlgUserOnlinePopup.h"

#include <QLabel>
#include <QTimer>

#include "common/LangText.h"

CDlgUserOnlinePopup::CDlgUserOnlinePopup(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void CDlgUserOnlinePopup::resizeEvent(QResizeEvent*)
{
    m_label->setGeometry(6, 6, width() - 12, height() - 12);
}

void CDlgUserOnlinePopup::SetUserName(const std::string& name)
{
    m_name = name;
    m_label->setText(QString::fromStdString(LoadLangString("IDS_USERONLINE") + "\n" + name));
}

void CDlgUserOnlinePopup::StartHideTimer(int milliseconds)
{
    m_hide->start(milliseconds);
}
