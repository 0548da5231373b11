// Every request the manager sends, byte for byte as the server receives it.

#include <gtest/gtest.h>

#include "confmgr/tests/ConfTestSupport.h"

using namespace conftest;

namespace {

// Turns pairs of hex digits into bytes, skipping spaces between pairs. The loop stops when fewer
// than two characters remain, so a trailing lone digit is dropped. For example, "16 0a" gives
// {0x16, 0x0a}.
Bytes Hex(const std::string& hex)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

// A request with result field 0 and the given body.
Bytes Request(WORD cmdId, const Bytes& body = {})
{
    return Message(cmdId, 0, body);
}

// Each test starts with alice connected and logged in to room 1 on her own server.
class ConfRequestBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        member.manager->SetClock(&clock);  // tick 0: no keep-alive comes between the requests
        // Login sends the version and login requests, which later tests read as received messages
        // 0 and 1.
        ASSERT_EQ(member.Enter(server, "alice", "abc"), 0);
    }

    // The message the server received for the call, the connection's last one.
    Bytes Sent(const std::function<int(CConfManager&)>& call, int expectedResult = 1)
    {
        // The count before the call makes the wait end only when a new message arrives. If it
        // times out, the older last message is returned and the byte comparison fails.
        const std::size_t before = server.Received(0).size();
        // The default of 1 is what a request that goes out returns.
        EXPECT_EQ(call(*member.manager), expectedResult);
        EXPECT_TRUE(server.WaitFor([&] { return server.Received(0).size() > before; }));
        const auto received = server.Received(0);
        return received.empty() ? Bytes{} : received.back();
    }

    // Declared before member, so the clock is built before and destroyed after the member whose
    // manager holds its address.
    qv::ManualClock clock{0};
    CConfServer server{MakeConfig()};
    Member member;
};

}  // namespace

TEST_F(ConfRequestBytesTest, ConnectAndLoginRequests)
{
    const auto received = server.Received(0);
    ASSERT_GE(received.size(), 2u);
    // VERSION "1.0.0.1"
    EXPECT_EQ(received[0], Hex("16000000 0101 0000 0c00 312e302e302e31 0000000000"));
    // LOGIN_CONF: flag 0, room 1, "alice", MD5 of "abc"
    Bytes login = Hex("16000000 0301 0000 6500 00 01000000");
    // 64 zero bytes for the name field.
    login.resize(login.size() + 64);
    // The name sits at offset 15: a 10-byte header, the flag byte and the 4-byte room.
    std::memcpy(login.data() + 15, "alice", 5);
    const std::string digest = "900150983cd24fb0d6963f7d28e17f72";
    // The digest goes as its 32 hex characters. Body length 1 + 4 + 64 + 32 = 101 matches the
    // length bytes 6500 in the header.
    login.insert(login.end(), digest.begin(), digest.end());
    EXPECT_EQ(received[1], login);

    ST_CONF_LIST_ITEM* list = nullptr;
    int total = 0;
    // MD5HexString("abc") yields the same text as digest above.
    ASSERT_EQ(member.manager->GetConfList("alice", MD5HexString("abc"), &list, &total), 0);
    // The room-list request has no flag or room: the name follows the header at offset 10, and 64
    // + 32 = 96 gives the length bytes 6000.
    Bytes confList = Hex("16000000 0201 0000 6000");
    confList.resize(confList.size() + 64);
    std::memcpy(confList.data() + 10, "alice", 5);
    confList.insert(confList.end(), digest.begin(), digest.end());
    // Version, login and then this request: the third message on the connection.
    EXPECT_EQ(server.Received(0)[2], confList);
}

