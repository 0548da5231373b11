// The G.722.1 coder: its tables are consistent Huffman codes, its transform is the
// coder's lapped transform, speech and tones survive a round trip at both rates, and
// errored or lost frames are concealed the standard's way.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "media/codecs/AudioCodecFactory.h"
#include "media/codecs/AudioCodecG7221.h"
#include "media/codecs/G7221Mlt.h"
#include "media/codecs/G7221Tables.h"
#include "media/codecs/tests/G7221Signals.h"

using namespace g7221;
using namespace g7221test;

namespace {

std::string CodeString(uint32_t code, int bits)
{
    std::string s;
    for (int i = bits - 1; i >= 0; --i)
        s += ((code >> i) & 1) ? '1' : '0';
    return s;
}

// Walks a tree along a code; the leaf reached, or -1 when the code ends inside the tree.
int Follow(const int16_t (*tree)[2], int nodes, const std::string& code)
{
    int node = 0;
    for (char bit : code) {
        if (node < 0 || node >= nodes)
            return -1;
        node = tree[node][bit - '0'];
        if (node <= 0)
            return -node;
    }
    return -1;
}

// Collects every leaf of a tree with the path that reaches it.
void Leaves(const int16_t (*tree)[2], int nodes, int node, const std::string& path, std::map<int, std::string>* out)
{
    ASSERT_GE(node, 0);
    ASSERT_LT(node, nodes);
    for (int bit = 0; bit < 2; ++bit) {
        const int next = tree[node][bit];
        if (next > 0)
            Leaves(tree, nodes, next, path + char('0' + bit), out);
        else
            (*out)[-next] = path + char('0' + bit);
    }
}

struct HuffmanCase {
    std::string name;
    const int16_t* bits;
    const uint16_t* codes;
    const int16_t (*tree)[2];
    int size;
    int nodes;
    int base;  // digits of a vector index (0 for region powers)
    int dimension;
};

int NonZeroDigits(int index, const HuffmanCase& c)
{
    int count = 0;
    for (int j = 0; j < c.dimension; ++j, index /= c.base)
        count += (index % c.base) != 0;
    return count;
}

std::vector<HuffmanCase> HuffmanCases()
{
    std::vector<HuffmanCase> cases;
    for (int r = 1; r < kRegions; ++r)
        cases.push_back({"region power " + std::to_string(r), kPowerBits[r], kPowerCodes[r], kPowerTree[r],
                         kPowerLevels, kPowerLevels - 1, 0, 0});
    for (int c = 0; c < kCodedCategories; ++c) {
        const VectorTable& t = kVectorTables[c];
        cases.push_back({"category " + std::to_string(c), t.bits, t.codes, t.tree, t.size, t.nodes, kMaxBin[c] + 1,
                         kVectorDimension[c]});
    }
    return cases;
}

}  // namespace

// Every table is a complete prefix code that its decoder tree reads back. The vector
// tables give a few rare vectors the code of a neighbour; those must decode to a vector
// with as many sign bits, or the rest of the frame would be read out of step.
TEST(G7221Tables, HuffmanCodesArePrefixFreeAndMatchTheirDecoderTrees)
{
    for (const HuffmanCase& c : HuffmanCases()) {
        SCOPED_TRACE(c.name);
        std::map<int, std::string> leaves;
        Leaves(c.tree, c.nodes, 0, "", &leaves);
        EXPECT_EQ(static_cast<int>(leaves.size()), c.nodes + 1);
        for (const auto& [index, path] : leaves) {
            ASSERT_LT(index, c.size);
            EXPECT_EQ(CodeString(c.codes[index], c.bits[index]), path) << "leaf " << index;
        }

        std::map<std::string, int> distinct;  // code -> the index its tree yields
        for (int i = 0; i < c.size; ++i) {
            ASSERT_GT(c.bits[i], 0) << i;
            ASSERT_LE(c.bits[i], 16) << i;
            ASSERT_LT(c.codes[i], 1u << c.bits[i]) << i;
            const std::string code = CodeString(c.codes[i], c.bits[i]);
            const int decoded = Follow(c.tree, c.nodes, code);
            ASSERT_GE(decoded, 0) << "code of " << i << " ends inside the tree";
            EXPECT_EQ(CodeString(c.codes[decoded], c.bits[decoded]), code) << i;
            if (c.base) {
                EXPECT_EQ(NonZeroDigits(i, c), NonZeroDigits(decoded, c)) << i << " reads as " << decoded;
            }
            distinct[code] = decoded;
        }
        // Sorted, a code that is the prefix of another sits right before one it prefixes.
        double kraft = 0;
        std::string previous;
        for (const auto& [code, index] : distinct) {
            EXPECT_FALSE(!previous.empty() && code.compare(0, previous.size(), previous) == 0)
                << previous << " is a prefix of " << code;
            previous = code;
            kraft += std::ldexp(1.0, -static_cast<int>(code.size()));
        }
        EXPECT_DOUBLE_EQ(kraft, 1.0);
        EXPECT_EQ(distinct.size(), leaves.size());
    }
}

