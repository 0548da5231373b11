/*
 * Runs the room's chat panel. A chat history and a system history share one place and are switched
 * by two tabs, beside a recipient box, a colour button, an input line and a send button. The
 * recipient box keeps row 0 as the everyone entry with user id 0 and one row per other user keyed
 * by id. FillRecipients rebuilds that box from IConfCommand, AddUser and RemoveUser keep it
 * current, and incoming chat is checked against it. Sending encodes the text with the current
 * colour, echoes it locally and passes it to SendUserData. Each shown entry goes through Append
 * and, with a record set, into the record too.
 */
#include "client/panels/DlgChat.h"

#include <algorithm>

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "client/panels/IChatRecord.h"
#include "client/room/IConfCommand.h"
#include "client/room/RoomRules.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/ColorButton.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TabButton.h"
#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/TextCodec.h"

namespace {

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

std::string Now()
{
    // Local time, used in the parenthesised timestamp of every history header.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Both histories are read-only text views on white in the UI font.
QTextEdit* MakeHistory(QWidget* parent, int id)
{
    auto* history = new QTextEdit(parent);
    SetCtrlId(history, id);
    history->setReadOnly(true);
    history->setFont(g_fontUI);
    QPalette palette = history->palette();
    palette.setColor(QPalette::Base, Qt::white);
    history->setPalette(palette);
    return history;
}

// Geometry of the control row: tabs, recipients, colour and send.
constexpr int kTabWidth = 45, kRowHeight = 22, kRecipientWidth = 80, kSendWidth = 55;

}  // namespace

CDlgChat::CDlgChat(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    LocalizeDialog(this, kDialogId);
    m_systemHistory = MakeHistory(this, kSystemHistoryId);
    m_chatHistory = MakeHistory(this, kChatHistoryId);
    m_systemTab = new CTabButton(this);
    SetCtrlId(m_systemTab, kSystemTabId);
    m_systemTab->SetBitmaps(252, 253);
    m_chatTab = new CTabButton(this);
    SetCtrlId(m_chatTab, kChatTabId);
    m_chatTab->SetBitmaps(250, 251);
    m_recipients = new QComboBox(this);
    SetCtrlId(m_recipients, kRecipientsId);
    m_recipients->setFont(g_fontUI);
    m_colourButton = new CSkinButton(false, this);
    SetCtrlId(m_colourButton, kColourId);
    m_colourButton->SetBitmaps(254, 256, 255, 0);
    m_colourButton->setFocusPolicy(Qt::NoFocus);
    m_edit = new QLineEdit(this);
    SetCtrlId(m_edit, kInputId);
    m_edit->setMaxLength(kMaxInput);
    m_send = new CSkinButton(false, this);
    SetCtrlId(m_send, kSendId);
    m_send->SetBitmaps(119, 116, 118, 117);
    m_send->SetDrawCaption(true);
    m_send->setFont(g_fontUI);
    m_swatch = new CColorButton(this);
    SetCtrlId(m_swatch, kSwatchId);
    m_swatch->SetNotifyWindow(this);
    m_swatch->hide();

    // A blank row 0 exists from the start so UpdateLanguage can title it before any user list
    // arrives; FillRecipients later rebuilds the box.
    m_recipients->addItem(QString(), 0);
    UpdateLanguage();
    SetColour(kInitialColour);
    SelectTab(kChatTab);

    connect(m_systemTab, &QAbstractButton::clicked, this, [this] { SelectTab(kSystemTab); });
    connect(m_chatTab, &QAbstractButton::clicked, this, [this] { SelectTab(kChatTab); });
    connect(m_colourButton, &QAbstractButton::clicked, this, &CDlgChat::ChooseColour);
    connect(m_send, &QAbstractButton::clicked, this, [this] { SendChat(m_edit->text().toStdString()); });
    // Enter in the input box acts on the default button.
    connect(m_edit, &QLineEdit::returnPressed, m_send, &QAbstractButton::click);
    // The swatch timer fires once: the handler kills it, then gives the hidden swatch the current
    // colour about a second after construction.
    m_timers = new CTimerSet(
        [this](int id) {
            m_timers->Kill(id);
            m_swatch->SetColor(m_colour);
        },
        this);
    m_timers->Set(kSwatchTimer, 1000);
}

void CDlgChat::SetConfCommand(IConfCommand* command)
{
    m_pCommand = command;
    FillRecipients();
}

WORD CDlgChat::OwnUserId() const
{
    // 0 without a command, the same id as the everyone row.
    if (m_pCommand == nullptr)
        return 0;
    ST_USER_INFO own{};
    m_pCommand->GetMyUserInfo(&own);
    return own.wUserID;
}

void CDlgChat::FillRecipients()
{
    m_recipients->clear();
    if (m_pCommand) {
        const WORD own = OwnUserId();
        ST_USER_INFO* users = nullptr;
        // The returned array is freed here with delete[]; the loop also stops on a null array,
        // whatever the count says.
        const int count = m_pCommand->GetUserArray(&users);
        WriteTrace("当前有 %d 个用户!\n", count);
        for (int i = 0; i < count && users; ++i) {
            // The own user is left out, so nobody can pick themselves as a recipient.
            if (users[i].wUserID == own)
                continue;
            m_recipients->addItem(
                QString::fromStdString(qv::ReadGbkField(users[i].szUserName, sizeof(users[i].szUserName))),
                users[i].wUserID);
            WriteTrace("%d", users[i].wUserID);
        }
        delete[] users;
    }
    // Inserting at 0 after the fill moves every user to rows 1 and up and leaves the everyone
    // entry selected.
    m_recipients->insertItem(0, Lang("IDS_ALL"), 0);
    m_recipients->setCurrentIndex(0);
}

void CDlgChat::UpdateLanguage()
{
    m_chatTab->setText(Lang("IDS_CHAT"));
    m_systemTab->setText(Lang("IDS_SYS"));
    m_send->setText(Lang("IDS_BTNSEND"));
    m_recipients->setItemText(0, Lang("IDS_ALL"));
    update();
}

void CDlgChat::UpdateSkin()
{
    m_send->LoadBitmaps();
    m_colourButton->LoadBitmaps();
    RedrawControls();
}

void CDlgChat::SetLayoutKind(BYTE layoutId)
{
    // The same layout again changes nothing, so nothing is moved or repainted.
    if (layoutId == m_layoutKind)
        return;
    m_layoutKind = layoutId;
    PlaceControls();
    update();
}

void CDlgChat::SetColour(COLORREF colour)
{
    // Only the low 24 bits are kept: 0x12FF8000 becomes 0xFF8000.
    m_colour = colour & 0xFFFFFF;
    // The typed text shows in the colour it will be sent in.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, ToQColor(m_colour));
    m_edit->setPalette(palette);
}

void CDlgChat::ChooseColour()
{
    COLORREF chosen = m_colour;
    // Focus returns to the input whether or not a colour was chosen.
    if (CColorButton::Choose(m_colour, &chosen, this))
        SetColour(chosen);
    m_edit->setFocus();
}

void CDlgChat::SelectTab(Tab tab)
{
    m_tab = tab;
    // Both histories sit in the same rectangle, so only the selected tab's is visible.
    m_chatHistory->setVisible(tab == kChatTab);
    m_systemHistory->setVisible(tab == kSystemTab);
    if (tab == kChatTab) {
        m_chatTab->Select();
        m_systemTab->Deselect();
    } else {
        m_systemTab->Select();
        m_chatTab->Deselect();
    }
}

bool CDlgChat::event(QEvent* event)
{
    if (event->type() == CWindowMessageEvent::EventType()) {
        auto* message = static_cast<CWindowMessageEvent*>(event);
        // The swatch, which notifies this panel, sends the chosen colour in WParam; other messages
        // go on to the base class.
        if (message->Message() == WM_COLORBUTTON_CHANGE) {
            SetColour(static_cast<COLORREF>(message->WParam()));
            return true;
        }
    }
    return CPanelWindow::event(event);
}

void CDlgChat::PlaceControls()
{
    const int w = width(), h = height();
    if (IsStrip()) {
        // Strip layout, 400 pixels wide: the input starts at 93 + 80 + 2 + 22 + 4 = 201 and is 400
        // - 201 - 55 - 6 = 138 wide, and Send starts at 343, 4 pixels after it.
        const int y = h - kRowHeight - 2;
        m_systemTab->setGeometry(2, y, kTabWidth, kRowHeight);
        m_chatTab->setGeometry(47, y, kTabWidth, kRowHeight);
        m_recipients->setGeometry(93, y, kRecipientWidth, kRowHeight);
        m_colourButton->setGeometry(93 + kRecipientWidth + 2, y, kRowHeight, kRowHeight);
        const int inputX = 93 + kRecipientWidth + 2 + kRowHeight + 4;
        m_send->setGeometry(w - 2 - kSendWidth, y, kSendWidth, kRowHeight);
        m_edit->setGeometry(inputX, y + 2, std::max(0, w - inputX - kSendWidth - 6), kRowHeight - 4);
        for (QTextEdit* history : {m_systemHistory, m_chatHistory})
            history->setGeometry(2, 1, std::max(0, w - 4), std::max(0, h - 28));
        return;
    }
    // The control row sits at h - 51 with the input below it at h - 27, and the history ends at h
    // - 55, where paintEvent draws the divider.
    const int y = h - 51;
    m_systemTab->setGeometry(5, y, kTabWidth, kRowHeight);
    m_chatTab->setGeometry(50, y, kTabWidth, kRowHeight);
    m_recipients->setGeometry(95, y, kRecipientWidth, kRowHeight);
    m_colourButton->setGeometry(175, y, kRowHeight, kRowHeight);
    m_send->setGeometry(w - 7 - kSendWidth, y, kSendWidth, kRowHeight);
    m_edit->setGeometry(5, h - 27, std::max(0, w - 12), 16);
    for (QTextEdit* history : {m_systemHistory, m_chatHistory})
        history->setGeometry(4, 8, std::max(0, w - 10), std::max(0, h - 55 - 8));
}

void CDlgChat::resizeEvent(QResizeEvent*)
{
    PlaceControls();
}

void CDlgChat::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    const int w = width(), h = height();
    const QColor line = ToQColor(g_SkinInfo.crLine);
    if (IsStrip()) {
        // The strip is filled with the audio colour and boxed, with a line at h - 26 above the
        // control row.
        g.fillRect(rect(), ToQColor(g_SkinInfo.crAudio));
        g.setPen(line);
        g.drawRect(rect().adjusted(0, 0, -1, -1));
        g.drawLine(0, h - 26, w - 1, h - 26);
        return;
    }
    g.fillRect(rect(), ToQColor(g_SkinInfo.crBack));
    // Skin bitmaps 341 and 342 are stretched across the full width at the top and over the bottom
    // 10 pixels.
    const QImage top = LoadSkinBitmap(341), bottom = LoadSkinBitmap(342);
    if (!top.isNull())
        g.drawImage(QRect(0, 0, w, top.height()), top);
    if (!bottom.isNull())
        g.drawImage(QRect(0, h - 10, w, bottom.height()), bottom);
    g.setPen(line);
    g.drawLine(3, 0, 3, h - 1);
    g.drawLine(w - 6, 0, w - 6, h - 1);
    g.drawLine(3, h - 55, w - 6, h - 55);
}

