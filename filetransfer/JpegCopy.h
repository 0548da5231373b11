#pragma once
// The picture-to-JPEG copy an upload makes when asked: reads a JPEG, PNG, BMP or GIF
// picture (the first frame) and writes it as a baseline JPEG. Qt-free.

#include <cstdint>
#include <string>
#include <vector>

namespace qvfile {

// An 8-bit RGB picture.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
};

// false for anything it cannot read (unknown format, damaged or oversized picture).
bool DecodePicture(const std::uint8_t* data, std::size_t size, RgbPicture& picture);
bool WriteJpeg(const RgbPicture& picture, const std::string& path, int quality = 85);

}  // namespace qvfile

// Nonzero when a JPEG copy of the source picture now sits at the destination path.
int QVJpeg_ConvertToJpeg(const char* source, const char* destination);
