#pragma once
// Pictures for the conversion tests, written at test time with FFmpeg's own encoders, and
// what a test needs to know of a JPEG page: its size and colour components.

#include <cstdint>
#include <functional>
#include <string>

namespace doccorpus {

enum class PictureKind { kPng, kBmp, kGif, kTiff };

// A width x height picture of colour bands; false when it could not be written.
bool WritePicture(const std::string& path, PictureKind kind, int width, int height);
// A picture whose pixel (x, y) the function paints (RGB).
bool WritePicturePixels(const std::string& path, PictureKind kind, int width, int height,
                        const std::function<void(int x, int y, std::uint8_t* rgb)>& paint);

struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    bool grey = false;  // every pixel without colour
    int red = 0;        // pixels of a strong red
};
// False unless the file is a JPEG that libjpeg decodes whole.
bool ReadJpeg(const std::string& path, JpegInfo* info);

}  // namespace doccorpus
