// The room-transfer list: kept in the program's ini with the passwords sealed, edited in
// the room form, and sent from the chair's member menu to a member, whose client starts
// the room-switch program with the room.

#include <gtest/gtest.h>

#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "common/PasswordVault.h"
#include "client/panels/DlgRoomEdit.h"
#include "client/panels/DlgRoomTransfer.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/RoomList.h"
#include "client/panels/UserListBox.h"
#include "client/panels/UserListMenu.h"
#include "client/tests/CommandTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/UserListSupport.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinEdit.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/tests/TempDir.h"

using namespace cmdtest;

namespace {

// Reads the whole file as raw bytes. A file that does not exist yet gives an empty string, which
// is what the move test polls on.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every text carries n, so rows differ from each other and compare by value. For example, Room(3)
// has the password "secret-pw-3", which is 11 characters; the masked column check relies on that
// length.
RoomListRow Room(int n, const std::string& password = "secret-pw-")
{
    const std::string s = std::to_string(n);
    return {"房间 " + s, "10.0.0." + s, "10" + s, "user" + s, password + s, "请到 " + s + " 号会议室"};
}

// Arms the next room form: checks its mode, types row (each text, the prompt too) and
// presses OK; a form OK leaves open is cancelled. *shown tells what the form showed.
struct FormAnswer {
    // Set once the armed form appears, so a test can tell that a click opened no form at all.
    bool found = false;
    // True when the form was still visible right after OK, meaning OK refused the input.
    bool stayedOpen = false;
    int mode = 0;
    // The texts the form held before anything was typed, such as a row being edited or sent.
    RoomListRow shown;
};
// With typeRow false the form's texts are only read and OK is pressed unchanged, as the send mode
// needs.
void AnswerRoomForm(const RoomListRow& row, FormAnswer* answer, bool typeRow = true)
{
    WhenShown<CDlgRoomEdit>([row, answer, typeRow](CDlgRoomEdit* form) {
        answer->found = true;
        answer->mode = form->GetMode();
        // Edit(0) to Edit(4) map in order to name, address, room id, user name and password; the
        // prompt lives in a separate plain-text edit.
        std::string* shown[5] = {&answer->shown.name, &answer->shown.address, &answer->shown.roomId,
                                 &answer->shown.userName, &answer->shown.password};
        for (int i = 0; i < 5; ++i)
            *shown[i] = form->Edit(i)->text().toStdString();
        answer->shown.prompt = form->PromptEdit()->toPlainText().toStdString();
        // The password edit is masked in every mode this helper meets.
        EXPECT_EQ(form->Edit(4)->echoMode(), QLineEdit::Password);
        if (typeRow) {
            const std::string* texts[5] = {&row.name, &row.address, &row.roomId, &row.userName, &row.password};
            for (int i = 0; i < 5; ++i)
                form->Edit(i)->setText(QString::fromStdString(*texts[i]));
            form->PromptEdit()->setPlainText(QString::fromStdString(row.prompt));
        }
        form->OkButton()->click();
        // Visibility is read straight after the click: a rejected entry, such as a blank room id,
        // leaves the form up.
        answer->stayedOpen = form->isVisible();
        // Cancelling closes a refused form so the handler never returns with it still showing.
        if (answer->stayedOpen)
            form->CancelButton()->click();
    });
}

}  // namespace

