#pragma once
// Re-encodes a picture file (PNG, BMP, GIF, TIFF, JPEG: whatever its bytes are, not its
// name) into a baseline JPEG. The picture is decoded with FFmpeg's decoder for the kind its
// first bytes name, read from the file alone (no other protocol or demuxer), and
// written with libjpeg-turbo into a file beside the target that takes the target's name
// only when complete, so a failure leaves no output. Pictures larger than kMaxPixels are
// refused before they are decoded.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::doc {

constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
constexpr int kPictureQuality = 75;

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * 3 bytes a row, rows top to bottom
};
// Decodes the first picture of a file; false for anything that is no picture or too large.
bool DecodePicture(const std::string& path, DecodedPicture* out);

// True when target holds the picture as JPEG.
bool EncodePictureAsJpeg(const std::string& source, const std::string& target, int quality = kPictureQuality);

}  // namespace qv::doc
