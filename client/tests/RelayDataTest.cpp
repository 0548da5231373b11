// Relayed data between two clients of one room: every body is checked for its length
// before it is read, and orders from members without the right are refused.

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "client/panels/DlgChat.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgScreenShare.h"
#include "client/tests/MainTestEnv.h"

using namespace maintest;

namespace {

class RelayData : public ChairAndMember {
protected:
    void SetUp() override
    {
        ChairAndMember::SetUp();
        ASSERT_TRUE(WaitUntil(
            [&] { return member->Room().Layout().IsDataLinkReady() && chair->Room().Layout().IsDataLinkReady(); }));
    }

    // Sends one relayed body from the chair to the member and waits until it arrived.
    void FromChair(WORD kind, const std::vector<BYTE>& body)
    {
        chair->SendUserData(memberId, kind, body.data(), static_cast<WORD>(body.size()));
        // A marker chat line behind it tells that the body was handled.
        const std::string marker = "marker " + std::to_string(++markers);
        std::u16string text(marker.begin(), marker.end());
        std::vector<BYTE> chat(4 + (text.size() + 1) * 2, 0);
        for (std::size_t i = 0; i < text.size(); ++i)
            chat[4 + 2 * i] = static_cast<BYTE>(text[i]);
        chair->SendUserData(memberId, 257, chat.data(), static_cast<WORD>(chat.size()));
        ASSERT_TRUE(WaitUntil([&] { return History(*member).find(marker) != std::string::npos; }));
    }

    void ChairPresents()
    {
        chair->AwardLeading(chairId, 2);
        ASSERT_TRUE(WaitUntil([&] { return member->FindUser(chairId)->bLeadingStatus == 2; }));
    }

    int markers = 0;
};

std::vector<BYTE> LayoutState(BYTE layoutId)
{
    std::vector<BYTE> state(kLayoutStateSize, 0);
    state[0] = layoutId;
    state[1] = 4;
    return state;
}

}  // namespace

// Every kind with every short length, in buffers of exactly that size: nothing is read
// past a body (the sanitizer watches) and nothing short reaches a panel.
TEST_F(RelayData, ShortBodiesAreNeverReadPastTheirEnd)
{
    const std::vector<WORD> kinds = {TD_CHAT_TEXT,
                                     TD_LAYOUT_STATE,
                                     TD_GET_PARAM,
                                     TD_RESP_PARAM,
                                     TD_SET_PARAM,
                                     262,
                                     TD_CAMERA_CONTROL,
                                     TD_SCREEN_BROADCAST,
                                     265,
                                     TD_MEDIA_SHARE,
                                     TD_SCREEN_CONTROL_RIGHT,
                                     TD_REMOTE_CONTROL_REQUEST,
                                     TD_REMOTE_CONTROL_REPLY,
                                     TD_FILE_OFFER,
                                     TD_FILE_REPLY,
                                     TD_SWITCH_CONF,
                                     273,
                                     TD_PRIVATE_SPEEK,
                                     TD_PRIVATE_GROUP_JOIN,
                                     999};
    const int cameraCommands = member->Device()->CameraCommands();
    for (WORD kind : kinds) {
        for (WORD length = 0; length < 48; ++length) {
            std::unique_ptr<BYTE[]> body(new BYTE[length]);
            std::memset(body.get(), 0xFF, length);
            if (length > 0)
                body[0] = 0;  // form, answer or on/off byte: 0, so the longest reading path runs
            member->OnTransmitData(memberId, chairId, kind, body.get(), length);
        }
    }
    EXPECT_EQ(member->Device()->CameraCommands(), cameraCommands + 46);  // lengths 2..47
    // No offer reaches the file panel (its name length byte 0xFF points past every body
    // here), and the refusals match no offer of this member.
    EXPECT_EQ(member->FileTransfer()->ReceiveRows(), 0);
    EXPECT_EQ(member->FileTransfer()->SendRows(), 0);
    EXPECT_FALSE(member->IsReleased());
}

TEST_F(RelayData, LayoutStateOnlyFromThePresenterAndOnlyKnownLayouts)
{
    const int start = member->LayoutId();
    FromChair(TD_LAYOUT_STATE, LayoutState(5));
    EXPECT_EQ(member->LayoutId(), start) << "the chair is not the presenter";

    ChairPresents();
    FromChair(TD_LAYOUT_STATE, LayoutState(12));
    EXPECT_EQ(member->LayoutId(), start) << "layout 12 does not exist";
    std::vector<BYTE> longer = LayoutState(5);
    longer.push_back(0);
    FromChair(TD_LAYOUT_STATE, longer);
    EXPECT_EQ(member->LayoutId(), start);
    FromChair(TD_LAYOUT_STATE, LayoutState(5));
    EXPECT_EQ(member->LayoutId(), 5);
    EXPECT_EQ(member->MainDisplay(), 4);
}

