// Frames from peers that are cut short or random: both decoder wrappers answer FALSE (or
// a picture when the bytes happen to decode), never crash, and decode the next good
// frame afterwards.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "media/video/VideoCodecFactory.h"
#include "media/video/tests/EncodedClip.h"

namespace {

class MalformedFrames : public ::testing::TestWithParam<int> {
protected:
    std::vector<std::vector<BYTE>> Encode(int count)
    {
        auto frames = testpattern::EncodeClip(GetParam(), 96, 64, count, testpattern::ClipParam(15, 15, 85));
        EXPECT_EQ(frames.size(), static_cast<size_t>(count));
        return frames;
    }
};

TEST_P(MalformedFrames, CutAndRandomFramesFailCleanlyAndGoodOnesStillDecode)
{
    const auto frames = Encode(2);
    const BITMAPINFOHEADER out = MakeFormat(96, 64, kFourCC_I420, 12);
    CVideoDecoder* decoder = VIDEO_Decode_StartDecompress(GetParam(), &out);
    ASSERT_NE(decoder, nullptr);
    std::vector<BYTE> picture(out.biSizeImage);
    auto decode = [&](const std::vector<BYTE>& bytes) {
        // Exactly the frame's bytes on the heap: a read past them is caught.
        std::vector<BYTE> copy(bytes);
        VIDEO_CODE_FRAME f;
        f.pIn = copy.empty() ? nullptr : copy.data();
        f.unInLen = static_cast<UINT>(copy.size());
        f.pOut = picture.data();
        f.unOutLen = static_cast<UINT>(picture.size());
        return VIDEO_Decode_Decompress(decoder, &f);
    };
    // Every cut of the key frame that leaves at most the headers gives nothing.
    for (size_t n = 0; n <= 6 && n < frames[0].size(); ++n)
        EXPECT_FALSE(decode({frames[0].begin(), frames[0].begin() + n})) << n;
    for (size_t n = 7; n < frames[0].size(); n += 37)
        decode({frames[0].begin(), frames[0].begin() + n});
    std::mt19937 rng(12);
    for (int i = 0; i < 40; ++i) {
        std::vector<BYTE> junk(rng() % 600);
        for (auto& b : junk)
            b = static_cast<BYTE>(rng());
        if (!junk.empty() && i % 2)
            junk[0] = GetParam() == VIDEO_CODEC_WMV9 ? (i % 4 == 1 ? 'I' : 'P') : 1;
        decode(junk);
    }
    EXPECT_TRUE(decode(frames[0]));
    EXPECT_EQ(testpattern::ReadNumber(picture.data(), 96, 96), 0);
    EXPECT_TRUE(decode(frames[1]));
    EXPECT_EQ(testpattern::ReadNumber(picture.data(), 96, 96), 1);
    // Too small an output for the picture: nothing written.
    std::vector<BYTE> copy = frames[1];
    VIDEO_CODE_FRAME f;
    f.pIn = copy.data();
    f.unInLen = static_cast<UINT>(copy.size());
    f.pOut = picture.data();
    f.unOutLen = 100;
    EXPECT_FALSE(VIDEO_Decode_Decompress(decoder, &f));
    VIDEO_Decode_StopDecompress(&decoder);
}

INSTANTIATE_TEST_SUITE_P(BothCodecs, MalformedFrames, ::testing::Values(VIDEO_CODEC_WMV9, VIDEO_CODEC_MPEG4),
                         [](const auto& info) { return info.param == VIDEO_CODEC_WMV9 ? "H264" : "MPEG4"; });

}  // namespace
