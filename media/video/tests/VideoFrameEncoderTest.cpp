// The encode stage's frames as the send path receives them: header bytes by size (size
// codes, the 7-byte custom size with 600 written as 592), the key-frame sequence from 1
// with its wrap after 255 and its run across restarts, frame indexes, and the room the
// encoder is given behind the header.

#include <gtest/gtest.h>

#include <vector>

#include "media/packets/VideoFrameHeader.h"
#include "media/video/VideoFrameEncoder.h"
#include "media/video/tests/EncodedClip.h"

namespace {

struct Sent {
    std::vector<BYTE> frame;
    bool key;
};

VIDEO_ENCODE_PARAM Param(int keyInterval)
{
    return testpattern::ClipParam(15, keyInterval, 60);
}

std::vector<Sent> EncodeFrames(CVideoFrameEncoder& enc, int w, int h, int frames, int first = 0)
{
    std::vector<Sent> sent;
    for (int n = first; n < first + frames; ++n) {
        const std::vector<BYTE> in = testpattern::MakeI420(w, h, n);
        const int length = enc.Encode(in.data(), static_cast<int>(in.size()), [&](const BYTE* f, int len, bool key) {
            sent.push_back({std::vector<BYTE>(f, f + len), key});
        });
        EXPECT_GT(length, 0);
    }
    return sent;
}

TEST(VideoFrameEncoder, HeaderBySize)
{
    struct Row {
        int w, h, row;
        BYTE code;
        int headerLength;
        WORD heightField;
    };
    const Row rows[] = {
        // Mostly MPEG-4 rows, whose encoders open fast; the header is the same for both.
        {160, 120, 0, 0, 3, 0},   {176, 144, 2, 1, 3, 0},   {320, 240, 1, 2, 3, 0}, {352, 288, 1, 3, 3, 0},
        {640, 480, 0, 4, 3, 0},   {704, 576, 0, 5, 3, 0},   {720, 576, 0, 6, 3, 0}, {640, 360, 2, 7, 7, 360},
        {800, 600, 0, 7, 7, 592}, {176, 120, 1, 7, 7, 120},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        CVideoFrameEncoder enc;
        ASSERT_TRUE(enc.Open(MakeFormat(r.w, r.h, kFourCC_I420, 12), r.row, Param(15)));
        EXPECT_EQ(enc.HeaderLength(), r.headerLength);
        const auto sent = EncodeFrames(enc, r.w, r.h, 1);
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<BYTE>& f = sent[0].frame;
        const int type = r.row < 2 ? 2 : 1;
        EXPECT_EQ(f[2], 0x80 | 0x40 | type << 3 | r.code);
        if (r.code == 7) {
            EXPECT_EQ(f[3] | f[4] << 8, r.w);
            EXPECT_EQ(f[5] | f[6] << 8, r.heightField);
        }
        // The codec's own data follows the header.
        EXPECT_EQ(f[r.headerLength], type == 1 ? 'I' : 1);
        enc.Close();
        EXPECT_EQ(enc.HeaderLength(), 3);
    }
}

TEST(VideoFrameEncoder, KeySequenceAndFrameIndexes)
{
    CVideoFrameEncoder enc;
    ASSERT_TRUE(enc.Open(MakeFormat(64, 48, kFourCC_I420, 12), 0, Param(4)));
    auto sent = EncodeFrames(enc, 64, 48, 9);
    const int wantSeq[] = {1, 1, 1, 1, 2, 2, 2, 2, 3};
    for (int n = 0; n < 9; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(sent[n].key, n % 4 == 0);
        EXPECT_EQ(sent[n].frame[0], wantSeq[n]);
        EXPECT_EQ(sent[n].frame[1], n % 4);
        EXPECT_EQ((sent[n].frame[2] & 0x40) != 0, n % 4 == 0);
    }
    // A restart keeps counting key frames.
    enc.Close();
    ASSERT_TRUE(enc.Open(MakeFormat(64, 48, kFourCC_I420, 12), 2, Param(4)));
    sent = EncodeFrames(enc, 64, 48, 2, 9);
    EXPECT_EQ(sent[0].frame[0], 4);
    EXPECT_EQ(sent[0].frame[1], 0);
    EXPECT_EQ(sent[1].frame[1], 1);
}

TEST(VideoFrameEncoder, KeySequenceWrapsAfter255)
{
    CVideoFrameEncoder enc;
    ASSERT_TRUE(enc.Open(MakeFormat(32, 32, kFourCC_I420, 12), 0, Param(1)));
    const auto sent = EncodeFrames(enc, 32, 32, 258);
    EXPECT_EQ(sent[0].frame[0], 1);
    EXPECT_EQ(sent[254].frame[0], 255);
    EXPECT_EQ(sent[255].frame[0], 0);
    EXPECT_EQ(sent[256].frame[0], 1);
}

TEST(VideoFrameEncoder, NoEncoderSendsNothing)
{
    CVideoFrameEncoder enc;
    EXPECT_FALSE(enc.Open(MakeFormat(64, 48, kFourCC_I420, 12), 4, Param(4)));
    EXPECT_FALSE(enc.Open(MakeFormat(64, 48, kFourCC_NV12, 12), 0, Param(4)));
    EXPECT_FALSE(enc.IsOpen());
    const std::vector<BYTE> in = testpattern::MakeI420(64, 48, 0);
    int calls = 0;
    EXPECT_EQ(enc.Encode(in.data(), static_cast<int>(in.size()), [&](const BYTE*, int, bool) { ++calls; }), 0);
    EXPECT_EQ(calls, 0);
}

}  // namespace
