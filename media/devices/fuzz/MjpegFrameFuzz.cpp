// Motion-JPEG frames from a camera are outside input: any bytes, at a size taken from the
// input, are decoded or refused, never written past the picture.

#include <cstdint>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/devices/MjpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput in(data, size);
    // Sizes up to 512x512, even.
    const int width = 2 * (1 + in.U8());
    const int height = 2 * (1 + in.U8());
    const std::vector<std::uint8_t> frame = in.Rest();
    // Exactly the picture's bytes, so the address sanitizer sees any write past it.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3 / 2);
    CMjpegDecoder decoder;
    decoder.DecodeToI420(frame.data(), frame.size(), width, height, out.data(), out.size());
    return 0;
}
