// The member list: the member order as members join and their states change (a table
// from one room of nine), names copied with a bound, the menus a right click opens with
// their shown, grayed and checked items for the own rights and the clicked member, what
// each item sends (a table), the left click that toggles a one-camera member's video,
// and the rows and the chair's menu as drawn, in Chinese and in English.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/room/IConfCommand.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/IUserListHost.h"
#include "client/panels/UserListBox.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/TextFit.h"
#include "client/tests/UserListSupport.h"
#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "platform/TextCodec.h"

using namespace userlisttest;

namespace {

// The id of this client's own member. SetOwner receives it, and the order table expects the row
// with this id to stay first whatever its type.
constexpr WORD kOwn = 4;

// Builds the text each recorded call is compared as: the name, then the integer arguments joined
// by commas, then the optional text after one more comma. For example, Call("KickUser", {16, 5},
// "removed by the chair") gives "KickUser(16,5,removed by the chair)", and an empty list with no
// text gives "Name()".
std::string Call(const char* name, std::initializer_list<int> args, const char* text = nullptr)
{
    std::string call = std::string(name) + "(";
    // The separator starts empty, so the first argument gets no leading comma, and a text with no
    // integers follows "(" directly.
    const char* comma = "";
    for (int arg : args) {
        call += comma + std::to_string(arg);
        comma = ",";
    }
    if (text)
        call += std::string(comma) + text;
    return call + ")";
}

// The conference commands, as the calls that reach them.
class RecordingCommand final : public IConfCommand {
public:
    int RequestSpeek() override { return 1; }
    int AwardSpeek(WORD user, BYTE status) override { return Record(Call("AwardSpeek", {user, status})); }
    int ObtainLeading() override { return 1; }
    int Abandonleading() override { return 1; }
    int AwardLeading(WORD user, BYTE status) override { return Record(Call("AwardLeading", {user, status})); }
    int BroadcastVideo(WORD media, BYTE on) override { return Record(Call("BroadcastVideo", {media, on})); }
    // The bool is stored as 1 or 0 so it compares with the integer form in the expected strings.
    int RecvVideo(WORD media, bool start) override { return Record(Call("RecvVideo", {media, start ? 1 : 0})); }
    int UpdateDevice(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override { return 1; }
    int ObtainChair(const char*) override { return 1; }
    int AbandonChair() override { return 1; }
    int KickUser(WORD user, WORD minutes, const char* reason) override
    {
        return Record(Call("KickUser", {user, minutes}, reason));
    }
    int LockConf() override { return 1; }
    int UnlockConf() override { return 1; }
    int SendUserData(WORD, WORD, const void*, WORD) override { return 1; }
    // Reports a member count of 0 with no array.
    int GetUserArray(ST_USER_INFO** users) override
    {
        *users = nullptr;
        return 0;
    }
    void GetMyUserInfo(ST_USER_INFO* info) override { *info = ST_USER_INFO{}; }

    // The recorded calls in the order they came. The test appends the host's calls after these, so
    // the order between the two objects is not checked.
    std::vector<std::string> calls;

private:
    int Record(const std::string& call)
    {
        calls.push_back(call);
        return 1;
    }
};

// Answers the list's questions from its public fields, which each case sets before the right
// click. It records the host actions in its own calls vector.
class FakeHost final : public IUserListHost {
public:
    bool HasManageRight() override { return manageRight; }
    bool IsOwnScreenBroadcasting() override { return screenBroadcast; }
    void SendScreenControlRight(WORD user, BYTE grant) override
    {
        calls.push_back(Call("SendScreenControlRight", {user, grant}));
    }
    void SendRemoteControlRequest(WORD user, BYTE request) override
    {
        calls.push_back(Call("SendRemoteControlRequest", {user, request}));
    }
    int RemoteAssistState() override { return assistState; }
    bool OffersRemoteControl() override { return userc; }
    void ShowDeviceParam(WORD user) override { calls.push_back(Call("ShowDeviceParam", {user})); }
    // Always reports success. A member missing from groups gets group 0, which is also ownGroup's
    // default, so without setup every member shares this client's group.
    bool FindUserGroup(WORD user, DWORD* group) override
    {
        const auto found = groups.find(user);
        *group = found == groups.end() ? 0 : found->second;
        return true;
    }
    DWORD OwnGroup() override { return ownGroup; }
    std::vector<std::string> TransferRoomNames() override { return {}; }
    void TransferUser(WORD user, int row) override { calls.push_back(Call("TransferUser", {user, WORD(row)})); }

