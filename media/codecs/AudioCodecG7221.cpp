/*
 * Adapts G7221Encoder and G7221Decoder to CAudioCodec. Init checks the rate and builds both coders
 * only for a nonzero flag, and the frame methods convert between the coders' 16-bit words and
 * little-endian bytes.
 */
#include "media/codecs/AudioCodecG7221.h"

#include <cstdint>

#include "media/codecs/G7221Decoder.h"
#include "media/codecs/G7221Encoder.h"

namespace {

// 40 words is the frame at 32 kbit/s, the larger of the two rates.
constexpr int kMaxWords = 40;

}  // namespace

CAudioCodecG7221::CAudioCodecG7221() = default;
CAudioCodecG7221::~CAudioCodecG7221() = default;

bool CAudioCodecG7221::Init(int bitRate, int flag)
{
    m_encoder.reset();
    m_decoder.reset();
    if (bitRate != 24000 && bitRate != 32000) {
        SetFraming(0, 0, 0);
        return false;
    }
    // A 20 ms frame holds rate / 400 bytes: 24000 gives 60 and 32000 gives 80.
    SetFraming(kPcmFrame, bitRate / 400, 16000);
    if (flag == 0)
        return true;
    m_encoder = std::make_unique<G7221Encoder>(bitRate);
    m_decoder = std::make_unique<G7221Decoder>(bitRate);
    return true;
}

int CAudioCodecG7221::EncodeFrame(const short* pcm, int bytes, BYTE* out, int capacity)
{
    if (!m_encoder || !pcm || !out || bytes != kPcmFrame || capacity < EncodedFrameSize())
        return 0;
    uint16_t words[kMaxWords];
    m_encoder->Encode(pcm, words);
    for (int i = 0; i < m_encoder->Words(); ++i) {
        // Each word is written low byte first.
        out[2 * i] = static_cast<BYTE>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<BYTE>(words[i] >> 8);
    }
    return EncodedFrameSize();
}

int CAudioCodecG7221::DecodeFrame(const BYTE* bits, int bytes, short* out, int capacity)
{
    if (!m_decoder || !bits || !out || bytes != EncodedFrameSize() || capacity < kPcmFrame)
        return 0;
    uint16_t words[kMaxWords];
    for (int i = 0; i < m_decoder->Words(); ++i)
        words[i] = static_cast<uint16_t>(bits[2 * i] | (bits[2 * i + 1] << 8));
    m_decoder->Decode(words, out);
    return kPcmFrame;
}

int CAudioCodecG7221::ConcealFrame(short* out, int capacity)
{
    if (!m_decoder || !out || capacity < kPcmFrame)
        return 0;
    // With no words given, the decoder runs its erasure rule for one frame.
    m_decoder->Decode(nullptr, out);
    return kPcmFrame;
}