// The folded fast transform is the lapped transform written out, and it reconstructs.
TEST(G7221Mlt, MatchesTheTransformSumAndReconstructsOneFrameLate)
{
    constexpr int N = kFrameSamples;
    std::vector<float> x(4 * N);
    uint32_t seed = 12345;
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int>(seed >> 16) % 20001 - 10000);
    }
    G7221Mlt analysis;
    std::vector<float> coefs(N);
    analysis.Analyse(x.data(), coefs.data());
    analysis.Analyse(x.data() + N, coefs.data());
    for (int k = 0; k < N; k += 7) {
        double sum = 0;
        for (int n = 0; n < 2 * N; ++n)
            sum += std::sqrt(2.0 / N) * std::sin(M_PI * (n + 0.5) / (2 * N)) *
                   std::cos(M_PI / N * (n - N / 2 + 0.5) * (k + 0.5)) * x[n];
        EXPECT_NEAR(coefs[k], sum, 0.05) << k;
    }

    G7221Mlt forward, inverse;
    std::vector<float> out(N);
    for (int f = 0; f < 4; ++f) {
        forward.Analyse(x.data() + f * N, coefs.data());
        inverse.Synthesise(coefs.data(), out.data());
        if (f == 0)
            continue;
        for (int i = 0; i < N; ++i)
            ASSERT_NEAR(out[i], x[(f - 1) * N + i], 0.05) << f << "/" << i;
    }
}

struct RoundTripCase {
    const char* signal;
    int bitRate;
    double minSegmentalSnr;
};

class G7221RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Energy within 1 dB after one frame of delay, the tone still at 1 kHz, and the
// segmental SNR (printed, with a floor well under what the coder reaches).
TEST_P(G7221RoundTrip, KeepsEnergyAndSpectrum)
{
    const RoundTripCase c = GetParam();
    const std::vector<short> input = Signal(c.signal);
    if (input.empty())
        GTEST_SKIP() << "espeak-ng is not installed";

    const Coded coded = CodeAndDecode(input, c.bitRate);
    // A tone repeats every 16 samples; the others show the delay.
    if (std::string(c.signal) != "tone") {
        EXPECT_EQ(BestLag(input, coded.decoded, 2 * kFrame), kCodecDelay);
    }

    const size_t n = input.size() - kCodecDelay;
    const double in = Energy(input.data(), n);
    const double out = Energy(coded.decoded.data() + kCodecDelay, n);
    EXPECT_NEAR(10 * std::log10(out / in), 0.0, 1.0);
    if (std::string(c.signal) == "tone") {
        EXPECT_NEAR(PeakFrequency(coded.decoded.data() + 20 * kFrame, 4096), 1000.0, 10.0);
    }
    const double snr = SegmentalSnr(input, coded.decoded, kCodecDelay);
    std::cout << c.signal << " at " << c.bitRate << " bit/s: segmental SNR " << snr << " dB, energy "
              << 10 * std::log10(out / in) << " dB, " << coded.cutFrames << " frames cut\n";
    RecordProperty("segmental_snr_db", std::to_string(snr));
    EXPECT_GT(snr, c.minSegmentalSnr);
}

