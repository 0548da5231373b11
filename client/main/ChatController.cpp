/*
 * Links the chat panel to the room and runs the scrolling notice through the host. The constructor
 * registers this object as the chat receiver on the relay table, and AttachPanel supplies the
 * panel later. Until then, or once the panel is destroyed and the QPointer clears itself, every
 * forward to the panel is dropped. Notice text edited here is remembered, written to the room
 * record and shown locally; received notice records are read as GBK and shown.
 */
#include "client/main/ChatController.h"

#include <algorithm>

#include "client/panels/DlgChat.h"
#include "client/panels/DlgMarquee.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/TextCodec.h"

CChatController::CChatController(IChatHost& host, QWidget& window, CRelayTable& relay) : m_host(host), m_window(window)
{
    RegisterChatRelay(relay, *this);
}

void CChatController::AttachPanel(CDlgChat* chat, IConfCommand& command, IConfUserManager* users, IChatRecord* record)
{
    m_chat = chat;
    // A null panel is stored as such and nothing is wired, so the forwards below stay silent.
    if (m_chat == nullptr)
        return;
    m_chat->SetConfCommand(&command);
    m_chat->SetUserManager(users);
    m_chat->SetRecord(record);
}

void CChatController::AddSystemMessage(const std::string& text)
{
    if (m_chat)
        m_chat->AddSystemMessage(text.c_str());
}

void CChatController::AddMember(const ST_USER_INFO& user)
{
    if (m_chat)
        m_chat->AddUser(&user);
}

void CChatController::RemoveMember(WORD userId)
{
    if (m_chat)
        m_chat->RemoveUser(userId);
}

void CChatController::OnChatFlag(BYTE flag)
{
    if (m_chat)
        m_chat->EnableRecipientSelect(flag);
}

void CChatController::OnChatText(const ChatText& chat)
{
    if (m_chat)
        m_chat->OnChatText(chat);
}

void CChatController::EditMarquee()
{
    // The dialog opens with the text this client sent last, or empty before the first edit.
    CDlgMarquee dialog(QString::fromStdString(m_lastMarquee), &m_window);
    // A cancelled dialog changes neither the remembered text, the record nor the bar.
    if (dialog.DoModal() != IDOK)
        return;
    m_lastMarquee = dialog.Text().toStdString();
    m_host.WriteMarquee(m_lastMarquee);
    m_host.ShowMarquee(m_lastMarquee);
}

void CChatController::OnMarqueeRecord(WORD size, const BYTE* data)
{
    if (data == nullptr)
        return;
    // A record holding a single 0 byte clears the notice on the bar.
    if (size == 1 && data[0] == 0) {
        m_host.ShowMarquee(std::string());
    } else if (size >= 2 && size <= 259) {
        // The first byte gives the length, clamped to the bytes actually present: with data[0] = 5
        // and size = 4, three bytes are read. Sizes outside 2..259 are ignored.
        const std::size_t count = std::min<std::size_t>(data[0], size - 1u);
        const std::string text(reinterpret_cast<const char*>(data + 1), count);
        m_host.ShowMarquee(qv::GbkToUtf8(text.c_str()));
    }
}
