/*
 * Checks the audio codec table, the factory that builds codecs from its rows, and the AMR-WB
 * wrapper's framing. Each test calls the public entry points and compares returned sizes, ids,
 * names and samples with fixed values. The AMR-WB tests run audio through a codec and back, then
 * measure how closely the output follows the input. A trace-log sink is set only around the
 * factory calls whose log text is inspected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/TraceLog.h"
#include "media/codecs/AudioCodecAmrWb.h"
#include "media/codecs/AudioCodecFactory.h"
#include "media/codecs/AudioCodecTable.h"

namespace {

// Sine at hz for a 16 kHz sample rate, and offset shifts it by whole samples; for example,
// Tone(320, 1000, 8000) is one 20 ms frame holding 1000 * 320 / 16000 = 20 periods, whose peaks
// stay inside the short range.
std::vector<short> Tone(int samples, double hz, double amplitude, int offset = 0)
{
    std::vector<short> pcm(samples);
    for (int i = 0; i < samples; ++i)
        pcm[i] = static_cast<short>(amplitude * std::sin(2 * M_PI * hz * (i + offset) / 16000.0));
    return pcm;
}

}  // namespace

// Row 0 is the only disabled row, so four rows are enabled and the name lookup's index counts
// enabled rows only.
TEST(AudioCodecTable, RowsAndEnabledList)
{
    const AUDIO_CODEC_INFO* table = AudioCodecTable();
    const DWORD ids[] = {1, 8, 9, 6, 7};
    const DWORD rates[] = {250000, 6600, 12650, 24000, 32000};
    for (int i = 0; i < AUDIO_CODEC_TABLE_ROWS; ++i) {
        EXPECT_EQ(table[i].id, ids[i]);
        EXPECT_EQ(table[i].bitRate, rates[i]);
        EXPECT_EQ(table[i].sampleRate, 16000u);
        EXPECT_EQ(table[i].enabled, i == 0 ? 0u : 1u);
    }
    EXPECT_EQ(GetEnabledAudioCodecCount(), 4);

    struct Case {
        unsigned index;
        unsigned size;
        unsigned result;
        BYTE id;
        const char* name;
    };
    // result is the name's length without its terminator, for example 13 for "G723.1,6 kbps"; a
    // buffer of 12 holds the 11 characters of "AAC,32 kbps" plus the terminator, 11 does not, and
    // indices 4 and 5 lie past the four enabled rows.
    const Case cases[] = {
        {0, 64, 13, 8, "G723.1,6 kbps"},  // the first enabled row, not table row 0
        {1, 64, 12, 9, "G728,16 kbps"},
        {2, 64, 14, 6, "G722.1,24 kbps"},
        {3, 12, 11, 7, "AAC,32 kbps"},  // just room for the terminator
        {3, 11, 0, 0, ""},              // no room for it
        {4, 64, 0, 0, ""},
        {5, 64, 0, 0, ""},
    };
    for (const Case& c : cases) {
        char name[64] = "unchanged";
        BYTE id = 0;
        EXPECT_EQ(GetEnabledAudioCodecName(c.index, &id, name, c.size), c.result) << c.index << "/" << c.size;
        if (c.result) {
            EXPECT_EQ(id, c.id);
            EXPECT_STREQ(name, c.name);
        }
    }
}

// Every row of the table builds a working codec on both sides; a row whose codec
// cannot be set up gives no object, and the trace log says why.
TEST(AudioCodecFactory, CodecWhoseInitFailsIsNotReturned)
{
    // Each table row is built with both flags, 1 and 16.
    for (int i = 0; i < AUDIO_CODEC_TABLE_ROWS; ++i)
        for (int flag : {1, 16}) {
            auto codec = CreateAudioCodec(static_cast<BYTE>(AudioCodecTable()[i].id), flag);
            ASSERT_NE(codec, nullptr) << i;
            EXPECT_GT(codec->EncodedFrameSize(), 0) << i;
        }

    struct Case {
        const char* what;
        AUDIO_CODEC_INFO row;
        bool built;
    };
    // Each class has one accepted rate (250000, 23850, 32000) and one rejected rate (64000, 7000,
    // 16000); class 9 is unknown.
    const Case cases[] = {
        {"raw 250000", {1, 1, AUDIO_CODEC_CLASS_RAW, 250000, 16000, "r"}, true},
        {"raw 64000", {1, 1, AUDIO_CODEC_CLASS_RAW, 64000, 16000, "r"}, false},
        {"amr-wb 23850", {8, 1, AUDIO_CODEC_CLASS_AMRWB, 23850, 16000, "a"}, true},
        {"amr-wb 7000", {8, 1, AUDIO_CODEC_CLASS_AMRWB, 7000, 16000, "a"}, false},
        {"g722.1 32000", {6, 1, AUDIO_CODEC_CLASS_G7221, 32000, 16000, "g"}, true},
        {"g722.1 16000", {6, 1, AUDIO_CODEC_CLASS_G7221, 16000, 16000, "g"}, false},
        {"unknown class", {6, 1, 9, 32000, 16000, "x"}, false},
    };
    for (const auto& c : cases) {
        std::string log;
        // The sink captures the string by reference, so it is cleared right after the call, before
        // log goes out of scope at the end of the iteration.
        g_TraceLog.SetDebugSink([&](const char* text, std::size_t length) { log.append(text, length); });
        auto codec = CreateAudioCodec(c.row, 1);
        g_TraceLog.SetDebugSink(nullptr);
        EXPECT_EQ(codec != nullptr, c.built) << c.what;
        // The unknown class is left out of this check, since the expected log text is tied to a
        // failing Init.
        if (!c.built && c.row.codecClass != 9) {
            EXPECT_NE(log.find("Init failed"), std::string::npos) << c.what << ": " << log;
        }
    }
}

TEST(AudioCodecFactory, BuildsEachRowsCodec)
{
    // Ids 10 and 15 name no table row.
    EXPECT_EQ(CreateAudioCodec(10, 1), nullptr);
    EXPECT_EQ(CreateAudioCodec(15, 1), nullptr);

    auto raw = CreateAudioCodec(1, 1);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->PcmFrameSize(), 640);
    EXPECT_EQ(raw->EncodedFrameSize(), 640);
    const std::vector<short> pcm = Tone(320, 1000, 8000);
    std::vector<BYTE> bits(640);
    // 320 samples are 640 bytes; the raw codec's encoded form equals the input bytes and decodes
    // back to the same samples.
    ASSERT_EQ(raw->Encode(pcm.data(), 640, bits.data(), 640), 640);
    EXPECT_EQ(std::memcmp(bits.data(), pcm.data(), 640), 0);
    std::vector<short> back(320);
    ASSERT_EQ(raw->Decode(bits.data(), 640, back.data(), 640), 640);
    EXPECT_EQ(back, pcm);

    // G.722.1: 60-byte frames at 24 kbit/s, 80-byte frames at 32 kbit/s.
    const std::pair<BYTE, int> g7221[] = {{6, 60}, {7, 80}};
    // One 20 ms frame takes 24000 / 50 = 480 bits = 60 bytes, or 32000 / 50 = 640 bits = 80 bytes;
    // each decodes back to 640 bytes of PCM.
    for (auto [id, frame] : g7221) {
        auto codec = CreateAudioCodec(id, 16);
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec->Encode(pcm.data(), 640, bits.data(), 640), frame);
        EXPECT_EQ(codec->Decode(bits.data(), frame, back.data(), 640), 640);
    }
}

struct AmrCase {
    int bitRate;
    int mode;
    int frameSize;
};

class AmrWbModeTest : public testing::TestWithParam<AmrCase> {};

// Each case pairs a bit rate with its mode and its storage frame size, header byte included.
TEST_P(AmrWbModeTest, StorageFrameSizeHeaderAndSpeechThroughTheCodec)
{
    const AmrCase c = GetParam();
    CAudioCodecAmrWb codec;
    ASSERT_TRUE(codec.Init(c.bitRate, 1));
    EXPECT_EQ(codec.Mode(), c.mode);
    EXPECT_EQ(codec.EncodedFrameSize(), c.frameSize);

    // Half a second of a 440 Hz tone and back; the decoder lags by a fixed delay.
    constexpr int kFrames = 25;
    const std::vector<short> input = Tone(320 * kFrames, 440, 10000);
    std::vector<short> output(input.size());
    for (int f = 0; f < kFrames; ++f) {
        BYTE bits[64] = {};
        ASSERT_EQ(codec.EncodeFrame(input.data() + f * 320, 640, bits, c.frameSize), c.frameSize);
        // The header byte carries the mode in bits 3 to 6, plus 0x04; for example, mode 2 gives
        // 0x14.
        EXPECT_EQ(bits[0], (c.mode << 3) | 0x04);
        ASSERT_EQ(codec.DecodeFrame(bits, c.frameSize, output.data() + f * 320, 640), 640);
    }
    // Best match over the codec delay, on the settled second half.
    double best = 0;
    // Lags run from 0 to 399; since i starts at 4000, i - lag is never below 3601.
    for (int lag = 0; lag < 400; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = input.size() / 2; i < input.size(); ++i) {
            const double x = input[i - lag], y = output[i];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Normalised cross-correlation; the + 1 keeps a silent output from dividing by zero.
        best = std::max(best, xy / std::sqrt(xx * yy + 1));
    }
    EXPECT_GT(best, 0.9) << "correlation " << best;
}

INSTANTIATE_TEST_SUITE_P(Modes, AmrWbModeTest,
                         testing::Values(AmrCase{6600, 0, 18}, AmrCase{8850, 1, 24}, AmrCase{12650, 2, 33},
                                         AmrCase{14250, 3, 37}, AmrCase{15850, 4, 41}, AmrCase{18250, 5, 47},
                                         AmrCase{19850, 6, 51}, AmrCase{23050, 7, 59}, AmrCase{23850, 8, 61}),
                         [](const testing::TestParamInfo<AmrCase>& info) {
                             return "Mode" + std::to_string(info.param.mode);
                         });

TEST(AudioCodecAmrWb, FramingRulesOfEncodeAndDecode)
{
    auto codec = CreateAudioCodec(9, 1);
    ASSERT_NE(codec, nullptr);
    const std::vector<short> pcm = Tone(960, 300, 6000);
    std::vector<BYTE> bits(200);

    // Whole frames only: 639 bytes or too little room give nothing.
    EXPECT_EQ(codec->EncodeFrame(pcm.data(), 639, bits.data(), 200), 0);
    EXPECT_EQ(codec->EncodeFrame(pcm.data(), 640, bits.data(), 32), 0);
    // 1,000 bytes: one frame now, 360 bytes wait; 280 more complete the second.
    EXPECT_EQ(codec->Encode(pcm.data(), 1000, bits.data(), 50), -1);  // 1000 * 33 / 640 = 51
    // 1000 bytes are 500 samples: one 320-sample frame is coded, and the remaining 180 samples
    // (360 bytes) are held back.
    EXPECT_EQ(codec->Encode(pcm.data(), 1000, bits.data(), 200), 33);
    // 280 bytes (140 samples), starting where the last call stopped, bring the held 360 bytes to
    // 640 and so finish the second frame.
    EXPECT_EQ(codec->Encode(pcm.data() + 500, 280, bits.data() + 33, 167), 33);

    // Three frames of payload give 1,920 bytes; a stray byte more changes nothing.
    std::vector<BYTE> payload(bits.begin(), bits.begin() + 66);
    // Frames one and two, then frame one again, make 99 bytes, three 33-byte frames, which decode
    // to 3 * 640 = 1920 bytes.
    payload.insert(payload.end(), bits.begin(), bits.begin() + 33);
    std::vector<short> out(1000);
    // Room short by a single byte gives 0: no partial output.
    EXPECT_EQ(codec->Decode(payload.data(), 99, out.data(), 1919), 0);
    EXPECT_EQ(codec->Decode(payload.data(), 99, out.data(), 1920), 1920);
    payload.push_back(0);
    EXPECT_EQ(codec->Decode(payload.data(), 100, out.data(), 2000), 1920);

    // Other bit rates fail, and a codec that failed codes nothing.
    CAudioCodecAmrWb odd;
    EXPECT_FALSE(odd.Init(7000, 1));
    EXPECT_EQ(odd.Encode(pcm.data(), 640, bits.data(), 200), 0);
    EXPECT_EQ(odd.EncodeFrame(pcm.data(), 640, bits.data(), 200), 0);
}

TEST(AudioCodecAmrWb, FrameWhoseHeaderNamesALargerModeIsDecodedSafely)
{
    // 18-byte frames belong to mode 0; every one of the 16 frame types in the header must still
    // decode a full frame from the same 18 bytes.
    auto codec = CreateAudioCodec(8, 16);  // 18-byte frames
    ASSERT_NE(codec, nullptr);
    std::vector<BYTE> frame(18, 0x5A);
    for (int type = 0; type < 16; ++type) {
        frame[0] = static_cast<BYTE>((type << 3) | 0x04);
        std::vector<short> out(320, 1);
        EXPECT_EQ(codec->DecodeFrame(frame.data(), 18, out.data(), 640), 640);
    }
    // An input of 17 bytes, shorter than one frame, is expected to return 0 even with a null
    // output buffer.
    EXPECT_EQ(codec->DecodeFrame(frame.data(), 17, nullptr, 640), 0);
}