INSTANTIATE_TEST_SUITE_P(Signals, G7221RoundTrip,
                         testing::Values(RoundTripCase{"tone", 24000, 20}, RoundTripCase{"tone", 32000, 20},
                                         RoundTripCase{"sweep", 24000, 5}, RoundTripCase{"sweep", 32000, 5},
                                         RoundTripCase{"speech", 24000, 5}, RoundTripCase{"speech", 32000, 5}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.signal) + std::to_string(info.param.bitRate / 1000);
                         });

namespace {

// A frame whose first region power has the unused code 0 (-7) and whose second falls 12
// steps below it: out of the coded range, which only a damaged frame can carry.
std::vector<uint16_t> DamagedFrame(int words)
{
    std::vector<uint16_t> frame(words, 0xFFFF);
    const int level = 0;  // difference -12
    const uint32_t bits = (0u << kPowerBits[1][level]) | kPowerCodes[1][level];
    const int length = kFirstPowerBits + kPowerBits[1][level];
    frame[0] = static_cast<uint16_t>((bits << (16 - length)) | (0xFFFFu >> length));
    return frame;
}

double FrameSnr(const short* reference, const short* test)
{
    double power = 0, error = 0;
    for (int i = 0; i < kFrame; ++i) {
        power += double(reference[i]) * reference[i];
        error += (double(reference[i]) - test[i]) * (double(reference[i]) - test[i]);
    }
    return 10 * std::log10(power / (error + 1e-9));
}

}  // namespace

// A steady tone: the first bad frame replays the last good coefficients (and sounds
// like the frame it replaces), the second has only the previous frame's overlap left,
// the third is silent; a good frame after that decodes normally again. A lost frame
// (no words) is handled the same way.
TEST(G7221Decoder, ConcealsTheLastGoodFrameOnceThenSilence)
{
    for (int bitRate : {24000, 32000}) {
        for (bool lost : {false, true}) {
            SCOPED_TRACE(std::to_string(bitRate) + (lost ? " lost" : " damaged"));
            const std::vector<short> input = Tone(30, 1000, 12000);
            const Coded coded = CodeAndDecode(input, bitRate);
            G7221Decoder decoder(bitRate);
            const int words = decoder.Words();
            const std::vector<uint16_t> damaged = DamagedFrame(words);
            std::vector<short> out(input.size());
            for (int f = 0; f < 30; ++f) {
                const bool bad = f >= 20 && f <= 22;
                const uint16_t* frame = bad ? (lost ? nullptr : damaged.data()) : &coded.words[f * words];
                EXPECT_EQ(decoder.Decode(frame, &out[f * kFrame]), !bad) << f;
            }
            EXPECT_GT(FrameSnr(&coded.decoded[20 * kFrame], &out[20 * kFrame]), 20.0);
            EXPECT_GT(Energy(&out[21 * kFrame], kFrame), 0.0);
            EXPECT_EQ(Energy(&out[22 * kFrame], kFrame), 0.0);
            // The frame after the gap overlaps with silence, the next one is whole again.
            EXPECT_GT(FrameSnr(&coded.decoded[24 * kFrame], &out[24 * kFrame]), 20.0);
        }
    }
}

// Frames with damage a decoder can see are reported (and concealed): an all-zero frame,
// and a good frame whose padding of ones was hit.
TEST(G7221Decoder, ReportsFramesThatCannotBeRight)
{
    for (int bitRate : {24000, 32000}) {
        SCOPED_TRACE(bitRate);
        G7221Decoder decoder(bitRate);
        std::vector<uint16_t> zero(decoder.Words(), 0);
        std::vector<short> out(kFrame);
        EXPECT_FALSE(decoder.Decode(zero.data(), out.data()));

        // Silence leaves most of the frame as padding.
        const std::vector<short> silence(3 * kFrame, 0);
        Coded coded = CodeAndDecode(silence, bitRate);
        std::vector<uint16_t> frame(coded.words.begin(), coded.words.begin() + decoder.Words());
        G7221Decoder fresh(bitRate);
        EXPECT_TRUE(fresh.Decode(frame.data(), out.data()));
        ASSERT_EQ(frame.back(), 0xFFFF);
        frame.back() = 0xFFFE;
        EXPECT_FALSE(fresh.Decode(frame.data(), out.data()));
    }
}

