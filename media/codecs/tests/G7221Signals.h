#pragma once
// Test signals for the G.722.1 coder tests: a tone, a sweep and spoken speech (espeak-ng,
// made at test time), coded frame by frame.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media/audio/tests/Speech.h"
#include "media/codecs/G7221Decoder.h"
#include "media/codecs/G7221Encoder.h"
#include "media/codecs/tests/G7221Measures.h"

namespace g7221test {

inline std::vector<short> Tone(int frames, double hz, double amplitude)
{
    std::vector<short> pcm(static_cast<size_t>(frames) * kFrame);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<short>(amplitude * std::sin(2 * M_PI * hz * i / 16000.0));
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
    std::vector<short> pcm =
        audiotest::SpeechFixture("The quick brown fox jumps over the lazy dog near the river bank.");
    pcm.resize(pcm.size() / kFrame * kFrame);
    return pcm;
}

// "tone" (1 kHz, 2 s), "sweep" (3 s) or "speech"; empty without espeak-ng.
inline std::vector<short> Signal(const std::string& name)
{
    if (name == "tone")
        return Tone(100, 1000, 12000);
    if (name == "sweep")
        return Sweep(150, 10000);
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

}  // namespace g7221test
