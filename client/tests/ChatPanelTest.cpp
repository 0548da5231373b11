// The chat panel: notices and chat messages in their own histories behind two tabs, the
// sent colour (blue at first, then the user's choice from the colour dialog or the
// swatch), the text on the wire in traditional forms and shown in simplified ones, the
// system line's form and colours, the recipient box without the own user, and the panel
// in both languages with the colour choice open (QUVELAN_SHOT_DIR).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <cstring>

#include "client/panels/DlgChat.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/RoomTestSupport.h"
#include "client/tests/TextFit.h"
#include "common/LangText.h"
#include "common/ui/ColorButton.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/TabButton.h"
#include "common/ui/UiDraw.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/TextCodec.h"

using ::testing::_;

namespace {

// Ids of the own user and two other members. All are non-zero, so none collides with target 0,
// which addresses everyone.
constexpr WORD kOwn = 8, kAnn = 12, kBob = 16;

// Builds a zeroed record with only the id and the name set. The name is written in GBK into the
// fixed-size name field.
ST_USER_INFO User(WORD id, const char* name)
{
    ST_USER_INFO user{};
    user.wUserID = id;
    qv::WriteGbkField(name, user.szUserName, sizeof(user.szUserName));
    return user;
}

// One captured SendUserData call: the target (0 for everyone) and a copy of the body's bytes,
// taken while the call's pointer is still valid.
struct Sent {
    WORD target = 0;
    std::vector<BYTE> body;
};

// The colour of the history's text at the first place where text begins.
COLORREF ColourOf(QTextEdit* history, const QString& text)
{
    // A text that is not found gives 0xFFFFFFFF, which no colour the tests expect equals, so the
    // comparison fails rather than passing by chance.
    const int at = history->toPlainText().indexOf(text);
    if (at < 0)
        return 0xFFFFFFFF;
    QTextCursor cursor(history->document());
    // QTextCursor::charFormat reports the format of the character before the position. So one past
    // the start reads the found text's first character, not the one preceding it.
    cursor.setPosition(at + 1);
    // Converted to COLORREF (0x00BBGGRR) to compare with the panel's constants and the colours on
    // the wire.
    return ToColorRef(cursor.charFormat().foreground().color());
}

// Each test gets a shown panel wired to a mock command that answers like the conference manager
// and records every chat send in sent.
class ChatPanel : public ::testing::Test {
protected:
    // The language goes to the program directory.
    explicit ChatPanel(const char* language = "English") : dir(language)
    {
        // The own record is always id kOwn named "me".
        ON_CALL(command, GetMyUserInfo(_)).WillByDefault([](ST_USER_INFO* own) { *own = User(kOwn, "me"); });
        // The member table as the manager copies it, the own record among the others.
        ON_CALL(command, GetUserArray(_)).WillByDefault([](ST_USER_INFO** users) {
            *users = new ST_USER_INFO[3]{User(kAnn, "ann"), User(kOwn, "me"), User(kBob, "bob")};
            // The count of records in the array just made.
            return 3;
        });
        // A kind other than chat text fails the test. Returning 1 reports the send as done.
        ON_CALL(command, SendUserData(_, _, _, _))
            .WillByDefault([this](WORD target, WORD kind, const void* data, WORD n) {
                EXPECT_EQ(kind, TD_CHAT_TEXT);
                const auto* bytes = static_cast<const BYTE*>(data);
                sent.push_back({target, std::vector<BYTE>(bytes, bytes + n)});
                return 1;
            });
        // After SetConfCommand the recipient box holds everyone plus the other members, as the
        // recipient test checks.
        panel.resize(240, 300);
        panel.SetConfCommand(&command);
        panel.show();
        // Lets the show take effect, so the isVisible checks on the histories mean something.
        QCoreApplication::processEvents();
    }
    // The chooser is static and test choosers capture locals, so it is reset before those locals
    // are gone.
    ~ChatPanel() override { CColorButton::SetChooser({}); }

    // The recipient box's texts in order, entry 0 being everyone.
    std::vector<QString> Entries() const
    {
        std::vector<QString> names;
        for (int i = 0; i < panel.Recipients()->count(); ++i)
            names.push_back(panel.Recipients()->itemText(i));
        return names;
    }
    void Receive(WORD target, WORD sender, const std::vector<BYTE>& body)
    {
        // An empty body is passed as a null pointer with length 0. A size above 65535 would be cut
        // by the WORD cast.
        panel.OnRecvChatData(target, sender, body.empty() ? nullptr : body.data(), static_cast<WORD>(body.size()));
    }
    QString Lang(const char* key) const { return QString::fromStdString(LoadLangString(key)); }
    template <class T>
    T* Control(int id) const
    {
        // Only direct children are searched, so a control nested in another widget gives nullptr.
        for (T* control : panel.findChildren<T*>(QString(), Qt::FindDirectChildrenOnly))
            if (GetCtrlId(control) == id)
                return control;
        return nullptr;
    }

