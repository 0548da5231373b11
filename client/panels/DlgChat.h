#pragma once
// The chat panel (dialog 156): the room's history with system lines, the recipient
// choice and the line to send. Chat lines travel as relayed data TD_CHAT_TEXT.

#include <string>
#include <vector>

#include "client/panels/PanelWindow.h"
#include "client/room/ChatRelay.h"

class IChatRecord;
class IConfCommand;
class IConfUserManager;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

class CDlgChat : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 156;
    explicit CDlgChat(QWidget* parent);

    void SetConfCommand(IConfCommand* command) { m_pCommand = command; }
    void SetUserManager(IConfUserManager* users) { m_pUsers = users; }
    // Where chat entries go while the conference is recorded.
    void SetRecord(IChatRecord* record) { m_pRecord = record; }
    void AddSystemMessage(const char* text);
    // A TD_CHAT_TEXT body: u32 colour, then UTF-16LE text with its NUL.
    void OnRecvChatData(WORD target, WORD sender, const BYTE* data, WORD length);
    // The same, read out: shown when it is readable and both names are in the recipient
    // list, else the chat-error line.
    void OnChatText(const ChatText& chat);
    void AddUser(const ST_USER_INFO* user);
    void RemoveUser(WORD userId);
    void RedrawControls() { update(); }
    void EnableRecipientSelect(BOOL enable);
    // Sends text to the chosen recipient (0 = everyone); false when nothing was sent.
    bool SendChat(const std::string& text);
    void UpdateLanguage() override;

    // What the history shows, one entry per line (for the window's own tests).
    const std::vector<std::string>& HistoryLines() const { return m_lines; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A chat message: the "(time) sender to recipient" line, then the text.
    void ShowChatEntry(const std::string& sender, const std::string& recipient, const std::string& text,
                       COLORREF colour);
    void Append(const std::string& header, const std::string& text, COLORREF colour);
    std::string RecipientName(WORD userId) const;

    IConfCommand* m_pCommand = nullptr;
    IConfUserManager* m_pUsers = nullptr;
    IChatRecord* m_pRecord = nullptr;
    QTextEdit* m_history;
    QComboBox* m_recipients;
    QLineEdit* m_edit;
    QPushButton* m_send;
    std::vector<std::string> m_lines;
};