// Eleven rows are saved but the file records RoomCount=10, and Load returns only the first
// kMaxRows rows.
TEST(RoomTransferList, TenRowsRoundTripWithPasswordsSealedAndOldOnesReadPlain)
{
    qv::test::TempDir dir;
    const std::string ini = dir / "Quvelan.ini";
    CPasswordVault vault(dir / "key");
    std::vector<RoomListRow> rows;
    for (int i = 0; i < 11; ++i)
        rows.push_back(Room(i, "秘密-pass-"));
    ASSERT_TRUE(CRoomList::Save(rows, ini, vault));
    const std::string text = ReadFile(ini);
    // Both the non-ASCII and the ASCII part of every password are searched for, so neither
    // survives in clear in the file.
    EXPECT_EQ(text.find("秘密"), std::string::npos) << text;
    EXPECT_EQ(text.find("pass-"), std::string::npos) << text;
    EXPECT_NE(text.find("RoomCount=10"), std::string::npos);
    rows.resize(CRoomList::kMaxRows);
    EXPECT_EQ(CRoomList::Load(ini, vault), rows);

    // Fewer rows: the old rows' keys go; an old plain password reads as it is; a value
    // sealed with another user's key opens to nothing.
    ASSERT_TRUE(CRoomList::Save({Room(1), Room(2)}, ini, vault));
    // Going from ten rows to two removes the keys of the old rows. UserPassw5 from the earlier
    // save must be gone, so the default "none" comes back.
    EXPECT_EQ(qv::IniFile::GetString(CRoomList::kSection, "UserPassw5", "none", ini), "none");
    // A value without kSealedMark is taken as a plain password and returned as written.
    qv::IniFile::WriteString(CRoomList::kSection, "UserPassw0", "plain-old", ini);
    CPasswordVault other(dir / "other-key");
    // The value is marked as sealed but was sealed with another vault's key, so this vault yields
    // an empty password while the rest of the row loads.
    const std::string foreign = std::string(CRoomList::kSealedMark) + other.Seal("theirs");
    qv::IniFile::WriteString(CRoomList::kSection, "UserPassw1", foreign.c_str(), ini);
    const std::vector<RoomListRow> read = CRoomList::Load(ini, vault);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].password, "plain-old");
    EXPECT_EQ(read[1].password, "");
    EXPECT_EQ(read[1].name, Room(2).name);
}

// ToRecord packs a row into fixed zero-padded byte fields. Texts are converted with qv::Utf8ToGbk
// and cut so that no character is split and at least one zero byte follows.
TEST(RoomTransferList, RecordIs768BytesWithEveryTextCutOnACharacterAndZeroBehind)
{
    RoomListRow row{std::string(64, 'n'),
                    std::string(300, 'a'),
                    "102",
                    std::string(40, 'u'),
                    "中文密码",
                    std::string(100, 'x') + std::string(100, 'y') + "会"};
    // In GBK the trailing character takes two bytes: 254 + 2 = 256 exceeds the 255 usable bytes,
    // so only the 254 'p' remain.
    row.prompt = std::string(254, 'p') + "会";  // the character would end past byte 255
    const ST_ROOM_INFO room = CRoomList::ToRecord(row);
    // The six fields add up as 64+256+64+64+64+256 = 768.
    static_assert(sizeof(room) == 768);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&room);
    // Each entry gives a field's byte offset, its width and the bytes expected at its start. For
    // example, the 64 'n' name keeps 63 bytes and byte 63 is zero.
    const struct {
        std::size_t offset, size;
        std::string expected;
    } fields[] = {
        {0, 64, std::string(63, 'n')},   {64, 256, std::string(255, 'a')},     {320, 64, "102"},
        {384, 64, std::string(40, 'u')}, {448, 64, qv::Utf8ToGbk("中文密码")}, {512, 256, std::string(254, 'p')}};
    for (const auto& f : fields) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + f.offset), f.expected.size()), f.expected)
            << f.offset;
        // Every byte after the kept text, up to the field's width, must be zero, not left over
        // from the source.
        for (std::size_t i = f.expected.size(); i < f.size; ++i)
            ASSERT_EQ(bytes[f.offset + i], 0) << f.offset << "+" << i;
    }
}

class RoomTransferDialog : public ::testing::Test {
protected:
    logintest::ProgramDir dir{"English"};
    logintest::MessageCapture messages;
    // The key file sits in the test's program directory, so the dialog and the later Load calls
    // share one key.
    CPasswordVault vault{dir.Path() + "room.key"};
};

