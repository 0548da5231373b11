// The room's rules without servers or widgets: member notifications become view calls in
// their order, speech and presenter changes decide what is heard and shown, private groups
// form and fall apart, and the presenter's layout waits until it may be applied.

#include "client/tests/RoomTestSupport.h"

using namespace roomtest;
using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrEq;

namespace {

// Matches a member record by id only, so AddMember and UpdateMember expectations do not depend on
// the rest of the copied record.
MATCHER_P(HasId, id, "")
{
    return arg.wUserID == id;
}

// Expected group record with its fields in order: current group, previous group, saved speak
// status.
ST_PRIVATE_GROUP_INFO Group(DWORD current, DWORD previous, BYTE savedSpeak)
{
    return ST_PRIVATE_GROUP_INFO{current, previous, savedSpeak};
}

// Compares all three fields so that a recorded write must match the expected record exactly.
bool operator==(const ST_PRIVATE_GROUP_INFO& a, const ST_PRIVATE_GROUP_INFO& b)
{
    return a.dwGroupID == b.dwGroupID && a.dwPrevGroupID == b.dwPrevGroupID && a.bSpeekStatus == b.bSpeekStatus;
}

}  // namespace

// ---------------------------------------------------------------- members

TEST_F(RoomTest, MembersJoinInOrderAndAreCopiedInTheTablesOrder)
{
    {
        // In this scope the expectations must be met in the written order: each member's AddMember
        // comes before its join line, and member 20's pair comes before 12's and 16's.
        InSequence order;
        for (WORD id : {WORD{20}, WORD{12}, WORD{16}}) {
            EXPECT_CALL(view, AddMember(HasId(id)));
            EXPECT_CALL(view, ShowUserLine(StrEq("IDS_NEWUSER"), id, StrEq("IDS_LOGIN"), nullptr));
        }
    }
    // The ids join out of numeric order, so the copy below shows the table's joining order is kept
    // rather than being sorted by id.
    for (WORD id : {WORD{20}, WORD{12}, WORD{16}})
        room.OnUserAdd(Member(id, "m"));
    std::vector<WORD> ids;
    for (const ST_USER_INFO& user : room.Members().All())
        ids.push_back(user.wUserID);
    // kOwnId (8) comes first because the fixture added this client before any member.
    EXPECT_EQ(ids, (std::vector<WORD>{kOwnId, 20, 12, 16}));
    EXPECT_EQ(table.locks, 0) << "every copy unlocks the table";
}

TEST_F(RoomTest, OwnStatesAndRightsFollowTheOwnRecord)
{
    // Rights are read from the live info and this client's table record on every call, so changing
    // bConfMode or the own record between calls changes the answers with no notification.
    EXPECT_EQ(room.Members().OwnUserType(), 1);
    EXPECT_TRUE(room.Rights().MayManage()) << "free mode";
    info.bConfMode = kRoomModeChair;
    EXPECT_FALSE(room.Rights().MayManage());
    EXPECT_FALSE(room.Rights().MayDirectMembers());
    table.FindUser(kOwnId)->bLeadingStatus = kPresenter;
    EXPECT_TRUE(room.Rights().MayManage());
    EXPECT_TRUE(room.Rights().LeadsLayout());
    table.FindUser(kOwnId)->bLeadingStatus = kLeadingNone;
    table.FindUser(kOwnId)->bUserType = kUserTypeChair;
    EXPECT_TRUE(room.Rights().MayManage());
    EXPECT_TRUE(room.Rights().MayDirectMembers());
    EXPECT_FALSE(room.Rights().LeadsLayout());
}