TEST_F(RelayData, FileOfferNameMustLieInsideTheBody)
{
    auto offer = [](const std::string& name, BYTE claimed) {
        std::vector<BYTE> body(44 + name.size(), 0);
        std::memcpy(body.data() + 1, "0123456789abcdef0123456789abcdef0123", 36);
        const DWORD size = 1000;
        std::memcpy(body.data() + 38, &size, 4);
        body[42] = claimed;
        std::memcpy(body.data() + 43, name.data(), name.size());
        return body;
    };
    FromChair(TD_FILE_OFFER, offer("report.pdf", 200));
    EXPECT_EQ(member->FileTransfer()->ReceiveRows(), 0);
    FromChair(TD_FILE_OFFER, offer("../../etc/report.pdf", 20));
    ASSERT_EQ(member->FileTransfer()->ReceiveRows(), 1);
    EXPECT_EQ(member->FileTransfer()->ReceiveList()->topLevelItem(0)->text(0).toStdString(), "report.pdf");
    EXPECT_EQ(member->FileTransfer()->ReceiveRecord(0).wUserID, chairId);
    EXPECT_EQ(std::string(member->FileTransfer()->ReceiveRecord(0).szFileID), "0123456789abcdef0123456789abcdef0123");
}

TEST_F(RelayData, ScreenBroadcastAndMediaShareAnnouncements)
{
    std::vector<BYTE> on = {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
    std::memcpy(on.data() + 2, &chairId, 2);
    // Only the presenter announces a broadcast.
    FromChair(TD_SCREEN_BROADCAST, on);
    EXPECT_EQ(member->ScreenShareController().ScreenBroadcastState(), 0);
    ChairPresents();
    FromChair(TD_SCREEN_BROADCAST, on);
    EXPECT_EQ(member->ScreenShare()->ViewedUser(), chairId);
    EXPECT_EQ(member->ScreenShareController().ScreenBroadcastState(), 2);
    FromChair(TD_SCREEN_BROADCAST, std::vector<BYTE>(8, 0));
    EXPECT_EQ(member->ScreenShare()->ViewedUser(), 0);
    EXPECT_EQ(member->ScreenShareController().ScreenBroadcastState(), 0);

    // No stream server here: the member's session never logs in, and a share announced
    // meanwhile waits for it rather than asking a session that is not in.
    std::vector<BYTE> restart = on;
    restart[0] = 2;
    FromChair(TD_MEDIA_SHARE, restart);
    EXPECT_EQ(member->MediaShare()->ReceivedUser(), 0);
    EXPECT_EQ(member->MediaShareController().MediaShareState(), 0);
}

TEST_F(RelayData, RoomSwitchOnlyFromTheChairWithThePasswordOnStandardInput)
{
    const std::string script = dir.Path() + "roomhop.sh";
    const std::string argsFile = dir.Path() + "roomhop.args";
    const std::string stdinFile = dir.Path() + "roomhop.stdin";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile << "'\ncat > '" << stdinFile << "'\n";
    ::chmod(script.c_str(), 0755);
    chair->SetRoomSwitchProgram(script);
    member->SetRoomSwitchProgram(script);

    ST_ROOM_INFO room{};
    std::snprintf(room.szRoomName, sizeof(room.szRoomName), "Sales");
    std::snprintf(room.szRoomIP, sizeof(room.szRoomIP), "127.0.0.1;127.0.0.2");
    std::snprintf(room.szRoomID, sizeof(room.szRoomID), "102");
    std::snprintf(room.szUserName, sizeof(room.szUserName), "bob");
    std::snprintf(room.szUserPassw, sizeof(room.szUserPassw), "pw-of-bob");
    std::snprintf(room.szPromptMsg, sizeof(room.szPromptMsg), "moving");
    std::vector<BYTE> body(sizeof(room));
    std::memcpy(body.data(), &room, sizeof(room));

    // From a member who is not the chair: refused.
    member->SendUserData(chairId, TD_SWITCH_CONF, body.data(), static_cast<WORD>(body.size()));
    // One byte short: refused.
    FromChair(TD_SWITCH_CONF, std::vector<BYTE>(body.begin(), body.end() - 1));
    EXPECT_FALSE(member->IsReleased());
    EXPECT_FALSE(chair->IsReleased());

    chair->SendUserData(memberId, TD_SWITCH_CONF, body.data(), static_cast<WORD>(body.size()));
    ASSERT_TRUE(WaitUntil([&] { return member->IsClosed(); }));
    EXPECT_TRUE(member->IsReleased());
    EXPECT_FALSE(chair->IsReleased());
    ASSERT_TRUE(WaitUntil([&] {
        std::ifstream in(stdinFile);
        std::string text;
        return std::getline(in, text) && text == "pw-of-bob";
    }));
    std::ifstream in(argsFile);
    std::stringstream args;
    args << in.rdbuf();
    EXPECT_EQ(args.str().find("pw-of-bob"), std::string::npos);
    EXPECT_NE(args.str().find("127.0.0.1;127.0.0.2\n102\nmoving\nbob\n"), std::string::npos) << args.str();
}

// The room-switch program takes only a room id of 1 to 9 digits and ends at once on any
// other: an order naming another is refused here, before the member leaves his room, and
// he is told why.
TEST_F(RelayData, ARoomSwitchToNoRoomNumberKeepsTheMemberInHisRoomAndTellsHim)
{
    const std::string script = dir.Path() + "roomhop.sh";
    const std::string ran = dir.Path() + "roomhop.ran";
    std::ofstream(script) << "#!/bin/sh\ntouch '" << ran << "'\n";
    ::chmod(script.c_str(), 0755);
    member->SetRoomSwitchProgram(script);
    auto order = [](const std::string& id) {
        ST_ROOM_INFO room{};
        std::snprintf(room.szRoomIP, sizeof(room.szRoomIP), "127.0.0.1");
        std::snprintf(room.szRoomID, sizeof(room.szRoomID), "%s", id.c_str());
        std::snprintf(room.szUserName, sizeof(room.szUserName), "bob");
        std::snprintf(room.szPromptMsg, sizeof(room.szPromptMsg), "moving");
        std::vector<BYTE> body(sizeof(room));
        std::memcpy(body.data(), &room, sizeof(room));
        return body;
    };
    auto told = [&](const std::string& text) {
        const std::string history = History(*member);
        int count = 0;
        for (std::size_t at = history.find(text); at != std::string::npos; at = history.find(text, at + 1))
            ++count;
        return count;
    };
    const std::string refused = LoadLangString("IDS_SWITCHROOMID");
    const std::string ids[] = {std::string(63, '1'), "1234567890", "12a", "-5", " 102", ""};
    int times = 0;
    for (const std::string& id : ids) {
        FromChair(TD_SWITCH_CONF, order(id));
        EXPECT_FALSE(member->IsReleased()) << id;
        EXPECT_FALSE(member->IsClosed()) << id;
        EXPECT_EQ(told(refused), ++times) << id;
    }
    // What the member sees, in both languages.
    for (const char* language : {"Simplified Chinese", "English"}) {
        SelectLanguageFile(language);
        const std::string text = LoadLangString("IDS_SWITCHROOMID");
        const int before = told(text);
        const std::vector<BYTE> body = order(std::string(63, '7'));
        chair->SendUserData(memberId, TD_SWITCH_CONF, body.data(), static_cast<WORD>(body.size()));
        ASSERT_TRUE(WaitUntil([&] { return told(text) == before + 1; })) << language;
        member->Chat()->SelectTab(CDlgChat::kSystemTab);
        logintest::SaveShot(member.get(), QStringLiteral("room_switch_refused_%1")
                                              .arg(QLatin1String(std::string(language) == "English" ? "en" : "zh")));
    }
    EXPECT_FALSE(member->IsReleased());
    EXPECT_FALSE(std::ifstream(ran).good()) << "the room-switch program never started";
    EXPECT_TRUE(member->FindUser(chairId) != nullptr) << "still in the room";
}

TEST_F(RelayData, ChatLineReachesTheOtherClientWithItsSender)
{
    ASSERT_TRUE(chair->Chat()->SendChat("大家好，开始开会"));
    ASSERT_TRUE(WaitUntil([&] { return History(*member).find("大家好，开始开会") != std::string::npos; }));
    EXPECT_NE(History(*member).find(") alice 对 所有人 说： 大家好，开始开会"), std::string::npos) << History(*member);
    EXPECT_EQ(History(*chair).find("错误"), std::string::npos);
}

TEST_F(RelayData, FileOfferBodyCarriesTheNameLengthAndItsEnd)
{
    const std::string name(100, 'n');
    chair->FileTransfer()->FileSend()->SendFileOffer(memberId, "0123456789abcdef0123456789abcdef0123", name.c_str(),
                                                     5000, 0);
    chair->FileTransfer()->FileSend()->SendFileReply(memberId, "0123456789abcdef0123456789abcdef0123-and-more", 1);
    // The chair's requests as the server received them: the transmit header, then the body.
    std::vector<CConfServer::Bytes> bodies;
    auto fileBodies = [&] {
        bodies.clear();
        for (const CConfServer::Bytes& message : servers.Conf().Received(0)) {
            ST_REQUEST_TRANSMIT_DATA head{};
            if (message.size() < sizeof(head))
                continue;
            std::memcpy(&head, message.data(), sizeof(head));
            if (head.head.wCmdID == REQUEST_TRANSMIT_DATA &&
                (head.wKind == TD_FILE_OFFER || head.wKind == TD_FILE_REPLY))
                bodies.emplace_back(message.begin() + sizeof(head), message.end());
        }
        return bodies.size() == 2;
    };
    ASSERT_TRUE(WaitUntil([&] { return member->FileTransfer()->ReceiveRows() == 1 && fileBodies(); }));
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].size(), 144u);
    EXPECT_EQ(bodies[0][42], 100);
    EXPECT_EQ(bodies[0].back(), 0);
    // A longer transfer id is cut to 36 characters and its terminator.
    ASSERT_EQ(bodies[1].size(), 38u);
    EXPECT_EQ(bodies[1][37], 0);
    EXPECT_EQ(std::string(member->FileTransfer()->ReceiveRecord(0).szFileID), "0123456789abcdef0123456789abcdef0123");
}