    bool manageRight = false;
    bool screenBroadcast = false;
    int assistState = 0;
    // What OffersRemoteControl returns; together with assistState it decides whether the
    // remote-assistance item appears.
    bool userc = false;
    std::map<WORD, DWORD> groups;
    DWORD ownGroup = 0;
    std::vector<std::string> calls;
};

// Brace initialisers fill the fields by position: id, type, leading, speak, hasAudio, hasVideo,
// cameras, videoState. For example, {16, 1, 0, 0, 1, 1, 1, 1} is an idle one-camera attendee with
// video state 1. For a member with several cameras, hasVideo and videoState are bit masks, one bit
// per camera.
struct MemberSpec {
    WORD id;
    BYTE type = 1, leading = 0, speak = 0;
    BYTE hasAudio = 1, hasVideo = 1, cameras = 1, videoState = 0;
};

// Starts from a zeroed record, so every field MemberSpec lacks is 0. The name is written as GBK
// within the field's size, and a missing name becomes "m" plus the id, e.g. "m16".
ST_USER_INFO Member(const MemberSpec& spec, const char* name = nullptr)
{
    ST_USER_INFO user{};
    user.wUserID = spec.id;
    const std::string text = name ? name : "m" + std::to_string(spec.id);
    qv::WriteGbkField(text, user.szUserName, sizeof(user.szUserName));
    user.bUserType = spec.type;
    user.bLeadingStatus = spec.leading;
    user.bSpeekStatus = spec.speak;
    user.bHasAudio = spec.hasAudio;
    user.bHasVideo = spec.hasVideo;
    user.bVideoDevicesCount = spec.cameras;
    user.bVideoState = spec.videoState;
    return user;
}

// Members are built in declaration order, so the program directory for the language exists before
// the panel. The constructor body runs after all members exist, so SetOwner gets the command
// object and the host.
class UserListFixture {
protected:
    explicit UserListFixture(const std::string& language) : dir(language)
    {
        // The panel is sized, shown and given one event pass before any member is added, so rows
        // have real geometry when they are clicked or drawn.
        panel.resize(205, 330);
        panel.SetOwner(kOwn, &command, host);
        panel.show();
        QCoreApplication::processEvents();
    }
    CUserListBox& List() { return *panel.ListBox(); }
    void Add(const MemberSpec& spec, const char* name = nullptr)
    {
        const ST_USER_INFO user = Member(spec, name);
        panel.AddUser(&user);
    }
    // Reads the member ids row by row from the top.
    std::vector<WORD> Order()
    {
        std::vector<WORD> ids;
        for (int row = 0; row < List().RowCount(); ++row)
            ids.push_back(List().RowItem(row)->wUserID);
        return ids;
    }

