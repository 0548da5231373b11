#pragma once
// The control panel (dialog 229) along the top of the main window: the room's mode and
// the own member's role, speech and presenter state, and the buttons that ask to speak
// and to present.

#include <string>

#include "client/panels/PanelWindow.h"

class IConfCommand;
class QLabel;
class QPushButton;

class CDlgControlPanel : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 229;
    explicit CDlgControlPanel(QWidget* parent);

    int PanelHeight() const { return 81; }
    void SetConfCommand(IConfCommand* command) { m_pCommand = command; }
    void SetConfName(const std::string& name);
    void SetConfMode(BYTE mode);
    void SetLeadingStatus(BYTE status);
    void SetUserType(BYTE type);
    void SetSpeakStatus(BYTE status);
    void SetHasAudio(BYTE hasAudio) { m_hasAudio = hasAudio; }
    void UpdateLanguage() override;

    BYTE ConfMode() const { return m_mode; }
    BYTE LeadingStatus() const { return m_leading; }
    BYTE UserType() const { return m_type; }
    BYTE SpeakStatus() const { return m_speak; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    IConfCommand* m_pCommand = nullptr;
    QLabel* m_title;
    QLabel* m_state;
    QPushButton* m_speakButton;
    QPushButton* m_presentButton;
    std::string m_confName;
    BYTE m_mode = 0, m_leading = 0, m_type = 1, m_speak = 0, m_hasAudio = 0;
};
