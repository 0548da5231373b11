/*
 * Turns an RGB picture into GIF87a bytes and writes them to a file. EncodeGif reduces the picture
 * to palette indices with CGifOctree and passes them to EncodeIndexed. EncodeIndexed writes the
 * header, the 256-entry global palette and one full-size image, and LzwWriter compresses the
 * indices straight into the same output vector. SaveBitmap, SaveBitmapOnCanvas and SaveMetafile
 * first check their input or build a white canvas, then finish in WriteGif, which puts the bytes
 * on disk. Their int results are 1 for a written file and 0 otherwise.
 */
#include "whiteboard/GifExport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/TraceLog.h"
#include "whiteboard/GifOctree.h"
#include "whiteboard/Himetric.h"
#include "whiteboard/IWBMetafile.h"
#include "whiteboard/WBBytes.h"

namespace {

// Codes start 9 bits wide because 8-bit indices plus the clear and end codes need 258 values. They
// stop growing at 12 bits, so no code above 4095 is handed out.
constexpr int kInitBits = 9;
constexpr int kMaxBits = 12;
constexpr int kMaxMaxCode = 1 << kMaxBits;
constexpr int kClearCode = 256;
constexpr int kEndCode = 257;

// The GIF flavour of LZW, least significant bit first, in sub-blocks of 254 bytes.
class LzwWriter {
public:
    // The table has a slot for every (prefix code, next pixel) pair, 4096 x 256 entries, so each
    // lookup is one index with no hashing.
    explicit LzwWriter(std::vector<BYTE>& out) : m_out(out), m_table(static_cast<std::size_t>(kMaxMaxCode) << 8, 0) {}

    void Compress(const BYTE* pixels, std::size_t count)
    {
        Output(kClearCode);
        if (count == 0) {
            Output(kEndCode);
            FlushBlock();
            return;
        }
        int ent = pixels[0];
        for (std::size_t i = 1; i < count; ++i) {
            const int c = pixels[i];
            const std::size_t slot = (static_cast<std::size_t>(ent) << 8) | c;
            // An entry counts only while its upper bits equal the current generation. Raising
            // m_generation therefore empties the whole table at once without rewriting a million
            // slots.
            if ((m_table[slot] >> 12) == m_generation) {
                ent = static_cast<int>(m_table[slot] & 0xFFF);
                continue;
            }
            // The string ent + c is new: the code for ent goes out, c starts the next string, and
            // ent + c gets the next free code. For pixels 5, 5, 5 the stream is 256, 5, 258, 257,
            // because (5,5) becomes 258 and is then matched.
            Output(ent);
            ent = c;
            if (m_freeEnt < kMaxMaxCode) {
                m_table[slot] = (m_generation << 12) | static_cast<std::uint32_t>(m_freeEnt++);
            } else {
                ++m_generation;  // empties the table
                // m_clearFlag is set before Output, so the clear code still goes out at the old
                // width and the width drops back to 9 only after it.
                m_freeEnt = kClearCode + 2;
                m_clearFlag = true;
                Output(kClearCode);
            }
        }
        Output(ent);
        Output(kEndCode);
        FlushBlock();
    }

private:
    // Places the code above the bits already pending, least significant bit first, and moves out
    // each whole byte. The width is checked only after the code is written, so a code always goes
    // out at the width in force before it.
    void Output(int code)
    {
        m_acc |= static_cast<std::uint32_t>(code) << m_accBits;
        m_accBits += m_nBits;
        while (m_accBits >= 8) {
            Byte(static_cast<BYTE>(m_acc & 0xFF));
            m_acc >>= 8;
            m_accBits -= 8;
        }
        // Once m_freeEnt passes 511, the following codes are 10 bits. At 12 bits m_maxCode becomes
        // 4096, which m_freeEnt never exceeds, so the width stays at 12 until a clear.
        if (m_freeEnt > m_maxCode || m_clearFlag) {
            if (m_clearFlag) {
                m_nBits = kInitBits;
                m_maxCode = (1 << m_nBits) - 1;
                m_clearFlag = false;
            } else {
                ++m_nBits;
                m_maxCode = m_nBits == kMaxBits ? kMaxMaxCode : (1 << m_nBits) - 1;
            }
        }
        if (code == kEndCode) {
            // After the end code fewer than 8 bits remain, so they go out as one zero-padded byte.
            while (m_accBits > 0) {
                Byte(static_cast<BYTE>(m_acc & 0xFF));
                m_acc >>= 8;
                m_accBits = m_accBits > 8 ? m_accBits - 8 : 0;
            }
        }
    }
    void Byte(BYTE b)
    {
        m_block[m_blockLen++] = b;
        if (m_blockLen == CGifExport::kBlockSize)
            FlushBlock();
    }
    void FlushBlock()
    {
        // An empty block is skipped because a zero length byte would end the image data.
        if (m_blockLen == 0)
            return;
        m_out.push_back(static_cast<BYTE>(m_blockLen));
        m_out.insert(m_out.end(), m_block, m_block + m_blockLen);
        m_blockLen = 0;
    }

