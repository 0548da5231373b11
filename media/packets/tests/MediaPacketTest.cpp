/*
 * Golden-byte tests for the packet builders and parsers and for the frame header. Each test builds
 * a packet, compares it byte for byte with a fixed expectation and parses it back. It then
 * shortens the input or changes a field to show what is rejected.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "media/packets/MediaPacket.h"
#include "media/packets/VideoFrameHeader.h"

using Bytes = std::vector<BYTE>;

TEST(MediaPacket, ActiveGoldenBytesAndLengths)
{
    BYTE out[MD_ACTIVE_SIZE];
    // Type 1, then id 0x1234 low byte first.
    ASSERT_EQ(BuildActivePacket(out, 0x1234), 3);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x01, 0x34, 0x12}));
    WORD id = 0;
    EXPECT_TRUE(ParseActivePacket(out, 3, &id));
    EXPECT_EQ(id, 0x1234);
    // One byte short of the keep-alive is rejected.
    EXPECT_FALSE(ParseActivePacket(out, 2, &id));
    out[0] = 2;
    // Type byte 2 is not a keep-alive, so parsing fails even at full length.
    EXPECT_FALSE(ParseActivePacket(out, 3, &id));
}

TEST(MediaPacket, AudioGoldenBytesAndLengths)
{
    BYTE packet[8] = {};
    BuildAudioHeader(packet, 0x0105, 9, 3, 0xBEEF);
    packet[6] = 0xAA;
    packet[7] = 0xBB;
    // Type 4, id 0x0105 as 05 01, codec 9 with 3 FEC frames as 0x69, sequence 0xBEEF as EF BE.
    EXPECT_EQ(Bytes(packet, packet + 6), (Bytes{0x04, 0x05, 0x01, 0x69, 0xEF, 0xBE}));

    MdAudioPacket audio;
    ASSERT_TRUE(ParseAudioPacket(packet, 8, &audio));
    EXPECT_EQ(audio.wMediaID, 0x0105);
    EXPECT_EQ(audio.codecId, 9);
    EXPECT_EQ(audio.fecFrames, 3);
    EXPECT_EQ(audio.wSequence, 0xBEEF);
    EXPECT_EQ(audio.payloadLength, 2);
    EXPECT_EQ(audio.payload[0], 0xAA);

    // 6 bytes: handed on with an empty payload; 5 bytes: dropped.
    ASSERT_TRUE(ParseAudioPacket(packet, 6, &audio));
    // The payload length is taken from the length argument, not from the buffer, so the same bytes
    // parse with 2 or 0 payload bytes.
    EXPECT_EQ(audio.payloadLength, 0);
    EXPECT_FALSE(ParseAudioPacket(packet, 5, &audio));
}

TEST(MediaPacket, AudioReportGoldenBytesAndLengths)
{
    std::array<BYTE, MD_AUDIO_STATS_SIZE> stats{};
    for (int i = 0; i < MD_AUDIO_STATS_SIZE; ++i)
        stats[i] = static_cast<BYTE>(0x40 + i);
    BYTE report[MD_AUDIO_REPORT_SIZE + 4] = {};
    ASSERT_EQ(BuildAudioReport(report, 0x0008, 0x000C, stats.data()), 39);
    // Type 5, reported id 8, reporter 0x0C, announced length 0x20 = 32, then the first statistics
    // byte at offset 7.
    EXPECT_EQ(Bytes(report, report + 8), (Bytes{0x05, 0x08, 0x00, 0x0C, 0x00, 0x20, 0x00, 0x40}));
    // The last statistics byte sits at 7 + 31 = 38.
    EXPECT_EQ(report[38], 0x40 + 31);

    MdAudioReport read;
    ASSERT_TRUE(ParseAudioReport(report, 39, 0x0008, &read));
    EXPECT_EQ(read.wReporterID, 0x000C);
    EXPECT_EQ(read.wStatsLength, 32);
    EXPECT_EQ(read.stats[31], 0x40 + 31);
    // Trailing bytes beyond the 39 are accepted.
    EXPECT_TRUE(ParseAudioReport(report, 43, 0x0008, &read));

    // Shorter than the statistics it announces: not read at all.
    for (int length : {0, 6, 7, 38})
        EXPECT_FALSE(ParseAudioReport(report, length, 0x0008, &read)) << length;
    // Another member in bytes 1-2.
    EXPECT_FALSE(ParseAudioReport(report, 39, 0x0004, &read));
    // Fewer than 32 bytes of statistics announced.
    report[5] = 31;
    // An announced length of 31 fails the 32-byte minimum although all 39 bytes are present.
    EXPECT_FALSE(ParseAudioReport(report, 39, 0x0008, &read));
}

TEST(MediaPacket, VideoHeaderGoldenBytesAndLengths)
{
    BYTE packet[7] = {0, 0, 0, 0, 0, 0, 0x5A};
    BuildVideoHeader(packet, 0x0204, MD_VIDEO_FLAG_START | MD_VIDEO_FLAG_END, 0x41, 7);
    // Type 3, id 0x0204, flags start|end = 0x06, frame number 0x41 masked to 1, fragment 7.
    EXPECT_EQ(Bytes(packet, packet + 6), (Bytes{0x03, 0x04, 0x02, 0x06, 0x01, 0x07}));
    MdVideoPacket video;
    ASSERT_TRUE(ParseVideoPacket(packet, 7, &video));
    EXPECT_EQ(video.wMediaID, 0x0204);
    EXPECT_TRUE(video.IsStart());
    EXPECT_TRUE(video.IsEnd());
    EXPECT_FALSE(video.IsFec());
    EXPECT_EQ(video.bMainNum, 1);
    EXPECT_EQ(video.bSubNum, 7);
    // The seventh byte, 0x5A, is the one data byte.
    EXPECT_EQ(video.dataLength, 1);
    EXPECT_TRUE(ParseVideoPacket(packet, 6, &video));
    // A bare 6-byte header parses with empty data; 5 bytes do not.
    EXPECT_EQ(video.dataLength, 0);
    EXPECT_FALSE(ParseVideoPacket(packet, 5, &video));
}

struct FrameHeaderCase {
    VideoFrameHeader header;
    Bytes golden;
    WORD readWidth;
    WORD readHeight;
};

class VideoFrameHeaderTest : public testing::TestWithParam<FrameHeaderCase> {};

TEST_P(VideoFrameHeaderTest, GoldenBytesRoundTripAndShortFrames)
{
    const FrameHeaderCase& c = GetParam();
    BYTE out[VideoFrameHeader::kLongSize] = {};
    // Each case gives 3 or 7 bytes depending on the size code.
    const int size = c.header.Write(out);
    ASSERT_EQ(Bytes(out, out + size), c.golden);

    VideoFrameHeader read;
    ASSERT_TRUE(read.Read(out, size));
    EXPECT_EQ(read.keySequence, c.header.keySequence);
    EXPECT_EQ(read.frameIndex, c.header.frameIndex);
    EXPECT_EQ(read.keyFrame, c.header.keyFrame);
    EXPECT_EQ(read.codecType, c.header.codecType);
    EXPECT_EQ(read.sizeCode, c.header.sizeCode);
    // Explicit sizes read back as written, so a height of 600 reads as 592.
    EXPECT_EQ(read.width, c.readWidth);
    EXPECT_EQ(read.height, c.readHeight);
    EXPECT_EQ(read.Size(), size);
    // One byte short of the written header fails for both lengths: 2 < 3 and 6 < 7.
    EXPECT_FALSE(read.Read(out, size - 1));
}

// Golden bytes: 0xCC = 0x80 | 0x40 | 1 << 3 | 4; 0x90 = 0x80 | 2 << 3; 800 = 0x0320 and 592 =
// 0x0250 are written low byte first; 1280 = 0x0500, 599 = 0x0257.
INSTANTIATE_TEST_SUITE_P(
    Frames, VideoFrameHeaderTest,
    testing::Values(
        // key frame 5, H.264, 640x480
        FrameHeaderCase{{5, 0, true, 1, 4, 0, 0}, {0x05, 0x00, 0xCC}, 640, 480},
        // delta frame 3 after key 0x80, MPEG-4, 160x120
        FrameHeaderCase{{0x80, 3, false, 2, 0, 0, 0}, {0x80, 0x03, 0x90}, 160, 120},
        // explicit size; 600 lines are written as 592
        FrameHeaderCase{{1, 2, false, 1, 7, 800, 600}, {0x01, 0x02, 0x8F, 0x20, 0x03, 0x50, 0x02}, 800, 592},
        FrameHeaderCase{{1, 0, true, 1, 7, 1280, 599}, {0x01, 0x00, 0xCF, 0x00, 0x05, 0x57, 0x02}, 1280, 599}));

TEST(VideoFrameHeader, RejectsMissingMarkerAndMapsSizes)
{
    const BYTE noMarker[3] = {0, 0, 0x44};
    VideoFrameHeader header;
    // 0x44 lacks the 0x80 marker, so the header is refused whatever the other bits say.
    EXPECT_FALSE(header.Read(noMarker, 3));
    EXPECT_EQ(VideoFrameHeader::CodeOfSize(352, 288), 3);
    EXPECT_EQ(VideoFrameHeader::CodeOfSize(720, 576), 6);
    // 1280x720 is not in the table, so its code is 7 and its size must be written explicitly.
    EXPECT_EQ(VideoFrameHeader::CodeOfSize(1280, 720), 7);
}
