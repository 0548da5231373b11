#include "client/panels/DlgControlPanel.h"

#include <QLabel>
#include <QPushButton>

#include "client/main/IConfCommand.h"
#include "common/LangText.h"
#include "common/ui/UiFont.h"

namespace {
QString Lang(const char* key) { return QString::fromStdString(LoadLangString(key)); }
}  // namespace

CDlgControlPanel::CDlgControlPanel(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    m_title = new QLabel(this);
    m_title->setFont(EnlargedFont(g_fontUI, 6, QFont::Bold));
    m_state = new QLabel(this);
    m_speakButton = new QPushButton(this);
    m_presentButton = new QPushButton(this);
    connect(m_speakButton, &QPushButton::clicked, this, [this] {
        if (m_pCommand)
            m_pCommand->RequestSpeek();
    });
    connect(m_presentButton, &QPushButton::clicked, this, [this] {
        if (m_pCommand == nullptr)
            return;
        if (m_leading == 0)
            m_pCommand->ObtainLeading();
        else
            m_pCommand->Abandonleading();
    });
    UpdateLanguage();
}

void CDlgControlPanel::resizeEvent(QResizeEvent*)
{
    m_title->setGeometry(12, 6, width() - 260, 36);
    m_state->setGeometry(12, 46, width() - 260, 26);
    m_speakButton->setGeometry(width() - 236, 22, 110, 36);
    m_presentButton->setGeometry(width() - 120, 22, 110, 36);
}

void CDlgControlPanel::UpdateLanguage()
{
    m_title->setText(QString::fromStdString(m_confName));
    QStringList parts;
    parts << (m_mode == 1 ? Lang("IDS_CHAIRMODE") : Lang("IDS_FREEMODE"));
    parts << (m_type == 0 ? Lang("IDS_CHAIRMAN") : Lang("IDS_ATTENDEE"));
    if (m_leading == 2)
        parts << Lang("IDS_PRESENTER");
    if (m_speak == 2)
        parts << Lang("IDS_SPEAKING");
    else if (m_speak == 1)
        parts << Lang("IDS_WAITING");
    m_state->setText(parts.join("  |  "));
    m_speakButton->setText(m_speak == 0 ? Lang("IDS_BTN_SPEAK") : Lang("IDS_BTN_STOPSPEAK"));
    m_presentButton->setText(m_leading == 0 ? Lang("IDS_BTN_PRESENT") : Lang("IDS_BTN_STOPPRESENT"));
}

void CDlgControlPanel::SetConfName(const std::string& name)
{
    m_confName = name;
    UpdateLanguage();
}

void CDlgControlPanel::SetConfMode(BYTE mode)
{
    m_mode = mode;
    UpdateLanguage();
}

void CDlgControlPanel::SetLeadingStatus(BYTE status)
{
    m_leading = status;
    UpdateLanguage();
}

void CDlgControlPanel::SetUserType(BYTE type)
{
    m_type = type;
    UpdateLanguage();
}

void CDlgControlPanel::SetSpeakStatus(BYTE status)
{
    m_speak = status;
    UpdateLanguage();
}
