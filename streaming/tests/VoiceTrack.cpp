#include "streaming/tests/VoiceTrack.h"

#include <cmath>

#include "platform/LittleEndian.h"
#include "streaming/DmoTypes.h"

namespace {

void PutBits(std::vector<BYTE>& bytes, int& at, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i, ++at)
        if ((value >> i) & 1)
            bytes[static_cast<std::size_t>(at / 8)] |= static_cast<BYTE>(0x80 >> (at % 8));
}

}  // namespace

std::vector<BYTE> VoiceFormat()
{
    std::vector<BYTE> format(kWaveFormatBytes + 46, 0);
    qv::PutLe16(format.data(), WAVE_FORMAT_WMAVOICE9);
    qv::PutLe16(format.data() + 2, 1);
    qv::PutLe32(format.data() + 4, 8000);
    qv::PutLe32(format.data() + 8, 1000);
    qv::PutLe16(format.data() + 12, kVoiceBlock);
    qv::PutLe16(format.data() + 14, 16);
    qv::PutLe16(format.data() + 16, 46);
    // No flags; the frame-type tree maps frame type n to code n / 3 (so code 0 is the
    // silence frame with comfort noise).
    int at = static_cast<int>(kWaveFormatBytes + 22) * 8;
    for (unsigned n = 0; n < 17; ++n)
        PutBits(format, at, n / 3, 3);
    return format;
}

std::vector<BYTE> VoicePacket(unsigned gain)
{
    std::vector<BYTE> packet(kVoiceBlock, 0);
    int at = 0;
    PutBits(packet, at, 0, 4);  // packet sequence
    PutBits(packet, at, 0, 1);  // no residual line spectra
    PutBits(packet, at, 1, 6);  // one superframe
    PutBits(packet, at, 0, 8);  // no spill-over bits
    PutBits(packet, at, 1, 1);  // speech
    PutBits(packet, at, 0, 1);  // a whole superframe of samples
    for (int frame = 0; frame < 3; ++frame) {
        PutBits(packet, at, 0, 24);  // line spectral pairs
        PutBits(packet, at, 0, 2);   // frame type code 0: silence
        PutBits(packet, at, gain, 8);
    }
    PutBits(packet, at, 0, 1);  // no statistics
    return packet;
}

double Rms(const std::vector<short>& pcm)
{
    double sum = 0;
    for (short s : pcm)
        sum += static_cast<double>(s) * s;
    return pcm.empty() ? 0 : std::sqrt(sum / static_cast<double>(pcm.size()));
}
