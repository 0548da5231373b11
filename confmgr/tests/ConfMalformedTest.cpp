// Hostile input from the server: truncated, oversized and random messages are dropped with
// a trace line and never crash or over-read (the tests run under ASan and UBSan); and no
// password or digest ever reaches the trace.

#include <gtest/gtest.h>

#include <random>

#include "confmgr/tests/ConfTestSupport.h"

using namespace conftest;

namespace {

// Message ids that RandomMessage writes into the header. Drawing only from this list sends most
// headed messages to one of these handlers rather than to the unknown-id case, which the wire test
// covers on its own with 0x0999.
const WORD kKnownIds[] = {
    RESPONSE_OBTAIN_CHAIR,
    RESPONSE_KICK_USER,
    RESPONSE_KEEP_ALIVE,
    RESPONSE_RECV_VIDEO,
    RESPONSE_GET_CONF_PRIVATEDATA,
    RESPONSE_GET_USER_PRIVATEDATA,
    NOTIFY_NEW_USER,
    NOTIFY_UPDATE_DEVICE_INFO,
    NOTIFY_LEADING_STATUS,
    NOTIFY_USER_TYPE,
    NOTIFY_LOCK_CONF,
    NOTIFY_TRANSMIT_DATA,
    NOTIFY_USER_LEAVE,
    NOTIFY_BROADCAST_VIDEO,
    NOTIFY_SPEEK_STATUS,
    NOTIFY_CONF_MODE,
    RESPONSE_CONFERENCE_INFO,
    RESPONSE_CONF_LIST,
};

// A mostly plausible message: right version and a known id, random length and body, and
// count/length fields that often point past the end.
Bytes RandomMessage(std::mt19937& rng)
{
    // percent yields 0..99 for the branch choices below, and byte yields one random octet for the
    // fill.
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    // There are three length bands: draws 0–59 give 0..40 bytes, 60–94 give 0..2400, and 95–99
    // give 0..65536. A draw of 72, for example, allows any length up to 2400. Short lengths are
    // the most common, so many messages stop inside the header or the first fields of a body.
    const int lengthKind = percent(rng);
    std::size_t length = lengthKind < 60   ? std::uniform_int_distribution<std::size_t>(0, 40)(rng)
                         : lengthKind < 95 ? std::uniform_int_distribution<std::size_t>(0, 2400)(rng)
                                           : std::uniform_int_distribution<std::size_t>(0, 65536)(rng);
    // Every byte starts random, header included. Bytes 8 and 9 are read as the body length by the
    // size-limit test in this document, and they stay random, so the length field seldom matches
    // the real size.
    Bytes message(length);
    for (auto& b : message)
        b = static_cast<std::uint8_t>(byte(rng));
    // A header needs 10 bytes. Below that size, and in one case in ten above it, version and id
    // stay random too. Version and id are copied in host byte order at offsets 0 and 4.
    if (length >= 10 && percent(rng) < 90) {
        const DWORD version = QUVELAN_CMD_VERSION;
        std::memcpy(message.data(), &version, 4);
        const WORD id = kKnownIds[std::uniform_int_distribution<std::size_t>(0, std::size(kKnownIds) - 1)(rng)];
        std::memcpy(message.data() + 4, &id, 2);
        if (percent(rng) < 50)
            message[6] = message[7] = 0;  // result 0 reaches the deeper paths
    }
    return message;
}

}  // namespace

// The fixed seed makes the 20000 messages the same on every run, so a failure repeats.
TEST(ConfMalformedTest, RandomMessagesNeverCrashOrOverRead)
{
    std::mt19937 rng(20261214);
    // The manager has no connection here; every message goes straight to DispatchMessage.
    CConfManager manager;
    RecordingNotify notify;
    manager.SetNotify(&notify);
    // Both the manager and its user table report to the same recording sink.
    manager.GetUserManager()->SetNotify(&notify);
    manager.GetConfInfo()->wUserID = 4;
    // Two members in the table give the handlers that look a member up something to find when a
    // random id happens to match 4 or 8.
    const Bytes members = NewUserMessage({User(4, "alice"), User(8, "bob")});
    manager.DispatchMessage(members.data(), static_cast<int>(members.size()));
    for (int i = 0; i < 20000; ++i) {
        // Each message in a buffer of exactly its size, so reading past it is caught.
        const Bytes message = RandomMessage(rng);
        // A fresh allocation for each message. One byte more is allocated than is copied, so the
        // pointer is valid even for an empty message.
        std::unique_ptr<BYTE[]> exact(new BYTE[message.size() + 1]);
        // memcpy from an empty vector's data(), which may be null, is undefined even for zero
        // bytes, so the copy is skipped.
        if (!message.empty())
            std::memcpy(exact.get(), message.data(), message.size());
        manager.DispatchMessage(exact.get(), static_cast<int>(message.size()));
        // The sink keeps every event. Clearing both lists after a thousand keeps memory bounded
        // over 20000 dispatches.
        if (notify.events.size() > 1000) {
            notify.events.clear();
            notify.transmitted.clear();
        }
    }
    // Still a working table afterwards.
    ST_USER_INFO* users = new ST_USER_INFO[70000];
    // Only a non-negative count is checked; the exact number depends on which random messages
    // added members.
    EXPECT_GE(manager.GetUserManager()->GetAllUsers(users, 70000), 0);
    delete[] users;
}

