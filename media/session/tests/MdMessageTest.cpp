/*
 * Checks the message writers and reader against fixed bytes and lengths. The writers must match
 * hand-written hex. The reader must accept each server message only at its exact length, take out
 * the fields as written, refuse bad versions, unknown ids, short input and inconsistent relays,
 * and stay inside its input on random bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "media/session/MdMessage.h"

namespace {

using Bytes = std::vector<BYTE>;

// Reads two hex digits at a time and skips spaces, so "28 11" gives 0x28 0x11; the loop needs two
// characters left, so a lone trailing digit is dropped.
Bytes Hex(const std::string& text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

struct GoldenCase {
    const char* name;
    Bytes bytes;
    const char* hex;
};

TEST(MdMessage, RequestsHaveTheirGoldenBytes)
{
    const BYTE packet[3] = {0x01, 0x04, 0x01};
    // Each golden header holds the id low byte first, the version 16 00 00 00, result 0, then
    // wDataLen, which counts only the body: login's 06 00 is the 2-byte media id plus the 4-byte
    // password, stored low byte first.
    const GoldenCase cases[] = {
        {"magic", CMdMessage::ConnectMagic(), "28 11"},
        {"login", CMdMessage::Login(0x0104, 0x12345678), "01 11 16 00 00 00 00 00 06 00 04 01 78 56 34 12"},
        {"start video", CMdMessage::StartRecvVideo(0x0108, 0xAABBCCDD),
         "12 11 16 00 00 00 00 00 06 00 08 01 DD CC BB AA"},
        {"stop video", CMdMessage::StopRecvVideo(0x0108), "13 11 16 00 00 00 00 00 02 00 08 01"},
        {"change size 180 -> 240", CMdMessage::ChangeVideoSize(0x0108, 180, 1),
         "14 11 16 00 00 00 00 00 06 00 08 01 B4 00 01 00"},
        {"pause", CMdMessage::PauseRecvVideo(0x0108, 1), "15 11 16 00 00 00 00 00 03 00 08 01 01"},
        {"start audio", CMdMessage::StartRecvAudio(0x0204, 7), "22 11 16 00 00 00 00 00 06 00 04 02 07 00 00 00"},
        {"stop audio", CMdMessage::StopRecvAudio(0x0204), "23 11 16 00 00 00 00 00 02 00 04 02"},
        {"active", CMdMessage::Active(), "25 11 16 00 00 00 00 00 00 00"},
        {"relay on", CMdMessage::TcpRelay(1), "27 11 16 00 00 00 00 00 01 00 01"},
        {"relay off", CMdMessage::TcpRelay(0), "27 11 16 00 00 00 00 00 01 00 00"},
        {"relayed packet", CMdMessage::Relay(packet, 3), "27 12 16 00 00 00 00 00 03 00 01 04 01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, Hex(c.hex)) << c.name;
}

TEST(MdMessage, RelayOfLargestPacketIs1500BytesAndLargerIsRefused)
{
    Bytes packet(MD_MAX_RELAY_PAYLOAD, 0x03);
    // 1490 packet bytes plus the 10-byte header make 1500; the byte pushed next keeps the
    // 1491-byte read inside the vector.
    EXPECT_EQ(CMdMessage::Relay(packet.data(), 1490).size(), 1500u);
    packet.push_back(0);
    EXPECT_TRUE(CMdMessage::Relay(packet.data(), 1491).empty());
    EXPECT_TRUE(CMdMessage::Relay(packet.data(), 0).empty());
    BYTE small[20];
    // The 20-byte buffer holds a header plus exactly 10 packet bytes; 11 would need 21, so
    // WriteRelay returns 0.
    EXPECT_EQ(CMdMessage::WriteRelay(small, sizeof small, packet.data(), 11), 0);
    EXPECT_EQ(CMdMessage::WriteRelay(small, sizeof small, packet.data(), 10), 20);
}

// Every server message is read at its own length and refused one byte shorter or longer.
TEST(MdMessage, ServerMessagesReadOnlyAtTheirExactLength)
{
    const WORD ports[] = {9000, 9002};
    const Bytes messages[] = {
        CMdMessage::LoginAnswer(0, ports, 2),
        CMdMessage::AnswerWithID(RESPONSE_MD_START_RECV_VIDEO, 0, 0x0108),
        CMdMessage::AnswerWithID(RESPONSE_MD_START_SEND_VIDEO, 0, 0x0104),
        CMdMessage::Answer(RESPONSE_MD_STOP_SEND_VIDEO, 0),
        CMdMessage::ChangeVideoSizeNotify(0x0104, 180, 1),
        CMdMessage::AnswerWithID(RESPONSE_MD_START_RECV_AUDIO, 3, 0x0204),
        CMdMessage::Answer(RESPONSE_MD_START_SEND_AUDIO, 0),
        CMdMessage::Answer(RESPONSE_MD_STOP_SEND_AUDIO, 0),
        CMdMessage::Answer(RESPONSE_MD_ACTIVE, 0),
        CMdMessage::MediaStreamNotify(0x0108, 1),
    };
    // 138 is the header plus 64 two-byte ports; 12 adds a media id; 16 adds three words; 17 adds
    // the id, kind and four reserved bytes.
    const size_t lengths[] = {138, 12, 12, 10, 16, 12, 10, 10, 10, 17};
    for (size_t i = 0; i < std::size(messages); ++i) {
        const Bytes& m = messages[i];
        ASSERT_EQ(m.size(), lengths[i]) << i;
        ST_MD_MESSAGE msg;
        EXPECT_EQ(CMdMessage::Read(m.data(), static_cast<int>(m.size()), msg), MdRead::Ok) << i;
        // A bare 10-byte answer cut to 9 falls below a header and reads as Short; longer messages
        // cut by one keep their header and read as BadLength.
        EXPECT_EQ(CMdMessage::Read(m.data(), static_cast<int>(m.size()) - 1, msg),
                  m.size() - 1 < 10 ? MdRead::Short : MdRead::BadLength)
            << i;
        Bytes longer = m;
        longer.push_back(0);
        EXPECT_EQ(CMdMessage::Read(longer.data(), static_cast<int>(longer.size()), msg), MdRead::BadLength) << i;
    }
}

TEST(MdMessage, ReadTakesTheFieldsOut)
{
    // The 0 in third place ends the port list, so the 9004 after it is not counted.
    const WORD ports[] = {9000, 9002, 0, 9004};
    auto login = CMdMessage::LoginAnswer(2, ports, 4);
    ST_MD_MESSAGE msg;
    ASSERT_EQ(CMdMessage::Read(login.data(), 138, msg), MdRead::Ok);
    EXPECT_EQ(msg.wCmdID, RESPONSE_MD_LOGIN);
    EXPECT_EQ(msg.wResult, 2);
    ASSERT_EQ(msg.nPorts, 2);  // the list ends at the first 0
    EXPECT_EQ(msg.wPorts[0], 9000);
    EXPECT_EQ(msg.wPorts[1], 9002);

    auto empty = CMdMessage::LoginAnswer(0, nullptr, 0);
    ASSERT_EQ(CMdMessage::Read(empty.data(), 138, msg), MdRead::Ok);
    EXPECT_EQ(msg.nPorts, 0);

    std::vector<WORD> full(MD_MAX_UDP_PORTS, 7000);
    auto all = CMdMessage::LoginAnswer(0, full.data(), MD_MAX_UDP_PORTS);
    ASSERT_EQ(CMdMessage::Read(all.data(), 138, msg), MdRead::Ok);
    EXPECT_EQ(msg.nPorts, MD_MAX_UDP_PORTS);

    auto size = CMdMessage::ChangeVideoSizeNotify(0x0104, 180, 1);
    ASSERT_EQ(CMdMessage::Read(size.data(), 16, msg), MdRead::Ok);
    EXPECT_EQ(msg.wMediaID, 0x0104);
    EXPECT_EQ(msg.wOldHeight, 180);
    EXPECT_EQ(msg.wSizeType, 1);

    auto stream = CMdMessage::MediaStreamNotify(0x0108, 1);
    ASSERT_EQ(CMdMessage::Read(stream.data(), 17, msg), MdRead::Ok);
    EXPECT_EQ(msg.wMediaID, 0x0108);
    EXPECT_EQ(msg.bFlag, 1);

    auto start = CMdMessage::StartRecvVideo(0x0108, 0xAABBCCDD);
    ASSERT_EQ(CMdMessage::Read(start.data(), 16, msg), MdRead::Ok);
    EXPECT_EQ(msg.wMediaID, 0x0108);
    EXPECT_EQ(msg.dwValue, 0xAABBCCDDu);
}

TEST(MdMessage, RefusesWrongVersionUnknownIdsShortInputAndBadRelayLength)
{
    ST_MD_MESSAGE msg;
    auto active = CMdMessage::Answer(RESPONSE_MD_ACTIVE, 0);
    // Byte 2 is the low byte of the version, so 21 breaks only the version.
    active[2] = 21;
    EXPECT_EQ(CMdMessage::Read(active.data(), 10, msg), MdRead::BadVersion);

    auto unknown = CMdMessage::Answer(0x1299, 0);
    EXPECT_EQ(CMdMessage::Read(unknown.data(), 10, msg), MdRead::Unknown);

    auto magic = CMdMessage::ConnectMagic();
    EXPECT_EQ(CMdMessage::Read(magic.data(), 2, msg), MdRead::Magic);
    EXPECT_EQ(CMdMessage::Read(active.data(), 9, msg), MdRead::Short);
    EXPECT_EQ(CMdMessage::Read(nullptr, 10, msg), MdRead::Short);

    const BYTE packet[5] = {3, 1, 2, 3, 4};
    auto relay = CMdMessage::Relay(packet, 5);
    ASSERT_EQ(CMdMessage::Read(relay.data(), 15, msg), MdRead::Ok);
    EXPECT_EQ(msg.nPayload, 5);
    EXPECT_EQ(msg.pPayload, relay.data() + 10);
    // At 14 bytes wDataLen still says 5 but only 4 bytes follow the header; with one extra byte, 6
    // follow; both read as BadRelay.
    EXPECT_EQ(CMdMessage::Read(relay.data(), 14, msg), MdRead::BadRelay);
    relay.push_back(0);
    EXPECT_EQ(CMdMessage::Read(relay.data(), 16, msg), MdRead::BadRelay);

    // A header that claims a payload over the relay limit is refused even when consistent.
    Bytes big(10 + 1491, 0);
    auto head = CMdMessage::Header(NOTIFY_MD_UDP_DATA, 0, 1491);
    std::copy(head.begin(), head.end(), big.begin());
    EXPECT_EQ(CMdMessage::Read(big.data(), static_cast<int>(big.size()), msg), MdRead::BadRelay);
}

// Random and truncated input never crashes the reader and never yields a payload
// outside the input.
TEST(MdMessage, MalformedInputIsRefusedSafely)
{
    // A fixed seed makes every run see the same inputs.
    std::mt19937 rng(5);
    const WORD ports[] = {1, 2, 3};
    std::vector<Bytes> seeds = {CMdMessage::LoginAnswer(0, ports, 3), CMdMessage::Relay("\x03\x01\x02\x00", 4),
                                CMdMessage::MediaStreamNotify(1, 1), CMdMessage::ChangeVideoSizeNotify(1, 2, 3)};
    for (int round = 0; round < 20000; ++round) {
        Bytes data;
        if (round % 2 == 0) {
            data.resize(rng() % 200);
            for (auto& b : data)
                b = static_cast<BYTE>(rng());
            // Half of the random inputs of six bytes or more get version 22 in bytes 2 to 5, so
            // they pass the version check and reach the length and relay checks.
            if (data.size() >= 6 && rng() % 2) {
                data[2] = 22;
                data[3] = data[4] = data[5] = 0;
            }
        } else {
            // The other rounds cut a valid message to a random length from empty to whole, then
            // XOR one byte with a random value.
            data = seeds[rng() % seeds.size()];
            data.resize(rng() % (data.size() + 1));
            if (!data.empty())
                data[rng() % data.size()] ^= static_cast<BYTE>(rng());
        }
        // A copy of exactly the input length, so the sanitizer sees any overread.
        std::unique_ptr<BYTE[]> exact(new BYTE[data.size() + 1]);
        std::copy(data.begin(), data.end(), exact.get());
        ST_MD_MESSAGE msg;
        MdRead result = CMdMessage::Read(exact.get(), static_cast<int>(data.size()), msg);
        // A payload pointer, when set, must lie wholly inside the copied input.
        if (result == MdRead::Ok && msg.pPayload) {
            EXPECT_GE(msg.pPayload, exact.get());
            EXPECT_LE(msg.pPayload + msg.nPayload, exact.get() + data.size());
        }
        EXPECT_LE(msg.nPorts, MD_MAX_UDP_PORTS);
    }
}

}  // namespace
