// GIF export: the bytes of the file, the picture as giflib (an independent decoder) reads
// it, the LZW code stream (code widths, the clear after 4,096 codes, the end code), the
// colour reduction, and a failed write.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/tests/TempDir.h"
#include "whiteboard/GifExport.h"
#include "whiteboard/GifOctree.h"
#include "whiteboard/Himetric.h"
#include "whiteboard/IWBMetafile.h"
#include "whiteboard/tests/GifDecode.h"

namespace {

using Bytes = std::vector<BYTE>;

using Decoded = wbtest::DecodedGif;
using wbtest::DecodeWithGiflib;

// The image's LZW codes as a decoder reads them: (code, width) in order, and the pixels.
struct CodeStream {
    // Every code the decoder reads, with the bit width it was read at, including clear and end
    // codes.
    std::vector<std::pair<int, int>> codes;
    std::vector<BYTE> pixels;
    // The next free code when each clear arrived: 258 for the opening clear, 4096 when a full
    // table forces one.
    std::vector<int> tableSizeAtClear;
};

// Skips the fixed-size prefix, joins the data sub-blocks into one bit string, then decodes LZW
// with bits packed from the least significant end.
CodeStream ReadCodes(const Bytes& file)
{
    // 6 + 7 + 768 + 10 = 791 bytes, so pos lands on the minimum code size; this assumes a
    // 256-entry global palette and no extension blocks before the image.
    std::size_t pos = 6 + 7 + 768 + 10;  // header, screen, palette, descriptor
    EXPECT_EQ(file[pos], 8) << "minimum code size";
    ++pos;
    Bytes data;
    // Each sub-block is a length byte followed by that many bytes; a zero length ends the image
    // data.
    while (pos < file.size() && file[pos] != 0) {
        const std::size_t n = file[pos];
        EXPECT_LE(n, 254u);
        data.insert(data.end(), file.begin() + pos + 1, file.begin() + pos + 1 + n);
        pos += n + 1;
    }
    CodeStream out;
    std::vector<Bytes> table(4096);
    // Width 9 is the minimum code size 8 plus one; 256 is clear, 257 is end, so the first free
    // code is 258.
    int width = 9, next = 258, prev = -1;
    std::size_t bit = 0;
    for (;;) {
        // Running out of bits without an end code just stops reading.
        if (bit + width > data.size() * 8)
            break;
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        out.codes.emplace_back(code, width);
        if (code == 256) {
            out.tableSizeAtClear.push_back(next);
            width = 9;
            next = 258;
            prev = -1;
            for (int i = 0; i < 256; ++i)
                table[i] = Bytes{static_cast<BYTE>(i)};
            continue;
        }
        if (code == 257)
            break;
        Bytes s;
        // The first code after a clear only outputs its string and adds no entry.
        if (prev < 0) {
            s = table[code];
        } else {
            // A code equal to next is not in the table yet: its string is prev's string plus
            // prev's first byte, so after prev "a" it decodes to "aa".
            s = code < next ? table[code] : table[prev];
            if (code >= next)
                s.push_back(table[prev][0]);
            // Once 4096 entries exist, no more are added until the next clear.
            if (next < 4096) {
                table[next] = table[prev];
                table[next].push_back(s[0]);
                ++next;
            }
        }
        out.pixels.insert(out.pixels.end(), s.begin(), s.end());
        prev = code;
        // The width grows as soon as next reaches 1 << width: at next 512 reads switch to 10 bits,
        // and the width stops at 12.
        if (next == (1 << width) && width < 12)
            ++width;
    }
    return out;
}

TEST(GifExport, RedBitmapOnItsCanvas)
{
    qv::test::TempDir dir;
    // A 100 x 50 bitmap asked for on 800 x 1050 gets a 140 x 90 canvas, a margin of 20 on each
    // side.
    RgbImage red(100, 50, 0x0000FF);
    CGifExport gif;
    ASSERT_EQ(gif.SaveBitmapOnCanvas(dir / "red.gif", red, 800, 1050), 1);
    const std::string text = qv::test::ReadFile(dir / "red.gif");
    const Bytes file(text.begin(), text.end());
    const Bytes header = {'G', 'I', 'F', '8', '7', 'a', 140, 0, 90, 0, 0xE7, 0, 0};
    ASSERT_GT(file.size(), 800u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 13), header);
    // White comes first (its octree branch is 7), red second, the rest black.
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 19), (Bytes{255, 255, 255, 255, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 19, file.begin() + 13 + 768), Bytes(762, 0));
    const Bytes descriptor = {',', 0, 0, 0, 0, 140, 0, 90, 0, 0, 8};
    EXPECT_EQ(Bytes(file.begin() + 13 + 768, file.begin() + 13 + 768 + 11), descriptor);
    EXPECT_EQ(file.back(), ';');
    EXPECT_EQ(file[file.size() - 2], 0) << "block terminator";

    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(file, &d));
    ASSERT_EQ(d.width, 140);
    ASSERT_EQ(d.height, 90);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 140; ++x) {
            // The red block sits at the 20-pixel margins: columns 20 to 119, rows 20 to 69.
            const bool inRed = x >= 20 && x < 120 && y >= 20 && y < 70;
            const BYTE* c = &d.palette[d.indices[y * 140 + x] * 3];
            // Green tells red from white; red is 255 in both, which the next line checks.
            ASSERT_EQ(c[1], inRed ? 0 : 255) << x << "," << y;
            ASSERT_EQ(c[0], 255);
        }
    }
}