TEST_F(RoomTest, CamerasNoLongerPresentStopShowing)
{
    ST_USER_INFO& ann = Member(16, "ann");
    // Only bit 0 is set. The expectations keep camera 16 and stop 17, 18 and 19, which matches bit
    // i standing for camera 16+i.
    ann.bHasVideo = 0x01;
    EXPECT_CALL(view, StopMemberCamera(16)).Times(0);
    EXPECT_CALL(view, StopMemberCamera(17));
    EXPECT_CALL(view, StopMemberCamera(18));
    EXPECT_CALL(view, StopMemberCamera(19));
    EXPECT_CALL(view, UpdateMember(HasId(16)));
    room.OnUserDeviceInfo(ann);
}

TEST_F(RoomTest, LeavingMemberOfAGroupOfTwoTakesThisClientBackToThePublicRoom)
{
    Member(16, "ann");
    // This client and ann are the only two in the group, so when ann leaves, this client is alone.
    // The expectations show it asks to speak again and sends a two-byte TD_PRIVATE_SPEEK to user
    // 0.
    table.SetGroup(kOwnId, 0x00088001, 0, kSpeakNone);
    table.SetGroup(16, 0x00088001);
    EXPECT_CALL(command, RequestSpeek());
    EXPECT_CALL(command, SendUserData(0, TD_PRIVATE_SPEEK, _, 2));
    EXPECT_CALL(view, RemoveMember(16));
    room.OnUserRemove(16);
    ASSERT_EQ(groupWrites.size(), 1u);
    EXPECT_EQ(groupWrites[0].userId, kOwnId);
    // The group ends by writing current group 0, the old group as previous, and no saved speech.
    EXPECT_TRUE(groupWrites[0].info == Group(0, 0x00088001, kSpeakNone));
    EXPECT_EQ(room.Members().OwnGroup(), kPublicGroup);
}

// ---------------------------------------------------------------- speech

TEST_F(RoomTest, PublicSpeechOfAnotherMemberIsShownAndHeard)
{
    Member(16, "ann");
    EXPECT_CALL(view, SetUserSpeakStatus(16, kSpeaking));
    EXPECT_CALL(view, ShowUserLine(StrEq("IDS_USER"), 16, StrEq("IDS_GETSPEAKK"), nullptr));
    EXPECT_CALL(view, StartRecvAudio(16, 0xBEEFu));
    room.OnSpeekStatus(16, kSpeaking, 0, 0xBEEF);
    // The value passed to OnSpeekStatus reaches both StartRecvAudio and the member's record.
    EXPECT_EQ(CRoomMembers::SpeakParam(*table.FindUser(16)), 0xBEEFu) << "kept for later";
    ::testing::Mock::VerifyAndClearExpectations(&view);

    EXPECT_CALL(view, ShowUserLine(StrEq("IDS_USER"), 16, StrEq("IDS_LOSESPEAKK"), nullptr));
    EXPECT_CALL(view, StopRecvAudio(16));
    // An ending with kEndTakenAway shows the lose-speech line and stops this member's audio.
    room.OnSpeekStatus(16, kSpeakNone, kEndTakenAway, 0);
}

TEST_F(RoomTest, OwnSpeechTurnsTheMicrophoneOnAndOff)
{
    {
        // The own speech list entry, microphone, prompt and panel must change in exactly this
        // order.
        InSequence order;
        EXPECT_CALL(view, SetUserSpeakStatus(kOwnId, kSpeaking));
        EXPECT_CALL(view, EnableSpeak(true));
        EXPECT_CALL(view, ShowKeyStatusAndPrompt(StrEq("IDS_GETSPEAK")));
        EXPECT_CALL(view, ShowOwnSpeakStatus(kSpeaking));
    }
    room.OnSpeekStatus(kOwnId, kSpeaking, 0, 1);
    ::testing::Mock::VerifyAndClearExpectations(&view);

    // An ending for another reason changes the list and the panel and says nothing.
    EXPECT_CALL(view, ShowKeyStatusAndPrompt(_)).Times(0);
    EXPECT_CALL(view, EnableSpeak(_)).Times(0);
    EXPECT_CALL(view, SetUserSpeakStatus(kOwnId, kSpeakNone));
    EXPECT_CALL(view, ShowOwnSpeakStatus(kSpeakNone));
    room.OnSpeekStatus(kOwnId, kSpeakNone, 3, 0);
}