TEST_F(RelayData, RepliesFromUnknownMembersAndForeignBroadcastsChangeNothing)
{
    const std::size_t before = History(*member).size();
    const BYTE refusal[5] = {0, 0, 0, 0, 0};
    member->OnTransmitData(memberId, 400, TD_REMOTE_CONTROL_REPLY, refusal, sizeof(refusal));
    EXPECT_EQ(History(*member).size(), before);

    std::vector<BYTE> on = {1, 0, 0, 0, 9, 0, 0, 0};
    std::memcpy(on.data() + 2, &chairId, 2);
    ChairPresents();
    FromChair(TD_SCREEN_BROADCAST, on);
    ASSERT_EQ(member->ScreenShareController().ScreenBroadcastState(), 2);
    // Stopping one's own broadcast while viewing another's leaves the view alone.
    member->ScreenShareController().StopScreenBroadcast();
    EXPECT_EQ(member->ScreenShareController().ScreenBroadcastState(), 2);
    EXPECT_EQ(member->ScreenShare()->ViewedUser(), chairId);
}

// Device settings of another member are the chair's to change: a member's order is
// refused, the chair's reaches the device dialog.
TEST_F(RelayData, DeviceSettingsOnlyFromTheChair)
{
    const std::vector<BYTE> settings(kSetDeviceParamSize, 1);
    const int chairBefore = chair->Device()->SetParams();
    member->SendUserData(chairId, TD_SET_PARAM, settings.data(), static_cast<WORD>(settings.size()));
    // A chat line behind it on the same link tells that the order was handled.
    member->SendUserData(chairId, TD_CHAT_TEXT, "\0\0\0\0o\0k\0\0\0", 10);
    ASSERT_TRUE(WaitUntil([&] { return History(*chair).find("ok") != std::string::npos; }));
    EXPECT_EQ(chair->Device()->SetParams(), chairBefore);

    const int memberBefore = member->Device()->SetParams();
    FromChair(TD_SET_PARAM, settings);
    EXPECT_EQ(member->Device()->SetParams(), memberBefore + 1);
}