TEST_F(RoomTransferDialog, AddEditDeleteAndTheLimitsKeepTheIniInStep)
{
    // The dialog loads its rows from the program ini and writes its changes back to it.
    auto list = std::make_unique<CDlgRoomTransfer>(nullptr, dir.ProgramIni(), &vault);
    FormAnswer answer;

    // Without a name, address or room id the form says so and stays open.
    for (int missing = 0; missing < 3; ++missing) {
        RoomListRow row = Room(0);
        std::string* texts[3] = {&row.name, &row.address, &row.roomId};
        *texts[missing] = "  ";
        answer = {};
        AnswerRoomForm(row, &answer);
        list->Button(CDlgRoomTransfer::kAddId)->click();
        ASSERT_TRUE(answer.found);
        EXPECT_EQ(answer.mode, CDlgRoomEdit::kAdd);
        EXPECT_TRUE(answer.stayedOpen);
    }
    ASSERT_EQ(messages.texts.size(), 3u);
    // MessageCapture records each box as caption and text joined by "|"; only the first refusal's
    // text is checked.
    EXPECT_EQ(messages.texts[0], LoadLangString("IDS_QUVELAN") + "|" + LoadLangString("IDS_RTADDTITLE4"));
    EXPECT_TRUE(list->Rows().empty());

    // Ten rows; the eleventh form closes without adding.
    for (int i = 0; i < 11; ++i) {
        answer = {};
        AnswerRoomForm(Room(i), &answer);
        list->Button(CDlgRoomTransfer::kAddId)->click();
        ASSERT_TRUE(answer.found && !answer.stayedOpen) << i;
    }
    ASSERT_EQ(list->Rows().size(), 10u);
    EXPECT_EQ(list->Rows()[9], Room(9));
    EXPECT_EQ(list->List()->topLevelItemCount(), 10);
    // The password column shows one asterisk per character: "secret-pw-3" gives 11.
    EXPECT_EQ(list->List()->topLevelItem(3)->text(4), QString(11, QLatin1Char('*')));  // "secret-pw-3"
    EXPECT_EQ(list->List()->topLevelItem(3)->text(0), QString::fromStdString(Room(3).name));

    // Edit and delete act on the selected row only.
    answer = {};
    AnswerRoomForm(Room(42), &answer);
    list->Button(CDlgRoomTransfer::kEditId)->click();
    EXPECT_FALSE(answer.found) << "no row selected";
    list->List()->setCurrentItem(list->List()->topLevelItem(2));
    list->Button(CDlgRoomTransfer::kEditId)->click();
    ASSERT_TRUE(answer.found);
    EXPECT_EQ(answer.mode, CDlgRoomEdit::kEdit);
    // The edit form opens with the selected row, and its OK replaces row 2 in place.
    EXPECT_EQ(answer.shown, Room(2));
    EXPECT_EQ(list->Rows()[2], Room(42));
    list->List()->setCurrentItem(list->List()->topLevelItem(0));
    // Deleting row 0 shifts the rest up, so Room(1) becomes the first row.
    list->Button(CDlgRoomTransfer::kDeleteId)->click();
    ASSERT_EQ(list->Rows().size(), 9u);
    EXPECT_EQ(list->Rows()[0], Room(1));

    // What the list shows is what the next start reads, passwords never in clear.
    const std::vector<RoomListRow> shown = list->Rows();
    // The ini is read only after the dialog is destroyed; the checks below expect the changes to
    // be on disk by then.
    list.reset();
    EXPECT_EQ(ReadFile(dir.ProgramIni()).find("secret-pw"), std::string::npos);
    EXPECT_EQ(CRoomList::Load(dir.ProgramIni(), vault), shown);

    // Deleting every row is kept too: the rows do not come back.
    list = std::make_unique<CDlgRoomTransfer>(nullptr, dir.ProgramIni(), &vault);
    // Each pass selects the current top row and deletes it until none remain.
    while (!list->Rows().empty()) {
        list->List()->setCurrentItem(list->List()->topLevelItem(0));
        list->Button(CDlgRoomTransfer::kDeleteId)->click();
    }
    list.reset();
    // An emptied list loads as empty rather than falling back to earlier rows.
    EXPECT_TRUE(CRoomList::Load(dir.ProgramIni(), vault).empty());
}

namespace {

class RoomTransferMove : public maintest::ChairAndMember {
protected:
    void SetUp() override
    {
        maintest::ChairAndMember::SetUp();
        // Stops here when the base SetUp failed fatally, before touching chair or member.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(maintest::WaitUntil(
            [&] { return member->Room().Layout().IsDataLinkReady() && chair->Room().Layout().IsDataLinkReady(); }));
        // The room list is the chair's own CDlgRoomTransfer child, so rows added here feed the
        // chair's member menu.
        rooms = chair->findChild<CDlgRoomTransfer*>();
        ASSERT_NE(rooms, nullptr);
    }
    CDlgRoomTransfer* rooms = nullptr;
};

}  // namespace

