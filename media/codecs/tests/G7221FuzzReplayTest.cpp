// The decoder's fuzz seeds replayed in the test build, and damaged input of every kind
// fed to the decoder under the sanitizers: nothing crashes, every frame yields a frame
// of audio, and damage is seen.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "media/codecs/AudioCodecG7221.h"
#include "media/codecs/G7221Decoder.h"
#include "media/codecs/tests/G7221Signals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(G7221DecodeFuzz, ReplaysTheSeedCorpus)
{
    const char* source = std::getenv("QV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path corpus = std::filesystem::path(source) / "media/codecs/fuzz/corpus/g7221_decode";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++files;
    }
    EXPECT_GT(files, 0);
}

// Random frames: most are caught as damaged (and concealed); each gives a frame.
TEST(G7221DecodeFuzz, RandomFramesGiveWholeFramesOfAudio)
{
    std::mt19937 rng(7221);
    for (int bitRate : {24000, 32000}) {
        CAudioCodecG7221 codec;
        ASSERT_TRUE(codec.Init(bitRate, 16));
        const int frame = codec.EncodedFrameSize();
        int refused = 0;
        G7221Decoder decoder(bitRate);
        for (int n = 0; n < 500; ++n) {
            std::vector<BYTE> bits(frame);
            for (BYTE& b : bits) b = static_cast<BYTE>(rng());
            std::vector<short> out(g7221test::kFrame);
            ASSERT_EQ(codec.DecodeFrame(bits.data(), frame, out.data(), 640), 640);
            uint16_t words[40];
            for (int i = 0; i < frame / 2; ++i) words[i] = static_cast<uint16_t>(bits[2 * i] | bits[2 * i + 1] << 8);
            refused += !decoder.Decode(words, out.data());
        }
        EXPECT_GT(refused, 250) << bitRate;
        // A frame one byte short or long is not a frame.
        std::vector<BYTE> bits(frame + 1, 0);
        std::vector<short> out(g7221test::kFrame);
        EXPECT_EQ(codec.DecodeFrame(bits.data(), frame - 1, out.data(), 640), 0);
        EXPECT_EQ(codec.DecodeFrame(bits.data(), frame + 1, out.data(), 640), 0);
    }
}
