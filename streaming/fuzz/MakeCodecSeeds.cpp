// Writes the seeds of the codec input fuzz target from the real encoders (and the Voice
// sound written by hand, there being no encoder for it).
// Usage: make_codec_seeds <streaming/fuzz/corpus>

#include <cmath>
#include <string>

#include "common/testing/FuzzInput.h"
#include "streaming/DmoAudioEncoder.h"
#include "streaming/DmoVideoEncoder.h"
#include "streaming/tests/VoiceTrack.h"

using qv::fuzz::PutChunk;
using qv::fuzz::WriteSeed;

namespace {

using Bytes = std::vector<BYTE>;

Bytes Start(bool video, BYTE id, const Bytes& format)
{
    // The layout LLVMFuzzerTestOneInput reads back: a byte whose low bit chooses video, then the
    // id byte, then the format block as one chunk.
    Bytes seed{static_cast<BYTE>(video ? 1 : 0), id};
    PutChunk(seed, format);
    return seed;
}

Bytes Pictures(DWORD subtype, BYTE colour)
{
    ST_VIDEO_ENC_SETTINGS v;
    v.dwSubtype = subtype;
    v.dwWidth = 32;
    v.dwHeight = 32;
    CDmoVideoEncoder encoder;
    if (!encoder.Open(&v))
        return {};
    // For pictures the id byte carries the output colour, while the codec subtype travels inside
    // the encoder's format block.
    Bytes seed = Start(true, colour, encoder.Format());
    Bytes picture(encoder.InputType().bmiHeader.biSizeImage);
    Bytes frame(encoder.OutputArea());
    for (int i = 0; i < 3; ++i) {
        // Each of the three passes shifts the byte ramp by 40, so the frames after the first
        // differ from the one before.
        for (std::size_t p = 0; p < picture.size(); ++p)
            picture[p] = static_cast<BYTE>(p * 7 + static_cast<std::size_t>(i) * 40);
        // Length goes in as the room in frame and comes back as the bytes written; only frames for
        // which Encode returns nonzero are kept.
        DWORD length = static_cast<DWORD>(frame.size());
        if (encoder.Encode(picture.data(), static_cast<DWORD>(picture.size()), frame.data(), &length, FALSE) != 0)
            PutChunk(seed, Bytes(frame.begin(), frame.begin() + length));
    }
    return seed;
}

Bytes Sound()
{
    ST_AUDIO_ENC_SETTINGS a;
    a.wfxInput.nChannels = 1;
    a.wfxInput.nSamplesPerSec = 8000;
    a.wfxInput.nBlockAlign = 2;
    // 8000 samples a second, mono, two bytes each, gives 16000 bytes a second.
    a.wfxInput.nAvgBytesPerSec = 16000;
    a.dwBitrate = 24000;
    CDmoAudioEncoder encoder;
    if (!encoder.Open(&a))
        return {};
    // 4000 samples at 8000 Hz is half a second of tone at amplitude 8000.
    std::vector<short> pcm(4000);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<short>(8000 * std::sin(static_cast<double>(i) * 0.3));
    std::vector<Bytes> packets;
    encoder.Encode(reinterpret_cast<const BYTE*>(pcm.data()), static_cast<DWORD>(pcm.size() * 2), 0,
                   [&](const BYTE* data, DWORD length, DWORD, DWORD) { packets.emplace_back(data, data + length); });
    Bytes seed = Start(false, 2, encoder.Format());
    // At most the first three packets go in, under the eight frames the fuzz target reads.
    for (std::size_t i = 0; i < packets.size() && i < 3; ++i)
        PutChunk(seed, packets[i]);
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    // Without the corpus folder argument nothing is written and the exit code is 2.
    if (argc < 2)
        return 2;
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "codec_input";
    WriteSeed(folder, "wmv2_rgb32", Pictures(kFourCC_WMV2, kColourRGB32));
    WriteSeed(folder, "wmv1_yv12", Pictures(kFourCC_WMV1, kColourYV12));
    WriteSeed(folder, "wmv2_yvu9", Pictures(kFourCC_WMV2, kColourYVU9));
    WriteSeed(folder, "wma", Sound());
    // The Voice seed is built by hand with id 1 and two packets from VoiceTrack.
    Bytes voice = Start(false, 1, VoiceFormat());
    PutChunk(voice, VoicePacket(0));
    PutChunk(voice, VoicePacket(160));
    WriteSeed(folder, "voice", voice);
    return 0;
}
