/*
 * Draws a moving test picture, for I420, YV12, IYUV and the packed YUY2/YUYV/UYVY formats, and
 * reads back the frame number it encodes. DrawI420 paints into three planes. It draws scrolling
 * colour bars, a bouncing grey box, a light patch for a viewer's caption, name and time text, and
 * a bottom band of black and white blocks holding the frame number's bits. Draw points the planes
 * straight at the output for planar formats. For packed formats it draws into a per-thread scratch
 * buffer, then interleaves it with PackYuv422. ReadFrameNumber and ReadFrameNumberRgb32 average
 * the middle of each block in that band to recover the number from a received picture.
 */
#include "media/devices/TestPattern.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/devices/BitmapFont.h"

namespace {

// Smallest width and height FrameBytes and ReadFrameNumber accept.
constexpr int kMinSize = 32;

// 75% colour bars, BT.601 studio range: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::uint8_t kBarY[8] = {180, 162, 131, 112, 84, 65, 35, 16};
constexpr std::uint8_t kBarU[8] = {128, 44, 156, 72, 184, 100, 212, 128};
constexpr std::uint8_t kBarV[8] = {128, 142, 44, 58, 198, 212, 114, 128};
constexpr std::uint8_t kBlack = 16;
constexpr std::uint8_t kWhite = 235;

struct Planes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    int width;
    int height;
};

void FillRect(const Planes& p, int x, int y, int w, int h, std::uint8_t Y, std::uint8_t U, std::uint8_t V)
{
    // The start is rounded down to even so each 2x2 chroma sample is filled together with its
    // luma. x = 3, w = 5 fills luma columns 2 to 7 and chroma columns 1 to 3.
    const int x0 = std::max(0, x) & ~1, y0 = std::max(0, y) & ~1;
    const int x1 = std::min(p.width, x + w), y1 = std::min(p.height, y + h);
    if (x1 <= x0 || y1 <= y0)
        return;
    for (int row = y0; row < y1; ++row)
        std::memset(p.y + row * p.width + x0, Y, static_cast<std::size_t>(x1 - x0));
    const int cw = p.width / 2;
    // (y1 + 1) / 2 covers a chroma row shared by an odd last luma row.
    for (int row = y0 / 2; row < (y1 + 1) / 2; ++row) {
        std::memset(p.u + row * cw + x0 / 2, U, static_cast<std::size_t>((x1 + 1) / 2 - x0 / 2));
        std::memset(p.v + row * cw + x0 / 2, V, static_cast<std::size_t>((x1 + 1) / 2 - x0 / 2));
    }
}

// Printable ASCII of a UTF-8 text: every other character becomes one '?'.
std::string Ascii(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
            ++i;
            continue;
        }
        out += '?';
        ++i;
        // Bytes of the form 10xxxxxx continue the same character, so a multi-byte sequence yields
        // a single '?'.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

int TextBoxWidth(const std::string& text, int s)
{
    // One cell per character plus s pixels of margin on each side.
    return static_cast<int>(text.size()) * BitmapFont::kCellWidth * s + 2 * s;
}

// White text on a black box, scale s, top-left at (x, y); clipped to the picture.
void DrawText(const Planes& p, int x, int y, int s, const std::string& text)
{
    const int boxW = TextBoxWidth(text, s);
    FillRect(p, x, y, boxW, BitmapFont::kCellHeight * s, kBlack, 128, 128);
    int penX = x + s;
    const int penY = y + s;
    for (char c : text) {
        const std::uint8_t* glyph = BitmapFont::Glyph(c);
        for (int col = 0; col < BitmapFont::kGlyphWidth; ++col)
            for (int row = 0; row < BitmapFont::kGlyphHeight; ++row) {
                // Each glyph byte is one column, with bit n set for a lit pixel in row n.
                if (!(glyph[col] >> row & 1))
                    continue;
                for (int dy = 0; dy < s; ++dy) {
                    const int py = penY + row * s + dy;
                    if (py < 0 || py >= p.height)
                        continue;
                    for (int dx = 0; dx < s; ++dx) {
                        const int px = penX + col * s + dx;
                        if (px >= 0 && px < p.width)
                            p.y[py * p.width + px] = kWhite;
                    }
                }
            }
        penX += BitmapFont::kCellWidth * s;
    }
}