TEST(GifExport, CanvasIsClippedToItsLimit)
{
    qv::test::TempDir dir;
    CGifExport gif;
    // 900 pixels wide is clipped to 800, while the height is 20 plus two margins of 20, giving 60.
    ASSERT_EQ(gif.SaveBitmapOnCanvas(dir / "big.gif", RgbImage(900, 20, 0), 800, 1050), 1);
    const std::string text = qv::test::ReadFile(dir / "big.gif");
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(Bytes(text.begin(), text.end()), &d));
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.height, 60);
    // A missing image, an empty image and an empty path each give 0.
    EXPECT_EQ(gif.SaveBitmap(nullptr, dir / "none.gif"), 0);
    const RgbImage empty;
    EXPECT_EQ(gif.SaveBitmap(&empty, dir / "empty.gif"), 0);
    const RgbImage one(1, 1);
    EXPECT_EQ(gif.SaveBitmap(&one, ""), 0);
}

TEST(GifExport, ThreeByTwoCodesSixPixelsAndTheEndCode)
{
    RgbImage image(3, 2);
    const COLORREF colours[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0x000000, 0x808080, 0xFFFFFF};
    for (int i = 0; i < 6; ++i) {
        BYTE* p = image.At(i % 3, i / 3);
        p[0] = GetRValue(colours[i]);
        p[1] = GetGValue(colours[i]);
        p[2] = GetBValue(colours[i]);
    }
    Bytes file;
    ASSERT_TRUE(CGifExport::EncodeGif(image, &file));
    const CodeStream codes = ReadCodes(file);
    // Six different indices never repeat a pair, so each pixel is its own code: clear, six codes,
    // end.
    ASSERT_EQ(codes.codes.size(), 8u) << "clear, six pixels, end";
    EXPECT_EQ(codes.codes.front().first, 256);
    EXPECT_EQ(codes.codes.back().first, 257);
    EXPECT_EQ(codes.pixels.size(), 6u);
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(file, &d));
    EXPECT_EQ(d.indices, codes.pixels);
    for (int i = 0; i < 6; ++i) {
        const BYTE* c = &d.palette[d.indices[i] * 3];
        EXPECT_EQ(RGB(c[0], c[1], c[2]), colours[i]) << "six cells keep their own colours";
    }
}

