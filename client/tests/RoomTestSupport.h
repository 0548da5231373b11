/*
 * Provides the shared test fixture. Tests change `table` and `info` directly, and the room reads
 * them through the pointers it is given at construction, so a change shows up on the room's next
 * read without any notification. All mocks are NiceMocks: calls a test does not expect pass
 * silently and return zero-like defaults, and only EXPECT_CALLs are checked. Relay delivers a body
 * to the room as if it were sent to this client. Member order matters because `room` holds the
 * view, command and callback, and the two share relays take the room's relay and members.
 */
#pragma once
// What the room-rule tests share: a member table in memory, a recording view, receiver
// and command interface (gmock), and a room of this client (id 8) wired to them. No
// servers, no widgets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "client/room/IConfCommand.h"
#include "client/room/ChatRelay.h"
#include "client/room/DeviceRelay.h"
#include "client/room/FileRelay.h"
#include "client/room/IRelayReceiver.h"
#include "client/room/IRoomView.h"
#include "client/room/MediaShareRelay.h"
#include "client/room/Room.h"
#include "client/room/ScreenRelay.h"

namespace roomtest {

// This client's id. The fixture gives it user type 1 and the name "me".
constexpr WORD kOwnId = 8;

// The conference manager's member table as the room reads it, in the order of joining.
class MemberTable : public IConfUserManager {
public:
    // The reference stays valid until this id is removed, because the vector holds pointers rather
    // than the records themselves.
    ST_USER_INFO& Add(WORD userId, const char* name, BYTE userType = 1);
    void Remove(WORD userId);
    // Default previous group 0 and saved speak 0, so `SetGroup(id, 7)` records a move into group 7
    // with nothing saved.
    void SetGroup(WORD userId, DWORD group, DWORD previous = 0, BYTE savedSpeak = 0);

    // Notifications are dropped, so the room hears about table changes only through the On* calls
    // a test makes itself.
    void SetNotify(IConfUserNotify*) override {}
    // Lock and Unlock only count, so tests can check that every lock the room takes is released.
    void Lock() override { ++locks; }
    void Unlock() override { --locks; }
    ST_USER_INFO* FindUser(WORD userId) override;
    int GetUserCount() override { return static_cast<int>(m_users.size()); }
    int GetAllUsers(ST_USER_INFO* users, int capacity) override;
    int GetUserName(WORD userId, char* name, int size) override;
    BYTE GetUserVideoState(WORD userId) override;

