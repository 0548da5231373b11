// Our frames decoded by an independent decoder, FFmpeg's siren (each 16-bit word given
// big-endian), against our own decode of the same frames.
//
// siren follows Siren7, the 16 kbit/s forerunner of the standard: it plans the
// categorisation without the standard's high-rate budget correction and refuses a frame
// whose coefficient bits were cut off. Our coder speaks that rule too (G7221Budget::
// Siren7); under it every frame siren takes must decode to what ours gives. siren's
// output also sits 5 dB (a factor 18318/32768) below ours, so one gain is fitted.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/codecs/tests/G7221Signals.h"

using namespace g7221test;

namespace {

class SirenDecoder {
public:
    explicit SirenDecoder(int bitRate)
    {
        const AVCodec* codec = avcodec_find_decoder_by_name("siren");
        if (!codec) return;
        m_context = avcodec_alloc_context3(codec);
        m_context->sample_rate = 16000;
        av_channel_layout_default(&m_context->ch_layout, 1);
        m_context->bit_rate = bitRate;
        if (avcodec_open2(m_context, codec, nullptr) < 0) avcodec_free_context(&m_context);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~SirenDecoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    bool Ready() const { return m_context != nullptr; }

    // One frame of words; false when siren refuses it. Output samples are scaled to
    // 16-bit units.
    bool Decode(const uint16_t* words, int count, std::vector<double>* out)
    {
        if (av_new_packet(m_packet, 2 * count) < 0) return false;
        for (int i = 0; i < count; ++i) {
            m_packet->data[2 * i] = static_cast<uint8_t>(words[i] >> 8);
            m_packet->data[2 * i + 1] = static_cast<uint8_t>(words[i] & 0xFF);
        }
        const int sent = avcodec_send_packet(m_context, m_packet);
        av_packet_unref(m_packet);
        if (sent < 0) return false;
        bool got = false;
        while (avcodec_receive_frame(m_context, m_frame) == 0) {
            EXPECT_EQ(m_frame->format, AV_SAMPLE_FMT_FLT);
            const float* samples = reinterpret_cast<const float*>(m_frame->data[0]);
            for (int i = 0; i < m_frame->nb_samples; ++i) out->push_back(samples[i] * 32768.0);
            got = true;
        }
        return got;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

struct SirenCase {
    const char* signal;
    int bitRate;
};

class G7221Siren : public testing::TestWithParam<SirenCase> {};

struct Comparison {
    int frames = 0;
    int refused = 0;
    int refusedWhole = 0;  // refused although all its coefficient bits fitted
    int compared = 0;      // taken after a taken frame (the overlap must match too)
    double snr = 0;        // of ours against siren's times the gain
    double gain = 0;
};

Comparison CompareWithSiren(const Coded& coded, int bitRate)
{
    Comparison out;
    SirenDecoder siren(bitRate);
    EXPECT_TRUE(siren.Ready()) << "FFmpeg has no siren decoder";
    if (!siren.Ready()) return out;
    out.frames = static_cast<int>(coded.decoded.size()) / kFrame;
    const int words = static_cast<int>(coded.words.size()) / out.frames;
    std::vector<double> theirs;
    std::vector<bool> taken(out.frames);
    for (int f = 0; f < out.frames; ++f) {
        taken[f] = siren.Decode(&coded.words[static_cast<size_t>(f) * words], words, &theirs);
        if (!taken[f]) theirs.resize(theirs.size() + kFrame, 0.0);
        out.refused += !taken[f];
        out.refusedWhole += !taken[f] && !coded.cut[f];
    }
    EXPECT_EQ(theirs.size(), coded.decoded.size());
    if (theirs.size() != coded.decoded.size()) return out;

    // Both decoders start empty, so the first frame is left out too.
    auto compared = [&](int f) { return f > 0 && taken[f] && taken[f - 1]; };
    double cross = 0, power = 0;
    for (int f = 0; f < out.frames; ++f) {
        if (!compared(f)) continue;
        ++out.compared;
        for (int i = f * kFrame; i < (f + 1) * kFrame; ++i) {
            cross += coded.decoded[i] * theirs[i];
            power += theirs[i] * theirs[i];
        }
    }
    out.gain = power > 0 ? cross / power : 0;
    double signal = 0, error = 0;
    for (int f = 0; f < out.frames; ++f) {
        if (!compared(f)) continue;
        for (int i = f * kFrame; i < (f + 1) * kFrame; ++i) {
            const double d = coded.decoded[i] - out.gain * theirs[i];
            signal += double(coded.decoded[i]) * coded.decoded[i];
            error += d * d;
        }
    }
    out.snr = 10 * std::log10((signal + 1e-9) / (error + 1e-9));
    return out;
}

}  // namespace

// Under the Siren7 rule siren takes every frame that was not cut off, and its decode of
// them matches ours to 30 dB after one gain. The standard rule's figures are printed
// beside them: siren refuses some of those frames and misreads others.
TEST_P(G7221Siren, DecodesOurFramesAsWeDo)
{
    const SirenCase c = GetParam();
    const std::vector<short> input = Signal(c.signal);
    if (input.empty()) GTEST_SKIP() << "espeak-ng is not installed";

    const Comparison siren7 = CompareWithSiren(CodeAndDecode(input, c.bitRate, G7221Budget::Siren7), c.bitRate);
    const Comparison standard = CompareWithSiren(CodeAndDecode(input, c.bitRate), c.bitRate);
    for (const auto& [rule, r] : {std::pair{"Siren7", siren7}, std::pair{"standard", standard}})
        std::cout << c.signal << " at " << c.bitRate << " bit/s, " << rule << " rule: siren refused " << r.refused
                  << " of " << r.frames << " frames (" << r.refusedWhole << " not cut), SNR " << r.snr << " dB over "
                  << r.compared << " frames, siren level " << 20 * std::log10(1 / r.gain) << " dB against ours\n";
    RecordProperty("siren7_snr_db", std::to_string(siren7.snr));
    RecordProperty("standard_snr_db", std::to_string(standard.snr));

    EXPECT_EQ(siren7.refusedWhole, 0);
    EXPECT_GE(siren7.compared, 40) << "too few frames to compare";
    EXPECT_GE(siren7.snr, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Signals, G7221Siren,
                         testing::Values(SirenCase{"tone", 24000}, SirenCase{"tone", 32000},
                                         SirenCase{"sweep", 24000}, SirenCase{"sweep", 32000},
                                         SirenCase{"speech", 24000}, SirenCase{"speech", 32000}),
                         [](const testing::TestParamInfo<SirenCase>& info) {
                             return std::string(info.param.signal) + std::to_string(info.param.bitRate / 1000);
                         });
