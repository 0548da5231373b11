#pragma once
// ITU-T G.722.1 at 24 or 32 kbit/s, 16 kHz. Its coder is not part of the engine yet:
// Init fails, so the codec keeps its table row but codes nothing.

#include "media/codecs/AudioCodec.h"

class CAudioCodecG7221 : public CAudioCodec {
public:
    bool Init(int bitRate, int flag) override;
    int EncodeFrame(const short* pcm, int bytes, BYTE* out, int capacity) override;
    int DecodeFrame(const BYTE* bits, int bytes, short* out, int capacity) override;
};