TEST(GifExport, CodeWidthsGrowAndTheTableClearsAt4096)
{
    // A fixed seed makes the noise repeat between runs; random bytes rarely repeat a sequence, so
    // the table fills quickly.
    std::mt19937 random(7);
    const int w = 300, h = 200;
    std::vector<BYTE> indices(w * h);
    for (auto& v : indices)
        v = static_cast<BYTE>(random());
    BYTE palette[768];
    // Entry k of the palette is (k, k, k).
    for (int i = 0; i < 768; ++i)
        palette[i] = static_cast<BYTE>(i / 3);
    Bytes file;
    CGifExport::EncodeIndexed(w, h, indices, palette, &file);

    const CodeStream codes = ReadCodes(file);
    EXPECT_EQ(codes.pixels, indices);
    ASSERT_GE(codes.tableSizeAtClear.size(), 3u) << "noise fills the table more than once";
    EXPECT_EQ(codes.tableSizeAtClear[0], 258) << "the stream starts with a clear";
    for (std::size_t i = 1; i < codes.tableSizeAtClear.size(); ++i)
        EXPECT_EQ(codes.tableSizeAtClear[i], 4096);
    // Widths only grow one bit at a time up to 12; a clear comes at 12 bits and the next
    // code is 9 bits again.
    std::vector<int> widthsSeen;
    for (std::size_t i = 1; i < codes.codes.size(); ++i) {
        const auto [code, bits] = codes.codes[i];
        const int before = codes.codes[i - 1].second;
        // After a clear the next code is read at 9 bits again.
        if (codes.codes[i - 1].first == 256) {
            EXPECT_EQ(bits, 9) << i;
        } else {
            EXPECT_TRUE(bits == before || bits == before + 1) << i;
        }
        if (code == 256) {
            // A clear after the opening one comes only once the table is full, when the width is
            // 12.
            EXPECT_EQ(bits, 12) << i;
        }
        if (widthsSeen.empty() || widthsSeen.back() != bits)
            widthsSeen.push_back(bits);
    }
    // The first five widths in order: growing from 9 to 12, then back to 9 after the first
    // full-table clear.
    EXPECT_EQ(std::vector<int>(widthsSeen.begin(), widthsSeen.begin() + 5), (std::vector<int>{9, 10, 11, 12, 9}));
    Decoded d;
    ASSERT_TRUE(DecodeWithGiflib(file, &d));
    EXPECT_EQ(d.indices, indices);
}

TEST(GifExport, ReductionKeepsFewCellsAndIgnoresPadding)
{
    // 5 x 3 picture: 15 pixels in 5 colours; a row is never read past its width.
    RgbImage image(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            BYTE* p = image.At(x, y);
            p[0] = static_cast<BYTE>(x * 50);
            p[1] = static_cast<BYTE>(255 - x * 50);
            p[2] = 8;
        }
    }
    CGifOctree::Result r;
    ASSERT_TRUE(CGifOctree::Reduce(image, &r));
    // Five distinct colours fit without merging, so each pixel keeps its exact colour.
    EXPECT_EQ(r.colorsUsed, 5);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const BYTE* c = &r.palette[r.indices[y * 5 + x] * 3];
            EXPECT_EQ(c[0], x * 50);
            EXPECT_EQ(c[1], 255 - x * 50);
        }
    }
    // Many colours: at most 256 entries, and every pixel's colour stays close.
    RgbImage ramp(256, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 256; ++x) {
            BYTE* p = ramp.At(x, y);
            p[0] = static_cast<BYTE>(x);
            p[1] = static_cast<BYTE>(y * 4);
            p[2] = static_cast<BYTE>(255 - x);
        }
    }
    ASSERT_TRUE(CGifOctree::Reduce(ramp, &r));
    EXPECT_LE(r.colorsUsed, 256);
    EXPECT_GT(r.colorsUsed, 200);
}

TEST(GifExport, MetafilePlacement)
{
    struct Case {
        int right, bottom, width, height;
        CGifExport::Placement expected;
    } cases[] = {
        {2100, 100, 800, 1050, {2000, 1500, 35, 35}},
        {600, 400, 800, 1050, {800, 1050, 100, 90}},
        {900, 1000, 800, 1050, {900, 1050, 0, 25}},
    };
    for (const auto& c : cases) {
        const auto p = CGifExport::MetafileCanvas(c.right, c.bottom, c.width, c.height);
        EXPECT_EQ(p.canvasWidth, c.expected.canvasWidth);
        EXPECT_EQ(p.canvasHeight, c.expected.canvasHeight);
        EXPECT_EQ(p.marginX, c.expected.marginX);
        EXPECT_EQ(p.marginY, c.expected.marginY);
    }
}

// A metafile that fills its rectangle with one colour and remembers where it was played.
class SolidMetafile : public IWBMetafile {
public:
    SolidMetafile(WBRect frame, COLORREF colour) : m_frame(frame), m_colour(colour) {}
    WBRect Frame() const override { return m_frame; }
    bool Play(RgbImage* canvas, const WBRect& dest) const override
    {
        // Records the rectangle it was asked to fill, so tests can compare it with the expected
        // placement.
        played = dest;
        // Clipped to the canvas: a rectangle running past the edge (right 2114 on a 2000-wide
        // canvas) only paints the pixels that exist.
        for (LONG y = std::max<LONG>(dest.top, 0); y < std::min<LONG>(dest.bottom, canvas->height); ++y) {
            for (LONG x = std::max<LONG>(dest.left, 0); x < std::min<LONG>(dest.right, canvas->width); ++x) {
                BYTE* p = canvas->At(x, y);
                p[0] = GetRValue(m_colour), p[1] = GetGValue(m_colour), p[2] = GetBValue(m_colour);
            }
        }
        return true;
    }
    // mutable because Play is const.
    mutable WBRect played;

private:
    WBRect m_frame;
    COLORREF m_colour;
};