TEST(ConfMalformedTest, TruncatedAndOversizedMessagesOverTheWireAreDroppedWithATraceLine)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    Member alice;
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);
    const WORD own = alice.id;
    std::size_t marks = 0;
    // roundTrip sends an empty type-999 message addressed to this member herself. It then polls
    // until the relayed copies have come back as many times as marks were sent. Once they have,
    // every raw message sent before has been dispatched. For example, the third call waits for
    // three matching data events.
    auto roundTrip = [&] {
        alice.manager->TransmitData(own, 999, nullptr, 0);
        ++marks;
        const std::string mark = "data " + std::to_string(own) + " " + std::to_string(own) + " 999 0";
        return alice.Poll([&] {
            // Counting all marks, not just finding one, stops a mark left from an earlier round
            // from satisfying this one.
            return static_cast<std::size_t>(std::count(alice.notify.events.begin(), alice.notify.events.end(), mark)) ==
                   marks;
        });
    };
    ASSERT_TRUE(roundTrip());

    // One raw message and the trace text it must produce.
    struct Case {
        Bytes message;
        const char* line;
    };
    // Where a line has a fixed text, the case names it with its line end (the log writes
    // CR LF): nothing is added to it.
    const Case cases[] = {
        {Bytes(5, 0x16), "recv too little packet!"},
        {Message(NOTIFY_LOCK_CONF, 0, Body().u8(1), 23), "recv unknow command Version!"},
        {Message(0x0999, 0, Body().fill(30)), "recv unknow CmdID = 2457"},
        {Message(RESPONSE_KICK_USER, 0, Body().u16(own).u16(1).fill(20)), "recv KickUser size Error!\r\n"},
        {Message(RESPONSE_RECV_VIDEO, 0, Body().u16(own).u8(1)), "recv RecvVideo size Error!"},
        {Message(RESPONSE_GET_CONF_PRIVATEDATA, 0, Body().u8(1).u16(0)), "recv ProcessConfPrivateData size Error!"},
        {Message(RESPONSE_GET_CONF_PRIVATEDATA, 0, Body().u8(1).u16(0).u16(60000).fill(10)),
         "pNotify->wGetSize = 60000"},
        {Message(RESPONSE_GET_USER_PRIVATEDATA, 0, Body().u16(own).u8(1).u16(0).u16(900).fill(3)),
         "recv ProcessUserPrivateData size Error!"},
        {Message(NOTIFY_NEW_USER, 0, Body().u16(500).u8(1).fill(100)), "recv NEW_USER count Error!"},
        {Message(NOTIFY_NEW_USER, 0, Body().u16(1)), "recv NEW_USER size Error!\r\n"},
        {Message(NOTIFY_UPDATE_DEVICE_INFO, 0, Body().u16(own).fill(5)), "recv UpdateDeviceInfo size Error!\r\n"},
        {Message(NOTIFY_LEADING_STATUS, 0, Body().u16(own).u8(2)), "recv LeadingStatus size Error!\r\n"},
        {Message(NOTIFY_USER_TYPE, 0, Body().u16(own)), "recv UserType size Error!\r\n"},
        {Message(NOTIFY_LOCK_CONF, 0, {}), "recv LockConf size Error!\r\n"},
        {Message(NOTIFY_TRANSMIT_DATA, 0, Body().u16(0).u16(8).u16(257)), "recv TransmitData size Error!\r\n"},
        {Message(NOTIFY_TRANSMIT_DATA, 0, Body().u16(0).u16(8).u16(257).u16(65000).fill(100)),
         "recv TransmitData length Error!"},
        {Message(NOTIFY_USER_LEAVE, 0, Body().u16(own)), "recv UserLeave size Error!"},
        {Message(NOTIFY_BROADCAST_VIDEO, 0, Body().u16(own).u32(0)), "recv BroadcastVideo size Error!"},
        {Message(NOTIFY_SPEEK_STATUS, 0, Body().u16(own).u8(1).u32(0)), "recv SpeekStatus size Error!\r\n"},
        {Message(NOTIFY_CONF_MODE, 0, {}), "recv ConfMode size Error!"},
        {Message(NOTIFY_TRANSMIT_DATA, 0, Body().u16(0).u16(8).u16(258).u16(65518).fill(65518)),
         "recv layout state too long!"},
    };
    // Each case is sent raw, bypassing the server's own encoding, and is then fenced by a round
    // trip before anything is checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh capture for each case, so a line logged by an earlier case cannot satisfy this
        // one.
        TraceCapture trace;
        const std::size_t events = alice.notify.events.size();
        ASSERT_TRUE(server.SendRawToUser(own, c.message));
        ASSERT_TRUE(roundTrip());
        EXPECT_TRUE(trace.Contains(c.line)) << trace.Text();
        // Only the mark came through (the long layout state is relayed, just not kept).
        const std::size_t extra = std::string(c.line).find("layout") != std::string::npos ? 1 : 0;
        // With 10 events before a case, the layout case expects 12 afterwards and every other case
        // expects 11.
        EXPECT_EQ(alice.notify.events.size(), events + 1 + extra);
    }
    // Only alice remains: neither malformed NEW_USER message added a member.
    EXPECT_EQ(alice.manager->GetUserManager()->GetUserCount(), 1);
    BYTE layout[1024];
    // The 65518-byte layout state was relayed but not stored, so there is no last copy to return.
    EXPECT_EQ(alice.manager->GetLastTransmitData(layout, sizeof(layout)), 0);

    // Random messages over the wire, then one frame larger than the manager's buffer: the
    // transport ends the connection and the poll reports it.
    std::mt19937 rng(7);
    // 300 random messages over the wire. Empty ones and ones above CONF_MESSAGE_MAX are not sent,
    // so only the frame below is oversized.
    for (int i = 0; i < 300; ++i) {
        const Bytes message = RandomMessage(rng);
        if (!message.empty() && message.size() <= CONF_MESSAGE_MAX) {
            ASSERT_TRUE(server.SendRawToUser(own, message));
        }
    }
    // The random messages may already have ended the connection; the oversized frame is sent only
    // if it is still up.
    if (alice.manager->IsConnected()) {
        ASSERT_TRUE(server.SendRawToUser(own, Bytes(CONF_MESSAGE_MAX + 1, 0)));
    }
    int result = 0;
    // Up to 2000 polls, stopping at the first negative result.
    for (int i = 0; i < 2000 && result >= 0; ++i)
        result = alice.manager->PollRecv();
    EXPECT_LT(result, 0);
}