    logintest::ProgramDir dir;
    logintest::MessageCapture messages;
    RecordingCommand command;
    // Shared with the panel through SetOwner; the tests keep this pointer to change its answers
    // between steps.
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    CDlgUserList panel{nullptr};
};

class UserList : public UserListFixture, public ::testing::Test {
protected:
    UserList() : UserListFixture("English") {}
};

// ------------------------------------------------------------------ the member order

// Nine members in the order they join: own id 4 (an attendee) arrives fifth; 28 is of a
// third type and speaking, and stays below every attendee.
const MemberSpec kRoom[] = {
    {8, 1, 0, 0},  {28, 2, 0, 2}, {16, 0, 0, 0}, {36, 1, 0, 1}, {kOwn, 1, 0, 0},
    {20, 1, 1, 0}, {12, 0, 1, 0}, {24, 1, 2, 0}, {32, 0, 2, 0},
};
// Traced from kRoom as {id, type, leading, speak}: own 4 first; then type 0 by leading 2, 1, 0
// (32, 12, 16); then type 1 by leading (24, 20), then 36 with speak 1 above 8 with speak 0; type 2
// member 28 last.
const std::vector<WORD> kRoomOrder = {4, 32, 12, 16, 24, 20, 36, 8, 28};

struct OrderCase {
    const char* name;
    std::function<void(CDlgUserList&)> change;
    std::vector<WORD> order;
};

// Lets gtest print the case name instead of the struct's bytes when a case fails.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case changes one thing after the nine joins. When a row moves among rows that rank equal,
// it goes below them: 36 made presenter lands after 24, 20 made chair lands after 12, and 20
// rejoining idle lands after 8.
const OrderCase kOrderCases[] = {
    {"AsTheyJoined", [](CDlgUserList&) {}, kRoomOrder},
    {"AttendeeMadePresenterStaysBelowTheChairs",
     [](CDlgUserList& l) { l.SetUserLeadingStatus(36, 2); },
     {4, 32, 12, 16, 24, 36, 20, 8, 28}},
    {"ChairApplicantGoesAboveIdleChairs",
     [](CDlgUserList& l) { l.SetUserType(20, 0); },
     {4, 32, 12, 20, 16, 24, 36, 8, 28}},
    {"SpeakerPassesIdleAttendeesButNotPresenters",
     [](CDlgUserList& l) { l.SetUserSpeakStatus(8, 2); },
     {4, 32, 12, 16, 24, 20, 8, 36, 28}},
    {"ThirdTypePresenterStaysBelowEveryAttendee", [](CDlgUserList& l) { l.SetUserLeadingStatus(28, 2); }, kRoomOrder},
    {"ChairsAreNotOrderedBySpeech", [](CDlgUserList& l) { l.SetUserSpeakStatus(16, 2); }, kRoomOrder},
    {"OwnRowStaysOnTop", [](CDlgUserList& l) { l.SetUserType(kOwn, 2); }, kRoomOrder},
    {"RejoiningReplacesTheRow",
     [](CDlgUserList& l) {
         // Rejoins 20 as an idle attendee, dropping its leading status 1.
         const ST_USER_INFO again = Member({20, 1, 0, 0});
         l.AddUser(&again);
     },
     {4, 32, 12, 16, 24, 36, 8, 20, 28}},
    {"LeavingRemovesOnlyThatRow",
     [](CDlgUserList& l) {
         // Removing 99, which has no row, must leave the other rows alone.
         l.RemoveUser(12);
         l.RemoveUser(99);
     },
     {4, 32, 16, 24, 20, 36, 8, 28}},
    {"StatusOfAnAbsentMemberChangesNothing", [](CDlgUserList& l) { l.SetUserSpeakStatus(99, 2); }, kRoomOrder},
};

class MemberOrder : public UserListFixture, public ::testing::TestWithParam<OrderCase> {
protected:
    MemberOrder() : UserListFixture("English") {}
};

// All nine members join before the case's change, so each expected order is the whole room after
// that one change.
TEST_P(MemberOrder, RowsFollowTheOrder)
{
    for (const MemberSpec& spec : kRoom)
        Add(spec);
    GetParam().change(panel);
    EXPECT_EQ(Order(), GetParam().order);
    ASSERT_NE(List().OwnRow(), nullptr);
    EXPECT_EQ(List().OwnRow()->wUserID, kOwn);
}

// Tests are named after the case, so case names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(UserList, MemberOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserList, MovedRowKeepsWhatThisClientReceivesAndRemovedOwnRowIsForgotten)
{
    for (const MemberSpec& spec : kRoom)
        Add(spec);
    EXPECT_TRUE(panel.SetRecvVideo(9, TRUE));  // camera 1 of member 8
    EXPECT_TRUE(panel.SetVideoState(8, TRUE));
    panel.SetUserSpeakStatus(8, 2);
    const ST_USER_LIST_ITEM* moved = panel.FindUser(8);
    ASSERT_NE(moved, nullptr);
    // The receive and video values set before the speak change survive the row's move.
    EXPECT_EQ(moved->bRecvVideo, 2);
    EXPECT_EQ(moved->bVideoState, 1);
    EXPECT_TRUE(panel.IsVideoBroadcast(8));
    EXPECT_FALSE(panel.IsVideoBroadcast(9));
    // A media id that belongs to no member is refused.
    EXPECT_FALSE(panel.SetRecvVideo(99, TRUE));

    // Device information overwrites the copied fields in place.
    ST_USER_INFO devices = Member({8, 1, 0, 2, 0, 3, 2, 1});
    // The record says speaking, no audio, video mask 3, two cameras and video state 1. The order
    // matches the earlier speak change, the camera count is taken over, and the received state is
    // kept.
    panel.UpdateUser(&devices);
    EXPECT_EQ(Order(), (std::vector<WORD>{4, 32, 12, 16, 24, 20, 8, 36, 28}));
    EXPECT_EQ(panel.FindUser(8)->bVideoDevicesCount, 2);
    EXPECT_EQ(panel.FindUser(8)->bRecvVideo, 2);

    panel.SetOwnDevices(1, 1, 1, 0, 1, 0);
    EXPECT_EQ(panel.FindUser(kOwn)->bHasVideo, 1);
    // Removing the own member also clears OwnRow, so later own-device updates find no row.
    panel.RemoveUser(kOwn);
    EXPECT_EQ(List().OwnRow(), nullptr);
    panel.SetOwnDevices(0, 0, 0, 0, 0, 0);  // no own row: nothing
    panel.ClearUsers();
    EXPECT_EQ(panel.Count(), 0);
}

// The field is filled with two-byte characters and has no terminator. The stored name stops at 62
// bytes, 31 whole characters, so the copy ends at a character boundary instead of after 63 bytes.
TEST_F(UserList, NameIsCopiedWithABound)
{
    ST_USER_INFO user = Member({8});
    // 64 bytes of double-byte characters and no terminator.
    const std::string gbk = qv::Utf8ToGbk("会");
    // The step is 2 because each character is two bytes; the loop covers the whole field, so no
    // terminating zero is left.
    for (std::size_t i = 0; i < sizeof(user.szUserName); i += 2)
        std::memcpy(user.szUserName + i, gbk.data(), 2);
    panel.AddUser(&user);
    const ST_USER_LIST_ITEM* row = panel.FindUser(8);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::strlen(row->szUserName), 62u);  // 31 whole characters
    QString expected;
    for (int i = 0; i < 31; ++i)
        expected += QString::fromUtf8("会");
    // Only one member exists, so row 0 is this one; its text decodes back to the 31 characters.
    EXPECT_EQ(List().item(0)->text(), expected);
}

// ------------------------------------------------------------------ menus and commands

struct CommandCase {
    // Each case sets the own member's type and leading, one clicked member, host or list setup,
    // the expected menu text, the item to click and the expected calls.
    const char* name;
    BYTE ownType, ownLeading;
    MemberSpec member;
    std::function<void(FakeHost&, CDlgUserList&)> setup;
    const char* menu;  // as Describe gives it; "" no menu
    UINT click;        // 0: none
    std::vector<std::string> calls;
    // Runs after the menu is shown and before the item is clicked.
    std::function<void(CDlgUserList&)> whileOpen = nullptr;
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

// The chair's menu for an idle one-camera attendee with nothing set up, in Describe's form. The
// cases that change a state differ from it only in the marked items.
const char* const kChairMenu = "32828 | 32771 32773 | 32774 32772 32801 | 32775";
// Member 16 with the defaults: an idle attendee with audio, video and one camera.
const MemberSpec kOneCamera{16};
// Cameras 1 and 3 can send; camera 3 is received here and camera 1 broadcast.
const MemberSpec kThreeCameras{40, 1, 0, 0, 1, 0b101, 3, 0b001};

auto NoSetup = [](FakeHost&, CDlgUserList&) {};
// After this setup, 32835 is the checked item, and clicking it stops media 42.
auto ReceivingCamera3 = [](FakeHost&, CDlgUserList& l) { l.SetRecvVideo(42, TRUE); };

// The table pairs states with items: a checked item sends its "off" value, e.g. AwardSpeek(16,0).
// A grayed item or a member who left sends nothing. 32801 sends only AwardSpeek when the broadcast
// already runs or there is no camera.
const CommandCase kCommandCases[] = {
    {"ChairGivesTheFloor", 0, 0, kOneCamera, NoSetup, kChairMenu, 32771, {"AwardSpeek(16,2)"}},
    {"ChairTakesTheFloorBack",
     0,
     0,
     {16, 1, 0, 2},
     NoSetup,
     "32828 | 32771* 32773 | 32774 32772 32801 | 32775",
     32771,
     {"AwardSpeek(16,0)"}},
    {"ChairMakesPresenter", 0, 0, kOneCamera, NoSetup, kChairMenu, 32773, {"AwardLeading(16,2)"}},
    {"ChairEndsPresenting",
     0,
     0,
     {16, 1, 2},
     NoSetup,
     "32828 | 32771 32773* | 32774 32772 32801 | 32775",
     32773,
     {"AwardLeading(16,0)"}},
    {"BroadcastThenAwardSpeech",
     0,
     0,
     kOneCamera,
     NoSetup,
     kChairMenu,
     32801,
     {"BroadcastVideo(16,1)", "AwardSpeek(16,2)"}},
    {"BroadcastRunningOnlyAwardsSpeech",
     0,
     0,
     {16, 1, 0, 0, 1, 1, 1, 1},
     NoSetup,
     "32828 | 32771 32773 | 32774 32772* 32801 | 32775",
     32801,
     {"AwardSpeek(16,2)"}},
    {"BroadcastStops",
     0,
     0,
     {16, 1, 0, 0, 1, 1, 1, 1},
     NoSetup,
     "32828 | 32771 32773 | 32774 32772* 32801 | 32775",
     32772,
     {"BroadcastVideo(16,0)"}},
    {"KickWithItsText", 0, 0, kOneCamera, NoSetup, kChairMenu, 32775, {"KickUser(16,5,removed by the chair)"}},
    {"PresenterWithoutTheChairCannotKick",
     1,
     2,
     kOneCamera,
     NoSetup,
     "32828 | 32771 32773 | 32774 32772 32801 | 32775-",
     32775,
     {}},
    {"ChairCannotKickHimself", 0, 0, {kOwn, 0}, NoSetup, "32828 | 32771 32773 | 32774 32772 32801 | 32775-", 32775, {}},
    {"MemberInAPrivateGroupCannotGetThePublicFloor",
     0,
     0,
     kOneCamera,
     [](FakeHost& h, CDlgUserList&) { h.groups[16] = 7; },
     "32828 | 32771- 32773 | 32774 32772 32801 | 32775",
     32771,
     {}},
    {"NoCameraGraysTheVideoItems",
     0,
     0,
     {16, 1, 0, 0, 1, 0, 0},
     NoSetup,
     "32828 | 32771 32773 | 32774- 32772- 32801 | 32775",
     32801,
     {"AwardSpeek(16,2)"}},
    {"ReceivingStops",
     0,
     0,
     kOneCamera,
     [](FakeHost&, CDlgUserList& l) { l.SetRecvVideo(16, TRUE); },
     "32828 | 32771 32773 | 32774* 32772 32801 | 32775",
     32774,
     {"RecvVideo(16,0)"}},
    {"ThreeCamerasFollowTheirBits",
     0,
     0,
     kThreeCameras,
     ReceivingCamera3,
     "32828 | 32771 32773 | 32833 32834- 32835* 32836- | [32837* 32838- 32839 32840-] 32801 | 32775",
     32835,
     {"RecvVideo(42,0)"}},
    {"SecondBroadcastCamera",
     0,
     0,
     kThreeCameras,
     NoSetup,
     "32828 | 32771 32773 | 32833 32834- 32835 32836- | [32837* 32838- 32839 32840-] 32801 | 32775",
     32839,
     {"BroadcastVideo(42,1)"}},
    {"RemoteAssistanceWithTheSetting",
     0,
     0,
     kOneCamera,
     [](FakeHost& h, CDlgUserList&) { h.userc = true; },
     "32828 | 32771 32773 32869 | 32774 32772 32801 | 32775",
     32869,
     {"SendRemoteControlRequest(16,1)"}},
    {"NoRemoteAssistanceWhileOneRuns",
     0,
     0,
     kOneCamera,
     [](FakeHost& h, CDlgUserList&) {
         h.userc = true;
         h.assistState = 1;
     },
     kChairMenu,
     0,
     {}},
    {"PresenterLetsSteerHisScreen",
     1,
     2,
     kOneCamera,
     [](FakeHost& h, CDlgUserList&) { h.screenBroadcast = true; },
     "32828 | 32771 32773 32868 | 32774 32772 32801 | 32775-",
     32868,
     {"SendScreenControlRight(16,1)"}},
    {"SettingsOfTheMember", 0, 0, kOneCamera, NoSetup, kChairMenu, 32828, {"ShowDeviceParam(16)"}},
    {"AttendeeWithTheRightGetsTheReceiveMenu",
     1,
     0,
     kThreeCameras,
     [](FakeHost& h, CDlgUserList&) { h.manageRight = true; },
     "32833 32834- 32835 32836-",
     32833,
     {"RecvVideo(40,1)"}},
    {"AttendeeWithoutTheRightGetsNoMenu", 1, 0, kThreeCameras, NoSetup, "", 0, {}},
    {"AttendeeOnAOneCameraMemberGetsNoMenu",
     1,
     0,
     kOneCamera,
     [](FakeHost& h, CDlgUserList&) { h.manageRight = true; },
     "",
     0,
     {}},
    {"MemberWhoLeftWhileTheMenuWasOpen",
     0,
     0,
     kOneCamera,
     NoSetup,
     kChairMenu,
     32771,
     {},
     [](CDlgUserList& l) { l.RemoveUser(16); }},
};

class MemberCommands : public UserListFixture, public ::testing::TestWithParam<CommandCase> {
protected:
    MemberCommands() : UserListFixture("English") {}
};

TEST_P(MemberCommands, MenuShowsTheStatesAndTheItemSendsItsCommand)
{
    const CommandCase& c = GetParam();
    // The own row is added with the case's rights first, so the menu reflects them.
    if (c.member.id != kOwn)
        Add({kOwn, c.ownType, c.ownLeading});
    else
        Add({kOwn, c.ownType, c.ownLeading, 0, 1, 1, 1});
    // When the clicked member is the own id, this second Add replaces the own row, as a rejoin
    // does.
    Add(c.member);
    // Setup runs after both rows exist, because SetRecvVideo only marks a member that has a row.
    c.setup(*host, panel);
    ASSERT_TRUE(RightClick(List(), c.member.id));
    // The clicked member is recorded even when no menu opens, as the no-menu cases show.
    EXPECT_EQ(List().ClickedUser(), c.member.id);
    QMenu* menu = List().ShownMenu();
    EXPECT_EQ(Describe(menu).toStdString(), c.menu);
    if (c.click != 0) {
        ASSERT_NE(menu, nullptr);
        if (c.whileOpen)
            c.whileOpen(panel);
        ASSERT_TRUE(ClickItem(menu, c.click));
    }
    // Command calls come first, then host calls, matching how the expected lists are written.
    std::vector<std::string> calls = command.calls;
    calls.insert(calls.end(), host->calls.begin(), host->calls.end());
    EXPECT_EQ(calls, c.calls);
    // The removal asks first.
    const bool kicked = !c.calls.empty() && c.calls[0].rfind("KickUser", 0) == 0;
    EXPECT_EQ(messages.texts.size(), kicked ? 1u : 0u);
    if (kicked) {
        EXPECT_EQ(messages.texts[0], "Remove a member|" + LoadLangString("IDS_MES5"));
    }
}

INSTANTIATE_TEST_SUITE_P(UserList, MemberCommands, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserList, RightClickBelowTheRowsShowsNothing)
{
    Add({kOwn, 0});
    Add(kOneCamera);
    // With two rows, 10 pixels below the second row's bottom is outside every row.
    const QPoint below(20, List().RowRect(1).bottom() + 10);
    // The context-menu event goes straight to the viewport, as a right click there would.
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, List().viewport()->mapToGlobal(below));
    QCoreApplication::sendEvent(List().viewport(), &event);
    EXPECT_EQ(List().ShownMenu(), nullptr);
    EXPECT_EQ(List().ClickedUser(), 0);
}

TEST_F(UserList, GrantedScreenControlIsTakenBackAndForgottenWhenTheBroadcastEnds)
{
    Add({kOwn, 1, 2});
    Add(kOneCamera);
    host->screenBroadcast = true;
    // The item toggles by the list's own record of grants: the first round grants (1), the second
    // takes it back (0).
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(RightClick(List(), 16));
        ASSERT_TRUE(ClickItem(List().ShownMenu(), 32868));
    }
    EXPECT_EQ(host->calls, (std::vector<std::string>{"SendScreenControlRight(16,1)", "SendScreenControlRight(16,0)"}));
    ASSERT_TRUE(RightClick(List(), 16));
    ASSERT_TRUE(ClickItem(List().ShownMenu(), 32868));
    EXPECT_TRUE(List().IsScreenControlGranted(16));
    // Clearing drops every grant, so 16 reads as not granted again.
    panel.ClearScreenControlGrants();
    EXPECT_FALSE(List().IsScreenControlGranted(16));
}