void DrawI420(const Planes& p, const TestPatternInfo& info)
{
    const int band = TestPattern::BandHeight(p.height);
    const int top = p.height - band;
    const int cw = p.width / 2;
    // Bars scroll left by 2 pixels a frame.
    const int shift = static_cast<int>(info.frameNumber * 2 % static_cast<std::uint32_t>(p.width));
    std::vector<std::uint8_t> rowY(static_cast<std::size_t>(p.width)), rowU(static_cast<std::size_t>(cw)),
        rowV(static_cast<std::size_t>(cw));
    for (int x = 0; x < p.width; ++x)
        rowY[static_cast<std::size_t>(x)] = kBarY[(x + shift) % p.width * 8 / p.width];
    for (int x = 0; x < cw; ++x) {
        // Chroma sample x covers luma pixels 2x and 2x + 1, so it takes the bar of the left pixel.
        const int bar = (2 * x + shift) % p.width * 8 / p.width;
        rowU[static_cast<std::size_t>(x)] = kBarU[bar];
        rowV[static_cast<std::size_t>(x)] = kBarV[bar];
    }
    for (int row = 0; row < top; ++row)
        std::memcpy(p.y + row * p.width, rowY.data(), rowY.size());
    // top is even, because height is even and the band is rounded to even, so top / 2 chroma rows
    // exactly cover the bar rows.
    for (int row = 0; row < top / 2; ++row) {
        std::memcpy(p.u + row * cw, rowU.data(), rowU.size());
        std::memcpy(p.v + row * cw, rowV.data(), rowV.size());
    }

    // A grey box that travels across the middle and back.
    const int box = std::max(8, p.height / 6) & ~1;
    const int travel = std::max(1, p.width - box);
    // The phase runs over twice the travel, so the box moves 4 pixels a frame forward and then
    // back. With travel 100, phase 150 puts the box at x = 50.
    const int phase = static_cast<int>(info.frameNumber * 4 % static_cast<std::uint32_t>(2 * travel));
    const int boxX = phase < travel ? phase : 2 * travel - phase;
    FillRect(p, boxX, (top - box) / 2, box, box, 128, 128, 128);

    // The top-left corner is left to the caption a viewer stamps into the picture (blue, 16
    // pixels high at (6, 4) whatever the picture's size): a light patch under it keeps it
    // legible over every bar.
    FillRect(p, 0, 0, std::min(TestPattern::kCaptionPatchWidth, p.width / 2),
             std::min(TestPattern::kCaptionPatchHeight, top / 4), kBarY[0], kBarU[0], kBarV[0]);

    // Captions in the top-right corner, right-aligned: name, then time and frame number.
    const int scale = std::max(1, p.height / 240);
    char line[64];
    std::tm tm{};
    // localtime_r fills the caller's tm, so concurrent draws on different threads do not share a
    // result.
    localtime_r(&info.wallTime, &tm);
    std::snprintf(line, sizeof line, "%02d:%02d:%02d #%u", tm.tm_hour, tm.tm_min, tm.tm_sec, info.frameNumber);
    const std::string name = Ascii(info.name);
    const auto rightAligned = [&](const std::string& text) { return p.width - TextBoxWidth(text, scale) - 2 * scale; };
    DrawText(p, rightAligned(name), 2 * scale, scale, name);
    DrawText(p, rightAligned(line), (2 + BitmapFont::kCellHeight) * scale + 2 * scale, scale, line);

    // The frame number, most significant bit first, one block per bit.
    const std::uint32_t n = info.frameNumber & 0xFFFF;
    for (int bit = 0; bit < TestPattern::kBits; ++bit) {
        const int x0 = bit * p.width / TestPattern::kBits;
        const int x1 = (bit + 1) * p.width / TestPattern::kBits;
        const bool one = n >> (TestPattern::kBits - 1 - bit) & 1;
        FillRect(p, x0, top, x1 - x0, band, one ? kWhite : kBlack, 128, 128);
    }
}

// YUY2 and YUYV order the four bytes Y0 U Y1 V, and UYVY orders them U Y0 V Y1. Each chroma row
// serves two luma rows.
void PackYuv422(const Planes& p, std::uint8_t* out, bool uyvy)
{
    const int cw = p.width / 2;
    for (int row = 0; row < p.height; ++row) {
        const std::uint8_t* y = p.y + row * p.width;
        const std::uint8_t* u = p.u + row / 2 * cw;
        const std::uint8_t* v = p.v + row / 2 * cw;
        std::uint8_t* o = out + static_cast<std::size_t>(row) * p.width * 2;
        for (int x = 0; x < cw; ++x, o += 4) {
            if (uyvy) {
                o[0] = u[x];
                o[1] = y[2 * x];
                o[2] = v[x];
                o[3] = y[2 * x + 1];
            } else {
                o[0] = y[2 * x];
                o[1] = u[x];
                o[2] = y[2 * x + 1];
                o[3] = v[x];
            }
        }
    }
}

}  // namespace

