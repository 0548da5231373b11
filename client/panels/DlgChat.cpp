#include "client/panels/DlgChat.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "client/room/IConfCommand.h"
#include "client/panels/IChatRecord.h"
#include "client/room/RoomRules.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "platform/TextCodec.h"

namespace {
constexpr COLORREF kSystemColour = RGB(0, 0, 160);
constexpr COLORREF kChatHeaderColour = 0x373737;
}  // namespace

CDlgChat::CDlgChat(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    m_history = new QTextEdit(this);
    m_history->setReadOnly(true);
    m_recipients = new QComboBox(this);
    m_edit = new QLineEdit(this);
    m_send = new QPushButton(this);
    m_recipients->addItem(QString(), 0);
    UpdateLanguage();
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (SendChat(m_edit->text().toStdString()))
            m_edit->clear();
    });
    connect(m_edit, &QLineEdit::returnPressed, m_send, &QPushButton::click);
}

void CDlgChat::UpdateLanguage()
{
    m_recipients->setItemText(0, QString::fromStdString(LoadLangString("IDS_ALLUSER")));
    m_send->setText(QString::fromStdString(LoadLangString("IDS_SEND")));
}

void CDlgChat::resizeEvent(QResizeEvent*)
{
    const int w = width(), h = height();
    m_history->setGeometry(4, 4, w - 8, h - 38);
    m_recipients->setGeometry(4, h - 30, 110, 24);
    m_edit->setGeometry(118, h - 30, w - 190, 24);
    m_send->setGeometry(w - 68, h - 30, 64, 24);
}

void CDlgChat::ShowChatEntry(const std::string& sender, const std::string& recipient, const std::string& text,
                             COLORREF colour)
{
    const std::string time = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
    const std::string header = "(" + time + ") " + FormatLang(LoadLangString("IDS_SAYTO"), {sender, recipient});
    Append(header, text, colour);
    if (m_pRecord) {
        m_pRecord->RecordChatParam(kChatHeaderColour, colour);
        m_pRecord->RecordChatText(3, qv::Utf8ToGbk(header));
        m_pRecord->RecordChatText(4, qv::Utf8ToGbk(text));
    }
}

void CDlgChat::Append(const std::string& header, const std::string& text, COLORREF colour)
{
    m_lines.push_back(header + " " + text);
    const QColor c(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    m_history->setTextColor(
        QColor(GetRValue(kChatHeaderColour), GetGValue(kChatHeaderColour), GetBValue(kChatHeaderColour)));
    m_history->append(QString::fromStdString(header));
    m_history->setTextColor(c);
    m_history->append(QString::fromStdString(text));
}

void CDlgChat::AddSystemMessage(const char* text)
{
    if (text == nullptr)
        return;
    const std::string time = QDateTime::currentDateTime().toString("HH:mm:ss").toStdString();
    Append(time + " " + LoadLangString("IDS_SYSTEMMSG"), text, kSystemColour);
}

std::string CDlgChat::RecipientName(WORD userId) const
{
    const int row = m_recipients->findData(userId);
    return row < 0 ? std::string() : m_recipients->itemText(row).toStdString();
}

void CDlgChat::OnRecvChatData(WORD target, WORD sender, const BYTE* data, WORD length)
{
    OnChatText(DecodeChatText(target, sender, data, length));
}

void CDlgChat::OnChatText(const ChatText& chat)
{
    if (!chat.readable || m_recipients->findData(chat.sender) < 0 || m_recipients->findData(chat.target) < 0) {
        AddSystemMessage(LoadLangString("IDS_CHATMSGERR").c_str());
        return;
    }
    ShowChatEntry(RecipientName(chat.sender), RecipientName(chat.target),
                  QString::fromStdU16String(chat.text).toStdString(), chat.colour);
}

bool CDlgChat::SendChat(const std::string& text)
{
    if (m_pCommand == nullptr || text.empty())
        return false;
    const COLORREF colour = RGB(0, 0, 0);
    const std::vector<BYTE> body = EncodeChatText(colour, QString::fromStdString(text).toStdU16String());
    if (body.empty())
        return false;
    const WORD target = static_cast<WORD>(m_recipients->currentData().toUInt());
    m_pCommand->SendUserData(target, TD_CHAT_TEXT, body.data(), static_cast<WORD>(body.size()));
    ST_USER_INFO own{};
    m_pCommand->GetMyUserInfo(&own);
    ShowChatEntry(qv::ReadGbkField(own.szUserName, sizeof(own.szUserName)), RecipientName(target), text, colour);
    return true;
}

void CDlgChat::AddUser(const ST_USER_INFO* user)
{
    if (user == nullptr || m_recipients->findData(user->wUserID) >= 0)
        return;
    const std::string name = qv::ReadGbkField(user->szUserName, sizeof(user->szUserName));
    m_recipients->addItem(QString::fromStdString(name), user->wUserID);
}

void CDlgChat::RemoveUser(WORD userId)
{
    const int row = m_recipients->findData(userId);
    if (row <= 0)
        return;
    if (m_recipients->currentIndex() == row)
        m_recipients->setCurrentIndex(0);
    m_recipients->removeItem(row);
}

void CDlgChat::EnableRecipientSelect(BOOL enable)
{
    if (!enable)
        m_recipients->setCurrentIndex(0);
    m_recipients->setEnabled(enable != 0);
}
