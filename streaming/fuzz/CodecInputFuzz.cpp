// The receiver's decoders fed what a member sends: a format block from the stream header
// (its id picks the decoder or the colour), then frames. A refused format leaves the
// decoder closed; a frame never writes past the space given for its output.

#include <cstdint>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "streaming/DmoAudioDecoder.h"
#include "streaming/DmoVideoDecoder.h"

namespace {

constexpr int kFrames = 8;
// Pictures larger than this are not decoded here: the allocation alone would be the test.
constexpr DWORD kLargestPicture = 8u << 20;
constexpr DWORD kSoundArea = 1u << 16;

template <class Decoder>
void Feed(Decoder& decoder, qv::fuzz::FuzzInput& input, DWORD room)
{
    std::vector<BYTE> out(room + 1, 0xA5);
    for (int i = 0; i < kFrames && !input.Empty(); ++i) {
        const std::vector<BYTE> frame = input.Chunk();
        DWORD length = room;
        if (decoder.Decode(frame.data(), static_cast<DWORD>(frame.size()), out.data(), &length) &&
            (length > room || out[room] != 0xA5))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    const bool video = (input.U8() & 1) != 0;
    const BYTE id = input.U8();
    const std::vector<BYTE> format = input.Chunk();
    if (video) {
        CDmoVideoDecoder decoder;
        if (!decoder.Open(id, format.data(), format.size())) {
            if (decoder.IsOpen())
                __builtin_trap();
            return 0;
        }
        const DWORD picture = decoder.OutputType().bmiHeader.biSizeImage;
        if (picture <= kLargestPicture)
            Feed(decoder, input, picture);
    } else {
        CDmoAudioDecoder decoder;
        if (!decoder.Open(id, format.data(), format.size())) {
            if (decoder.IsOpen())
                __builtin_trap();
            return 0;
        }
        Feed(decoder, input, kSoundArea);
    }
    return 0;
}
