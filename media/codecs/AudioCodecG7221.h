#pragma once
// ITU-T G.722.1 (7 kHz mode) at 24 or 32 kbit/s, 16 kHz, 20 ms frames. An encoded frame
// is the coder's 30 or 40 16-bit words, each stored little-endian.

#include <memory>

#include "media/codecs/AudioCodec.h"

class G7221Decoder;
class G7221Encoder;

class CAudioCodecG7221 : public CAudioCodec {
public:
    static constexpr int kPcmFrame = 640;  // 320 samples

    CAudioCodecG7221();
    ~CAudioCodecG7221() override;

    // 24,000 gives 60-byte frames, 32,000 80-byte frames; other rates fail and leave a
    // codec that codes nothing.
    bool Init(int bitRate, int flag) override;
    int EncodeFrame(const short* pcm, int bytes, BYTE* out, int capacity) override;
    // A frame in error decodes as the coder conceals it (the last good frame once, then
    // silence) and still fills one PCM frame.
    int DecodeFrame(const BYTE* bits, int bytes, short* out, int capacity) override;
    // The coder's erasure rule: the last good frame once, then silence.
    int ConcealFrame(short* out, int capacity) override;

private:
    std::unique_ptr<G7221Encoder> m_encoder;
    std::unique_ptr<G7221Decoder> m_decoder;
};
