// Reading every server message the poll dispatches: at its exact minimum length it takes
// effect, one byte shorter it is dropped with a trace line; plus the rules of each message.

#include <gtest/gtest.h>

#include "confmgr/KickCause.h"
#include "confmgr/tests/ConfTestSupport.h"

using namespace conftest;

namespace {

// Ids are multiples of 4, as in the other confmgr sources; carol and dave below use 12 and 16.
constexpr WORD kOwn = 4;
constexpr WORD kBob = 8;

class ConfDispatchTest : public ::testing::Test {
protected:
    // Our own id and type are set before the member list is fed. The events from that feed are
    // then cleared, so each test sees only what its own messages raise.
    void SetUp() override
    {
        manager.SetNotify(&notify);
        manager.GetUserManager()->SetNotify(&notify);
        manager.GetConfInfo()->wUserID = kOwn;
        manager.GetConfInfo()->bUserType = 1;
        Feed(NewUserMessage({User(kOwn, "alice"), User(kBob, "bob")}));
        notify.events.clear();
    }
    void Feed(const Bytes& message) { manager.DispatchMessage(message.data(), static_cast<int>(message.size())); }

    CConfManager manager;
    RecordingNotify notify;
};

struct ReadCase {
    const char* name;
    // The expected single event is compared after the exact message; the same bytes minus one must
    // raise nothing.
    Bytes message;  // exactly the minimum the reader accepts
    std::string event;
};

std::vector<ReadCase> ReadCases()
{
    // Carol is not in the table, so the NewUser case raises an add.
    ST_USER_INFO carol = User(12, "carol");
    return {
        {"ObtainChair", Message(RESPONSE_OBTAIN_CHAIR, 0, {}), "chairrefused"},
        {"KickUser", Message(RESPONSE_KICK_USER, 0, Body().u16(kOwn).u16(30).text("bye", 64)), "kick 30 bye"},
        {"RecvVideo", Message(RESPONSE_RECV_VIDEO, 3, Body().u16(kBob).u32(99)), "recvvideo 8 3 99"},
        {"ConfPrivateData", Message(RESPONSE_GET_CONF_PRIVATEDATA, 0, Body().u8(1).u16(13).u16(2).u8(1).u8('x')),
         "confdata 13 2"},
        {"UserPrivateData", Message(RESPONSE_GET_USER_PRIVATEDATA, 0, Body().u16(kBob).u8(1).u16(0).u16(4).u32(7)),
         "userdata 8 0 4"},
        {"NewUser", Message(NOTIFY_NEW_USER, 0, Body().u16(1).u8(1).raw(&carol, sizeof(carol))), "add 12 carol"},
        {"UpdateDeviceInfo",
         Message(NOTIFY_UPDATE_DEVICE_INFO, 0, Body().u16(kBob).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6)),
         "device 8 123456"},
        {"LeadingStatus", Message(NOTIFY_LEADING_STATUS, 0, Body().u16(kBob).u8(2).u8(5)), "leading 8 2 5"},
        {"UserType", Message(NOTIFY_USER_TYPE, 0, Body().u16(kBob).u8(0)), "type 8 0"},
        {"LockConf", Message(NOTIFY_LOCK_CONF, 0, Body().u8(1)), "lock 1"},
        {"TransmitData", Message(NOTIFY_TRANSMIT_DATA, 0, Body().u16(0).u16(kBob).u16(257).u16(2).u8(1).u8(2)),
         "data 0 8 257 2"},
        {"UserLeave", Message(NOTIFY_USER_LEAVE, 0, Body().u16(kBob).u8(1)), "remove 8 1"},
        {"BroadcastVideo", Message(NOTIFY_BROADCAST_VIDEO, 0, Body().u16(kBob).u32(9).u8(3)), "broadcast 8 0 3 9"},
        {"SpeekStatus", Message(NOTIFY_SPEEK_STATUS, 0, Body().u16(kBob).u8(2).u32(9).u8(7)), "speek 8 2 7 9"},
        {"ConfMode", Message(NOTIFY_CONF_MODE, 0, Body().u8(1)), "mode 1"},
    };
}

}  // namespace

