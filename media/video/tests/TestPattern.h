#pragma once
// A moving test picture for the codec tests: soft moving waves, a bright square that
// travels, and the frame number as a row of 12 black and white blocks along the top, so
// a decoded picture tells which frame it is. Made as I420 and converted to other formats
// with the image-filter converter; measured by luma PSNR.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/ImgConverter.h"

namespace testpattern {

constexpr int kNumberBits = 12;

inline int BlockSize(int width)
{
    return std::max(4, width / 16) & ~1;
}

inline std::vector<BYTE> MakeI420(int w, int h, int n)
{
    std::vector<BYTE> f(static_cast<size_t>(w) * h * 3 / 2);
    BYTE* y = f.data();
    BYTE* u = y + static_cast<size_t>(w) * h;
    BYTE* v = u + static_cast<size_t>(w / 2) * (h / 2);
    const int sq = std::max(8, w / 8);
    const int sx = (n * 7) % std::max(1, w - sq), sy = h / 2 + (n * 3) % std::max(1, h / 2 - sq);
    // The waves are separable: one table per row and one per column.
    std::vector<double> across(static_cast<size_t>(w)), down(static_cast<size_t>(h));
    for (int c = 0; c < w; ++c)
        across[c] = 50 * std::sin((c + 4.0 * n) / 23.0);
    for (int r = 0; r < h; ++r)
        down[r] = std::cos((r + 2.0 * n) / 17.0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            double val = 110 + across[c] * down[r] + 20.0 * r / h;
            if (c >= sx && c < sx + sq && r >= sy && r < sy + sq)
                val = 210;
            y[r * w + c] = static_cast<BYTE>(std::clamp(val, 16.0, 235.0));
        }
    std::vector<BYTE> uRow(static_cast<size_t>(w / 2)), vCol(static_cast<size_t>(h / 2));
    for (int c = 0; c < w / 2; ++c)
        uRow[c] = static_cast<BYTE>(128 + 40 * std::sin((c + n) / 19.0));
    for (int r = 0; r < h / 2; ++r)
        vCol[r] = static_cast<BYTE>(128 + 40 * std::cos((r + n) / 13.0));
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            u[r * (w / 2) + c] = uRow[c];
            v[r * (w / 2) + c] = vCol[r];
        }
    // The frame number, most significant bit first, in blocks on a black band.
    const int bs = BlockSize(w);
    for (int r = 0; r < bs * 2; ++r)
        for (int c = 0; c < std::min(w, bs * (kNumberBits + 1)); ++c)
            y[r * w + c] = 16;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        const bool one = (n >> (kNumberBits - 1 - bit)) & 1;
        for (int r = bs / 2; r < bs / 2 + bs; ++r)
            for (int c = bs / 2 + bit * bs; c < bs / 2 + (bit + 1) * bs; ++c)
                y[r * w + c] = one ? 235 : 16;
    }
    return f;
}

// Reads the number back from a luma plane (top row first).
inline int ReadNumber(const BYTE* luma, int w, int stride)
{
    const int bs = BlockSize(w);
    int n = 0;
    for (int bit = 0; bit < kNumberBits; ++bit) {
        int sum = 0, count = 0;
        for (int r = bs / 2 + bs / 4; r < bs / 2 + bs - bs / 4; ++r)
            for (int c = bs / 2 + bit * bs + bs / 4; c < bs / 2 + (bit + 1) * bs - bs / 4; ++c) {
                sum += luma[r * stride + c];
                ++count;
            }
        n = n << 1 | (sum / std::max(1, count) > 128 ? 1 : 0);
    }
    return n;
}

// Luma PSNR in dB of two w x h planes.
inline double LumaPsnr(const BYTE* a, int strideA, const BYTE* b, int strideB, int w, int h)
{
    double se = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const double d = static_cast<double>(a[r * strideA + c]) - b[r * strideB + c];
            se += d * d;
        }
    const double mse = se / (static_cast<double>(w) * h);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The frame in another format (bottom-up for RGB).
inline std::vector<BYTE> Convert(const std::vector<BYTE>& i420, int w, int h, const BITMAPINFOHEADER& to)
{
    CImgConverter conv;
    conv.Init(MakeFormat(w, h, kFourCC_I420, 12), to);
    std::vector<BYTE> out(static_cast<size_t>(FrameBytes(to)));
    conv.Convert(i420.data(), static_cast<int>(i420.size()), out.data());
    return out;
}

}  // namespace testpattern