    int locks = 0;

private:
    // Pointers to records keep each record at a fixed address while the vector grows or shrinks.
    std::vector<std::unique_ptr<ST_USER_INFO>> m_users;
};

class MockView : public IRoomView {
public:
    MOCK_METHOD(void, ShowKeyStatus, (const char*), (override));
    MOCK_METHOD(void, ShowKeyStatusAndPrompt, (const char*), (override));
    MOCK_METHOD(void, ShowKeyPrompt, (const char*), (override));
    MOCK_METHOD(void, ShowUserLine, (const char*, WORD, const char*, const char*), (override));
    MOCK_METHOD(void, ShowNotice, (const char*, const char*), (override));
    MOCK_METHOD(void, AddMember, (const ST_USER_INFO&), (override));
    MOCK_METHOD(void, RemoveMember, (WORD), (override));
    MOCK_METHOD(void, UpdateMember, (const ST_USER_INFO&), (override));
    MOCK_METHOD(void, StopMemberCamera, (WORD), (override));
    MOCK_METHOD(void, SetUserSpeakStatus, (WORD, BYTE), (override));
    MOCK_METHOD(void, SetUserLeadingStatus, (WORD, BYTE), (override));
    MOCK_METHOD(void, SetUserType, (WORD, BYTE), (override));
    // Under NiceMock this returns 0 unless a test sets an ON_CALL, which is how StopAllSpeech
    // tests choose who appears to be speaking.
    MOCK_METHOD(BYTE, ShownSpeakStatus, (WORD), (override));
    MOCK_METHOD(void, ShowOwnSpeakStatus, (BYTE), (override));
    MOCK_METHOD(void, ShowOwnLeadingStatus, (BYTE), (override));
    MOCK_METHOD(void, ShowOwnUserType, (BYTE), (override));
    MOCK_METHOD(void, ShowRoomMode, (BYTE), (override));
    MOCK_METHOD(void, EnableSpeak, (bool), (override));
    MOCK_METHOD(void, StartRecvAudio, (WORD, DWORD), (override));
    MOCK_METHOD(void, StopRecvAudio, (WORD), (override));
    MOCK_METHOD(void, GrantEditRight, (bool, bool), (override));
    MOCK_METHOD(void, SetWhiteboardMode, (int), (override));
    // Defaults to 0; tests set an ON_CALL to pretend a share is on the main display.
    MOCK_METHOD(int, CurrentMainDisplay, (), (const, override));
    MOCK_METHOD(void, ShowOnMainDisplay, (int), (override));
    MOCK_METHOD(void, FollowLayoutState, (const BYTE*), (override));
    MOCK_METHOD(void, SendOwnLayoutState, (), (override));
    MOCK_METHOD(void, StopOwnMediaShare, (), (override));
    MOCK_METHOD(void, HideScreenFrame, (bool), (override));
    MOCK_METHOD(void, StopOwnScreenBroadcast, (), (override));
    MOCK_METHOD(void, StopViewingShares, (), (override));
    MOCK_METHOD(void, StopVideoRotation, (), (override));
    MOCK_METHOD(void, EndFullScreen, (), (override));
    MOCK_METHOD(void, StopConferenceRecording, (), (override));
};

class MockReceiver : public IRelayReceiver {
public:
    MOCK_METHOD(void, OnSwitchRoom, (const ST_ROOM_INFO&), (override));
};

// The features' own relayed kinds.
class MockChatReceiver : public IChatRelayReceiver {
public:
    MOCK_METHOD(void, OnChatText, (const ChatText&), (override));
};

class MockDeviceReceiver : public IDeviceRelayReceiver {
public:
    MOCK_METHOD(void, OnDeviceParamRequest, (WORD), (override));
    MOCK_METHOD(void, OnDeviceParamAnswer, (const DeviceParamAnswer&), (override));
    MOCK_METHOD(void, OnDeviceParamSet, (const DeviceParamSet&), (override));
    MOCK_METHOD(void, OnCameraControl, (const CameraCommand&), (override));
};

class MockFileReceiver : public IFileRelayReceiver {
public:
    MOCK_METHOD(void, OnFileOffer, (const FileOffer&), (override));
    MOCK_METHOD(void, OnFileReply, (const FileReply&), (override));
};

class MockScreenReceiver : public IScreenRelayReceiver {
public:
    MOCK_METHOD(void, OnScreenBroadcast, (const ShareAnnouncement&), (override));
    MOCK_METHOD(void, OnScreenControlRight, (BYTE), (override));
    MOCK_METHOD(void, OnRemoteControlRequest, (WORD, BYTE), (override));
    MOCK_METHOD(void, OnRemoteControlReply, (WORD, BYTE, DWORD), (override));
};

class MockMediaShareReceiver : public IMediaShareRelayReceiver {
public:
    MOCK_METHOD(void, OnMediaShare, (const ShareAnnouncement&), (override));
};

// A share announcement: on (any nonzero state) or off, its user and password.
MATCHER_P3(Announced, on, user, password, "")
{
    // Any nonzero state counts as on, so this matcher does not check which nonzero state was
    // announced; use AnnouncedState for that.
    return (arg.state != 0) == on && arg.userId == user && arg.password == password;
}
// A share announcement with its exact state.
MATCHER_P3(AnnouncedState, state, user, password, "")
{
    return arg.state == state && arg.userId == user && arg.password == password;
}

class MockCommand : public IConfCommand {
public:
    MOCK_METHOD(int, RequestSpeek, (), (override));
    MOCK_METHOD(int, AwardSpeek, (WORD, BYTE), (override));
    MOCK_METHOD(int, ObtainLeading, (), (override));
    MOCK_METHOD(int, Abandonleading, (), (override));
    MOCK_METHOD(int, AwardLeading, (WORD, BYTE), (override));
    MOCK_METHOD(int, BroadcastVideo, (WORD, BYTE), (override));
    MOCK_METHOD(int, RecvVideo, (WORD, bool), (override));
    MOCK_METHOD(int, UpdateDevice, (BYTE, BYTE, BYTE, BYTE, BYTE, BYTE), (override));
    MOCK_METHOD(int, ObtainChair, (const char*), (override));
    MOCK_METHOD(int, AbandonChair, (), (override));
    MOCK_METHOD(int, KickUser, (WORD, WORD, const char*), (override));
    MOCK_METHOD(int, LockConf, (), (override));
    MOCK_METHOD(int, UnlockConf, (), (override));
    MOCK_METHOD(int, SendUserData, (WORD, WORD, const void*, WORD), (override));
    MOCK_METHOD(int, GetUserArray, (ST_USER_INFO**), (override));
    MOCK_METHOD(void, GetMyUserInfo, (ST_USER_INFO*), (override));
};

// A group record written through the room.
struct GroupWrite {
    // The user whose record was written.
    WORD userId;
    // The record exactly as the room passed it to the callback.
    ST_PRIVATE_GROUP_INFO info;
};

// This client (id 8, "me") in a room of the given mode; members are added by the test.
class RoomTest : public ::testing::Test {
protected:
    // Free mode unless a derived fixture passes another mode.
    explicit RoomTest(BYTE mode = kRoomModeFree);

    // A member record with the room's ids, added to the table.
    ST_USER_INFO& Member(WORD userId, const char* name, BYTE userType = 1) { return table.Add(userId, name, userType); }
    // Delivers a relayed body addressed to this client. An empty body is sent as nullptr with
    // length 0. The result is the room's return value, which the tests use to check whether the
    // room accepted the kind.
    bool Relay(WORD sender, WORD kind, const std::vector<BYTE>& body)
    {
        return room.OnTransmitData(kOwnId, sender, kind, body.empty() ? nullptr : body.data(),
                                   static_cast<WORD>(body.size()));
    }

    MemberTable table;
    // Zero-initialised, so every private data byte, including the record flag, starts at 0 until a
    // test sets it.
    ST_CONFERENCE_INFO info{};
    ::testing::NiceMock<MockView> view;
    ::testing::NiceMock<MockReceiver> receiver;
    ::testing::NiceMock<MockChatReceiver> chat;
    ::testing::NiceMock<MockDeviceReceiver> devices;
    ::testing::NiceMock<MockFileReceiver> files;
    ::testing::NiceMock<MockScreenReceiver> screenReceiver;
    ::testing::NiceMock<MockMediaShareReceiver> mediaReceiver;
    ::testing::NiceMock<MockCommand> command;
    // Declared before `room` so the room's write callback never appends to a vector that has not
    // been constructed yet.
    std::vector<GroupWrite> groupWrites;
    // Built after the view, command and groupWrites it refers to, and before the two relays below
    // that use its relay and members.
    CRoom room;
    // Screen sharing and the media share register their own kinds.
    CScreenRelay screenRelay{room.Relay(), room.Members(), screenReceiver};
    // The share relays register their own kinds on the room's relay, so relayed share messages
    // reach these receivers.
    CMediaShareRelay mediaRelay{room.Relay(), room.Members(), mediaReceiver};
};

}  // namespace roomtest