TEST(RelayLayout, StateBeforeTheDataLinkWaitsForItInChairMode)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers({{"alice", "secret1"}, {"bob", "secret2"}}, 1, false);
    auto chair = LoginFrame(servers, "alice", "secret1");
    auto member = LoginFrame(servers, "bob", "secret2");
    ASSERT_TRUE(chair && member);
    const WORD chairId = chair->GetMyUserID();
    TakeChair(*chair);
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_INFO* seen = chair->FindUser(chairId);
        return seen && seen->bUserType == 0;
    }));
    chair->AwardLeading(chairId, 2);
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_INFO* seen = member->FindUser(chairId);
        const ST_USER_INFO* own = chair->FindUser(chairId);
        return seen && seen->bLeadingStatus == 2 && own && own->bLeadingStatus == 2;
    }));
    const int start = member->LayoutId();
    ASSERT_NE(start, 8);
    // The presenter sends its layout state whenever its own layout is laid out again (a
    // prompt, a resize), so the state the member holds is the presenter's own: layout 8
    // from here on.
    chair->SetLayout(8);
    ASSERT_EQ(chair->LayoutId(), 8);
    chair->SendUserData(member->GetMyUserID(), TD_CHAT_TEXT, "\0\0\0\0m\0a\0r\0k\0\0\0", 14);
    ASSERT_TRUE(WaitUntil([&] { return History(*member).find("mark") != std::string::npos; }));
    EXPECT_FALSE(member->Room().Layout().IsDataLinkReady());
    EXPECT_EQ(member->LayoutId(), start);

    // The data link's first report, even a failed one, applies the pending state.
    member->OnLoginStreamServer(FALSE);
    ASSERT_TRUE(WaitUntil([&] { return member->Room().Layout().IsDataLinkReady(); }));
    EXPECT_EQ(member->LayoutId(), 8);
    EXPECT_NE(History(*member).find("音视频数据通道经服务器中转"), std::string::npos);
}