// A right that ended where it is held unticks the row: the menu shows it unchecked and
// the next click grants it again (not a revoke first).
TEST_F(UserList, AnEndedScreenControlGrantUnticksAndOneClickGrantsAgain)
{
    Add({kOwn, 1, 2});
    Add(kOneCamera);
    host->screenBroadcast = true;
    ASSERT_TRUE(RightClick(List(), 16));
    ASSERT_TRUE(ClickItem(List().ShownMenu(), 32868));
    ASSERT_TRUE(RightClick(List(), 16));
    // "32868*" is the checked form of the item in Describe's text.
    EXPECT_NE(Describe(List().ShownMenu()).indexOf(QStringLiteral("32868*")), -1);
    // The open menu is closed before the next right click opens another.
    List().ShownMenu()->close();

    panel.EndScreenControlGrant(16);
    ASSERT_TRUE(RightClick(List(), 16));
    EXPECT_EQ(Describe(List().ShownMenu()).indexOf(QStringLiteral("32868*")), -1);
    ASSERT_TRUE(ClickItem(List().ShownMenu(), 32868));
    EXPECT_EQ(host->calls, (std::vector<std::string>{"SendScreenControlRight(16,1)", "SendScreenControlRight(16,1)"}));
    EXPECT_TRUE(List().IsScreenControlGranted(16));
}

