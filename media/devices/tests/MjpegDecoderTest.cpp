// Motion-JPEG frames decode into I420 of the expected size, and random, truncated or
// wrong-size frames are refused without writing past the picture.

#include <gtest/gtest.h>

#include <random>

#include "media/devices/MjpegDecoder.h"
#include "media/devices/TestPattern.h"
#include "media/devices/tests/FakeV4l2Device.h"

namespace {

// Draws the test pattern into an I420 buffer sized for w x h; this is the picture the JPEG is made
// from.
std::vector<std::uint8_t> Picture(int w, int h)
{
    std::vector<std::uint8_t> p(TestPattern::FrameBytes(kFourCC_I420, w, h));
    TestPattern::Draw(kFourCC_I420, w, h, TestPatternInfo{321, "Mjpeg", 1700000000}, p.data(), p.size());
    return p;
}

TEST(MjpegDecoder, DecodesToI420OfTheExpectedSizeOnly)
{
    const auto picture = Picture(176, 144);
    const auto jpeg = qv::test::EncodeJpeg(picture.data(), 176, 144, 90);
    CMjpegDecoder decoder;
    std::vector<std::uint8_t> out(picture.size());
    ASSERT_TRUE(decoder.DecodeToI420(jpeg.data(), jpeg.size(), 176, 144, out.data(), out.size()));
    // JPEG is lossy, so the decode is compared by PSNR, and above 30 dB counts as close to the
    // source.
    EXPECT_GT(qv::test::Psnr(out.data(), picture.data(), out.size()), 30.0);
    // Each refusal changes one thing: the expected size, an output one byte short, a 3-byte input,
    // a null input, and width 175 instead of 176.
    EXPECT_FALSE(decoder.DecodeToI420(jpeg.data(), jpeg.size(), 352, 288, out.data(), out.size()));
    EXPECT_FALSE(decoder.DecodeToI420(jpeg.data(), jpeg.size(), 176, 144, out.data(), out.size() - 1));
    EXPECT_FALSE(decoder.DecodeToI420(jpeg.data(), 3, 176, 144, out.data(), out.size()));
    EXPECT_FALSE(decoder.DecodeToI420(nullptr, 100, 176, 144, out.data(), out.size()));
    EXPECT_FALSE(decoder.DecodeToI420(jpeg.data(), jpeg.size(), 175, 144, out.data(), out.size()));
}

TEST(MjpegDecoder, RandomAndTruncatedFramesNeverCrash)
{
    const auto picture = Picture(64, 48);
    const auto jpeg = qv::test::EncodeJpeg(picture.data(), 64, 48, 60);
    CMjpegDecoder decoder;
    // A fixed seed makes every damaged frame reproducible.
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        auto frame = jpeg;
        // One to eight random bytes are overwritten; every third round also cuts the frame to a
        // random length below its size, possibly to nothing.
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i)
            frame[rng() % frame.size()] = static_cast<std::uint8_t>(rng());
        if (round % 3 == 0)
            frame.resize(rng() % frame.size());
        // Exactly the picture's bytes: the sanitizer sees any write past them.
        std::vector<std::uint8_t> out(64 * 48 * 3 / 2);
        // The result is ignored: damaged data may still decode, and only a crash or an overrun
        // fails the test.
        decoder.DecodeToI420(frame.data(), frame.size(), 64, 48, out.data(), out.size());
    }
    std::vector<std::uint8_t> noise(2000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(rng());
    // 64 x 48 x 3 / 2 = 4,608 bytes, one I420 picture.
    std::vector<std::uint8_t> out(64 * 48 * 3 / 2);
    EXPECT_FALSE(decoder.DecodeToI420(noise.data(), noise.size(), 64, 48, out.data(), out.size()));
}

}  // namespace