TEST_F(RoomTransferMove, ChairMovesBobFromTheMemberMenuAndBobStartsTheSwitch)
{
    const std::string script = dir.Path() + "roomhop.sh";
    const std::string argsFile = dir.Path() + "roomhop.args";
    const std::string stdinFile = dir.Path() + "roomhop.stdin";
    // The script writes each argument on its own line into a .part file, copies stdin, then
    // renames the .part file. A non-empty args file therefore means the stdin file is already
    // complete.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile << ".part'\ncat > '" << stdinFile
                          << "'\nmv '" << argsFile << ".part' '" << argsFile << "'\n";
    ::chmod(script.c_str(), 0755);
    // The member's client runs this script in place of its room-switch program.
    member->SetRoomSwitchProgram(script);

    // Two rooms, the second without a user name.
    for (const RoomListRow& row :
         {Room(1), RoomListRow{"Sales", "127.0.0.1;127.0.0.2", "102", "", "pw-of-bob", "moving you"}}) {
        FormAnswer added;
        AnswerRoomForm(row, &added);
        rooms->Button(CDlgRoomTransfer::kAddId)->click();
        ASSERT_TRUE(added.found && !added.stayedOpen);
    }

    // Bob's client offers no such item (he is no chair); the chair's menu on bob lists the rooms.
    CUserListBox& chairList = *chair->UserList()->ListBox();
    CUserListBox& memberList = *member->UserList()->ListBox();
    // The member's own list may show no menu at all; the item is checked only when a menu appears.
    if (userlisttest::RightClick(memberList, chairId) && memberList.ShownMenu()) {
        EXPECT_FALSE(userlisttest::Describe(memberList.ShownMenu()).contains(QStringLiteral("32923")));
    }
    ASSERT_TRUE(userlisttest::RightClick(chairList, memberId));
    ASSERT_NE(chairList.ShownMenu(), nullptr);
    EXPECT_TRUE(userlisttest::Describe(chairList.ShownMenu()).contains(QStringLiteral("[32923 32924]")))
        << userlisttest::Describe(chairList.ShownMenu()).toStdString();
    // Not on the chair's own row.
    ASSERT_TRUE(userlisttest::RightClick(chairList, chairId));
    // A right click on the chair's own row may show no menu; if it does, the room items must be
    // absent.
    if (chairList.ShownMenu()) {
        EXPECT_FALSE(userlisttest::Describe(chairList.ShownMenu()).contains(QStringLiteral("32923")));
    }

    ASSERT_TRUE(userlisttest::RightClick(chairList, memberId));
    FormAnswer sent;
    // Send mode: nothing is typed, the form's texts are recorded and OK is pressed.
    AnswerRoomForm(RoomListRow(), &sent, false);
    // The expected password "pw-of-bob" shows that this item leads to the Sales row.
    ASSERT_TRUE(userlisttest::ClickItem(chairList.ShownMenu(), 32924));
    ASSERT_TRUE(sent.found);
    EXPECT_EQ(sent.mode, CDlgRoomEdit::kSend);
    // The row's user name is empty, and the form fills in the member's login name instead.
    EXPECT_EQ(sent.shown.userName, "bob") << "the member's own name stands in";
    EXPECT_EQ(sent.shown.password, "pw-of-bob");

    // Once moved, the member's client closes while the chair stays in the room.
    ASSERT_TRUE(maintest::WaitUntil([&] { return member->IsClosed(); }));
    EXPECT_FALSE(chair->IsClosed());
    ASSERT_TRUE(maintest::WaitUntil([&] { return !ReadFile(argsFile).empty(); }));
    // The password reaches the program through stdin only, never through its arguments.
    EXPECT_EQ(ReadFile(stdinFile), "pw-of-bob");
    const std::string args = ReadFile(argsFile);
    EXPECT_EQ(args.find("pw-of-bob"), std::string::npos);
    // The arguments come in this order: address, room id, prompt, user name, one per line as
    // printed by the script.
    EXPECT_NE(args.find("127.0.0.1;127.0.0.2\n102\nmoving you\nbob\n"), std::string::npos) << args;
}

