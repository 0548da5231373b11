// The picture readers of the JPEG copy (JPEG, PNG, BMP, GIF) on untrusted files.

#include <cstdint>
#include <vector>

#include "filetransfer/JpegCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> copy(data, data + size);
    qvfile::RgbPicture picture;
    if (qvfile::DecodePicture(copy.data(), copy.size(), picture) &&
        picture.rgb.size() != std::size_t(picture.width) * picture.height * 3)
        __builtin_trap();
    return 0;
}
