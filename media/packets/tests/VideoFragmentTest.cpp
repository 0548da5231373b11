/*
 * Tests cutting frames into packets and putting them back together. Frame models an encoder buffer
 * with 6 spare bytes in front. Fragment collects the packets the fragmenter emits. Reassemble
 * feeds packets to a reassembler and keeps whatever frames come out. The cases cover golden
 * headers, frame-number wrap-around, lost and reordered fragments, the buffer limit and packets
 * the reassembler must ignore.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TraceLog.h"
#include "media/packets/MediaPacket.h"
#include "media/packets/VideoFragmenter.h"
#include "media/packets/VideoReassembler.h"

namespace {

using Bytes = std::vector<BYTE>;
using Packets = std::vector<Bytes>;

// A frame with 6 spare bytes in front, as the encoder hands it over.
struct Frame {
    // Bytes follow seed + 7i, so frames with different seeds differ and misplaced fragments show
    // up in comparisons.
    explicit Frame(int length, BYTE seed = 1) : storage(MD_VIDEO_HEADER_SIZE + length)
    {
        for (int i = 0; i < length; ++i)
            storage[MD_VIDEO_HEADER_SIZE + i] = static_cast<BYTE>(seed + i * 7);
    }
    // The frame starts after the spare bytes; storage keeps them so tests can check they are
    // restored.
    BYTE* data() { return storage.data() + MD_VIDEO_HEADER_SIZE; }
    int size() const { return static_cast<int>(storage.size()) - MD_VIDEO_HEADER_SIZE; }
    Bytes bytes() const { return Bytes(storage.begin() + MD_VIDEO_HEADER_SIZE, storage.end()); }
    Bytes storage;
};

Packets Fragment(CVideoFragmenter& fragmenter, Frame& frame, WORD id = 0x0104)
{
    Packets packets;
    // Packets are copied because each is valid only during the sink call.
    fragmenter.SendFrame(frame.data(), frame.size(), id, [&](const BYTE* p, int n) { packets.emplace_back(p, p + n); });
    return packets;
}

Bytes Header(const Bytes& packet)
{
    // The first 6 bytes of a packet: type, id, flags, frame number, fragment.
    return Bytes(packet.begin(), packet.begin() + MD_VIDEO_HEADER_SIZE);
}

// Feeds packets; returns the frames that came out.
std::vector<Bytes> Reassemble(CVideoReassembler& reassembler, const Packets& packets)
{
    std::vector<Bytes> frames;
    for (const Bytes& p : packets) {
        const BYTE* frame = nullptr;
        int length = 0;
        if (reassembler.AddPacket(p.data(), static_cast<int>(p.size()), &frame, &length))
            frames.emplace_back(frame, frame + length);
    }
    return frames;
}

}  // namespace

struct FragmentCase {
    int frameLength;
    std::vector<int> packetLengths;
    std::vector<Bytes> headers;  // for frame counter 1, media id 0x0104
};

class FragmentTest : public testing::TestWithParam<FragmentCase> {};

// For a new fragmenter the frame number is 1, so every golden header has 0x01 in byte 4.
TEST_P(FragmentTest, GoldenHeadersLengthsAndRoundTrip)
{
    const FragmentCase& c = GetParam();
    CVideoFragmenter fragmenter;
    Frame frame(c.frameLength);
    const Bytes original = frame.bytes();
    // The spare bytes before the frame are overwritten by the first packet's header and must be
    // restored.
    const Bytes spare = Bytes(frame.storage.begin(), frame.storage.begin() + MD_VIDEO_HEADER_SIZE);
    Packets packets = Fragment(fragmenter, frame);
    ASSERT_EQ(packets.size(), c.packetLengths.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(static_cast<int>(packets[i].size()), c.packetLengths[i]) << i;
        EXPECT_EQ(Header(packets[i]), c.headers[i]) << i;
    }
    // The caller's frame is left as it was.
    EXPECT_EQ(frame.bytes(), original);
    // Restoring the saved bytes after each packet leaves both the frame and the bytes in front of
    // it unchanged.
    EXPECT_EQ(Bytes(frame.storage.begin(), frame.storage.begin() + MD_VIDEO_HEADER_SIZE), spare);

    CVideoReassembler reassembler;
    const std::vector<Bytes> frames = Reassemble(reassembler, packets);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], original);
}

// 1394 bytes fit one packet flagged 0x06. 1395 and 2788 bytes take two packets, start 0x02 then
// end 0x04. 3000 bytes take three, with a middle flag of 0. A 1-byte frame is one 7-byte packet.
INSTANTIATE_TEST_SUITE_P(
    Frames, FragmentTest,
    testing::Values(
        FragmentCase{1394, {1400}, {{0x03, 0x04, 0x01, 0x06, 0x01, 0x00}}},
        FragmentCase{1395, {1400, 7}, {{0x03, 0x04, 0x01, 0x02, 0x01, 0x00}, {0x03, 0x04, 0x01, 0x04, 0x01, 0x01}}},
        FragmentCase{2788, {1400, 1400}, {{0x03, 0x04, 0x01, 0x02, 0x01, 0x00}, {0x03, 0x04, 0x01, 0x04, 0x01, 0x01}}},
        FragmentCase{3000,
                     {1400, 1400, 218},
                     {{0x03, 0x04, 0x01, 0x02, 0x01, 0x00},
                      {0x03, 0x04, 0x01, 0x00, 0x01, 0x01},
                      {0x03, 0x04, 0x01, 0x04, 0x01, 0x02}}},
        FragmentCase{1, {7}, {{0x03, 0x04, 0x01, 0x06, 0x01, 0x00}}}));

TEST(VideoFragmenter, FrameNumberWrapsAtSixtyFour)
{
    CVideoFragmenter fragmenter;
    Frame frame(10);
    // A zero-length frame sends nothing, returns 0 and uses no frame number.
    EXPECT_EQ(fragmenter.SendFrame(frame.data(), 0, 1, [](const BYTE*, int) { FAIL(); }), 0);
    Packets last;
    for (int i = 0; i < 64; ++i)
        last = Fragment(fragmenter, frame);
    // 64 frames advance the counter to 64, and 64 & 0x3F = 0.
    EXPECT_EQ(last[0][4], 0);  // frame 64
    last = Fragment(fragmenter, frame);
    // The 65th frame wraps on to 1.
    EXPECT_EQ(last[0][4], 1);
}

TEST(VideoReassembler, LostFragmentCostsTheFrameAndTheNextStartBeginsAgain)
{
    CVideoFragmenter fragmenter;
    CVideoReassembler reassembler;
    Frame a(3000, 1), b(3000, 2), c(500, 3);
    // One fragmenter numbers a, b and c as frames 1, 2 and 3; a and b take 3 packets each, c fits
    // in one.
    Packets pa = Fragment(fragmenter, a), pb = Fragment(fragmenter, b), pc = Fragment(fragmenter, c);

    // Fragment 1 of 3 lost: fragment 2 is dropped, the frame is gone; the next start is fine.
    Packets stream = {pa[0], pa[2], pb[0], pb[1], pb[2], pc[0]};
    // pa[2] arrives with fragment 2 while 1 is expected, so frame a is dropped. Frame b starts
    // afresh and completes, and c's single start-and-end packet is delivered.
    std::vector<Bytes> frames = Reassemble(reassembler, stream);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], b.bytes());
    EXPECT_EQ(frames[1], c.bytes());

    // The gap is logged with the numbers seen and expected.
    std::string log;
    g_TraceLog.SetDebugSink([&](const char* text, std::size_t length) { log.append(text, length); });
    CVideoReassembler logged;
    Reassemble(logged, {pa[0], pa[2]});
    g_TraceLog.SetDebugSink(nullptr);
    // After pa[0] the reassembler expects frame 1 fragment 1 and gets fragment 2 with the end flag
    // set.
    EXPECT_NE(log.find("****RecvVideoData bMainNum=1 m_bMainNum=1 ,bSubNum=2 m_bSubNum=1; start= 0 , bEnd1 "),
              std::string::npos)
        << log;

    // An end packet without the earlier fragments of its frame delivers nothing;
    // nor does a reordered pair.
    CVideoReassembler fresh;
    // A fresh reassembler expects frame 0, fragment 0, so frame 2's end fragment alone is refused.
    EXPECT_TRUE(Reassemble(fresh, {pb[2]}).empty());
    // pa[2] resets the reassembler, and pa[1] then fails the frame-0, fragment-0 expectation.
    EXPECT_TRUE(Reassemble(fresh, {pa[0], pa[2], pa[1]}).empty());
    // The complete frame still comes out after the earlier failures.
    EXPECT_EQ(Reassemble(fresh, pa).size(), 1u);
}

TEST(VideoReassembler, FrameBeyondTheBufferIsDropped)
{
    CVideoFragmenter fragmenter;
    CVideoReassembler reassembler;
    Frame huge(CVideoReassembler::kFrameBufferSize + 1);
    Frame fits(CVideoReassembler::kFrameBufferSize);
    // 128001 bytes make 92 packets. After 91 the buffer holds 126854 bytes, and the last 1147
    // would exceed 128000, so the frame is dropped.
    EXPECT_TRUE(Reassemble(reassembler, Fragment(fragmenter, huge)).empty());
    // 128000 bytes end with a 1146-byte fragment that exactly fills the buffer.
    const std::vector<Bytes> frames = Reassemble(reassembler, Fragment(fragmenter, fits));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], fits.bytes());
}

TEST(VideoReassembler, IgnoresFecAndShortPackets)
{
    CVideoReassembler reassembler;
    // Byte 3 is 0x07, which includes the FEC bit, so the packet is ignored. Cut to 5 bytes or
    // null, it fails the header parse.
    const BYTE fec[8] = {0x03, 0x01, 0x00, 0x07, 0x00, 0x00, 0x11, 0x22};
    const BYTE* frame = nullptr;
    int length = 0;
    EXPECT_FALSE(reassembler.AddPacket(fec, 8, &frame, &length));
    EXPECT_FALSE(reassembler.AddPacket(fec, 5, &frame, &length));
    EXPECT_FALSE(reassembler.AddPacket(nullptr, 0, &frame, &length));
}