void CDlgChat::ShowChatEntry(const std::string& sender, const std::string& recipient, const std::string& text,
                             COLORREF colour)
{
    // The header is a timestamp in parentheses followed by IDS_SAYTO filled with the sender and
    // then the recipient.
    const std::string header = "(" + Now() + ") " + FormatLang(LoadLangString("IDS_SAYTO"), {sender, recipient});
    Append(kChatTab, header, kChatHeaderColour, text, colour);
    if (m_pRecord) {
        m_pRecord->RecordChatParam(kChatHeaderColour, colour);
        // The record gets both colours first, then the header as 3 and the text as 4, each
        // converted to GBK.
        m_pRecord->RecordChatText(3, qv::Utf8ToGbk(header));
        m_pRecord->RecordChatText(4, qv::Utf8ToGbk(text));
    }
}

void CDlgChat::Append(Tab tab, const std::string& header, COLORREF headerColour, const std::string& text,
                      COLORREF textColour)
{
    // The joined line goes into the list of all lines and into the tab's own list; the history
    // gets the header and the text as separate paragraphs, each in its own colour.
    const std::string line = header + " " + text;
    m_lines.push_back(line);
    (tab == kChatTab ? m_chatLines : m_systemLines).push_back(line);
    QTextEdit* history = History(tab);
    QTextCursor end(history->document());
    end.movePosition(QTextCursor::End);
    QTextCharFormat format;
    for (const auto& [part, colour] : {std::pair{&header, headerColour}, std::pair{&text, textColour}}) {
        format.setForeground(ToQColor(colour));
        end.insertText(QString::fromStdString(*part), format);
        end.insertBlock();
    }
    // The cursor moves to the end and the view scrolls, so the newest entry is visible.
    history->setTextCursor(end);
    history->ensureCursorVisible();
}

