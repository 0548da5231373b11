#pragma once
// Codes one tile of a screen picture and back (see ScreenFormat.h): zlib for what is
// text-like and compresses well, JPEG for photo-like tiles where it is smaller. An object
// keeps its scratch buffers; use one per thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "outside/screen/ScreenFormat.h"
#include "outside/screen/ScreenImage.h"

class CTileCodec {
public:
    // Tiles whose zlib bytes take more than 1/kJpegTryRatio of their raw B, G, R bytes are
    // photo-like: JPEG is tried as well, and kept when it is smaller and stays faithful
    // (at least kJpegMinPsnr dB). Noise-like tiles, which JPEG smears, stay exact.
    static constexpr std::size_t kJpegTryRatio = 3;
    static constexpr double kJpegMinPsnr = 30;
    static constexpr int kJpegQuality = 85;
    static constexpr int kZlibLevel = 3;

    // Codes the tile at (x, y), w x h, of the picture into out; returns the coding used.
    ScreenTileCoding Encode(const ScreenImage& picture, int x, int y, int w, int h, std::vector<std::uint8_t>& out);
    // Writes the tile into the picture at (x, y), w x h (X bytes 0xFF); false, with the
    // picture untouched, when the bytes are not such a tile.
    bool Decode(ScreenTileCoding coding, const std::uint8_t* data, std::size_t length, ScreenImage& picture, int x,
                int y, int w, int h);

private:
    bool EncodeJpeg(int w, int h, std::vector<std::uint8_t>& out);
    bool Faithful(const std::vector<std::uint8_t>& jpeg, int w, int h);
    bool DecodeZlib(const std::uint8_t* data, std::size_t length, std::size_t rawSize);
    bool DecodeJpeg(const std::uint8_t* data, std::size_t length, int w, int h);

    std::vector<std::uint8_t> m_bgr;  // the tile as B, G, R bytes
    std::vector<std::uint8_t> m_zlib;
    std::vector<std::uint8_t> m_check;  // the JPEG decoded again
};