TEST_F(RoomTest, SpeechAcrossGroupsIsOnlyListed)
{
    Member(16, "ann");
    // Ann is in a private group and this client is still public, so her speech only changes her
    // list entry: no line is shown and no audio starts.
    table.SetGroup(16, 0x00108001);
    EXPECT_CALL(view, SetUserSpeakStatus(16, kSpeaking));
    EXPECT_CALL(view, StartRecvAudio(_, _)).Times(0);
    EXPECT_CALL(view, ShowUserLine(_, _, _, _)).Times(0);
    room.OnSpeekStatus(16, kSpeaking, 0, 5);
    ::testing::Mock::VerifyAndClearExpectations(&view);

    // In the same private group: heard, with the group's own line.
    table.SetGroup(kOwnId, 0x00108001);
    EXPECT_CALL(view, ShowUserLine(StrEq("IDS_USER"), 16, StrEq("IDS_ENTERPRIVATESPEAK_O"), nullptr));
    EXPECT_CALL(view, StartRecvAudio(16, 5u));
    room.OnSpeekStatus(16, kSpeaking, 0, 5);
}

TEST_F(RoomTest, SpeechOfAnUnknownMemberChangesNothing)
{
    EXPECT_CALL(view, SetUserSpeakStatus(_, _)).Times(0);
    // Id 40 was never added, so there is no record and the list does not change.
    room.OnSpeekStatus(40, kSpeaking, 0, 5);
}

TEST_F(RoomTest, StopAllSpeechSparesThePresenter)
{
    Member(16, "ann");
    Member(20, "bob").bLeadingStatus = kPresenter;
    Member(24, "cy");
    // Every shown status defaults to speaking except 24. StopAllSpeech goes by the view's shown
    // status, so 24 gets no award and bob is spared as presenter, which leaves this client and
    // ann.
    ON_CALL(view, ShownSpeakStatus(_)).WillByDefault(Return(kSpeaking));
    ON_CALL(view, ShownSpeakStatus(24)).WillByDefault(Return(kSpeakNone));
    EXPECT_CALL(command, AwardSpeek(kOwnId, kSpeakNone));
    EXPECT_CALL(command, AwardSpeek(16, kSpeakNone));
    room.StopAllSpeech();
}

// ---------------------------------------------------------------- presenter and chair

TEST_F(RoomTest, BecomingPresenterShowsTheFirstPresentCamera)
{
    ST_USER_INFO& me = *table.FindUser(kOwnId);
    me.bVideoDevicesCount = 3;
    // Three devices with mask 0x06: bit 0 is clear and bit 1 is set, so the first present camera
    // is kOwnId+1, and that id is the one RecvVideo is expected to receive.
    me.bHasVideo = 0x06;
    EXPECT_CALL(view, ShowKeyStatusAndPrompt(StrEq("IDS_YOUGETPRE")));
    EXPECT_CALL(command, RecvVideo(kOwnId + 1, true));
    EXPECT_CALL(view, SetUserLeadingStatus(kOwnId, kPresenter));
    EXPECT_CALL(view, GrantEditRight(true, true));
    EXPECT_CALL(view, SetWhiteboardMode(1));
    EXPECT_CALL(view, ShowOwnLeadingStatus(kPresenter));
    room.OnUserLeadingStatus(kOwnId, kPresenter, 0);
}

TEST_F(RoomTest, LosingOwnPresenterRoleEndsTheSharesAndLeavesTheShareDisplay)
{
    // The main display shows the media share, so losing the role is expected to move it back to
    // the whiteboard.
    ON_CALL(view, CurrentMainDisplay()).WillByDefault(Return(kMainDisplayMediaShare));
    EXPECT_CALL(view, ShowOnMainDisplay(kMainDisplayWhiteboard));
    EXPECT_CALL(view, StopOwnMediaShare());
    EXPECT_CALL(view, ShowKeyStatusAndPrompt(StrEq("IDS_YOULOSEPRE")));
    EXPECT_CALL(view, StopOwnScreenBroadcast());
    EXPECT_CALL(view, GrantEditRight(true, false));
    EXPECT_CALL(view, SetWhiteboardMode(0));
    room.OnUserLeadingStatus(kOwnId, kLeadingNone, kEndTakenAway);
}