namespace TestPattern {

bool Supports(DWORD c)
{
    return c == kFourCC_I420 || c == kFourCC_IYUV || c == kFourCC_YV12 || c == kFourCC_YUY2 || c == kFourCC_YUYV ||
           c == kFourCC_UYVY;
}

std::size_t FrameBytes(DWORD c, int width, int height)
{
    // Returns 0 for an unsupported code, a size below 32 or an odd size, and Draw treats 0 as
    // refusal.
    if (!Supports(c) || width < kMinSize || height < kMinSize || width % 2 || height % 2)
        return 0;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // 640x480 gives 614400 bytes for the packed formats and 460800 for the planar ones.
    return (c == kFourCC_YUY2 || c == kFourCC_YUYV || c == kFourCC_UYVY) ? pixels * 2 : pixels * 3 / 2;
}

int BandHeight(int height)
{
    // One ninth of the height rounded down to even, never under 16: 480 gives 52, and 120 gives
    // 16.
    return std::max(16, height / 9) & ~1;
}

std::size_t Draw(DWORD c, int width, int height, const TestPatternInfo& info, std::uint8_t* out, std::size_t capacity)
{
    const std::size_t bytes = FrameBytes(c, width, height);
    if (bytes == 0 || capacity < bytes)
        return 0;
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (c == kFourCC_I420 || c == kFourCC_IYUV || c == kFourCC_YV12) {
        std::uint8_t* second = out + luma;
        std::uint8_t* third = second + luma / 4;
        const bool yv12 = c == kFourCC_YV12;
        // YV12 stores V before U, so the same drawing code is pointed at swapped planes.
        DrawI420(Planes{out, yv12 ? third : second, yv12 ? second : third, width, height}, info);
        return bytes;
    }
    // Reused across calls on one thread and grown as needed, so packed frames avoid a fresh
    // allocation each time.
    thread_local std::vector<std::uint8_t> scratch;
    scratch.resize(luma * 3 / 2);
    const Planes p{scratch.data(), scratch.data() + luma, scratch.data() + luma + luma / 4, width, height};
    DrawI420(p, info);
    PackYuv422(p, out, c == kFourCC_UYVY);
    return bytes;
}

int ReadFrameNumber(const std::uint8_t* luma, int width, int height, int stride)
{
    if (!luma || width < kMinSize || height < kMinSize || stride < width)
        return -1;
    const int band = BandHeight(height);
    const int top = height - band;
    int n = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x0 = bit * width / kBits, x1 = (bit + 1) * width / kBits;
        // The middle half of the block, away from edges that coding smears.
        const int sx0 = x0 + (x1 - x0) / 4, sx1 = x1 - (x1 - x0) / 4;
        const int sy0 = top + band / 4, sy1 = height - band / 4;
        long sum = 0, count = 0;
        for (int y = sy0; y < sy1; ++y)
            for (int x = sx0; x < sx1; ++x, ++count)
                sum += luma[static_cast<std::size_t>(y) * stride + x];
        if (count == 0)
            return -1;
        const long mean = sum / count;
        // Means between 80 and 170 cannot be called black or white, so the whole read fails rather
        // than guess the bit.
        if (mean > 80 && mean < 170)
            return -1;
        // Bits arrive most significant first, matching the drawing order.
        n = n << 1 | (mean >= 170 ? 1 : 0);
    }
    return n;
}

int ReadFrameNumberRgb32(const std::uint8_t* rgb32, int width, int height, int stride)
{
    if (!rgb32 || width <= 0 || height <= 0)
        return -1;
    // Only the bottom band carries the number: only its rows are turned into luma.
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height);
    const int band = std::min(height, BandHeight(height));
    for (int y = height - band; y < height; ++y) {
        const std::uint8_t* row = rgb32 + static_cast<std::ptrdiff_t>(stride) * y;
        std::uint8_t* out = luma.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
            // BT.601 integer luma from BGRA bytes. White, 255 in each channel, gives ((220 * 255 +
            // 128) >> 8) + 16 = 235, the drawn white.
            out[x] = static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
    // Rows above the band stay zero, and ReadFrameNumber samples only inside the band, so they are
    // never read.
    return ReadFrameNumber(luma.data(), width, height, width);
}

}  // namespace TestPattern
