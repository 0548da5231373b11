/*
 * Checks the byte layouts that StreamFormats builds and reads: client messages, the stream header
 * with its audio and video format blocks, the audio and video frame heads, and CutFrame's split of
 * a frame into numbered pieces. Each builder is compared with exact bytes. Each parser gets whole
 * input and also input cut one byte short, so the tests pin the length checks as well as the field
 * order. Multi-byte fields in these layouts are little-endian.
 */
#include "streaming/StreamFormats.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace qvstream;

TEST(StreamFormats, ClientMessagesHaveTheirBytes)
{
    EXPECT_EQ(MakeHello(), (Bytes{0x30, 2}));
    EXPECT_EQ(MakeActive(), (Bytes{0x30, 0}));
    // Type 0x11, then the user id as two little-endian bytes and the password as four: 0x0102
    // gives 02 01, and 0x0A0B0C0D gives 0D 0C 0B 0A.
    EXPECT_EQ(MakeLogin(0x0102, 0x0A0B0C0D), (Bytes{0x11, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A}));
    // 1004 is 0x03EC, so the four password bytes read EC 03 00 00; the closing byte carries the
    // start flag.
    EXPECT_EQ(MakeStartRecv(7, 1004, true), (Bytes{0x13, 7, 0, 0xEC, 0x03, 0, 0, 1}));
    EXPECT_EQ(MakeStartRecv(7, 1004, false).back(), 0);
    const BYTE payload[] = {9, 8};
    // first | version << 1 | last << 7
    EXPECT_EQ(MakeStreamData(0xAB, 5, payload, 2, true, true), (Bytes{0x32, 0xAB, 0x8B, 9, 8}));
    // Only six bits of the version survive: 0x7F becomes 0x3F << 1 = 0x7E, so an oversized version
    // sets neither the first bit nor the last bit.
    EXPECT_EQ(MakeStreamData(0xAA, 0x7F, payload, 2, false, false)[2], 0x7E);
    EXPECT_TRUE(MakeStreamData(0xAA, 0, payload, kMaxStreamPayload + 1, true, true).empty());
}

TEST(StreamFormats, ClientRequestsParseOnlyWhenWhole)
{
    ClientRequest r;
    const Bytes login = MakeLogin(3, 1004);
    ASSERT_TRUE(ParseClientRequest(login.data(), login.size(), r));
    EXPECT_EQ(r.userId, 3);
    EXPECT_EQ(r.password, 1004u);
    // A login is seven bytes; six bytes lack the last password byte and are refused.
    EXPECT_FALSE(ParseClientRequest(login.data(), 6, r));
    const Bytes start = MakeStartRecv(9, 5, true);
    ASSERT_TRUE(ParseClientRequest(start.data(), start.size(), r));
    EXPECT_TRUE(r.start);
    EXPECT_EQ(r.userId, 9);
    // A start request is eight bytes, so seven bytes, which lack the flag byte, fail.
    EXPECT_FALSE(ParseClientRequest(start.data(), 7, r));
    const Bytes unknown{0x77, 1, 2};
    EXPECT_FALSE(ParseClientRequest(unknown.data(), unknown.size(), r));
    const Bytes shortData{0x32, 0xAA};
    // A stream-data message with only its type and sequence byte is not a request, and neither is
    // an unknown type byte.
    EXPECT_FALSE(ParseClientRequest(shortData.data(), shortData.size(), r));
}

TEST(StreamFormats, HeaderRoundTripsAndRefusesBadBlocks)
{
    FormatBlock audio{2, Bytes(28, 0x11)};
    FormatBlock video{12, Bytes(92, 0x22)};
    const Bytes header = MakeStreamHeader(41, &audio, &video);
    // Each block takes two bytes more than its format (28 + 2 = 30, 92 + 2 = 94), after three
    // leading bytes.
    ASSERT_EQ(header.size(), 3u + 30 + 94);
    // 41 << 2 is 164; bits 0 and 1 mark audio and video, giving 167.
    EXPECT_EQ(header[0], (41 << 2) | 3);
    EXPECT_EQ(header[1], 30);
    EXPECT_EQ(header[2], 94);
    StreamHeaderView view;
    ASSERT_TRUE(ParseStreamHeader(header.data(), header.size(), view));
    EXPECT_TRUE(view.hasAudio && view.hasVideo);
    EXPECT_EQ(view.version, 41);
    EXPECT_EQ(view.audioId, 2);
    EXPECT_EQ(view.audioFormatLength, 28u);
    EXPECT_EQ(view.videoId, 12);
    EXPECT_EQ(view.videoFormatLength, 92u);
    EXPECT_EQ(view.videoFormat[0], 0x22);

    // Cut short, or a length byte that disagrees with the block.
    EXPECT_FALSE(ParseStreamHeader(header.data(), header.size() - 1, view));
    Bytes wrong = header;
    wrong[1] = 31;
    // 31 claims one byte more than the audio block has, so the blocks no longer add up to the
    // buffer.
    EXPECT_FALSE(ParseStreamHeader(wrong.data(), wrong.size(), view));
    // Three bytes are no header; bit 0 with byte 1 = 0 has no audio.
    EXPECT_FALSE(ParseStreamHeader(header.data(), 3, view));
    const Bytes videoOnly = MakeStreamHeader(1, nullptr, &video);
    Bytes noAudio = videoOnly;
    // Setting the audio bit without an audio length must not create an audio block: the parse
    // succeeds with video only.
    noAudio[0] |= 1;
    ASSERT_TRUE(ParseStreamHeader(noAudio.data(), noAudio.size(), view));
    EXPECT_FALSE(view.hasAudio);
    EXPECT_TRUE(view.hasVideo);
    FormatBlock huge{12, Bytes(256, 0)};
    // 256 format bytes plus two cannot fit one length byte, so no header is built.
    EXPECT_TRUE(MakeStreamHeader(1, nullptr, &huge).empty());
}