TEST_F(ConfDispatchTest, EveryMessageAtItsMinimumAndOneByteShort)
{
    // Each case uses a fresh manager with alice and bob loaded, so an earlier case's state, such
    // as bob's removal, cannot affect a later one.
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        CConfManager fresh;
        RecordingNotify events;
        fresh.SetNotify(&events);
        fresh.GetUserManager()->SetNotify(&events);
        fresh.GetConfInfo()->wUserID = kOwn;
        const Bytes members = NewUserMessage({User(kOwn, "alice"), User(kBob, "bob")});
        fresh.DispatchMessage(members.data(), static_cast<int>(members.size()));
        events.events.clear();
        trace.Clear();

        const Bytes& exact = c.message;
        // One byte short must leave no event and must write a trace line. The front() in the
        // failure message is only evaluated when the expectation fails, which is when events is
        // not empty.
        fresh.DispatchMessage(exact.data(), static_cast<int>(exact.size()) - 1);
        EXPECT_TRUE(events.events.empty()) << events.events.front();
        EXPECT_FALSE(trace.Text().empty());
        fresh.DispatchMessage(exact.data(), static_cast<int>(exact.size()));
        EXPECT_EQ(events.events, std::vector<std::string>{c.event});
    }
}

TEST_F(ConfDispatchTest, HeaderRulesDropWrongVersionShortAndUnknown)
{
    TraceCapture trace;
    // Three drops: a lock with the wrong version, an unknown command id, and 9 bytes, which is
    // shorter than a head. None of them may change the lock state.
    Feed(Message(NOTIFY_LOCK_CONF, 0, Body().u8(1), 21));
    Feed(Message(0x0777, 0, {}));
    const Bytes nine(9, 0);
    Feed(nine);
    EXPECT_TRUE(notify.events.empty());
    EXPECT_EQ(manager.GetConfInfo()->bLockState, 0);
    EXPECT_TRUE(trace.Contains("recv unknow command Version! pHead->wCmdID = 1292"));
    EXPECT_TRUE(trace.Contains("recv unknow CmdID = 1911"));
    EXPECT_TRUE(trace.Contains("recv too little packet!"));
}

TEST_F(ConfDispatchTest, OwnStateFollowsNotifications)
{
    Feed(Message(NOTIFY_USER_TYPE, 0, Body().u16(kOwn).u8(0)));
    Feed(Message(NOTIFY_LEADING_STATUS, 0, Body().u16(kOwn).u8(2).u8(0)));
    Feed(Message(NOTIFY_LOCK_CONF, 0, Body().u8(1)));
    Feed(Message(NOTIFY_CONF_MODE, 0, Body().u8(1)));
    // A conference mode with a non-zero result neither changes bConfMode nor raises an event.
    Feed(Message(NOTIFY_CONF_MODE, 1, Body().u8(7)));  // refused: nothing
    const ST_CONFERENCE_INFO* info = manager.GetConfInfo();
    EXPECT_EQ(info->bUserType, 0);
    EXPECT_EQ(info->bLeadingStatus, 2);
    EXPECT_EQ(info->bLockState, 1);
    EXPECT_EQ(info->bConfMode, 1);
    EXPECT_EQ(notify.events, (std::vector<std::string>{"type 4 0", "leading 4 2 0", "lock 1", "mode 1"}));
}

TEST_F(ConfDispatchTest, BroadcastVideoStoresStateOnlyOnSuccess)
{
    // A result of 5 is still reported to the sink, but the video state is stored only when the
    // result is 0.
    Feed(Message(NOTIFY_BROADCAST_VIDEO, 5, Body().u16(kBob).u32(1).u8(3)));
    EXPECT_EQ(manager.GetUserManager()->GetUserVideoState(kBob), 0);
    Feed(Message(NOTIFY_BROADCAST_VIDEO, 0, Body().u16(kBob).u32(1).u8(3)));
    EXPECT_EQ(manager.GetUserManager()->GetUserVideoState(kBob), 3);
    EXPECT_EQ(notify.events, (std::vector<std::string>{"broadcast 8 5 3 1", "broadcast 8 0 3 1"}));
}

TEST_F(ConfDispatchTest, KickOfAnotherMemberChangesNothing)
{
    Feed(Message(RESPONSE_KICK_USER, 0, Body().u16(kBob).u16(30).text("x", 64)));
    EXPECT_TRUE(notify.events.empty());
}

TEST_F(ConfDispatchTest, KickReasonWithoutTerminatorIsCutAtItsField)
{
    // The reason is 64 bytes with no zero byte, so the sink gets exactly those 64 characters.
    Feed(Message(RESPONSE_KICK_USER, 0, Body().u16(kOwn).u16(5).fill(64, 'z')));
    ASSERT_EQ(notify.events.size(), 1u);
    EXPECT_EQ(notify.events[0], "kick 5 " + std::string(64, 'z'));
}

