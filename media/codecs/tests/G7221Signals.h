#pragma once
// Test signals and measures for the G.722.1 coder tests: a tone, a sweep and spoken
// speech (espeak-ng, made at test time), coded frame by frame, and the figures that
// compare a decode with its input.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media/audio/tests/Speech.h"
#include "media/codecs/G7221Decoder.h"
#include "media/codecs/G7221Encoder.h"

namespace g7221test {

constexpr int kFrame = 320;
constexpr int kCodecDelay = 320;  // one frame of overlap

inline std::vector<short> Tone(int frames, double hz, double amplitude)
{
    std::vector<short> pcm(static_cast<size_t>(frames) * kFrame);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(amplitude * std::sin(2 * M_PI * hz * i / 16000.0));
    return pcm;
}

// Linear sweep from 100 Hz to 7,000 Hz.
inline std::vector<short> Sweep(int frames, double amplitude)
{
    std::vector<short> pcm(static_cast<size_t>(frames) * kFrame);
    const double seconds = pcm.size() / 16000.0;
    const double rate = (7000.0 - 100.0) / seconds;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const double t = i / 16000.0;
        pcm[i] = static_cast<short>(amplitude * std::sin(2 * M_PI * (100.0 * t + rate * t * t / 2)));
    }
    return pcm;
}

// A spoken sentence cut to whole frames; empty without espeak-ng.
inline std::vector<short> Speech()
{
    std::vector<short> pcm = audiotest::SpeechFixture("The quick brown fox jumps over the lazy dog near the river bank.");
    pcm.resize(pcm.size() / kFrame * kFrame);
    return pcm;
}

// "tone" (1 kHz, 2 s), "sweep" (3 s) or "speech"; empty without espeak-ng.
inline std::vector<short> Signal(const std::string& name)
{
    if (name == "tone") return Tone(100, 1000, 12000);
    if (name == "sweep") return Sweep(150, 10000);
    return Speech();
}

struct Coded {
    std::vector<uint16_t> words;  // every frame's words in a row
    std::vector<short> decoded;
    std::vector<bool> cut;  // per frame: its coefficient bits did not all fit
    int cutFrames = 0;
};

inline Coded CodeAndDecode(const std::vector<short>& input, int bitRate)
{
    G7221Encoder encoder(bitRate);
    G7221Decoder decoder(bitRate);
    Coded out;
    const int frames = static_cast<int>(input.size()) / kFrame;
    const int words = encoder.Words();
    out.words.resize(static_cast<size_t>(frames) * words);
    out.decoded.resize(input.size());
    out.cut.resize(frames);
    for (int f = 0; f < frames; ++f) {
        uint16_t* w = out.words.data() + static_cast<size_t>(f) * words;
        out.cut[f] = !encoder.Encode(input.data() + static_cast<size_t>(f) * kFrame, w);
        out.cutFrames += out.cut[f];
        decoder.Decode(w, out.decoded.data() + static_cast<size_t>(f) * kFrame);
    }
    return out;
}

inline double Energy(const short* x, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return sum;
}

// The lag (0..maxLag) at which y best matches x delayed.
template <typename T>
int BestLag(const std::vector<short>& x, const std::vector<T>& y, int maxLag)
{
    double best = -1;
    int bestLag = 0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double xy = 0, yy = 0, xx = 0;
        for (size_t i = lag; i < y.size() && i - lag < x.size(); ++i) {
            xy += double(x[i - lag]) * y[i];
            yy += double(y[i]) * y[i];
            xx += double(x[i - lag]) * x[i - lag];
        }
        const double c = xy / std::sqrt(xx * yy + 1);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    return bestLag;
}

// Mean of the per-frame SNRs (each limited to -10..50 dB) over the frames whose
// reference is no more than 40 dB below the loudest frame.
inline double SegmentalSnr(const std::vector<short>& reference, const std::vector<short>& test, int lag)
{
    const size_t frames = (test.size() - lag) / kFrame;
    double loudest = 0;
    for (size_t f = 0; f < frames; ++f) loudest = std::max(loudest, Energy(&reference[f * kFrame], kFrame));
    double sum = 0;
    int counted = 0;
    for (size_t f = 0; f < frames; ++f) {
        const double power = Energy(&reference[f * kFrame], kFrame);
        if (power < loudest * 1e-4 || power == 0) continue;
        double error = 0;
        for (int i = 0; i < kFrame; ++i) {
            const double d = double(reference[f * kFrame + i]) - test[f * kFrame + i + lag];
            error += d * d;
        }
        sum += std::clamp(10 * std::log10(power / (error + 1e-9)), -10.0, 50.0);
        ++counted;
    }
    return counted ? sum / counted : 0;
}

// Frequency (Hz, 10 Hz steps from 50 to 7,950) of the strongest component.
inline double PeakFrequency(const short* x, size_t n)
{
    double best = 0, bestHz = 0;
    for (int hz = 50; hz < 8000; hz += 10) {
        const double w = 2 * M_PI * hz / 16000.0;
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double win = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
            re += win * x[i] * std::cos(w * i);
            im -= win * x[i] * std::sin(w * i);
        }
        const double power = re * re + im * im;
        if (power > best) {
            best = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

}  // namespace g7221test