TEST_F(RoomTest, AnotherMembersPresenterChangesAreNamed)
{
    Member(16, "ann");
    EXPECT_CALL(view, ShowUserLine(StrEq("IDS_USER"), 16, StrEq("IDS_GETPRE"), nullptr));
    // The fixture is in free mode, so when another member presents, this client's edit right and
    // whiteboard mode are expected to be reset to off.
    EXPECT_CALL(view, GrantEditRight(false, false));
    EXPECT_CALL(view, SetWhiteboardMode(0));
    EXPECT_CALL(view, ShowOwnLeadingStatus(_)).Times(0);
    room.OnUserLeadingStatus(16, kPresenter, 0);
    ::testing::Mock::VerifyAndClearExpectations(&view);

    // Screen share on the main display: when another member's role ends, the display returns to
    // the whiteboard and viewing of shares stops.
    ON_CALL(view, CurrentMainDisplay()).WillByDefault(Return(kMainDisplayScreenShare));
    EXPECT_CALL(view, ShowOnMainDisplay(kMainDisplayWhiteboard));
    EXPECT_CALL(view, StopViewingShares());
    EXPECT_CALL(view, ShowUserLine(StrEq("IDS_USER"), 16, StrEq("IDS_LOSEPRE"), nullptr));
    room.OnUserLeadingStatus(16, kLeadingNone, kEndTakenAway);
}

// Every presenter change that moves the capture frame tells the screen-share window: the
// own role hides its window entirely, anybody else's role or a role taken away restores it.
TEST_F(RoomTest, PresenterChangesHideOrRestoreTheScreenFrame)
{
    Member(16, "ann");
    struct Case {
        const char* name;
        WORD user;
        BYTE status, extra;
        int calls;  // 0 none, 1 hide, 2 restore
    };
    const Case cases[] = {
        {"own presenter role", kOwnId, kPresenter, 0, 1},
        {"own role taken away", kOwnId, kLeadingNone, kEndTakenAway, 2},
        {"own role given up", kOwnId, kLeadingNone, kEndGivenUp, 0},
        {"own wait", kOwnId, kLeadingWaiting, 0, 0},
        {"another member presents", 16, kPresenter, 0, 2},
        {"another member's role taken away", 16, kLeadingNone, kEndTakenAway, 2},
        {"another member gives up", 16, kLeadingNone, kEndGivenUp, 0},
        {"another member waits", 16, kLeadingWaiting, 0, 0},
    };
    // Expectations are cleared after each case so one case's calls cannot satisfy or break the
    // next, and SCOPED_TRACE names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CALL(view, HideScreenFrame(true)).Times(c.calls == 1 ? 1 : 0);
        EXPECT_CALL(view, HideScreenFrame(false)).Times(c.calls == 2 ? 1 : 0);
        room.OnUserLeadingStatus(c.user, c.status, c.extra);
        ::testing::Mock::VerifyAndClearExpectations(&view);
    }
}

TEST_F(RoomTest, LosingTheChairStopsRecordingUnlessMembersMayRecord)
{
    EXPECT_CALL(view, ShowKeyPrompt(StrEq("IDS_LOSTCHAIR")));
    EXPECT_CALL(view, StopConferenceRecording());
    EXPECT_CALL(view, ShowOwnUserType(1));
    // With the record flag off, going from chair to type 1 stops recording.
    room.OnUserType(kOwnId, 1);
    ::testing::Mock::VerifyAndClearExpectations(&view);

    // Once members are allowed to record, losing the chair again does not stop recording, and
    // becoming chair only shows its prompt.
    info.bPrivateData[CPD_RECORD_FLAG] = 1;
    EXPECT_CALL(view, StopConferenceRecording()).Times(0);
    room.OnUserType(kOwnId, 1);
    EXPECT_CALL(view, ShowKeyPrompt(StrEq("IDS_BECHAIRMAN")));
    room.OnUserType(kOwnId, kUserTypeChair);
}

