#pragma once
// Chat and notices: the chat panel's link to the room (TD_CHAT_TEXT in, members coming and
// going, the room's chat flag), the status lines it shows, and the room's scrolling notice
// (the dialog that edits it, the record that carries it). The main frame owns one and hands
// it the chat panel once the panels exist; the chat's entries go to the conference
// recording through IChatRecord.
//
// UI thread only.

#include <QPointer>
#include <string>

#include "client/room/ChatRelay.h"

class CDlgChat;
class IChatRecord;
class IConfCommand;
class IConfUserManager;
class QWidget;

// What the notices need of the window.
class IChatHost {
public:
    // The room's scrolling notice into the room's record (empty: none).
    virtual void WriteMarquee(const std::string& text) = 0;
    // The scrolling notice on the own information bar (empty: none).
    virtual void ShowMarquee(const std::string& text) = 0;

protected:
    ~IChatHost() = default;
};

class CChatController : private IChatRelayReceiver {
public:
    // window: the notice dialog's parent. Registers TD_CHAT_TEXT on relay.
    CChatController(IChatHost& host, QWidget& window, CRelayTable& relay);
    CChatController(const CChatController&) = delete;
    CChatController& operator=(const CChatController&) = delete;

    // The panel sends through command and records through record (may be null).
    void AttachPanel(CDlgChat* chat, IConfCommand& command, IConfUserManager* users, IChatRecord* record);

    // A status line in the chat history.
    void AddSystemMessage(const std::string& text);
    void AddMember(const ST_USER_INFO& user);
    void RemoveMember(WORD userId);
    // The room's chat flag (conference private data): members may pick a recipient.
    void OnChatFlag(BYTE flag);

    // The scrolling-notice dialog, then the notice to the room and the own information bar.
    void EditMarquee();
    // The room's notice record: byte length, GBK text; a single 0 ends the notice.
    void OnMarqueeRecord(WORD size, const BYTE* data);

private:
    void OnChatText(const ChatText& chat) override;

    IChatHost& m_host;
    QWidget& m_window;
    QPointer<CDlgChat> m_chat;
    std::string m_lastMarquee;  // the notice this client sent last, for as long as it runs
};