// ------------------------------------------------------------------ left clicks

TEST_F(UserList, ClickTogglesAOneCameraMemberOnlyWithTheRight)
{
    // The own member is an attendee with one camera, and the host has no manage right.
    Add({kOwn, 1, 0, 0, 1, 1, 1});
    Add(kOneCamera);
    Add(kThreeCameras);
    // A chair-mode room: an attendee's click on another member does nothing at all.
    ASSERT_TRUE(LeftClick(List(), 16));
    EXPECT_TRUE(command.calls.empty());
    // The click selects nothing either; currentRow stays -1.
    EXPECT_EQ(List().currentRow(), -1);
    // His own camera he may always toggle.
    ASSERT_TRUE(LeftClick(List(), kOwn));
    EXPECT_EQ(command.calls, (std::vector<std::string>{"RecvVideo(4,1)"}));

    // A free room: each click starts or stops receiving.
    command.calls.clear();
    host->manageRight = true;
    ASSERT_TRUE(LeftClick(List(), 16));
    // This marks 16 as received between the clicks, so the second click sends the stop.
    panel.SetRecvVideo(16, TRUE);
    ASSERT_TRUE(LeftClick(List(), 16));
    EXPECT_EQ(command.calls, (std::vector<std::string>{"RecvVideo(16,1)", "RecvVideo(16,0)"}));

    // A member with several cameras gets the receive menu instead.
    command.calls.clear();
    // For member 40, whose mask has two cameras, the left click shows the same receive menu an
    // attendee with the right gets from a right click.
    ASSERT_TRUE(LeftClick(List(), 40));
    EXPECT_TRUE(command.calls.empty());
    EXPECT_EQ(Describe(List().ShownMenu()), "32833 32834- 32835 32836-");

    // The keyboard never moves the selection.
    List().setCurrentRow(1);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&List(), &down);
    EXPECT_EQ(List().currentRow(), 1);
}