TEST_F(RoomTest, FreeModeGivesEveryoneTheBoardAndChairModeAsksThePresentersLayout)
{
    EXPECT_CALL(view, GrantEditRight(true, false));
    EXPECT_CALL(view, EndFullScreen());
    EXPECT_CALL(view, ShowRoomMode(kRoomModeFree));
    // Free mode grants editing to everyone, ends full screen and shows the mode.
    room.OnConfMode(kRoomModeFree);
    ::testing::Mock::VerifyAndClearExpectations(&view);

    info.bConfMode = kRoomModeChair;
    table.FindUser(kOwnId)->bLeadingStatus = kPresenter;
    EXPECT_CALL(view, SendOwnLayoutState());
    EXPECT_CALL(view, StopVideoRotation()).Times(0);
    // In chair mode a presenter sends its own layout state and keeps the video rotation; without
    // the presenter role, the rotation stops instead.
    room.OnConfMode(kRoomModeChair);
    ::testing::Mock::VerifyAndClearExpectations(&view);

    table.FindUser(kOwnId)->bLeadingStatus = kLeadingNone;
    EXPECT_CALL(view, StopVideoRotation());
    room.OnConfMode(kRoomModeChair);
}

// ---------------------------------------------------------------- private groups

TEST_F(RoomTest, JoiningASpeakingMemberMovesHisSpeechIntoTheGroup)
{
    // Ann is already speaking, so joining her must first take her public speech away and stop her
    // audio, then send the join, then give her speech back inside the group.
    Member(16, "ann").bSpeekStatus = kSpeaking;
    {
        InSequence order;
        EXPECT_CALL(command, AwardSpeek(16, kSpeakNone));
        EXPECT_CALL(view, StopRecvAudio(16));
        EXPECT_CALL(command, SendUserData(16, TD_PRIVATE_GROUP_JOIN, nullptr, 0));
        EXPECT_CALL(command, AwardSpeek(16, kSpeaking));
    }
    room.Groups().JoinPrivateGroup(16, 0x00088001);
    ASSERT_EQ(groupWrites.size(), 1u);
    EXPECT_EQ(groupWrites[0].userId, 16);
    EXPECT_TRUE(groupWrites[0].info == Group(0x00088001, 0, kSpeaking));
    // Id 40 is not in the table, so no group record is written.
    room.Groups().JoinPrivateGroup(40, 0x00088001);
    EXPECT_EQ(groupWrites.size(), 1u) << "unknown member";
}

TEST_F(RoomTest, GroupMembershipCountsAndDismissal)
{
    Member(16, "ann");
    Member(20, "bob");
    table.SetGroup(16, 7);
    table.SetGroup(20, 7);
    table.SetGroup(kOwnId, 7);
    // The count includes this client: ann, bob and this client make 3.
    EXPECT_EQ(room.Groups().CountGroupMembers(7), 3);
    EXPECT_EQ(room.Groups().CountGroupMembers(kPublicGroup), 0);
    EXPECT_EQ(room.Groups().CountOwnGroupMembers(), 3);
    // Dismissing sends a leave to each of the three members.
    EXPECT_CALL(command, SendUserData(_, TD_PRIVATE_GROUP_LEAVE, nullptr, 0)).Times(3);
    room.Groups().DismissPrivateGroup(7);
}

