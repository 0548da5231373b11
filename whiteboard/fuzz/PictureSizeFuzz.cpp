// A picture file's header read for its pixel size (BMP, PNG, GIF, JPEG segments walked
// without decoding): page pictures come from files members send.

#include <cstdint>

#include "whiteboard/PictureSize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LONG width = 0, height = 0;
    if (qv::wb::ReadPictureSize(data, size, &width, &height) && (width <= 0 || height <= 0))
        __builtin_trap();
    return 0;
}
