// Relayed data through the room's table, without servers or widgets: every kind reaches
// its receiver at its minimum length and not one byte short (nor one byte over where the
// length is exact), orders need the sender's right, and each body's fields arrive read out.

#include <sstream>

#include "client/tests/RoomTestSupport.h"
#include "common/testing/TraceCapture.h"

using namespace roomtest;
using ::testing::_;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;

namespace {

// The refusal lines of what the trace log wrote (its lines end in CR LF).
std::vector<std::string> Refusals(const std::string& trace)
{
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r'))
            line.pop_back();
        if (line.ends_with(" refused"))
            lines.push_back(line);
    }
    return lines;
}

constexpr WORD kChairPresenter = 12;  // chair and presenter: may send every kind
constexpr WORD kAttendee = 16;        // neither

struct KindCase {
    const char* name;
    WORD kind;
    WORD minLength;
    bool exact;  // a longer body is refused too
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

// The room with a member who is chair and presenter, an attendee, and the data link up.
class RoomRelay : public RoomTest {
protected:
    RoomRelay()
    {
        ST_USER_INFO& lead = Member(kChairPresenter, "lead", kUserTypeChair);
        lead.bLeadingStatus = kPresenter;
        Member(kAttendee, "ann");
        room.Layout().SetDataLinkReady();
    }
};

class RelayKinds : public RoomRelay, public ::testing::WithParamInterface<KindCase> {
protected:
    // A body of length bytes; the form byte of a file offer says "cancelled" so the offer's
    // own name rule does not apply.
    std::vector<BYTE> Body(WORD length) const
    {
        std::vector<BYTE> body(length, 0);
        if (GetParam().kind == TD_FILE_OFFER && length > 0)
            body[0] = 1;
        if (GetParam().kind == TD_PRIVATE_SPEEK && length >= 2)
            body[0] = kChairPresenter;  // the sender's own leaving
        return body;
    }
};

}  // namespace

TEST_P(RelayKinds, PassesAtItsMinimumLengthAndNotOneByteShort)
{
    const KindCase& c = GetParam();
    EXPECT_TRUE(Relay(kChairPresenter, c.kind, Body(c.minLength))) << "minimum length";
    if (c.minLength > 0) {
        EXPECT_FALSE(Relay(kChairPresenter, c.kind, Body(c.minLength - 1))) << "one byte short";
    }
    EXPECT_EQ(Relay(kChairPresenter, c.kind, Body(c.minLength + 1)), !c.exact) << "one byte over";
}