    std::vector<BYTE>& m_out;
    std::vector<std::uint32_t> m_table;  // (generation << 12) | code, by (prefix << 8) | pixel
    std::uint32_t m_generation = 1;
    int m_nBits = kInitBits;
    int m_maxCode = (1 << kInitBits) - 1;
    int m_freeEnt = kClearCode + 2;
    bool m_clearFlag = false;
    std::uint32_t m_acc = 0;
    int m_accBits = 0;
    BYTE m_block[CGifExport::kBlockSize] = {};
    int m_blockLen = 0;
};

}  // namespace

void CGifExport::EncodeIndexed(int width, int height, const std::vector<BYTE>& indices, const BYTE* palette,
                               std::vector<BYTE>* out)
{
    qv::wb::ByteWriter w(*out);
    w.Text("GIF87a");
    w.U16(static_cast<WORD>(width));
    w.U16(static_cast<WORD>(height));
    // 0xE7 means a global colour table, 8-bit colour resolution and 2^(7+1) = 256 entries,
    // matching the 768 palette bytes. The background index and aspect ratio are both 0.
    w.U8(0xE7);
    w.U8(0);
    w.U8(0);
    w.Bytes(palette, 256 * 3);
    // Image descriptor at (0, 0), as large as the screen, with no local table and no interlace.
    w.U8(',');
    w.U16(0);
    w.U16(0);
    w.U16(static_cast<WORD>(width));
    w.U16(static_cast<WORD>(height));
    w.U8(0);
    // Minimum code size 8, which fixes clear at 256 and end at 257 as LzwWriter uses them.
    w.U8(8);
    LzwWriter lzw(*out);
    // At most width x height indices are coded. A shorter vector codes only what it holds.
    lzw.Compress(indices.data(), std::min(indices.size(), static_cast<std::size_t>(width) * height));
    // A zero-length block ends the image data, then the trailer byte follows.
    w.U8(0);
    w.U8(';');
}

bool CGifExport::EncodeGif(const RgbImage& bitmap, std::vector<BYTE>* out)
{
    // Width and height go into 16-bit fields, so larger pictures are refused before any reduction.
    if (!bitmap.Valid() || bitmap.width > 0xFFFF || bitmap.height > 0xFFFF)
        return false;
    CGifOctree::Result reduced;
    if (!CGifOctree::Reduce(bitmap, &reduced))
        return false;
    // The caller's vector is cleared only once reduction has succeeded, so a failure leaves it
    // untouched.
    out->clear();
    EncodeIndexed(bitmap.width, bitmap.height, reduced.indices, reduced.palette.data(), out);
    return true;
}