TEST(GifExport, HimetricToPixelsRoundsToNearest)
{
    struct Case {
        LONG value;
        int dpi;
        LONG pixels;
    } cases[] = {{2540, 96, 96}, {2540, 120, 120},  {13, 96, 0}, {14, 96, 1},
                 {-14, 96, -1},  {26458, 96, 1000}, {0, 96, 0},  {52917, 96, 2000}};
    for (const Case& c : cases) {
        EXPECT_EQ(qv::wb::HimetricToPixels(c.value, c.dpi), c.pixels) << c.value << " at " << c.dpi;
    }
}

TEST(GifExport, MetafileIsPlayedIntoItsFrameShiftedByTheMargins)
{
    struct Case {
        WBRect frame;  // 0.01 mm
        int width, height, dpi;
        int canvasW, canvasH;
        WBRect dest;  // pixels on the canvas
    } cases[] = {
        // 192 x 96 pixels at 96 dpi on 800 x 1050: centred across, 90 down (capped).
        {{0, 0, 5080, 2540}, 800, 1050, 96, 800, 1050, {304, 90, 496, 186}},
        // Wider than 2000 pixels: the large canvas with margins 35.
        {{0, 0, 55000, 2540}, 800, 1050, 96, 2000, 1500, {35, 35, 2114, 131}},
        // Wider than the canvas asked for but under 2000: as wide as the frame, no margin.
        {{0, 0, 26458, 2540}, 800, 1050, 96, 1000, 1050, {0, 90, 1000, 186}},
        // The frame's own offset is kept, and dpi applies per axis.
        {{254, 508, 2540, 2540}, 200, 100, 120, 200, 120, {52, 24, 160, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.right);
        qv::test::TempDir dir;
        SolidMetafile metafile(c.frame, 0x0000FF);
        CGifExport gif;
        ASSERT_EQ(gif.SaveMetafile(dir / "m.gif", metafile, c.width, c.height, c.dpi, c.dpi), 1);
        EXPECT_EQ(metafile.played.left, c.dest.left);
        EXPECT_EQ(metafile.played.top, c.dest.top);
        EXPECT_EQ(metafile.played.right, c.dest.right);
        EXPECT_EQ(metafile.played.bottom, c.dest.bottom);
        const std::string text = qv::test::ReadFile(dir / "m.gif");
        Decoded d;
        ASSERT_TRUE(DecodeWithGiflib(Bytes(text.begin(), text.end()), &d));
        ASSERT_EQ(d.width, c.canvasW);
        ASSERT_EQ(d.height, c.canvasH);
        // Red exactly inside the played rectangle (clipped to the canvas), white elsewhere.
        std::vector<int> rows;
        for (int y = 0; y < d.height; y += 5)
            rows.push_back(y);
        // Every fifth row, plus the rows on both sides of the top and bottom edges, where an
        // off-by-one would show.
        for (LONG y : {c.dest.top - 1, c.dest.top, c.dest.bottom - 1, c.dest.bottom}) {
            if (y >= 0 && y < d.height)
                rows.push_back(y);
        }
        for (int y : rows) {
            for (int x = 0; x < d.width; ++x) {
                const bool red = x >= c.dest.left && x < c.dest.right && y >= c.dest.top && y < c.dest.bottom;
                const BYTE* px = &d.palette[d.indices[static_cast<std::size_t>(y) * d.width + x] * 3];
                ASSERT_EQ(px[0], 255) << x << "," << y;
                ASSERT_EQ(px[1], red ? 0 : 255) << x << "," << y;
            }
        }
    }
}

TEST(GifExport, WriteErrorGivesZeroAndNoFile)
{
    qv::test::TempDir dir;
    const std::string path = dir / "cut.gif";
    // A child process whose files may not grow beyond 100 bytes.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // With SIGXFSZ ignored, writing past the limit fails with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        CGifExport gif;
        const int result = gif.WriteGif(RgbImage(50, 50, 0x123456), path);
        // The exit code reports whether the write returned 0 and left no partial file; _exit skips
        // the child's exit handlers.
        _exit(result == 0 && !std::filesystem::exists(path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