// ------------------------------------------------------------------ drawing

// Pixels of the area in the list's picture that differ from the row background drawn there.
int Differing(const QImage& shot, const QRect& area, const QImage& background, int rowTop)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += shot.pixel(x, y) != background.pixel(x, y - rowTop);
    return count;
}

class UserListLook : public UserListFixture, public ::testing::TestWithParam<textfit::Language> {
protected:
    // GetParam is already set when the fixture is built, so the program directory gets the
    // language before the panel exists.
    UserListLook() : UserListFixture(GetParam().name) {}

    // The panel with its open menu, as a person sees the screen.
    void SaveWithMenu(QMenu* menu, const QString& name)
    {
        // Without a non-empty QUVELAN_SHOT_DIR, nothing is saved.
        const char* folder = std::getenv("QUVELAN_SHOT_DIR");
        if (!folder || !*folder)
            return;
        const QRect panelArea(panel.mapToGlobal(QPoint(0, 0)), panel.size());
        // The menu is a popup, so its geometry is already in screen coordinates, like panelArea;
        // their union is the picture, and white fills the parts neither covers.
        const QRect area = panelArea.united(menu->geometry());
        QImage shot(area.size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        QPainter painter(&shot);
        // Subtracting the union's top-left turns screen coordinates into picture coordinates.
        painter.drawPixmap(panelArea.topLeft() - area.topLeft(), panel.grab());
        painter.drawPixmap(menu->geometry().topLeft() - area.topLeft(), menu->grab());
        painter.end();
        QDir().mkpath(QString::fromLocal8Bit(folder));
        shot.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
    }
};

TEST_P(UserListLook, RowsAndTheChairMenuFit)
{
    const bool chinese = GetParam().shot == std::string("zh");
    // The own chair, then: 16 a presenter speaking; 20 with leading 1, speaking, no video; 24 of
    // type 2 with two cameras; 28 speaking in group 7.
    Add({kOwn, 0, 0, 0, 1, 1, 1}, chinese ? "王主席" : "Alice");
    Add({16, 1, 2, 2, 1, 1, 1}, chinese ? "李明" : "Bob");
    Add({20, 1, 1, 1, 1, 0, 0}, chinese ? "张伟" : "Carol");
    Add({24, 2, 0, 0, 1, 0b11, 2, 0b01}, chinese ? "访客" : "Guest");
    Add({28, 1, 0, 2, 1, 1, 1}, chinese ? "私聊组成员" : "Dave");
    host->groups[28] = 7;
    panel.SetRecvVideo(16, TRUE);
    QCoreApplication::processEvents();
    logintest::SaveShot(&panel, QStringLiteral("userlist_rows_%1").arg(GetParam().shot));

    ASSERT_TRUE(RightClick(List(), 16));
    QMenu* menu = List().ShownMenu();
    ASSERT_NE(menu, nullptr);
    QCoreApplication::processEvents();
    // Besides textfit's checks, each row's name must fit its NameRect in the list's font.
    QStringList misfits = textfit::Misfits(&panel) + textfit::Misfits(menu);
    for (int row = 0; row < List().RowCount(); ++row) {
        const QRect name = List().NameRect(row);
        const QString text = List().item(row)->text();
        if (QFontMetrics(List().font()).horizontalAdvance(text) > name.width())
            misfits << QStringLiteral("name \"%1\" wider than %2").arg(text).arg(name.width());
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join('\n').toStdString();
    SaveWithMenu(menu, QStringLiteral("userlist_chair_menu_%1").arg(GetParam().shot));

    // The rows as drawn: the received member's look, and each state's icon where it belongs.
    const QImage normal = LoadSkinBitmap(343).convertToFormat(QImage::Format_RGB32);
    const QImage receiving = LoadSkinBitmap(344).convertToFormat(QImage::Format_RGB32);
    QImage shot;
    // The lambda compares a 20 by 24 box, 2 pixels below the row top at x, with the background
    // that row should use. It captures shot by reference, so it sees the later re-grab.
    auto icon = [&](WORD user, int x) {
        const QRect row = List().RowRect(List().FindRow(user));
        const bool received = panel.FindUser(user)->bRecvVideo != 0;
        return Differing(shot, QRect(x, row.top() + 2, 20, 24), received ? receiving : normal, row.top());
    };
    shot = List().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect received = List().RowRect(List().FindRow(16));
    // One pixel of 16's row matches the receiving background, so the received row uses it.
    EXPECT_EQ(shot.pixel(1, received.top() + 14), receiving.pixel(1, 14));
    // The thresholds are more than 20 pixels for an icon and 0 for none; 16 has leading 2 and 28
    // has leading 0.
    EXPECT_GT(icon(16, CUserListBox::kPresenterIconX), 20);
    EXPECT_EQ(icon(28, CUserListBox::kPresenterIconX), 0);
    EXPECT_GT(icon(24, CUserListBox::kVideoIconX), 20);
    EXPECT_EQ(icon(20, CUserListBox::kVideoIconX), 0);
    // Speech: the public floor while this client is in the public room; inside a private
    // group only that group's speakers.
    EXPECT_GT(icon(16, CUserListBox::kSpeechIconX), 20);
    EXPECT_GT(icon(20, CUserListBox::kSpeechIconX), 20);
    EXPECT_EQ(icon(28, CUserListBox::kSpeechIconX), 0);
    // Setting ownGroup to 7 puts this client in 28's group, so after a repaint 28 shows the speech
    // icon and 16 loses it.
    host->ownGroup = 7;
    List().viewport()->update();
    shot = List().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(icon(16, CUserListBox::kSpeechIconX), 0);
    EXPECT_GT(icon(28, CUserListBox::kSpeechIconX), 20);
    menu->close();
}

INSTANTIATE_TEST_SUITE_P(UserList, UserListLook, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });

}  // namespace