TEST_F(ConfRequestBytesTest, EveryRoomCommand)
{
    const WORD own = member.id;
    ASSERT_NE(own, 0);
    // Become chair first: lock and removal are refused locally otherwise.
    EXPECT_EQ(Sent([](CConfManager& m) { return m.ObtainChair("chairpw"); }),
              Request(REQUEST_OBTAIN_CHAIR, Body().text("chairpw", 32)));
    ASSERT_TRUE(member.PollFor("type " + std::to_string(own) + " 0"));

    const BYTE payload[3] = {0xAA, 0xBB, 0xCC};
    struct Case {
        const char* name;
        std::function<int(CConfManager&)> call;
        Bytes expected;
    };
    // Cases run in order on one connection, each checking that its request is the last one the
    // server received.
    const Case cases[] = {
        {"UpdateDeviceInfo", [](CConfManager& m) { return m.UpdateDeviceInfo(1, 2, 3, 4, 5, 6); },
         Request(REQUEST_UPDATE_DEVICE_INFO, Body().u16(own).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6))},
        {"ObtainLeading", [](CConfManager& m) { return m.ObtainLeading(); }, Hex("16000000 0801 0000 0000")},
        {"AbandonLeading", [](CConfManager& m) { return m.AbandonLeading(); }, Request(REQUEST_ABANDON_LEADING)},
        {"AwardLeading", [](CConfManager& m) { return m.AwardLeading(0x1234, 7); },
         Hex("16000000 0a01 0000 0300 3412 07")},
        {"AbandonChair", [](CConfManager& m) { return m.AbandonChair(); }, Request(REQUEST_ABANDON_CHAIR)},
        {"KickUser", [](CConfManager& m) { return m.KickUser(0x1234, 30, "noise"); },
         Request(REQUEST_KICK_USER, Body().u16(0x1234).u16(30).text("noise", 64))},
        {"LockConf", [](CConfManager& m) { return m.LockConf(true); }, Request(REQUEST_LOCK_CONF)},
        {"UnlockConf", [](CConfManager& m) { return m.LockConf(false); }, Request(REQUEST_UNLOCK_CONF)},
        {"TransmitData", [&](CConfManager& m) { return m.TransmitData(0, 257, payload, 3); },
         Request(REQUEST_TRANSMIT_DATA, Body().u16(0).u16(own).u16(257).u16(3).u8(0xAA).u8(0xBB).u8(0xCC))},
        {"RecvVideo", [](CConfManager& m) { return m.RecvVideo(0x0105); }, Hex("16000000 5101 0000 0200 0501")},
        {"BroadcastVideo", [](CConfManager& m) { return m.BroadcastVideo(0x0105, 1); },
         Request(REQUEST_BROADCAST_VIDEO, Body().u16(0x0105).u8(1))},
        {"RequestSpeek", [](CConfManager& m) { return m.RequestSpeek(true); }, Request(REQUEST_SPEEK)},
        {"AbandonSpeek", [](CConfManager& m) { return m.RequestSpeek(false); }, Request(REQUEST_ABANDON_SPEEK)},
        {"AwardSpeek", [](CConfManager& m) { return m.AwardSpeek(0x0008, 2); },
         Request(REQUEST_AWARD_SPEEK, Body().u16(8).u8(2))},
        {"SendReserved352", [](CConfManager& m) { return m.SendReserved352(0x5A); }, Hex("16000000 6001 0000 0100 5a")},
        {"SendReserved356", [](CConfManager& m) { return m.SendReserved356(); }, Request(REQUEST_RESERVED_356)},
        {"GetConfPrivateData", [](CConfManager& m) { return m.GetConfPrivateData(270, 2); },
         Hex("16000000 6501 0000 0400 0e01 0200")},
        {"SetConfPrivateData", [&](CConfManager& m) { return m.SetConfPrivateData(13, 3, payload, 1); },
         Hex("16000000 6601 0000 0800 01 0d00 0300 aabbcc")},
        {"GetUserPrivateData", [](CConfManager& m) { return m.GetUserPrivateData(8, 0, 9); },
         Hex("16000000 6701 0000 0600 0800 0000 0900")},
        {"SetUserPrivateData", [&](CConfManager& m) { return m.SetUserPrivateData(8, 4, 3, payload, 1); },
         Hex("16000000 6801 0000 0a00 0800 01 0400 0300 aabbcc")},
        {"KeepAlive",
         [&](CConfManager& m) {
             // The tick jumps from 0 to 20000, past the keep-alive interval, so this poll sends
             // one.
             clock.SetTick(20000);
             // A successful poll maps to 1, matching Sent's default expected result.
             return m.PollRecv() >= 0 ? 1 : 0;
         },
         Hex("16000000 1601 0000 0000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sent(c.call), c.expected);
    }
}

TEST_F(ConfRequestBytesTest, UpdateServerQuery)
{
    // Distinct bytes in every GUID field, so a swapped or misordered field shows.
    GUID guid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    ST_UPDATE_SERVER_ADDR* entries = nullptr;
    // -1 because this server offers no update. The request still went out, so it is checked
    // directly below.
    EXPECT_EQ(member.manager->GetUpdateServerAddr(guid, "1.0.0.2", &entries), -1);  // none offered
    // The GUID goes field by field in little-endian order, as AwardLeading's 0x1234 going out as
    // 34 12 shows, then the version text in 12 bytes.
    EXPECT_EQ(server.Received(0).back(), Request(REQUEST_GET_UPDATE_SERVER_ADDR, Body()
                                                                                     .u32(0x01020304)
                                                                                     .u16(0x0506)
                                                                                     .u16(0x0708)
                                                                                     .u8(9)
                                                                                     .u8(10)
                                                                                     .u8(11)
                                                                                     .u8(12)
                                                                                     .u8(13)
                                                                                     .u8(14)
                                                                                     .u8(15)
                                                                                     .u8(16)
                                                                                     .text("1.0.0.2", 12)));
}

TEST_F(ConfRequestBytesTest, TextFieldsThatDoNotFitAreSentZeroed)
{
    // 63 characters fit a 64-byte field with their terminator; 64 do not.
    const std::string reason63(63, 'r');
    const std::string reason64(64, 'r');
    // 42 is the 10-byte header plus the 32-byte password field. The chair is needed because
    // removal is refused locally without it.
    EXPECT_EQ(Sent([](CConfManager& m) { return m.ObtainChair("chairpw"); }).size(), 42u);
    ASSERT_TRUE(member.PollFor("type " + std::to_string(member.id) + " 0"));
    EXPECT_EQ(Sent([&](CConfManager& m) { return m.KickUser(4, 1, reason63.c_str()); }),
              Request(REQUEST_KICK_USER, Body().u16(4).u16(1).text(reason63, 64)));
    // The whole 64-byte field goes as zeros, not a truncated name.
    EXPECT_EQ(Sent([&](CConfManager& m) { return m.KickUser(4, 1, reason64.c_str()); }),
              Request(REQUEST_KICK_USER, Body().u16(4).u16(1).fill(64)));
    // A GBK name counts its GBK bytes.
    EXPECT_EQ(Sent([](CConfManager& m) { return m.KickUser(4, 1, "张三"); }),
              Request(REQUEST_KICK_USER, Body().u16(4).u16(1).text("\xD5\xC5\xC8\xFD", 64)));
}

TEST_F(ConfRequestBytesTest, ChairPasswordIsZeroPaddedNeverReadPastItsEnd)
{
    // A short password in a short buffer: the 32 bytes on the wire are the text and zeros.
    const char shortPassword[4] = {'a', 'b', 'c', '\0'};
    // The expected field is "abc" followed by 29 zero bytes.
    EXPECT_EQ(Sent([&](CConfManager& m) { return m.ObtainChair(shortPassword); }),
              Request(REQUEST_OBTAIN_CHAIR, Body().text("abc", 32)));
}

TEST_F(ConfRequestBytesTest, SizeLimitsOfRelayedAndPrivateData)
{
    TraceCapture trace;
    // One byte more than the largest payload accepted below.
    std::vector<BYTE> big(65519, 0x42);
    // 65518 bytes of data make a 65536-byte frame: 10 header bytes, 8 field bytes and the data.
    const auto largest = Sent([&](CConfManager& m) { return m.TransmitData(4, 300, big.data(), 65518); });
    EXPECT_EQ(largest.size(), 65536u);
    // Bytes 8 and 9 hold the body length in little-endian order: 65536 − 10 = 65526.
    EXPECT_EQ(largest[8] | (largest[9] << 8), 65526);

    const std::size_t before = server.Received(0).size();
    // One byte more is refused with 0 and a trace line, and nothing is sent.
    EXPECT_EQ(member.manager->TransmitData(4, 300, big.data(), 65519), 0);
    EXPECT_TRUE(trace.Contains("TransmitData data too big!"));
    // These private-data sizes are also refused with 0 before anything goes out.
    EXPECT_EQ(member.manager->SetConfPrivateData(0, 65521, big.data(), 1), 0);
    EXPECT_EQ(member.manager->SetUserPrivateData(4, 0, 65519, big.data(), 1), 0);
    // A round trip proves nothing else went out meanwhile.
    Sent([](CConfManager& m) { return m.SendReserved356(); });
    EXPECT_EQ(server.Received(0).size(), before + 1);
}

TEST_F(ConfRequestBytesTest, LockAndKickNeedTheChair)
{
    // Without the chair, both calls return 0, and only the reserved request that follows reaches
    // the server.
    const std::size_t before = server.Received(0).size();
    EXPECT_EQ(member.manager->LockConf(true), 0);
    EXPECT_EQ(member.manager->KickUser(8, 5, ""), 0);
    Sent([](CConfManager& m) { return m.SendReserved356(); });
    EXPECT_EQ(server.Received(0).size(), before + 1);
}

TEST(ConfVersionBytesTest, VersionTextOfTwelveCharactersIsSentAsZeros)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    CConfManager manager;
    // Each Connect opens a new connection, read back below as Received(0) and Received(1).
    ASSERT_GE(Connect(manager, server, "12345678901"), 0);
    ASSERT_GE(Connect(manager, server, "123456789012"), 0);
    // Eleven characters fit the 12-byte field with a terminator; twelve do not, and the field goes
    // as zeros.
    EXPECT_EQ(server.Received(0)[0], Request(REQUEST_VERSION, Body().text("12345678901", 12)));
    EXPECT_EQ(server.Received(1)[0], Request(REQUEST_VERSION, Body().fill(12)));
}