INSTANTIATE_TEST_SUITE_P(Table, RelayKinds,
                         ::testing::Values(KindCase{"Chat", TD_CHAT_TEXT, 0, false},
                                           KindCase{"LayoutState", TD_LAYOUT_STATE, kLayoutStateSize, true},
                                           KindCase{"DeviceParamRequest", TD_GET_PARAM, 0, false},
                                           KindCase{"DeviceParamAnswer", TD_RESP_PARAM, kRespDeviceParamSize, true},
                                           KindCase{"DeviceParamSet", TD_SET_PARAM, kSetDeviceParamSize, true},
                                           KindCase{"CameraControl", TD_CAMERA_CONTROL, 2, false},
                                           KindCase{"ScreenBroadcast", TD_SCREEN_BROADCAST, 8, false},
                                           KindCase{"MediaShare", TD_MEDIA_SHARE, 8, false},
                                           KindCase{"ScreenControlRight", TD_SCREEN_CONTROL_RIGHT, 1, false},
                                           KindCase{"RemoteControlRequest", TD_REMOTE_CONTROL_REQUEST, 1, false},
                                           KindCase{"RemoteControlReply", TD_REMOTE_CONTROL_REPLY, 5, false},
                                           KindCase{"FileOffer", TD_FILE_OFFER, 38, false},
                                           KindCase{"FileReply", TD_FILE_REPLY, 38, false},
                                           KindCase{"SwitchRoom", TD_SWITCH_CONF, 768, true},
                                           KindCase{"PrivateSpeech", TD_PRIVATE_SPEEK, 2, true},
                                           KindCase{"GroupJoin", TD_PRIVATE_GROUP_JOIN, 0, false},
                                           KindCase{"GroupLeave", TD_PRIVATE_GROUP_LEAVE, 0, false}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST_F(RoomRelay, UnknownKindsReachNobody)
{
    for (WORD kind : {WORD{262}, WORD{265}, WORD{273}, WORD{999}})
        EXPECT_FALSE(Relay(kChairPresenter, kind, std::vector<BYTE>(64, 0))) << kind;
}

TEST_F(RoomRelay, LayoutStateOnlyFromThePresenterAndOnlyKnownLayouts)
{
    std::vector<BYTE> state(kLayoutStateSize, 0);
    state[0] = 5;
    EXPECT_CALL(view, FollowLayoutState(_)).Times(0);
    EXPECT_FALSE(Relay(kAttendee, TD_LAYOUT_STATE, state)) << "not the presenter";
    EXPECT_FALSE(Relay(30, TD_LAYOUT_STATE, state)) << "not in the room";
    state[0] = 12;
    Relay(kChairPresenter, TD_LAYOUT_STATE, state);
    ::testing::Mock::VerifyAndClearExpectations(&view);

    state[0] = 5;
    EXPECT_CALL(view, FollowLayoutState(_)).WillOnce([](const BYTE* applied) { EXPECT_EQ(applied[0], 5); });
    EXPECT_TRUE(Relay(kChairPresenter, TD_LAYOUT_STATE, state));
}

// A newcomer may get the presenter's layout before the member list that names her: it waits
// for her (the last one sent) and applies once she is there as presenter; from a member
// who turns out not to be presenter it is refused then. Other kinds do not wait.
TEST_F(RoomRelay, ALayoutFromAMemberNotListedYetWaitsForHim)
{
    room.Relay().WaitForSender(TD_LAYOUT_STATE);
    std::vector<BYTE> state(kLayoutStateSize, 0);
    EXPECT_CALL(view, FollowLayoutState(_)).Times(0);
    for (const BYTE layout : {3, 5}) {
        state[0] = layout;
        EXPECT_FALSE(Relay(40, TD_LAYOUT_STATE, state));
    }
    state[0] = 7;
    EXPECT_FALSE(Relay(44, TD_LAYOUT_STATE, state));
    EXPECT_FALSE(Relay(40, TD_SET_PARAM, std::vector<BYTE>(kSetDeviceParamSize, 0)));
    room.Relay().OnMemberArrived(kAttendee);  // not a sender of any
    ::testing::Mock::VerifyAndClearExpectations(&view);

    Member(44, "late lead").bLeadingStatus = kPresenter;
    EXPECT_CALL(view, FollowLayoutState(_)).WillOnce([](const BYTE* applied) { EXPECT_EQ(applied[0], 7); });
    EXPECT_CALL(devices, OnDeviceParamSet(_)).Times(0);
    room.Relay().OnMemberArrived(44);
    room.Relay().OnMemberArrived(44);  // handed on once
    ::testing::Mock::VerifyAndClearExpectations(&view);

    // The one from 40 was replaced by 44's (one waits per kind).
    Member(40, "late");
    EXPECT_CALL(view, FollowLayoutState(_)).Times(0);
    room.Relay().OnMemberArrived(40);
}

// The room's record of a share as a newcomer reads it: naming a member not listed yet it
// waits for him, then is followed when he is the presenter; the member who comes must be
// the one it names; no share is named by an empty record, this client or no password.
TEST_F(RoomRelay, ARecordNamingAMemberNotListedYetIsFollowedWhenHeComes)
{
    constexpr WORD kLate = 44;
    const ShareAnnouncement record{0, kLate, 0x1234};
    qv::test::TraceCapture trace;
    for (bool media : {false, true}) {
        SCOPED_TRACE(media ? "media share" : "screen broadcast");
        auto follow = [&](const ShareAnnouncement& r, WORD arrived) {
            return media ? mediaRelay.FollowRecord(r, kOwnId, arrived) : screenRelay.FollowRecord(r, kOwnId, arrived);
        };
        EXPECT_FALSE(follow(record, 0));
        EXPECT_FALSE(follow(ShareAnnouncement{0, 0, 1}, 0));
        EXPECT_FALSE(follow(ShareAnnouncement{0, kOwnId, 1}, 0));
        EXPECT_FALSE(follow(ShareAnnouncement{0, kChairPresenter, 0}, 0));
        EXPECT_FALSE(follow(ShareAnnouncement{0, kChairPresenter, 1}, kAttendee)) << "another member came";
        EXPECT_TRUE(follow(ShareAnnouncement{0, kChairPresenter, 1}, kChairPresenter));
    }
    EXPECT_THAT(Refusals(trace.Text()), ::testing::IsEmpty()) << "waiting is no refusal";
    table.Add(kLate, "late", 1).bLeadingStatus = kPresenter;
    EXPECT_TRUE(screenRelay.FollowRecord(record, kOwnId, kLate));
    EXPECT_TRUE(mediaRelay.FollowRecord(record, kOwnId, 0));
}

TEST_F(RoomRelay, RoomSwitchAndDeviceSettingsOnlyFromTheChair)
{
    EXPECT_CALL(receiver, OnSwitchRoom(_)).Times(0);
    EXPECT_CALL(devices, OnDeviceParamSet(_)).Times(0);
    EXPECT_FALSE(Relay(kAttendee, TD_SWITCH_CONF, std::vector<BYTE>(sizeof(ST_ROOM_INFO), 0)));
    EXPECT_FALSE(Relay(kAttendee, TD_SET_PARAM, std::vector<BYTE>(kSetDeviceParamSize, 0)));
    EXPECT_FALSE(Relay(30, TD_SET_PARAM, std::vector<BYTE>(kSetDeviceParamSize, 0))) << "not in the room";
    ::testing::Mock::VerifyAndClearExpectations(&receiver);
    ::testing::Mock::VerifyAndClearExpectations(&devices);

    ST_ROOM_INFO order{};
    std::snprintf(order.szRoomID, sizeof(order.szRoomID), "202");
    std::snprintf(order.szUserName, sizeof(order.szUserName), "ann");
    std::vector<BYTE> body(sizeof(order));
    std::memcpy(body.data(), &order, sizeof(order));
    EXPECT_CALL(receiver, OnSwitchRoom(_)).WillOnce([](const ST_ROOM_INFO& room) {
        EXPECT_STREQ(room.szRoomID, "202");
        EXPECT_STREQ(room.szUserName, "ann");
    });
    EXPECT_CALL(devices, OnDeviceParamSet(Field(&DeviceParamSet::sender, kChairPresenter)));
    EXPECT_TRUE(Relay(kChairPresenter, TD_SWITCH_CONF, body));
    EXPECT_TRUE(Relay(kChairPresenter, TD_SET_PARAM, std::vector<BYTE>(kSetDeviceParamSize, 0)));
}

TEST_F(RoomRelay, FieldsArriveReadOut)
{
    // Six bytes: a colour and an empty text with its NUL.
    EXPECT_CALL(chat, OnChatText(AllOf(Field(&ChatText::target, kOwnId), Field(&ChatText::sender, kAttendee),
                                       Field(&ChatText::readable, true), Field(&ChatText::text, u""))));
    EXPECT_CALL(devices, OnDeviceParamRequest(kChairPresenter));
    EXPECT_CALL(devices, OnCameraControl(AllOf(Field(&CameraCommand::camera, -1), Field(&CameraCommand::command, 7))));
    EXPECT_CALL(screenReceiver, OnScreenBroadcast(Announced(true, kChairPresenter, 0x12345678u)));
    EXPECT_CALL(mediaReceiver, OnMediaShare(AnnouncedState(2, 12, 0x12345678u)));
    EXPECT_CALL(screenReceiver, OnScreenControlRight(1));
    EXPECT_CALL(screenReceiver, OnRemoteControlRequest(kAttendee, 3));
    EXPECT_CALL(screenReceiver, OnRemoteControlReply(kAttendee, 1, 0x0A0B0C0Du));
    const std::vector<BYTE> announcement = {1, 0, 12, 0, 0x78, 0x56, 0x34, 0x12};
    std::vector<BYTE> restart = announcement;
    restart[0] = 2;
    Relay(kAttendee, TD_CHAT_TEXT, std::vector<BYTE>(6, 0));
    Relay(kChairPresenter, TD_GET_PARAM, {});
    Relay(kChairPresenter, TD_CAMERA_CONTROL, {0xFF, 7});
    Relay(kChairPresenter, TD_SCREEN_BROADCAST, announcement);
    Relay(kChairPresenter, TD_MEDIA_SHARE, restart);
    Relay(kChairPresenter, TD_SCREEN_CONTROL_RIGHT, {1});
    Relay(kAttendee, TD_REMOTE_CONTROL_REQUEST, {3});
    Relay(kAttendee, TD_REMOTE_CONTROL_REPLY, {1, 0x0D, 0x0C, 0x0B, 0x0A});
}

// A fake announcement cannot turn the members' screen windows to another screen: only the
// presenter announces, only his own screen, and only he or the running broadcaster ends it.
TEST_F(RoomRelay, OnlyThePresenterAnnouncesAScreenBroadcastOfHisOwnScreen)
{
    static_assert(kChairPresenter == 12);
    const std::vector<BYTE> ownScreen = {1, 0, 12, 0, 1, 0, 0, 0};
    const std::vector<BYTE> attendeesScreen = {1, 0, 16, 0, 1, 0, 0, 0};
    const std::vector<BYTE> off(8, 0);
    EXPECT_CALL(screenReceiver, OnScreenBroadcast(_)).Times(0);
    Relay(kAttendee, TD_SCREEN_BROADCAST, attendeesScreen);  // not the presenter
    Relay(kAttendee, TD_SCREEN_BROADCAST, ownScreen);
    Relay(kChairPresenter, TD_SCREEN_BROADCAST, attendeesScreen);  // another member's screen
    Relay(kAttendee, TD_SCREEN_BROADCAST, off);                    // nothing of his runs
    Relay(30, TD_SCREEN_BROADCAST, off);                           // not in the room
    ::testing::Mock::VerifyAndClearExpectations(&screenReceiver);

    {
        ::testing::InSequence order;
        EXPECT_CALL(screenReceiver, OnScreenBroadcast(Announced(true, kChairPresenter, 1u)));
        EXPECT_CALL(screenReceiver, OnScreenBroadcast(Announced(false, 0, 0u)));
    }
    Relay(kChairPresenter, TD_SCREEN_BROADCAST, ownScreen);
    Relay(kAttendee, TD_SCREEN_BROADCAST, off);
    // The broadcaster who lost the presenter role ends his broadcast.
    room.OnUserLeadingStatus(kChairPresenter, 0, 0);
    Relay(kChairPresenter, TD_SCREEN_BROADCAST, off);
}

// Another member's camera moves only for the members the video menu offers camera control
// to: the chair and the presenter. A member repeating a refused command is logged once.
TEST_F(RoomRelay, CameraCommandsOnlyFromTheChairOrThePresenter)
{
    qv::test::TraceCapture trace;
    const std::vector<BYTE> left = {0, 1};
    ST_USER_INFO& ann = *table.FindUser(kAttendee);
    EXPECT_CALL(devices, OnCameraControl(_)).Times(0);
    EXPECT_FALSE(Relay(kAttendee, TD_CAMERA_CONTROL, left));
    EXPECT_FALSE(Relay(kAttendee, TD_CAMERA_CONTROL, {0, 5}));
    EXPECT_FALSE(Relay(kAttendee, TD_CAMERA_CONTROL, {0, 0}));
    EXPECT_FALSE(Relay(30, TD_CAMERA_CONTROL, left)) << "not in the room";
    EXPECT_THAT(Refusals(trace.Text()),
                ElementsAre("relayed data 263 from 16 refused", "relayed data 263 from 30 refused"));
    ::testing::Mock::VerifyAndClearExpectations(&devices);

    EXPECT_CALL(devices, OnCameraControl(Field(&CameraCommand::sender, kAttendee))).Times(2);
    ann.bLeadingStatus = kPresenter;
    EXPECT_TRUE(Relay(kAttendee, TD_CAMERA_CONTROL, left)) << "the presenter";
    ann.bLeadingStatus = kLeadingNone;
    ann.bUserType = kUserTypeChair;
    EXPECT_TRUE(Relay(kAttendee, TD_CAMERA_CONTROL, left)) << "the chair";
}

// Private groups are formed and taken apart by the chair's group dialogs, and a member
// tells of his own leaving only: an attendee outside the group cannot make a member leave
// it, put him into one, or speak for another. Each refusal is logged once per sender.
TEST_F(RoomRelay, GroupOrdersOnlyFromTheChairAndLeavingNoticesOnlyOfTheSender)
{
    constexpr WORD kBob = 20;
    Member(kBob, "bob").bSpeekStatus = kSpeaking;
    table.SetGroup(kBob, 7);
    table.SetGroup(kOwnId, 7, kPublicGroup, kSpeakNone);
    qv::test::TraceCapture trace;
    EXPECT_CALL(command, SendUserData(_, _, _, _)).Times(0);
    EXPECT_CALL(command, RequestSpeek()).Times(0);
    EXPECT_CALL(view, StartRecvAudio(_, _)).Times(0);
    EXPECT_CALL(view, StopRecvAudio(_)).Times(0);
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_FALSE(Relay(kAttendee, TD_PRIVATE_GROUP_LEAVE, {}));
        EXPECT_FALSE(Relay(kAttendee, TD_PRIVATE_GROUP_JOIN, {}));
        Relay(kAttendee, TD_PRIVATE_SPEEK, {kBob, 0});  // bob has not left
    }
    EXPECT_FALSE(Relay(30, TD_PRIVATE_GROUP_LEAVE, {})) << "not in the room";
    EXPECT_EQ(room.Members().OwnGroup(), 7u);
    EXPECT_TRUE(groupWrites.empty());
    EXPECT_THAT(Refusals(trace.Text()),
                ElementsAre("relayed data 276 from 16 refused", "relayed data 275 from 16 refused",
                            "TD_PRIVATE_SPEEK from 16 refused", "relayed data 276 from 30 refused"));
    ::testing::Mock::VerifyAndClearExpectations(&command);
    ::testing::Mock::VerifyAndClearExpectations(&view);

    // The chair's order to leave is followed, and bob's own notice of his leaving brings
    // his voice back into the public room.
    EXPECT_CALL(command, SendUserData(0, TD_PRIVATE_SPEEK, _, 2));
    EXPECT_TRUE(Relay(kChairPresenter, TD_PRIVATE_GROUP_LEAVE, {}));
    EXPECT_EQ(room.Members().OwnGroup(), kPublicGroup);
    ASSERT_EQ(groupWrites.size(), 1u);
    EXPECT_EQ(groupWrites[0].userId, kOwnId);
    table.SetGroup(kBob, kPublicGroup, 7);
    EXPECT_CALL(view, StartRecvAudio(kBob, _));
    EXPECT_TRUE(Relay(kBob, TD_PRIVATE_SPEEK, {kBob, 0}));
}

// Our device settings are shown to those the member menus offer them to: the chair and the
// presenter.
TEST_F(RoomRelay, DeviceSettingsQuestionsOnlyFromTheChairOrThePresenter)
{
    qv::test::TraceCapture trace;
    ST_USER_INFO& ann = *table.FindUser(kAttendee);
    EXPECT_CALL(devices, OnDeviceParamRequest(_)).Times(0);
    EXPECT_FALSE(Relay(kAttendee, TD_GET_PARAM, {}));
    EXPECT_FALSE(Relay(kAttendee, TD_GET_PARAM, {}));
    EXPECT_FALSE(Relay(30, TD_GET_PARAM, {})) << "not in the room";
    EXPECT_THAT(Refusals(trace.Text()),
                ElementsAre("relayed data 259 from 16 refused", "relayed data 259 from 30 refused"));
    ::testing::Mock::VerifyAndClearExpectations(&devices);

    EXPECT_CALL(devices, OnDeviceParamRequest(kAttendee)).Times(2);
    ann.bLeadingStatus = kPresenter;
    EXPECT_TRUE(Relay(kAttendee, TD_GET_PARAM, {})) << "the presenter";
    ann.bLeadingStatus = kLeadingNone;
    ann.bUserType = kUserTypeChair;
    EXPECT_TRUE(Relay(kAttendee, TD_GET_PARAM, {})) << "the chair";
}

// Steering a broadcast is granted and taken back only by the member whose screen is
// viewed, whether this client learnt of it by his announcement or by the room's record.
TEST_F(RoomRelay, OnlyTheBroadcasterGrantsOrRevokesSteeringHisScreen)
{
    constexpr WORD kCarol = 20;
    Member(kCarol, "carol");
    EXPECT_CALL(screenReceiver, OnScreenControlRight(_)).Times(0);
    Relay(kChairPresenter, TD_SCREEN_CONTROL_RIGHT, {1});  // no broadcast runs
    Relay(kChairPresenter, TD_SCREEN_BROADCAST, {1, 0, 12, 0, 1, 0, 0, 0});
    Relay(kCarol, TD_SCREEN_CONTROL_RIGHT, {0});  // a third member
    Relay(kCarol, TD_SCREEN_CONTROL_RIGHT, {1});
    ::testing::Mock::VerifyAndClearExpectations(&screenReceiver);

    {
        ::testing::InSequence order;
        EXPECT_CALL(screenReceiver, OnScreenControlRight(1));
        EXPECT_CALL(screenReceiver, OnScreenControlRight(0));
        EXPECT_CALL(screenReceiver, OnScreenControlRight(1));
    }
    Relay(kChairPresenter, TD_SCREEN_CONTROL_RIGHT, {1});
    Relay(kCarol, TD_SCREEN_CONTROL_RIGHT, {0});
    Relay(kChairPresenter, TD_SCREEN_CONTROL_RIGHT, {0});
    Relay(kChairPresenter, TD_SCREEN_BROADCAST, std::vector<BYTE>(8, 0));
    Relay(kChairPresenter, TD_SCREEN_CONTROL_RIGHT, {0});  // nothing runs any more

    // A member who came in later views the broadcast by the room's record.
    ASSERT_TRUE(screenRelay.AdmitRecord(ShareAnnouncement{0, kChairPresenter, 1}));
    Relay(kCarol, TD_SCREEN_CONTROL_RIGHT, {0});
    Relay(kChairPresenter, TD_SCREEN_CONTROL_RIGHT, {1});
}

// The room's record of a running share is written by whoever likes: a member who joins
// later follows it only when it names the presenter.
TEST_F(RoomRelay, ARecordOfAShareIsFollowedOnlyWhenItNamesThePresenter)
{
    for (bool media : {false, true}) {
        SCOPED_TRACE(media ? "media share" : "screen broadcast");
        auto admit = [&](WORD userId) {
            const ShareAnnouncement record{0, userId, 0x1234};
            return media ? mediaRelay.AdmitRecord(record) : screenRelay.AdmitRecord(record);
        };
        EXPECT_FALSE(admit(kAttendee));
        EXPECT_FALSE(admit(30)) << "not in the room";
        EXPECT_TRUE(admit(kChairPresenter));
    }
}

// A media share is announced only by the presenter, of his own; a stop from anyone else
// does not end it, and the sharer who lost the presenter role still ends his own.
TEST_F(RoomRelay, OnlyThePresenterAnnouncesAMediaShareAndOnlyHeOrTheSharerStopsIt)
{
    const std::vector<BYTE> ownShare = {1, 0, 12, 0, 9, 0, 0, 0};
    const std::vector<BYTE> attendeesShare = {1, 0, 16, 0, 9, 0, 0, 0};
    const std::vector<BYTE> restart = {2, 0, 16, 0, 9, 0, 0, 0};
    const std::vector<BYTE> stop(8, 0);
    EXPECT_CALL(mediaReceiver, OnMediaShare(_)).Times(0);
    Relay(kAttendee, TD_MEDIA_SHARE, attendeesShare);  // not the presenter
    Relay(kAttendee, TD_MEDIA_SHARE, restart);
    Relay(kChairPresenter, TD_MEDIA_SHARE, attendeesShare);  // another member's share
    Relay(kAttendee, TD_MEDIA_SHARE, stop);                  // nothing of his runs
    ::testing::Mock::VerifyAndClearExpectations(&mediaReceiver);

    {
        ::testing::InSequence order;
        EXPECT_CALL(mediaReceiver, OnMediaShare(AnnouncedState(1, kChairPresenter, 9u)));
        EXPECT_CALL(mediaReceiver, OnMediaShare(AnnouncedState(0, 0, 0u)));
    }
    Relay(kChairPresenter, TD_MEDIA_SHARE, ownShare);
    Relay(kAttendee, TD_MEDIA_SHARE, stop);
    Relay(30, TD_MEDIA_SHARE, stop);
    table.FindUser(kChairPresenter)->bLeadingStatus = kLeadingNone;
    Relay(kChairPresenter, TD_MEDIA_SHARE, stop);
}

TEST_F(RoomRelay, FileReplyCarriesItsTransferIdTerminated)
{
    std::vector<BYTE> body(38, 'x');
    body[0] = 1;  // accepted; the id fills all 37 bytes with no NUL of its own
    EXPECT_CALL(files, OnFileReply(AllOf(Field(&FileReply::answer, FileAnswer::Accepted),
                                         Field(&FileReply::transferId, std::string(36, 'x')),
                                         Field(&FileReply::sender, kAttendee))));
    EXPECT_TRUE(Relay(kAttendee, TD_FILE_REPLY, body));
}

TEST_F(RoomRelay, FileOfferNameMustLieInsideTheBody)
{
    auto offer = [](BYTE nameLength, std::size_t bodyNameBytes) {
        std::vector<BYTE> body(44 + bodyNameBytes, 0);
        body[kFileOfferNameLengthAt] = nameLength;
        return body;
    };
    EXPECT_CALL(files,
                OnFileOffer(AllOf(Field(&FileOffer::form, FileOfferForm::Offer), Field(&FileOffer::sender, kAttendee))))
        .Times(1);
    EXPECT_TRUE(Relay(kAttendee, TD_FILE_OFFER, offer(10, 10))) << "name and NUL inside";
    Relay(kAttendee, TD_FILE_OFFER, offer(10, 9));
    Relay(kAttendee, TD_FILE_OFFER, std::vector<BYTE>(43, 0));
    ::testing::Mock::VerifyAndClearExpectations(&files);

    EXPECT_CALL(files, OnFileOffer(_)).Times(0);
    std::vector<BYTE> unknownForm(38, 0);
    unknownForm[0] = 3;
    Relay(kAttendee, TD_FILE_OFFER, unknownForm);
}