struct FramingCase {
    BYTE id;
    int bitRate;
    int frameBytes;
};

class AudioCodecG7221Framing : public testing::TestWithParam<FramingCase> {};

// The codec's frames are the coder's words stored little-endian; whole frames only.
TEST_P(AudioCodecG7221Framing, FramesAreTheCodersWordsLittleEndian)
{
    const FramingCase c = GetParam();
    auto codec = CreateAudioCodec(c.id, 1);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->PcmFrameSize(), 640);
    EXPECT_EQ(codec->EncodedFrameSize(), c.frameBytes);
    EXPECT_EQ(codec->SampleRate(), 16000);

    const std::vector<short> pcm = Tone(3, 1000, 8000);
    std::vector<BYTE> bits(3 * c.frameBytes);
    EXPECT_EQ(codec->EncodeFrame(pcm.data(), 639, bits.data(), c.frameBytes), 0);
    EXPECT_EQ(codec->EncodeFrame(pcm.data(), 640, bits.data(), c.frameBytes - 1), 0);
    EXPECT_EQ(codec->Encode(pcm.data(), 1920, bits.data(), static_cast<int>(bits.size())), 3 * c.frameBytes);

    G7221Encoder reference(c.bitRate);
    for (int f = 0; f < 3; ++f) {
        uint16_t words[40];
        reference.Encode(pcm.data() + f * kFrame, words);
        for (int i = 0; i < c.frameBytes / 2; ++i) {
            EXPECT_EQ(bits[f * c.frameBytes + 2 * i], words[i] & 0xFF) << f << "/" << i;
            EXPECT_EQ(bits[f * c.frameBytes + 2 * i + 1], words[i] >> 8) << f << "/" << i;
        }
    }

    // Two and a half frames decode as two; too little room decodes nothing.
    std::vector<short> out(3 * kFrame);
    const int payload = 2 * c.frameBytes + c.frameBytes / 2;
    EXPECT_EQ(codec->Decode(bits.data(), payload, out.data(), 1279), 0);
    EXPECT_EQ(codec->Decode(bits.data(), c.frameBytes - 1, out.data(), 1920), 0);
    EXPECT_EQ(codec->Decode(bits.data(), payload, out.data(), 1920), 1280);
    G7221Decoder one(c.bitRate);
    for (int f = 0; f < 2; ++f) {
        uint16_t words[40];
        for (int i = 0; i < c.frameBytes / 2; ++i)
            words[i] = static_cast<uint16_t>(bits[f * c.frameBytes + 2 * i] | bits[f * c.frameBytes + 2 * i + 1] << 8);
        short expected[kFrame];
        one.Decode(words, expected);
        EXPECT_EQ(std::memcmp(expected, &out[f * kFrame], sizeof expected), 0) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioCodecG7221Framing,
                         testing::Values(FramingCase{6, 24000, 60}, FramingCase{7, 32000, 80}),
                         [](const testing::TestParamInfo<FramingCase>& info) {
                             return "Id" + std::to_string(info.param.id);
                         });

// Other bit rates make a codec that codes nothing.
TEST(AudioCodecG7221, OtherRatesFail)
{
    for (int rate : {0, 16000, 24001, 48000}) {
        CAudioCodecG7221 codec;
        EXPECT_FALSE(codec.Init(rate, 1)) << rate;
        const std::vector<short> pcm(kFrame, 100);
        std::vector<BYTE> bits(100);
        std::vector<short> out(kFrame);
        EXPECT_EQ(codec.EncodeFrame(pcm.data(), 640, bits.data(), 100), 0);
        EXPECT_EQ(codec.Encode(pcm.data(), 640, bits.data(), 100), 0);
        EXPECT_EQ(codec.DecodeFrame(bits.data(), 60, out.data(), 640), 0);
        EXPECT_EQ(codec.Decode(bits.data(), 60, out.data(), 640), 0);
    }
}