TEST(StreamFormats, FrameHeadsRoundTrip)
{
    BYTE buf[16] = {};
    WriteAudioHead(buf, AudioHead{9, 200, 123456, 46});
    EXPECT_EQ(buf[0], 0xAA);
    // 0xAA marks an audio head, and the second byte holds the id shifted up by two.
    EXPECT_EQ(buf[1], 9 << 2);
    AudioHead a;
    ASSERT_TRUE(ReadAudioHead(buf, kAudioHead, a));
    EXPECT_EQ(a.count, 200);
    EXPECT_EQ(a.timeMs, 123456u);
    EXPECT_EQ(a.durationMs, 46u);
    EXPECT_FALSE(ReadAudioHead(buf, kAudioHead - 1, a));

    WriteVideoHead(buf, VideoHead{true, 3, 7, 0, 999});
    EXPECT_EQ(buf[0], 0xAC);
    // In a video head the low bit of the second byte is the key flag, and the id sits above it
    // shifted by two.
    EXPECT_EQ(buf[1], (3 << 2) | 1);
    VideoHead v;
    ASSERT_TRUE(ReadVideoHead(buf, kVideoHead, v));
    EXPECT_TRUE(v.key);
    EXPECT_EQ(v.keyCount, 7);
    EXPECT_EQ(v.timeMs, 999u);
    // A non-key head must bring sinceKey back through the round trip.
    WriteVideoHead(buf, VideoHead{false, 3, 7, 4, 1000});
    ASSERT_TRUE(ReadVideoHead(buf, kVideoHead, v));
    EXPECT_FALSE(v.key);
    EXPECT_EQ(v.sinceKey, 4);
}

namespace {

struct Piece {
    Bytes bytes;
    bool first;
    bool last;
};

std::vector<Piece> Cut(std::size_t frameLength, std::size_t sendPackSize, BYTE sequence = 5)
{
    // CutFrame gets a pointer 32 bytes into the buffer, leaving room in front of the frame. Frame
    // byte i holds i * 7 truncated to a byte, so each piece's payload can be matched to its
    // offset.
    Bytes area(32 + frameLength);
    for (std::size_t i = 0; i < frameLength; ++i)
        area[32 + i] = static_cast<BYTE>(i * 7);
    std::vector<Piece> pieces;
    CutFrame(area.data() + 32, frameLength, sequence, sendPackSize,
             [&](const BYTE* p, std::size_t n, bool first, bool last) {
                 pieces.push_back({Bytes(p, p + n), first, last});
             });
    return pieces;
}

}  // namespace

TEST(StreamFormats, FramesAreCutAtTheSendPackSize)
{
    // A 100-byte audio frame with its head: one piece of 117 bytes.
    auto small = Cut(111, 4000);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].bytes.size(), 117u);
    // First-piece head: sequence 5, piece number 0, piece length 117 = 6 + 111, then the whole
    // frame length 111.
    EXPECT_EQ(Bytes(small[0].bytes.begin(), small[0].bytes.begin() + 6), (Bytes{5, 0, 117, 0, 111, 0}));
    EXPECT_TRUE(small[0].first && small[0].last);

    // 10,008 bytes: 3,944 + 3,946 + 2,132.
    auto big = Cut(10008, 4000);
    // First pieces carry a 6-byte head and later pieces a 4-byte head, so the payloads are 3,938 +
    // 3,942 + 2,128 = 10,008.
    ASSERT_EQ(big.size(), 3u);
    const std::tuple<std::size_t, BYTE, bool, bool> expected[] = {
        {3944, 0, true, false}, {3946, 1, false, false}, {2132, 2, false, true}};
    std::size_t carried = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [length, number, first, last] = expected[i];
        EXPECT_EQ(big[i].bytes.size(), length) << i;
        EXPECT_EQ(big[i].bytes[0], 5) << i;
        EXPECT_EQ(big[i].bytes[1], number) << i;
        EXPECT_EQ(big[i].bytes[2] | big[i].bytes[3] << 8, static_cast<int>(length)) << i;
        EXPECT_EQ(big[i].first, first);
        EXPECT_EQ(big[i].last, last);
        // carried counts the payload bytes already checked, so byte k of piece i must equal
        // (carried + k - head) * 7.
        const std::size_t head = i == 0 ? 6 : 4;
        for (std::size_t k = head; k < length; ++k)
            ASSERT_EQ(big[i].bytes[k], static_cast<BYTE>((carried + k - head) * 7)) << i << " " << k;
        carried += length - head;
    }
    EXPECT_EQ(carried, 10008u);
    // Only the first piece repeats the whole frame length.
    EXPECT_EQ(big[0].bytes[4] | big[0].bytes[5] << 8, 10008);
}