    // Declared before the panel, so members are built in that order: the program directory and its
    // language exist before the panel is made.
    logintest::ProgramDir dir;
    ::testing::NiceMock<roomtest::MockCommand> command;
    std::vector<Sent> sent;
    CDlgChat panel{nullptr};
};

TEST_F(ChatPanel, NoticesAndMessagesKeepTheirOwnHistoriesBehindTheTabs)
{
    EXPECT_EQ(panel.SelectedTab(), CDlgChat::kChatTab) << "the chat tab is selected at first";
    EXPECT_TRUE(panel.History(CDlgChat::kChatTab)->isVisible());
    EXPECT_FALSE(panel.History(CDlgChat::kSystemTab)->isVisible());

    panel.AddSystemMessage("bob entered the room");
    // A message from ann to everyone (target 0) in green.
    Receive(0, kAnn, EncodeChatText(0x00AA00, u"hello all"));
    ASSERT_EQ(panel.SystemLines().size(), 1u);
    ASSERT_EQ(panel.ChatLines().size(), 1u);
    EXPECT_NE(panel.SystemLines()[0].find("bob entered the room"), std::string::npos);
    EXPECT_NE(panel.ChatLines()[0].find("hello all"), std::string::npos);
    EXPECT_FALSE(panel.History(CDlgChat::kChatTab)->toPlainText().contains("bob entered"));
    EXPECT_FALSE(panel.History(CDlgChat::kSystemTab)->toPlainText().contains("hello all"));

    // A click on the system tab shows the notices; sending goes back to the chat.
    auto* systemTab = Control<CTabButton>(CDlgChat::kSystemTabId);
    ASSERT_NE(systemTab, nullptr);
    // Switches the tab, so the system history is shown and the chat history hidden.
    systemTab->click();
    EXPECT_EQ(panel.SelectedTab(), CDlgChat::kSystemTab);
    EXPECT_TRUE(panel.History(CDlgChat::kSystemTab)->isVisible());
    EXPECT_FALSE(panel.History(CDlgChat::kChatTab)->isVisible());
    EXPECT_TRUE(systemTab->IsSelected());
    systemTab->click();
    EXPECT_EQ(panel.SelectedTab(), CDlgChat::kSystemTab) << "clicking the selected tab changes nothing";
    // Pressing Return in the input sends it; the sent list then holds exactly this message.
    panel.Input()->setText("hi");
    emit panel.Input()->returnPressed();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(panel.SelectedTab(), CDlgChat::kChatTab);
    EXPECT_TRUE(panel.Input()->text().isEmpty());
}

TEST_F(ChatPanel, SystemLineHasTheTimeTheSystemWordAndItsColours)
{
    panel.AddSystemMessage("the chair locked the room");
    QTextEdit* history = panel.History(CDlgChat::kSystemTab);
    const QString text = history->toPlainText();
    // Anchored at the start: the header is the time in parentheses followed by "System:" on its
    // own line, and the notice follows on the next line.
    const QRegularExpression form(
        QStringLiteral("^\\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\) System:\n"
                       "the chair locked the room\n"));
    EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(ColourOf(history, QStringLiteral("System:")), CDlgChat::kSystemHeaderColour);
    // The low byte of a COLORREF is red, so 0x0000FF is pure red.
    EXPECT_EQ(ColourOf(history, QStringLiteral("the chair")), 0x0000FFu) << "the notice itself is red";
}

TEST_F(ChatPanel, TheSentColourStartsBlueAndIsTheUsersChoice)
{
    // The body begins with the four colour bytes. memcpy reads them without an alignment
    // assumption.
    auto colourOf = [](const Sent& s) {
        COLORREF c = 0;
        std::memcpy(&c, s.body.data(), 4);
        return c;
    };
    ASSERT_TRUE(panel.SendChat("one"));
    // 0xFF0000 is blue because blue is the high byte in 0x00BBGGRR.
    EXPECT_EQ(colourOf(sent.back()), 0xFF0000u) << "blue (0x00BBGGRR)";

    // The colour button opens the dialog at the current colour; its answer is kept.
    std::vector<COLORREF> asked;
    COLORREF answer = 0x00AA00;
    bool accept = true;
    // Records the colour each dialog opened at, and writes the answer only when accepting.
    CColorButton::SetChooser([&](COLORREF initial, COLORREF* chosen, QWidget*) {
        asked.push_back(initial);
        if (accept)
            *chosen = answer;
        return accept;
    });
    auto* button = Control<QAbstractButton>(CDlgChat::kColourId);
    ASSERT_NE(button, nullptr);
    // Accepted, so green becomes the sent colour.
    button->click();
    ASSERT_TRUE(panel.SendChat("two"));
    EXPECT_EQ(colourOf(sent.back()), 0x00AA00u);
    accept = false;
    // The cancelled dialog leaves chosen untouched and the panel keeps green.
    button->click();
    ASSERT_TRUE(panel.SendChat("three"));
    EXPECT_EQ(colourOf(sent.back()), 0x00AA00u) << "a cancelled dialog keeps the colour";
    // The second dialog opened at green, so the dialog starts at the current colour, not at the
    // default.
    EXPECT_EQ(asked, (std::vector<COLORREF>{0xFF0000, 0x00AA00}));
    // The own entry shows in the chosen colour, its header in dark grey.
    QTextEdit* history = panel.History(CDlgChat::kChatTab);
    EXPECT_EQ(ColourOf(history, QStringLiteral("three")), 0x00AA00u);
    EXPECT_EQ(ColourOf(history, QStringLiteral("me to")), CDlgChat::kChatHeaderColour);

    // The swatch's change message sets it too.
    CWindowMessageEvent change(WM_COLORBUTTON_CHANGE, 0x123456, 0);
    QCoreApplication::sendEvent(&panel, &change);
    EXPECT_EQ(panel.Colour(), 0x123456u);
}

TEST_F(ChatPanel, TextTravelsInTraditionalFormsAndShowsInSimplifiedOnes)
{
    // SendChat takes UTF-8 text.
    ASSERT_TRUE(panel.SendChat("开始开会"));
    ASSERT_EQ(sent.size(), 1u);
    // The body on the wire is the blue colour followed by the traditional forms of the typed text.
    EXPECT_EQ(sent[0].body, EncodeChatText(0xFF0000, u"開始開會"));
    EXPECT_NE(panel.ChatLines().back().find("开始开会"), std::string::npos) << "the sender sees what he typed";

    // A private message to the own user in traditional forms.
    Receive(kOwn, kAnn, EncodeChatText(0x0000FF, u"會議開始"));
    EXPECT_NE(panel.ChatLines().back().find("会议开始"), std::string::npos) << panel.ChatLines().back();
    // A client on code page 950 writes and reads the traditional forms unmapped.
    EXPECT_EQ(ChatTextToWire(u"會議", kTraditionalCodePage), u"會議");
    EXPECT_EQ(ChatTextToWire(u"会议", kTraditionalCodePage), u"会议");
    EXPECT_EQ(ChatTextFromWire(u"會議", kTraditionalCodePage), u"會議");
    EXPECT_EQ(ChatTextFromWire(u"會議"), u"会议");
}

TEST_F(ChatPanel, RecipientsAreTheOtherMembersAndTheNamesOfAnEntry)
{
    // The member table includes the own record, yet only the other two members are listed after
    // entry 0.
    EXPECT_EQ(Entries(), (std::vector<QString>{Lang("IDS_ALL"), "ann", "bob"})) << "the own user is never offered";
    const ST_USER_INFO own = User(kOwn, "me");
    // Adding the own user is ignored; adding a new member appends him at the end.
    panel.AddUser(&own);
    EXPECT_EQ(Entries().size(), 3u);
    const ST_USER_INFO carol = User(20, "carol");
    panel.AddUser(&carol);
    EXPECT_EQ(Entries().back(), QStringLiteral("carol"));

    // To one member: his id, his name on both sides; a private message to me names me.
    panel.Recipients()->setCurrentIndex(1);
    // Entry 1 is ann, so the target is her id.
    ASSERT_TRUE(panel.SendChat("x"));
    EXPECT_EQ(sent.back().target, kAnn);
    // 4 colour bytes plus the character and a terminating unit of 2 bytes each: 4 + 2 + 2 = 8.
    EXPECT_EQ(sent.back().body.size(), 8u) << "one character: colour and two UTF-16 units";
    EXPECT_NE(panel.ChatLines().back().find("me to ann: x"), std::string::npos) << panel.ChatLines().back();
    // Replaying the same body as arriving from ann to kOwn shows her name and "me".
    Receive(kOwn, kAnn, sent.back().body);
    EXPECT_NE(panel.ChatLines().back().find("ann to me: x"), std::string::npos) << panel.ChatLines().back();
    // To everyone: target 0 and the entry-0 text.
    panel.Recipients()->setCurrentIndex(0);
    ASSERT_TRUE(panel.SendChat("all"));
    EXPECT_EQ(sent.back().target, 0);
    // Target 0 shows the entry-0 text as the recipient.
    Receive(0, kBob, sent.back().body);
    EXPECT_NE(panel.ChatLines().back().find("bob to Everyone: all"), std::string::npos) << panel.ChatLines().back();

    // From someone not in the box, or a body without text: the error notice.
    const std::size_t chats = panel.ChatLines().size();
    // A sender not in the box, then a body holding only the four colour bytes. Each adds one error
    // notice and no chat line.
    Receive(0, 99, EncodeChatText(0, u"who?"));
    Receive(0, kAnn, {0, 0, 0, 0});
    EXPECT_EQ(panel.ChatLines().size(), chats);
    ASSERT_EQ(panel.SystemLines().size(), 2u);
    EXPECT_NE(panel.SystemLines().back().find(LoadLangString("IDS_CHATMSGERR")), std::string::npos);
}

TEST_F(ChatPanel, RemovalLanguageAndTheChatSwitchKeepTheSelectionSound)
{
    // Entry 2 is bob, removed next.
    panel.Recipients()->setCurrentIndex(2);
    panel.RemoveUser(kBob);
    EXPECT_EQ(panel.Recipients()->currentIndex(), 0) << "the removed recipient's place goes to everyone";
    EXPECT_EQ(Entries().size(), 2u);

    panel.Recipients()->setCurrentIndex(1);
    SelectLanguageFile("Simplified Chinese");
    // Rewrites entry 0 in the new language without moving the selection off ann.
    panel.UpdateLanguage();
    EXPECT_EQ(panel.Recipients()->itemText(0), Lang("IDS_ALL"));
    EXPECT_EQ(panel.Recipients()->itemText(0), QStringLiteral("所有人"));
    EXPECT_EQ(panel.Recipients()->currentIndex(), 1);

    // 0 and 2 both disable the box and reset it to everyone; 1 enables it again.
    for (BYTE off : {0, 2}) {
        panel.EnableRecipientSelect(1);
        panel.Recipients()->setCurrentIndex(1);
        panel.EnableRecipientSelect(off);
        EXPECT_EQ(panel.Recipients()->currentIndex(), 0) << int(off);
        EXPECT_FALSE(panel.Recipients()->isEnabled()) << int(off);
    }
    panel.EnableRecipientSelect(1);
    EXPECT_TRUE(panel.Recipients()->isEnabled());
}

// ------------------------------------------------------ both languages, every text fits

class ChatPanelShot : public ChatPanel, public ::testing::WithParamInterface<textfit::Language> {
protected:
    // The base fixture is built in the parameter's language.
    ChatPanelShot() : ChatPanel(GetParam().name) {}
    // File name for a shot: the given name, an underscore, and the language's shot code, for
    // example "chat_panel_chat_en".
    QString Shot(const char* name) const { return QStringLiteral("%1_%2").arg(name, GetParam().shot); }
};

TEST_P(ChatPanelShot, ChatAndSystemTabsAndTheColourChoice)
{
    panel.resize(260, 320);
    // The shot code "en" selects the English sample texts; any other code selects the Chinese
    // ones.
    const bool english = std::string(GetParam().shot) == "en";
    panel.AddSystemMessage(english ? "ann entered the room" : "ann 进入会议室");
    Receive(0, kAnn, EncodeChatText(0x1E7B1E, english ? u"Good morning" : u"大家早上好"));
    // Answers every colour request with 0x2020C0 without showing a dialog.
    CColorButton::SetChooser([](COLORREF, COLORREF* chosen, QWidget*) {
        *chosen = 0x2020C0;
        return true;
    });
    panel.ChooseColour();
    panel.Input()->setText(english ? QStringLiteral("In red") : QStringLiteral("红色的字"));
    QCoreApplication::processEvents();
    // Misfits lists every text that does not fit its control; the list must be empty.
    EXPECT_TRUE(textfit::Misfits(&panel).isEmpty()) << textfit::Misfits(&panel).join('\n').toStdString();
    logintest::SaveShot(&panel, Shot("chat_panel_colour"));
    ASSERT_TRUE(panel.SendChat(panel.Input()->text().toStdString()));
    QCoreApplication::processEvents();
    logintest::SaveShot(&panel, Shot("chat_panel_chat"));
    panel.SelectTab(CDlgChat::kSystemTab);
    QCoreApplication::processEvents();
    logintest::SaveShot(&panel, Shot("chat_panel_system"));
}

// One instance per language, each named by its shot code.
INSTANTIATE_TEST_SUITE_P(Languages, ChatPanelShot, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });

}  // namespace
