#pragma once
// The chat panel (dialog 156): two histories behind two tabs (system notices, chat
// messages), the recipient choice, the colour of the own text, the line to send. Chat
// lines travel as relayed data TD_CHAT_TEXT in traditional character forms and are shown
// in simplified ones.
//
// UI thread only.

#include <string>
#include <vector>

#include "client/panels/PanelWindow.h"
#include "client/room/ChatRelay.h"

class CColorButton;
class CSkinButton;
class CTabButton;
class CTimerSet;
class IChatRecord;
class IConfCommand;
class IConfUserManager;
class QComboBox;
class QLineEdit;
class QTextEdit;

class CDlgChat : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 156;
    static constexpr int kSystemTabId = 1108, kChatTabId = 1109, kSystemHistoryId = 1008, kChatHistoryId = 1009,
                         kRecipientsId = 1048, kInputId = 1005, kSendId = 1006, kColourId = 1202, kSwatchId = 1088;
    enum Tab { kChatTab = 1, kSystemTab = 2 };
    // The own text's colour until the user picks another (blue, 0x00BBGGRR).
    static constexpr COLORREF kInitialColour = 0xFF0000;
    static constexpr COLORREF kChatHeaderColour = 0x373737;
    static constexpr COLORREF kSystemHeaderColour = 0x323232, kSystemTextColour = 0x0000FF;
    static constexpr int kMaxInput = 1000;
    // One shot after start: the swatch takes the current colour.
    static constexpr int kSwatchTimer = 999;

    explicit CDlgChat(QWidget* parent);

    // The panel reads the members and sends through command; setting it fills the
    // recipient box anew.
    void SetConfCommand(IConfCommand* command);
    void SetUserManager(IConfUserManager* users) { m_pUsers = users; }
    // Where chat entries go while the conference is recorded.
    void SetRecord(IChatRecord* record) { m_pRecord = record; }
    // A notice in the system history.
    void AddSystemMessage(const char* text);
    // A TD_CHAT_TEXT body: u32 colour, then UTF-16LE text with its NUL.
    void OnRecvChatData(WORD target, WORD sender, const BYTE* data, WORD length);
    // The same, read out: shown when it is readable and both names are known, else the
    // chat-error notice.
    void OnChatText(const ChatText& chat);
    // A member for the recipient box; the own user is never listed.
    void AddUser(const ST_USER_INFO* user);
    void RemoveUser(WORD userId);
    void RedrawControls() { update(); }
    // 1: the recipient box is enabled; anything else selects everyone and disables it.
    void EnableRecipientSelect(BYTE enable);
    // Sends text to the chosen recipient (0 = everyone); false when nothing was sent.
    bool SendChat(const std::string& text);
    void UpdateLanguage() override;
    void UpdateSkin() override;
    // The main window's layout id: layouts 2 and 7 show the panel as a strip.
    void SetLayoutKind(BYTE layoutId);

    COLORREF Colour() const { return m_colour; }
    void SetColour(COLORREF colour);
    Tab SelectedTab() const { return m_tab; }
    void SelectTab(Tab tab);
    // The colour button's action: the colour dialog, started at the current colour.
    void ChooseColour();

    // What the histories show, one entry per line ("header text"), in arrival order.
    const std::vector<std::string>& HistoryLines() const { return m_lines; }
    const std::vector<std::string>& SystemLines() const { return m_systemLines; }
    const std::vector<std::string>& ChatLines() const { return m_chatLines; }
    QTextEdit* History(Tab tab) const { return tab == kChatTab ? m_chatHistory : m_systemHistory; }
    QComboBox* Recipients() const { return m_recipients; }
    QLineEdit* Input() const { return m_edit; }
    CColorButton* Swatch() const { return m_swatch; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillRecipients();
    WORD OwnUserId() const;
    // A chat message: the "(time) sender to recipient" line, then the text.
    void ShowChatEntry(const std::string& sender, const std::string& recipient, const std::string& text,
                       COLORREF colour);
    void Append(Tab tab, const std::string& header, COLORREF headerColour, const std::string& text,
                COLORREF textColour);
    std::string RecipientName(WORD userId) const;
    void PlaceControls();
    bool IsStrip() const { return m_layoutKind == 2 || m_layoutKind == 7; }

    IConfCommand* m_pCommand = nullptr;
    IConfUserManager* m_pUsers = nullptr;
    IChatRecord* m_pRecord = nullptr;
    CTabButton* m_systemTab;
    CTabButton* m_chatTab;
    QTextEdit* m_systemHistory;
    QTextEdit* m_chatHistory;
    QComboBox* m_recipients;
    QLineEdit* m_edit;
    CSkinButton* m_send;
    CSkinButton* m_colourButton;
    CColorButton* m_swatch;
    CTimerSet* m_timers;
    COLORREF m_colour = kInitialColour;
    Tab m_tab = kChatTab;
    BYTE m_layoutKind = 0;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_systemLines;
    std::vector<std::string> m_chatLines;
};
