// The G.722.1 coder against the standard's reference vectors (tests/data/g7221-vectors:
// the reference encoder's frames for each input and the reference decoder's output for
// them). Our decoder must play the reference frames as the reference decoder does, and
// our encoder's frames must play as well as the reference encoder's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "media/codecs/AudioCodecFactory.h"
#include "media/codecs/G7221Decoder.h"
#include "media/codecs/G7221Encoder.h"
#include "media/codecs/G7221Mlt.h"
#include "media/codecs/tests/G7221Measures.h"

using namespace g7221test;

namespace {

std::vector<unsigned char> ReadVector(const std::string& file)
{
    const char* source = std::getenv("QV_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") + "/media/codecs/tests/data/g7221-vectors/" + file;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<short> ReadPcm(const std::string& file)
{
    const std::vector<unsigned char> bytes = ReadVector(file);
    std::vector<short> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<short>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return pcm;
}

// Frames of little-endian words, as the codec's packets carry them.
std::vector<uint16_t> ReadWords(const std::string& file)
{
    const std::vector<unsigned char> bytes = ReadVector(file);
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

double Snr(double signal, double error)
{
    return 10 * std::log10((signal + 1e-9) / (error + 1e-9));
}

std::vector<short> DecodeAll(const std::vector<uint16_t>& words, int bitRate, int* errored)
{
    G7221Decoder decoder(bitRate);
    const size_t frames = words.size() / decoder.Words();
    std::vector<short> out(frames * kFrame);
    *errored = 0;
    for (size_t f = 0; f < frames; ++f)
        *errored += !decoder.Decode(&words[f * decoder.Words()], &out[f * kFrame]);
    return out;
}

// Mean square per sample of what the reference decoder adds of its own: the frames never
// code coefficients 280..319 (7 kHz mode), so whatever the reference's output holds there
// is the noise of its fixed-point arithmetic and its rounding to 16 bits. The transform is
// orthonormal, so that band's mean square per coefficient is the noise's per sample.
double ReferenceNoise(const std::vector<short>& output)
{
    G7221Mlt analysis;
    double sum = 0;
    int count = 0;
    float samples[kFrame], coefs[kFrame];
    for (size_t f = 0; f < output.size() / kFrame; ++f) {
        for (int i = 0; i < kFrame; ++i)
            samples[i] = output[f * kFrame + i];
        analysis.Analyse(samples, coefs);
        // The first analysis lacks the frame before; later ones see a whole output frame.
        if (f == 0)
            continue;
        for (int k = g7221::kCodedCoefficients; k < kFrame; ++k) {
            sum += double(coefs[k]) * coefs[k];
            ++count;
        }
    }
    return count ? sum / count : 0;
}

struct VectorCase {
    const char* name;
    int bitRate;
};

std::string CaseName(const testing::TestParamInfo<VectorCase>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name + "_" + std::to_string(info.param.bitRate / 1000) + "k";
}

std::string Stem(const VectorCase& c)
{
    return std::string(c.name) + "." + std::to_string(c.bitRate / 1000) + "k";
}

const VectorCase kVectors[] = {
    {"tone1k", 24000},    {"tone1k", 32000},    {"sweep", 24000},     {"sweep", 32000},     {"noise", 24000},
    {"noise", 32000},     {"quiet", 24000},     {"quiet", 32000},     {"loud", 24000},      {"loud", 32000},
    {"speech-en", 24000}, {"speech-en", 32000}, {"speech-zh", 24000}, {"speech-zh", 32000},
};

// A frame has signal when the reference plays it at -60 dBFS or louder.
constexpr double kSignalFloor = 32768e-3 * 32768e-3 * kFrame;

class G7221ReferenceDecode : public testing::TestWithParam<VectorCase> {};

// The reference frames decode without error to the reference decoder's output: 35 dB
// over the file and 25 dB in every frame with signal. The reference's own noise (about
// 0.7 units rms, from its fixed-point transform and rounding) is no part of the frames,
// so no decoder that is not bit for bit the reference can follow it; with our own
// rounding added it caps the agreement. That cap is far above 35 dB except on the
// "quiet" input (10 units rms, 22 dB): there the file must come within 1 dB of it.
TEST_P(G7221ReferenceDecode, MatchesTheReferenceDecoder)
{
    const VectorCase c = GetParam();
    const std::vector<uint16_t> words = ReadWords(Stem(c) + ".bit");
    const std::vector<short> expected = ReadPcm(Stem(c) + ".out.raw");
    ASSERT_FALSE(words.empty());
    ASSERT_EQ(words.size() % (c.bitRate / 800), 0u);
    int errored = 0;
    const std::vector<short> decoded = DecodeAll(words, c.bitRate, &errored);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_EQ(errored, 0);

    double signal = 0, error = 0, worst = 1e9;
    int worstFrame = -1, withSignal = 0;
    for (size_t f = 0; f < decoded.size() / kFrame; ++f) {
        double s = 0, e = 0;
        for (size_t i = f * kFrame; i < (f + 1) * kFrame; ++i) {
            s += double(expected[i]) * expected[i];
            e += (double(expected[i]) - decoded[i]) * (double(expected[i]) - decoded[i]);
        }
        signal += s;
        error += e;
        if (s < kSignalFloor)
            continue;
        ++withSignal;
        if (Snr(s, e) < worst) {
            worst = Snr(s, e);
            worstFrame = static_cast<int>(f);
        }
    }
    const double file = Snr(signal, error);
    const double ceiling = Snr(signal / decoded.size(), ReferenceNoise(expected) + 1.0 / 12);
    std::cout << Stem(c) << ": " << decoded.size() / kFrame << " frames, SNR against the reference decoder " << file
              << " dB over the file (its own noise allows " << ceiling << " dB)";
    if (withSignal) {
        std::cout << ", worst of " << withSignal << " frames with signal " << worst << " dB (frame " << worstFrame
                  << ")";
    }
    std::cout << "\n";
    RecordProperty("file_snr_db", std::to_string(file));
    RecordProperty("worst_frame_snr_db", std::to_string(withSignal ? worst : 0));
    RecordProperty("reference_noise_ceiling_db", std::to_string(ceiling));

    EXPECT_GE(file, std::min(35.0, ceiling - 1.0));
    if (withSignal) {
        EXPECT_GE(worst, 25.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, G7221ReferenceDecode, testing::ValuesIn(kVectors), CaseName);

class G7221ReferenceEncode : public testing::TestWithParam<VectorCase> {};

// Our frames for the reference inputs, decoded, come within 0.5 dB of the reference
// frames' segmental SNR against the input, and every one of them decodes without error.
// The share of frames identical to the reference's is printed: the reference computes
// its transform in fixed point, whose rounding sets the powers of nearly empty regions
// and moves a coefficient across a quantiser step now and then.
TEST_P(G7221ReferenceEncode, PlaysAsWellAsTheReferenceEncoder)
{
    const VectorCase c = GetParam();
    const std::vector<short> input = ReadPcm(std::string(c.name) + ".raw");
    const std::vector<uint16_t> theirs = ReadWords(Stem(c) + ".bit");
    G7221Encoder encoder(c.bitRate);
    const size_t words = encoder.Words();
    const size_t frames = theirs.size() / words;
    ASSERT_EQ(frames, input.size() / kFrame);

    std::vector<uint16_t> ours(frames * words);
    int identical = 0;
    for (size_t f = 0; f < frames; ++f) {
        encoder.Encode(&input[f * kFrame], &ours[f * words]);
        identical += std::memcmp(&ours[f * words], &theirs[f * words], words * sizeof(uint16_t)) == 0;
    }
    int oursErrored = 0, theirsErrored = 0;
    const std::vector<short> oursDecoded = DecodeAll(ours, c.bitRate, &oursErrored);
    const std::vector<short> theirsDecoded = DecodeAll(theirs, c.bitRate, &theirsErrored);
    EXPECT_EQ(oursErrored, 0);
    EXPECT_EQ(theirsErrored, 0);

    const std::vector<short> head(input.begin(), input.begin() + static_cast<long>(frames * kFrame));
    const double oursSnr = SegmentalSnr(head, oursDecoded, kCodecDelay);
    const double theirsSnr = SegmentalSnr(head, theirsDecoded, kCodecDelay);
    std::cout << Stem(c) << ": segmental SNR of our frames " << oursSnr << " dB, of the reference frames " << theirsSnr
              << " dB; identical frames " << identical << " of " << frames << " (" << 100.0 * identical / frames
              << " %)\n";
    RecordProperty("ours_segmental_snr_db", std::to_string(oursSnr));
    RecordProperty("reference_segmental_snr_db", std::to_string(theirsSnr));
    RecordProperty("identical_frames_percent", std::to_string(100.0 * identical / frames));
    EXPECT_GE(oursSnr, theirsSnr - 0.5);
}

INSTANTIATE_TEST_SUITE_P(Vectors, G7221ReferenceEncode, testing::ValuesIn(kVectors), CaseName);

// The codec of the codec table (ids 6 and 7) reads the vector files' bytes as they stand.
TEST(G7221ReferenceCodec, CodecDecodesTheReferenceBytes)
{
    for (const auto& [id, rate] : {std::pair<BYTE, int>{6, 24000}, std::pair<BYTE, int>{7, 32000}}) {
        SCOPED_TRACE(rate);
        auto codec = CreateAudioCodec(id, 16);
        ASSERT_NE(codec, nullptr);
        const std::string stem = std::string("speech-en.") + std::to_string(rate / 1000) + "k";
        const std::vector<unsigned char> bytes = ReadVector(stem + ".bit");
        const std::vector<short> expected = ReadPcm(stem + ".out.raw");
        std::vector<short> out(expected.size());
        ASSERT_EQ(codec->Decode(bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                static_cast<int>(out.size() * sizeof(short))),
                  static_cast<int>(out.size() * sizeof(short)));
        double signal = 0, error = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            signal += double(expected[i]) * expected[i];
            error += (double(expected[i]) - out[i]) * (double(expected[i]) - out[i]);
        }
        EXPECT_GE(Snr(signal, error), 35.0);
    }
}

}  // namespace
