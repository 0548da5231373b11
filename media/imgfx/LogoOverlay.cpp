/*
 * Reads a 24-bit uncompressed BMP into memory, marks its non-black pixels in a byte mask, converts
 * the pixels once into the frame's format through CImgConverter and works out where the logo goes.
 * Draw then copies the masked pixels into each frame. Load and SetFormat may come in either order:
 * whichever runs second triggers ConvertAndPlace. Draw refuses to stamp until a logo is loaded,
 * the format is stampable and the conversion has succeeded.
 */
#include "media/imgfx/LogoOverlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "media/imgfx/ImgFx.h"

namespace {

constexpr int kFileHeaderSize = 14;

std::uint32_t U32(const BYTE* p)
{
    // Little-endian read. The top byte is widened to 32 bits before the shift so that it never
    // shifts into the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool CLogoOverlay::ReadBmp(const char* bmpFile)
{
    // Closes the file on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(bmpFile, "rb"), &std::fclose);
    if (!f)
        return false;
    if (std::fseek(f.get(), 0, SEEK_END) != 0)
        return false;
    const long fileSize = std::ftell(f.get());
    if (fileSize < kFileHeaderSize + 40 || std::fseek(f.get(), 0, SEEK_SET) != 0)
        return false;
    BYTE head[kFileHeaderSize + 40];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head)
        return false;
    if (head[0] != 'B' || head[1] != 'M')
        return false;
    // Offset of the pixel rows, bytes 10 to 13 of the 14-byte file header.
    const std::uint32_t dataOffset = U32(head + 10);
    std::memcpy(&m_bmpHeader, head + kFileHeaderSize, sizeof m_bmpHeader);
    const BITMAPINFOHEADER& bi = m_bmpHeader;
    // Only what the mask and the converter read correctly: 24-bit uncompressed, bottom-up.
    if (bi.biSize < 40 || bi.biBitCount != 24 || bi.biCompression != BI_RGB || bi.biWidth <= 0 ||
        bi.biWidth > kMaxSide || bi.biHeight <= 0 || bi.biHeight > kMaxSide)
        return false;
    // The rows must start after both headers and inside the file.
    if (dataOffset < kFileHeaderSize + bi.biSize || dataOffset >= static_cast<std::uint64_t>(fileSize))
        return false;
    const std::int64_t rows = DibStride(bi.biWidth, 24) * bi.biHeight;
    const std::int64_t available = fileSize - static_cast<long>(dataOffset);
    // A truncated file is refused rather than drawn with missing rows.
    if (available < rows)
        return false;
    m_bmpData.resize(static_cast<size_t>(rows));
    if (std::fseek(f.get(), static_cast<long>(dataOffset), SEEK_SET) != 0)
        return false;
    return std::fread(m_bmpData.data(), 1, m_bmpData.size(), f.get()) == m_bmpData.size();
}

int CLogoOverlay::Load(const char* bmpFile, int placement)
{
    m_mask.clear();
    m_bmpData.clear();
    m_loaded = false;
    m_convertedOk = false;
    if (!bmpFile || !ReadBmp(bmpFile)) {
        // A failed read may have left rows behind. SetFormat converts whenever rows are present,
        // so clearing them here keeps it from converting them.
        m_bmpData.clear();
        return 0;
    }
    m_width = m_bmpHeader.biWidth;
    m_height = m_bmpHeader.biHeight;
    m_placement = placement;
    // Without a format, conversion waits for SetFormat.
    if (m_formatKnown)
        ConvertAndPlace();
    // Lit wherever the BMP pixel is not black.
    const std::int64_t stride = DibStride(m_width, 24);
    m_mask.assign(static_cast<size_t>(m_width) * m_height, 0);
    for (int row = 0; row < m_height; ++row) {
        const BYTE* p = &m_bmpData[static_cast<size_t>(row * stride)];
        for (int col = 0; col < m_width; ++col, p += 3)
            m_mask[static_cast<size_t>(row) * m_width + col] = (p[0] | p[1] | p[2]) ? 1 : 0;
    }
    m_loaded = true;
    return 1;
}

int CLogoOverlay::LoadAt(const char* bmpFile, int x, int y)
{
    // Set before Load so that the default placement branch of ConvertAndPlace starts from this
    // position.
    m_x = x;
    m_y = y;
    return Load(bmpFile, LOGO_AT_POSITION);
}

int CLogoOverlay::SetFormat(const BITMAPINFOHEADER& format)
{
    m_format = format;
    m_formatKnown = true;
    m_stampable = StampLayoutOf(format, &m_layout);
    if (!m_bmpData.empty())
        ConvertAndPlace();
    return m_stampable ? 1 : 0;
}

void CLogoOverlay::ConvertAndPlace()
{
    m_convertedOk = false;
    if (!m_stampable)
        return;
    // Packed 4:2:2 comes in pixel pairs: an odd-width logo is converted with one more,
    // black (so never stamped) column.
    const int convertedWidth = m_layout.packedYuv ? (m_width + 1) & ~1 : m_width;
    BITMAPINFOHEADER source = m_bmpHeader;
    const BYTE* pixels = m_bmpData.data();
    std::vector<BYTE> widened;
    if (convertedWidth != m_width) {
        source.biWidth = convertedWidth;
        const std::int64_t from = DibStride(m_width, 24), to = DibStride(convertedWidth, 24);
        widened.assign(static_cast<size_t>(to * m_height), 0);
        for (int row = 0; row < m_height; ++row)
            std::memcpy(&widened[static_cast<size_t>(row * to)], &m_bmpData[static_cast<size_t>(row * from)],
                        static_cast<size_t>(m_width) * 3);
        pixels = widened.data();
    }
    // Same compression and bit depth as the frame, and the same height sign, so the converted logo
    // has the frame's row order.
    m_logoFormat = MakeFormat(convertedWidth, m_format.biHeight < 0 ? -m_height : m_height, m_format.biCompression,
                              m_format.biBitCount);
    StampLayout logoLayout;
    if (!StampLayoutOf(m_logoFormat, &logoLayout))
        return;
    m_converted.assign(static_cast<size_t>(logoLayout.frameBytes), 0);
    // Draw checks this flag, so a failed conversion leaves the logo loaded but never stamped.
    if (m_converter.Init(source, m_logoFormat) &&
        m_converter.Convert(pixels, static_cast<int>(DibStride(convertedWidth, 24) * m_height), m_converted.data()))
        m_convertedOk = true;

    const int W = m_layout.width, H = m_layout.height, w = m_width, h = m_height;
    switch (m_placement) {
    case LOGO_TOP_LEFT: m_x = 0, m_y = 0; break;
    // Example for a 640 x 480 frame and a 100 x 50 logo: bottom-left gives y = 480 - 50 - 1 = 429,
    // top-right gives x = 539, and centre gives (270, 215).
    case LOGO_BOTTOM_LEFT: m_x = 0, m_y = H - h - 1; break;
    case LOGO_TOP_RIGHT: m_x = W - w - 1, m_y = 0; break;
    case LOGO_BOTTOM_RIGHT: m_x = W - w - 1, m_y = H - h - 1; break;
    case LOGO_CENTRE: m_x = (W - w) / 2, m_y = (H - h) / 2; break;
    default:
        ApplyRelativePosition(W, w, &m_x, &m_relX);
        ApplyRelativePosition(H, h, &m_y, &m_relY);
        break;
    }
}

int CLogoOverlay::Draw(BYTE* frame, int length) const
{
    if (!m_stampable || !m_loaded || !m_convertedOk || !frame || length < m_layout.frameBytes)
        return 0;
    const StampLayout& l = m_layout;
    StampLayout logo;
    if (!StampLayoutOf(m_logoFormat, &logo))
        return 0;
    // The logo's rows start one below the clamped position; whatever would run past the
    // bottom is cut off.
    StampRect r = ClampStamp(l.width, l.height, m_width, m_height, m_x, m_y);
    // With the example logo at y = 429, top = min(429, 429) + 1 = 430 and the height stays min(50,
    // 480 - 430) = 50, filling rows 430 to 479. A y of 0 gives top = 1.
    const int top = std::max(0, std::min(l.height - r.height - 1, m_y) + 1);
    r.height = std::min(r.height, l.height - top);
    for (int row = 0; row < r.height; ++row) {
        const int bmpRow = m_height - 1 - row;  // picture row `row` of the logo, bottom row last
        const BYTE* mask = &m_mask[static_cast<size_t>(bmpRow) * m_width];
        for (int col = 0; col < r.width; ++col) {
            if (!mask[col])
                continue;
            // Only r.x is taken from the clamped rectangle. A packed-YUV pixel copies its whole
            // 16-bit word, including the chroma of its pair.
            std::memcpy(frame + l.Offset(r.x + col, top + row),
                        &m_converted[static_cast<size_t>(logo.Offset(col, row))], l.pixelBytes);
        }
    }
    return 1;
}
