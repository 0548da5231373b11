/*
 * Copies PCM unchanged in both directions, with the encoded frame the same size as the PCM frame:
 * 640 bytes at 16 kHz or 320 at 8 kHz.
 */
#include "media/codecs/AudioCodecRaw.h"

#include <cstring>

// The flag is not used, so the codec copies once the rate is known.
bool CAudioCodecRaw::Init(int bitRate, int)
{
    switch (bitRate) {
    case 250000: SetFraming(640, 640, 16000); return true;
    case 125000: SetFraming(320, 320, 8000); return true;
    default: SetFraming(0, 0, 0); return false;
    }
}

int CAudioCodecRaw::EncodeFrame(const short* pcm, int bytes, BYTE* out, int capacity)
{
    // A zero frame size, left by a failed Init, makes every call return 0.
    if (PcmFrameSize() == 0 || !pcm || !out || bytes != PcmFrameSize() || capacity < bytes)
        return 0;
    std::memcpy(out, pcm, bytes);
    return bytes;
}

int CAudioCodecRaw::DecodeFrame(const BYTE* bits, int bytes, short* out, int capacity)
{
    if (PcmFrameSize() == 0 || !bits || !out || bytes != EncodedFrameSize() || capacity < bytes)
        return 0;
    std::memcpy(out, bits, bytes);
    return bytes;
}
