#pragma once
// G.722.1 decoder (7 kHz mode): 30 (24 kbit/s) or 40 (32 kbit/s) 16-bit words into one
// 320-sample frame at 16 kHz. A frame found in error (or reported lost) is replaced by
// the last good frame's coefficients once; a second one in a row decodes to silence.

#include <cstdint>

#include "media/codecs/G7221Categorizer.h"
#include "media/codecs/G7221Mlt.h"

class G7221Decoder {
public:
    // bitRate must be 24,000 or 32,000.
    explicit G7221Decoder(int bitRate);

    int Words() const { return m_bitsPerFrame / 16; }
    // words null: the frame was lost. Returns false when the frame was in error (and
    // concealed).
    bool Decode(const uint16_t* words, short* pcm);

private:
    int16_t Random();
    // Sets a region's coefficients (only its zero ones when zerosOnly) to +-level.
    void NoiseFill(float* region, float level, bool zerosOnly);
    // Reads the frame into coefficients; false when it is in error.
    bool Parse(const uint16_t* words, float* coefs);

    int m_bitsPerFrame;
    G7221Mlt m_mlt;
    G7221Mlt::Frame m_lastGood{};
    int16_t m_seed[4] = {1, 1, 1, 1};
};
