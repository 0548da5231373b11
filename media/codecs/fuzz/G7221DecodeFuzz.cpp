// Fuzz target for the G.722.1 decoder: the first byte picks the rate (bit 0: 32 kbit/s)
// and which frames count as lost (bits 1-7, one per frame, repeating); the rest is a
// payload as a received packet carries it, of any length.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/codecs/AudioCodecG7221.h"
#include "media/codecs/G7221Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int bitRate = (data[0] & 1) ? 32000 : 24000;
    const uint8_t* payload = data + 1;
    const int bytes = static_cast<int>(size - 1);

    // Through the codec's framing: whole frames only, the rest ignored.
    CAudioCodecG7221 codec;
    codec.Init(bitRate, 16);
    const int frames = bytes / codec.EncodedFrameSize();
    std::vector<short> pcm(static_cast<size_t>(frames + 1) * 320);
    codec.Decode(payload, bytes, pcm.data(), frames * 640);

    // Straight into the coder, with some frames reported lost.
    G7221Decoder decoder(bitRate);
    const int words = decoder.Words();
    std::vector<uint16_t> frame(words);
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < words; ++i)
            frame[i] = static_cast<uint16_t>(payload[f * 2 * words + 2 * i] | payload[f * 2 * words + 2 * i + 1] << 8);
        const bool lost = (data[0] >> (1 + f % 7)) & 1;
        decoder.Decode(lost ? nullptr : frame.data(), pcm.data());
    }
    return 0;
}
