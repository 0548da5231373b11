#pragma once
// G.722.1 encoder (7 kHz mode): one 320-sample frame at 16 kHz into 30 (24 kbit/s) or
// 40 (32 kbit/s) 16-bit words. The words are the bit stream, most significant bit first.

#include <cstdint>

#include "media/codecs/G7221Categorizer.h"
#include "media/codecs/G7221Mlt.h"

class G7221Encoder {
public:
    // bitRate must be 24,000 or 32,000.
    explicit G7221Encoder(int bitRate);

    int Words() const { return m_bitsPerFrame / 16; }
    // Returns false when the coefficient bits did not all fit even at the coarsest rate
    // control and the frame's end was cut off (as the standard does).
    bool Encode(const short* pcm, uint16_t* words);

private:
    int m_bitsPerFrame;
    G7221Mlt m_mlt;
};