// Why this client was removed is the removal's result code, kept for the sink to read while
// it is told; another member's removal leaves it as it was.
TEST_F(ConfDispatchTest, KickCauseIsTheResultCodeOfTheOwnRemoval)
{
    struct Row {
        const char* name;
        WORD result;
        WORD user;
        WORD cause;
    } rows[] = {
        {"second login", KICK_LOGGED_IN_ELSEWHERE, kOwn, KICK_LOGGED_IN_ELSEWHERE},
        {"the chair's, after it", KICK_BY_CHAIR, kOwn, KICK_BY_CHAIR},
        {"another member's second login", KICK_LOGGED_IN_ELSEWHERE, kBob, KICK_BY_CHAIR},
        {"a code this client does not know", 77, kOwn, 77},
    };
    // The rows run in order on one manager. Row three's removal of bob leaves the cause from row
    // two, and row four shows that an unknown code is kept as it is.
    for (const Row& row : rows) {
        Feed(Message(RESPONSE_KICK_USER, row.result, Body().u16(row.user).u16(0).text("Logged in elsewhere", 64)));
        EXPECT_EQ(manager.KickCause(), row.cause) << row.name;
    }
}

TEST_F(ConfDispatchTest, LayoutStateCopy)
{
    Bytes layout(56, 0x11);
    Feed(Message(NOTIFY_TRANSMIT_DATA, 0, Body().u16(0).u16(kBob).u16(TD_LAYOUT_STATE).u16(56).raw(layout.data(), 56)));
    BYTE copy[1024] = {};
    // A 55-byte buffer is too small for the 56 stored bytes, and a null buffer is refused; both
    // return 0.
    EXPECT_EQ(manager.GetLastTransmitData(copy, 55), 0);
    EXPECT_EQ(manager.GetLastTransmitData(nullptr, 100), 0);
    EXPECT_EQ(manager.GetLastTransmitData(copy, 56), 56);
    EXPECT_EQ(copy[55], 0x11);

    // A body larger than the copy is passed on but not kept; the last good copy stays.
    TraceCapture trace;
    // 1,025 bytes is one more than fits in the copy, while exactly 1,024 bytes, fed next, is kept.
    Bytes huge(1025, 0x22);
    Feed(Message(NOTIFY_TRANSMIT_DATA, 0,
                 Body().u16(0).u16(kBob).u16(TD_LAYOUT_STATE).u16(1025).raw(huge.data(), 1025)));
    EXPECT_TRUE(notify.Has("data 0 8 258 1025"));
    EXPECT_EQ(manager.GetLastTransmitData(copy, 1024), 56);
    EXPECT_TRUE(trace.Contains("layout state too long"));

    Bytes full(1024, 0x33);
    Feed(Message(NOTIFY_TRANSMIT_DATA, 0,
                 Body().u16(0).u16(kBob).u16(TD_LAYOUT_STATE).u16(1024).raw(full.data(), 1024)));
    EXPECT_EQ(manager.GetLastTransmitData(copy, 1024), 1024);
    EXPECT_EQ(copy[1023], 0x33);
}

TEST_F(ConfDispatchTest, RelayedDataLongerThanWhatArrivedIsDropped)
{
    TraceCapture trace;
    // The body claims 500 bytes but only 20 follow. The message is dropped whole: no event and no
    // layout copy.
    Feed(Message(NOTIFY_TRANSMIT_DATA, 0, Body().u16(0).u16(kBob).u16(TD_LAYOUT_STATE).u16(500).fill(20)));
    EXPECT_TRUE(notify.events.empty());
    BYTE copy[1024];
    EXPECT_EQ(manager.GetLastTransmitData(copy, sizeof(copy)), 0);
    EXPECT_TRUE(trace.Contains("recv TransmitData length Error!"));
}