int CGifExport::WriteGif(const RgbImage& bitmap, const std::string& path)
{
    std::vector<BYTE> bytes;
    if (!EncodeGif(bitmap, &bytes))
        return 0;
    // An open failure returns 0 without a trace line and leaves no file.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    // The close is checked as well as the write, because buffered data can still fail at fclose.
    // On either failure the partial file is deleted.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        g_TraceLog.Write("Write Error in GIF file\n");
        std::remove(path.c_str());
        return 0;
    }
    return 1;
}

int CGifExport::SaveBitmap(const RgbImage* bitmap, const std::string& path)
{
    if (!bitmap || !bitmap->Valid() || path.empty())
        return 0;
    return WriteGif(*bitmap, path);
}

int CGifExport::SaveBitmapOnCanvas(const std::string& path, const RgbImage& bitmap, int widthLimit, int heightLimit)
{
    if (!bitmap.Valid())
        return 0;
    // Example: a 100 x 50 picture with limits 80 x 200 gets an 80 x 90 canvas, and 60 columns of
    // each row are copied.
    const int cw = std::min(bitmap.width + 2 * kCanvasMargin, widthLimit);
    const int ch = std::min(bitmap.height + 2 * kCanvasMargin, heightLimit);
    if (cw <= 0 || ch <= 0)
        return 0;
    RgbImage canvas(cw, ch, 0xFFFFFF);
    // Rows stop where the canvas ends. A canvas 20 pixels wide or less copies no columns at all.
    for (int y = 0; y < bitmap.height && y + kCanvasMargin < ch; ++y) {
        const int n = std::min(bitmap.width, cw - kCanvasMargin);
        if (n > 0) {
            std::memcpy(canvas.At(kCanvasMargin, y + kCanvasMargin), bitmap.At(0, y), static_cast<std::size_t>(n) * 3);
        }
    }
    return SaveBitmap(&canvas, path);
}

CGifExport::Placement CGifExport::MetafileCanvas(int right, int bottom, int width, int height)
{
    // A frame reaching past 2000 x 1500 gets a fixed 2000 x 1500 canvas with 35-pixel margins,
    // whatever size was asked for.
    if (right > 2000 || bottom > 1500)
        return {2000, 1500, 35, 35};
    // Example: frame end (600, 400) asked at 800 x 800 gives an 800 x 800 canvas with margins 100
    // and min(200, 90) = 90. A frame wider than asked widens the canvas to the frame and leaves
    // marginX at 0.
    Placement p{width, height, 0, 0};
    if (right > width)
        p.canvasWidth = right;
    else
        p.marginX = (width - right) / 2;
    if (bottom > height)
        p.canvasHeight = bottom;
    else
        p.marginY = std::min((height - bottom) / 2, 90);
    return p;
}

int CGifExport::SaveMetafile(const std::string& path, const IWBMetafile& metafile, int width, int height, int dpiX,
                             int dpiY)
{
    if (path.empty() || dpiX <= 0 || dpiY <= 0)
        return 0;
    const WBRect frame = metafile.Frame();
    using qv::wb::HimetricToPixels;
    // HimetricToPixels rounds each edge to the nearest pixel at the given dpi.
    WBRect dest{HimetricToPixels(frame.left, dpiX), HimetricToPixels(frame.top, dpiY),
                HimetricToPixels(frame.right, dpiX), HimetricToPixels(frame.bottom, dpiY)};
    const Placement p = MetafileCanvas(dest.right, dest.bottom, width, height);
    if (p.canvasWidth <= 0 || p.canvasHeight <= 0)
        return 0;
    RgbImage canvas(p.canvasWidth, p.canvasHeight, 0xFFFFFF);
    // Both edges move by the margin, so the frame keeps its size while it shifts onto the canvas.
    dest.left += p.marginX;
    dest.right += p.marginX;
    dest.top += p.marginY;
    dest.bottom += p.marginY;
    // If Play fails, 0 is returned and no file is written.
    if (!metafile.Play(&canvas, dest))
        return 0;
    return WriteGif(canvas, path);
}