TEST_F(RoomTest, JoinedGroupTakesTheGroupsSpeakersInsteadOfThePublicOnes)
{
    Member(16, "ann").bSpeekStatus = kSpeaking;  // public
    Member(20, "bob").bSpeekStatus = kSpeaking;  // in the group
    table.SetGroup(20, 7);
    // This client enters group 7 coming from the public group; ann stays public and bob is already
    // in 7.
    table.SetGroup(kOwnId, 7, kPublicGroup);
    EXPECT_CALL(view, StopRecvAudio(16));
    EXPECT_CALL(view, SetUserSpeakStatus(16, kSpeakNone));
    EXPECT_CALL(view, StartRecvAudio(20, _));
    EXPECT_CALL(view, SetUserSpeakStatus(20, kSpeaking));
    // The sender is a chair member, added only now, just before the relay that moves this client
    // into the group.
    Member(12, "chair", kUserTypeChair);  // the chair's group dialog put us in
    EXPECT_TRUE(Relay(12, TD_PRIVATE_GROUP_JOIN, {}));
}

TEST_F(RoomTest, LastMemberOfAGroupIsToldAndLeavesToo)
{
    Member(16, "ann");
    // Ann's record shows she left group 7, so this client is the last one there.
    table.SetGroup(16, kPublicGroup, 7);  // ann has left group 7
    table.SetGroup(kOwnId, 7, kPublicGroup, kSpeakWaiting);
    {
        InSequence order;
        EXPECT_CALL(view, StopRecvAudio(16));
        EXPECT_CALL(view, ShowNotice(StrEq("IDS_QUVELAN"), StrEq("IDS_EXITPRIVATESPEAK")));
        // Two requests follow the saved waiting status that this client restores on leaving.
        EXPECT_CALL(command, RequestSpeek()).Times(2);  // back to waiting
        EXPECT_CALL(view, SetUserSpeakStatus(kOwnId, _));
        EXPECT_CALL(command, SendUserData(0, TD_PRIVATE_SPEEK, _, 2));
        EXPECT_CALL(view, SetUserSpeakStatus(16, kSpeakNone));
    }
    // A two-byte body naming ann.
    EXPECT_TRUE(Relay(16, TD_PRIVATE_SPEEK, {16, 0}));
    EXPECT_EQ(room.Members().OwnGroup(), kPublicGroup);
}

// ---------------------------------------------------------------- the presenter's layout

TEST_F(RoomTest, LayoutStateWaitsForTheDataLinkAndWhilePaused)
{
    info.bConfMode = kRoomModeChair;
    Member(16, "ann").bLeadingStatus = kPresenter;
    std::vector<BYTE> state(kLayoutStateSize, 0);
    state[0] = 3;
    EXPECT_CALL(view, FollowLayoutState(_)).Times(0);
    // Ann presents in chair mode, but the data link is not ready yet, so the layout is kept as
    // pending instead of being followed.
    Relay(16, TD_LAYOUT_STATE, state);
    EXPECT_TRUE(room.Layout().HasPending());
    ::testing::Mock::VerifyAndClearExpectations(&view);

    EXPECT_CALL(view, FollowLayoutState(_)).Times(1);
    // Once the link is ready, applying the pending layout follows it exactly once and clears the
    // pending state.
    room.Layout().SetDataLinkReady();
    room.Layout().ApplyPendingLayout();
    EXPECT_FALSE(room.Layout().HasPending());
    ::testing::Mock::VerifyAndClearExpectations(&view);

    // While paused, a new layout is not followed.
    room.Layout().Toggle();  // paused
    EXPECT_CALL(view, FollowLayoutState(_)).Times(0);
    Relay(16, TD_LAYOUT_STATE, state);
    ::testing::Mock::VerifyAndClearExpectations(&view);
    // An attendee's type change resumes following and applies what waited.
    EXPECT_CALL(view, FollowLayoutState(_)).Times(1);
    // A type change of any attendee ends the pause and applies the layout that was kept.
    room.OnUserType(16, 1);
    EXPECT_FALSE(room.Layout().IsPaused());
}
