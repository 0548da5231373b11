#pragma once
// Raw PCM: the frame is the samples themselves (16 kHz at 250 kbit/s, 8 kHz at 125).

#include "media/codecs/AudioCodec.h"

class CAudioCodecRaw : public CAudioCodec {
public:
    bool Init(int bitRate, int flag) override;
    int EncodeFrame(const short* pcm, int bytes, BYTE* out, int capacity) override;
    int DecodeFrame(const BYTE* bits, int bytes, short* out, int capacity) override;
};