void CDlgChat::AddSystemMessage(const char* text)
{
    if (text == nullptr)
        return;
    // System entries use a timestamp and IDS_SYSPOR with a colon as the header, in their own
    // header and text colours.
    Append(kSystemTab, "(" + Now() + ") " + LoadLangString("IDS_SYSPOR") + ":", kSystemHeaderColour, text,
           kSystemTextColour);
}

std::string CDlgChat::RecipientName(WORD userId) const
{
    // Id 0 finds the everyone row's text; an id not in the box gives an empty name.
    const int row = m_recipients->findData(userId);
    return row < 0 ? std::string() : m_recipients->itemText(row).toStdString();
}

void CDlgChat::OnRecvChatData(WORD target, WORD sender, const BYTE* data, WORD length)
{
    OnChatText(DecodeChatText(target, sender, data, length));
}

void CDlgChat::OnChatText(const ChatText& chat)
{
    std::string recipient;
    // A non-zero target equal to the own id is named from the own user info, since the own user
    // has no row; any other target, 0 included, is named from the box.
    bool recipientKnown = m_recipients->findData(chat.target) >= 0;
    if (m_pCommand && chat.target != 0 && chat.target == OwnUserId()) {
        ST_USER_INFO info{};
        m_pCommand->GetMyUserInfo(&info);
        recipient = qv::ReadGbkField(info.szUserName, sizeof(info.szUserName));
        recipientKnown = true;
    } else if (recipientKnown) {
        recipient = RecipientName(chat.target);
    }
    // findData gives -1 for an id not in the box and 0 for the everyone row, so <= 0 refuses an
    // unknown sender and sender id 0 alike; refused chat shows only IDS_CHATMSGERR in the system
    // history.
    if (!chat.readable || !recipientKnown || m_recipients->findData(chat.sender) <= 0) {
        AddSystemMessage(LoadLangString("IDS_CHATMSGERR").c_str());
        return;
    }
    const std::u16string text = ChatTextFromWire(chat.text);
    ShowChatEntry(RecipientName(chat.sender), recipient, QString::fromStdU16String(text).toStdString(), chat.colour);
}

