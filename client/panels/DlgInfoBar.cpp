#include "client/panels/DlgInfoBar.h"

#include <QLabel>

#include "common/LangText.h"

CDlgInfoBar::CDlgInfoBar(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    m_info = new QLabel(this);
    m_notice = new QLabel(this);
    m_notice->setStyleSheet("color: #a00000");
    UpdateLanguage();
}

std::string CDlgInfoBar::InfoText() const
{
    return LoadLangString("IDS_CONFINFO") + m_confName + " (" + std::to_string(m_userCount) + ")";
}

void CDlgInfoBar::UpdateLanguage()
{
    m_info->setText(QString::fromStdString(InfoText()));
}

void CDlgInfoBar::resizeEvent(QResizeEvent*)
{
    m_info->setGeometry(6, 0, width() / 2 - 6, height());
    m_notice->setGeometry(width() / 2, 0, width() / 2 - 6, height());
}

void CDlgInfoBar::SetConfName(const std::string& name)
{
    m_confName = name;
    UpdateLanguage();
}

void CDlgInfoBar::SetUserCount(int count)
{
    m_userCount = count;
    UpdateLanguage();
}

void CDlgInfoBar::SetMarqueeText(const std::string& text)
{
    m_marquee = text;
    m_notice->setText(QString::fromStdString(text));
}