TEST(ConfSecretsTest, NoPasswordOrDigestReachesTheTrace)
{
    const std::string password = "S3cr3t-Pa55";
    const std::string chairPassword = "Ch41r-Pa55";
    // Hex digest of the login password, as GetConfList is given it below.
    const std::string digest = Md5Hex(password);
    ConfServerConfig config = MakeConfig();
    config.users["dave"] = password;
    config.rooms[0].password = chairPassword;
    // A numeric password; the trace is later searched for its decimal text.
    config.av.password = 987654321;
    config.filePassword = "F1le-Pa55";
    // The capture opens before the server, so it spans start, login and the teardown at the end of
    // the block.
    TraceCapture trace;
    {
        CConfServer server{config};
        ASSERT_TRUE(server.Start());
        Member dave;
        ASSERT_EQ(dave.Enter(server, "dave", password.c_str()), 0);
        ST_CONF_LIST_ITEM* list = nullptr;
        int total = 0;
        EXPECT_EQ(dave.manager->GetConfList("dave", digest.c_str(), &list, &total), 0);
        // Both chair requests return 1. The request is sent and the answer comes later, so the
        // wrong password is refused only by notification.
        EXPECT_EQ(dave.manager->ObtainChair("wrong-chair"), 1);
        EXPECT_EQ(dave.manager->ObtainChair(chairPassword.c_str()), 1);
        // Wait for the grant to the right password before leaving.
        ASSERT_TRUE(dave.PollFor("type " + std::to_string(dave.id) + " 0"));
        dave.manager->CloseConf();

        Member eve;
        // A wrong password for a known user and a good password for an unknown user both get
        // 0x8003.
        EXPECT_EQ(eve.Enter(server, "dave", "not-the-password"), 0x8003);
        Member frank;
        EXPECT_EQ(frank.Enter(server, "frank", password.c_str()), 0x8003);
    }
    const std::string text = trace.Text();
    // A non-empty trace keeps the absence checks below from passing trivially.
    EXPECT_FALSE(text.empty());
    // The digest is searched for in both letter cases.
    std::string upperDigest = digest;
    for (char& c : upperDigest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The refused passwords and the digest of the wrong one must be absent as well.
    for (const std::string& secret : {password, chairPassword, digest, upperDigest, Md5Hex("not-the-password"),
                                      std::string("987654321"), std::string("F1le-Pa55"), std::string("wrong-chair")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}