bool CDlgChat::SendChat(const std::string& text)
{
    // Nothing is sent without a command, with empty text or with no row selected; a false return
    // leaves the input as it was.
    if (m_pCommand == nullptr || text.empty() || m_recipients->currentIndex() < 0)
        return false;
    const std::vector<BYTE> body =
        EncodeChatText(m_colour, ChatTextToWire(QString::fromStdString(text).toStdU16String()));
    // An encoding that yields no bytes is refused before anything is shown.
    if (body.empty())
        return false;
    // The everyone row carries id 0, so choosing it addresses the whole room.
    const WORD target = static_cast<WORD>(m_recipients->currentData().toUInt());
    ST_USER_INFO own{};
    m_pCommand->GetMyUserInfo(&own);
    // The message is echoed with the own name and the box's text before it goes out, so it shows
    // even if sending fails later.
    ShowChatEntry(qv::ReadGbkField(own.szUserName, sizeof(own.szUserName)), m_recipients->currentText().toStdString(),
                  text, m_colour);
    m_pCommand->SendUserData(target, TD_CHAT_TEXT, body.data(), static_cast<WORD>(body.size()));
    SelectTab(kChatTab);
    m_edit->clear();
    m_edit->setFocus();
    return true;
}

void CDlgChat::AddUser(const ST_USER_INFO* user)
{
    // A null user, id 0, the own id and an id already listed are all ignored, so each user has at
    // most one row.
    if (user == nullptr || user->wUserID == 0 || user->wUserID == OwnUserId() ||
        m_recipients->findData(user->wUserID) >= 0)
        return;
    const std::string name = qv::ReadGbkField(user->szUserName, sizeof(user->szUserName));
    m_recipients->addItem(QString::fromStdString(name), user->wUserID);
}

void CDlgChat::RemoveUser(WORD userId)
{
    const int row = m_recipients->findData(userId);
    // Both a missing id and the everyone row give row <= 0, so row 0 is never removed.
    if (row <= 0)
        return;
    // A selected user falls back to everyone before the row goes.
    if (m_recipients->currentIndex() == row)
        m_recipients->setCurrentIndex(0);
    m_recipients->removeItem(row);
}

void CDlgChat::EnableRecipientSelect(BYTE enable)
{
    // Any value but 1 forces the everyone entry and locks the box there.
    if (enable != 1)
        m_recipients->setCurrentIndex(0);
    m_recipients->setEnabled(enable == 1);
}