TEST_F(ConfDispatchTest, PrivateDataOutsideTheRecordsReachesTheSinkOnly)
{
    // 2040 + 16 = 2056 runs past the end, so none of it is stored (byte 2040 stays 0), yet the
    // sink is still told.
    Feed(Message(RESPONSE_GET_CONF_PRIVATEDATA, 0, Body().u8(1).u16(2040).u16(16).fill(16, 0xEE)));
    EXPECT_TRUE(notify.Has("confdata 2040 16"));
    const BYTE* roomData = manager.GetConfInfo()->bPrivateData;
    EXPECT_EQ(roomData[2040], 0);
    EXPECT_EQ(roomData[2047], 0);

    // Offset 270 with 2 bytes fits, so both bytes land in the room data, checked through the CPD
    // flag indices.
    Feed(Message(RESPONSE_GET_CONF_PRIVATEDATA, 0, Body().u8(1).u16(270).u16(2).u8(1).u8(1)));
    EXPECT_EQ(roomData[CPD_RECORD_FLAG], 1);
    EXPECT_EQ(roomData[CPD_CHAT_FLAG], 1);

    // Offset 30 with 4 bytes ends at 34 and is not stored; offset 28 with 4 bytes ends at 32 and
    // is stored.
    Feed(Message(RESPONSE_GET_USER_PRIVATEDATA, 0, Body().u16(kBob).u8(1).u16(30).u16(4).fill(4, 0xEE)));
    EXPECT_TRUE(notify.Has("userdata 8 30 4"));
    EXPECT_EQ(manager.GetUserManager()->FindUser(kBob)->bPrivateData[31], 0);
    Feed(Message(RESPONSE_GET_USER_PRIVATEDATA, 0, Body().u16(kBob).u8(1).u16(28).u16(4).fill(4, 0xEE)));
    EXPECT_EQ(manager.GetUserManager()->FindUser(kBob)->bPrivateData[31], 0xEE);
    // Unknown member: still reported.
    Feed(Message(RESPONSE_GET_USER_PRIVATEDATA, 0, Body().u16(96).u8(1).u16(0).u16(1).u8(1)));
    EXPECT_TRUE(notify.Has("userdata 96 0 1"));

    // Wrong result or a length that does not match: nothing.
    notify.events.clear();
    // Each of these three is dropped: a non-zero result, one extra byte beyond the size, and one
    // byte fewer than the size.
    Feed(Message(RESPONSE_GET_CONF_PRIVATEDATA, 1, Body().u8(1).u16(13).u16(1).u8(5)));
    Feed(Message(RESPONSE_GET_CONF_PRIVATEDATA, 0, Body().u8(1).u16(13).u16(1).u8(5).u8(6)));
    Feed(Message(RESPONSE_GET_USER_PRIVATEDATA, 0, Body().u16(kBob).u8(1).u16(0).u16(2).u8(5)));
    EXPECT_TRUE(notify.events.empty());
}

TEST_F(ConfDispatchTest, NewUserReadsOnlyRecordsWhollyInside)
{
    TraceCapture trace;
    const auto carol = User(12, "carol");
    const auto dave = User(16, "dave");
    Body body;
    // The count says 3, but only two whole records and 50 stray bytes follow. Two members are
    // added (2 + 2 = 4), and the shortfall is traced.
    body.u16(3).u8(1).raw(&carol, sizeof(carol)).raw(&dave, sizeof(dave)).fill(50);
    Feed(Message(NOTIFY_NEW_USER, 0, body));
    EXPECT_EQ(notify.events, (std::vector<std::string>{"add 12 carol", "add 16 dave"}));
    EXPECT_EQ(manager.GetUserManager()->GetUserCount(), 4);
    EXPECT_TRUE(trace.Contains("recv NEW_USER count Error!"));
}

TEST_F(ConfDispatchTest, UpdateDeviceInfoRaisesForOwnRecordEvenWhenTheSendFails)
{
    // Without a connection the send fails and the call returns 0, yet our own record is updated
    // and the device event is raised.
    EXPECT_EQ(manager.UpdateDeviceInfo(1, 1, 2, 0, 1, 0), 0);  // no connection
    EXPECT_EQ(notify.events, std::vector<std::string>{"device 4 112010"});
}

TEST_F(ConfDispatchTest, SinkCallsAreSkippedWithoutSinksButStateChanges)
{
    // With both sinks removed, the lock and the removal must still change the state without
    // calling anything.
    manager.SetNotify(nullptr);
    manager.GetUserManager()->SetNotify(nullptr);
    Feed(Message(NOTIFY_LOCK_CONF, 0, Body().u8(1)));
    Feed(Message(NOTIFY_USER_LEAVE, 0, Body().u16(kBob).u8(0)));
    EXPECT_EQ(manager.GetConfInfo()->bLockState, 1);
    EXPECT_EQ(manager.GetUserManager()->FindUser(kBob), nullptr);
}