namespace {

struct MenuCase {
    const char* name;
    BYTE ownUserType, ownLeadingStatus;
    bool ownMember;
    int rooms;
    // Expected number of room items: 0 when the submenu is absent, otherwise one per listed room
    // up to ten.
    int offered;  // "move to room" items, 0 without the submenu
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const MenuCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoomTransferMenu : public ::testing::TestWithParam<MenuCase> {};

}  // namespace

TEST_P(RoomTransferMenu, OnlyTheChairMovesAnotherMemberToAListedRoom)
{
    const MenuCase& c = GetParam();
    UserListMenuInput in;
    in.member.wUserID = 7;
    in.member.bVideoDevicesCount = 1;
    in.ownUserType = c.ownUserType;
    in.ownLeadingStatus = c.ownLeadingStatus;
    in.ownMember = c.ownMember;
    for (int i = 0; i < c.rooms; ++i)
        in.transferRooms.push_back("room " + std::to_string(i));
    // The menu is built from the input alone, with no window involved.
    const std::vector<UserListMenuItem> items = BuildUserListMenu(ContextMenuKind(in), in);
    int offered = 0, submenus = 0;
    for (const UserListMenuItem& item : items) {
        if (item.kind == UserListMenuItem::Submenu && item.key == std::string("IDS_CHAIR_TRANSFER"))
            ++submenus;
        // The room items use ten consecutive ids starting at ID_USER_TRANSFER1. Each must sit in
        // the submenu, in list order, with text "room i" and id base plus i.
        if (item.id >= ID_USER_TRANSFER1 && item.id < ID_USER_TRANSFER1 + 10) {
            EXPECT_TRUE(item.inSubmenu);
            EXPECT_EQ(item.text, "room " + std::to_string(offered));
            EXPECT_EQ(item.id, ID_USER_TRANSFER1 + static_cast<UINT>(offered));
            ++offered;
        }
    }
    EXPECT_EQ(offered, c.offered);
    // The transfer submenu exists exactly when at least one room is offered.
    EXPECT_EQ(submenus, c.offered ? 1 : 0);
}

// Twelve rooms yield ten items, and the chair's own row (ownMember true) yields none.
INSTANTIATE_TEST_SUITE_P(Menus, RoomTransferMenu,
                         ::testing::Values(MenuCase{"ChairOnAMember", 0, 0, false, 2, 2},
                                           MenuCase{"ChairOnHimself", 0, 0, true, 2, 0},
                                           MenuCase{"ChairWithoutRooms", 0, 0, false, 0, 0},
                                           MenuCase{"PresenterWithoutTheChair", 1, 2, false, 2, 0},
                                           MenuCase{"AtMostTenRooms", 0, 0, false, 12, 10}),
                         [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// A member without a microphone cannot be given the floor, and the chair's greyed item
// says why.
TEST(UserListMenuFloor, AMemberWithoutAMicrophoneShowsWhyTheFloorIsGreyed)
{
    // Each row gives an audio flag, a member group, the expected text key, and whether the item is
    // enabled. With audio and group 0 the item is enabled; without audio a separate key is shown,
    // greyed; group 3 keeps the normal key but greys it.
    const struct {
        BYTE hasAudio;
        DWORD group;
        const char* key;
        bool enabled;
    } rows[] = {{1, 0, "IDS_CHAIR_AWARDLSPEEK", true},
                {0, 0, "IDS_CHAIR_AWARDLSPEEK_NOMIC", false},
                {1, 3, "IDS_CHAIR_AWARDLSPEEK", false}};
    for (const auto& row : rows) {
        UserListMenuInput in;
        in.member.wUserID = 7;
        in.member.bVideoDevicesCount = 1;
        in.member.bHasAudio = row.hasAudio;
        in.memberGroup = row.group;
        in.ownUserType = 0;  // the chair
        int found = 0;
        // Exactly one floor item must appear per case, whatever its state.
        for (const UserListMenuItem& item : BuildUserListMenu(ContextMenuKind(in), in)) {
            if (item.id != ID_USER_AWARDSPEEK)
                continue;
            ++found;
            EXPECT_STREQ(item.key, row.key);
            EXPECT_EQ(item.enabled, row.enabled) << row.key;
            // Each key chosen must resolve to non-empty text in the loaded language.
            EXPECT_FALSE(LoadLangString(item.key).empty());
        }
        EXPECT_EQ(found, 1);
    }
}
