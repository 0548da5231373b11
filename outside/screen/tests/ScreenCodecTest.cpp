// The screen data format: what the encoder writes decodes to the same picture, and the
// decoder drops whatever is malformed or out of sequence without touching its picture.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "outside/screen/ScreenDecoder.h"
#include "outside/screen/ScreenEncoder.h"
#include "outside/screen/ScreenFormat.h"
#include "outside/screen/tests/ScreenTestKit.h"

using namespace screen_test;

namespace {

// Each record's bytes are copied inside the callback, so the returned list owns them. A key
// picture here can span several records; the fixture below expects at least three for 640x400
// noise.
std::vector<Record> EncodeOne(CScreenEncoder& encoder, const ScreenImage& picture, bool key)
{
    std::vector<Record> out;
    encoder.Encode(picture, key, [&](std::uint16_t id, const std::uint8_t* data, std::uint16_t length) {
        out.push_back({id, std::vector<std::uint8_t>(data, data + length)});
    });
    return out;
}

// Resize runs before paint, so the painter gets a buffer already sized to w by h.
ScreenImage Picture(int w, int h, const std::function<void(ScreenImage&)>& paint)
{
    ScreenImage p;
    p.Resize(w, h);
    paint(p);
    return p;
}

}  // namespace

TEST(ScreenCodec, TextIsExactAndPhotosStayClose)
{
    struct Case {
        const char* name;
        std::function<void(ScreenImage&)> paint;
        // Text and noise must decode exactly, so their bound is infinite. The photo only has to
        // reach 32 dB.
        double minPsnr;  // infinity: lossless
    };
    const Case cases[] = {
        {"text", [](ScreenImage& s) { PaintText(s, 1); }, INFINITY},
        {"photo", [](ScreenImage& s) { PaintPhoto(s, 2); }, 32},
        {"noise", [](ScreenImage& s) { PaintNoise(s, 3); }, INFINITY},
    };
    for (const Case& c : cases) {
        // Not a multiple of the tile size: the last column and row are narrow.
        const ScreenImage picture = Picture(333, 150, c.paint);
        CScreenEncoder encoder;
        CScreenDecoder decoder;
        // A key picture is fed to a fresh decoder, so nothing earlier is needed. Dropped() of zero
        // means every record was accepted.
        Feed(decoder, EncodeOne(encoder, picture, true));
        const Difference d = Compare(picture, decoder.Picture());
        EXPECT_GE(d.psnr, c.minPsnr) << c.name << " max error " << d.maxError;
        EXPECT_EQ(decoder.Dropped(), 0u) << c.name;
    }
}

TEST(ScreenCodec, PhotoTilesAreSmallerThanRaw)
{
    const ScreenImage picture = Picture(256, 256, [](ScreenImage& s) { PaintPhoto(s, 4); });
    CScreenEncoder encoder;
    std::size_t bytes = 0;
    for (const Record& r : EncodeOne(encoder, picture, true))
        bytes += r.bytes.size();
    // Raw is three bytes per pixel, 256*256*3 = 196608 bytes. The coded photo must be under a
    // quarter of that, 49152 bytes.
    EXPECT_LT(bytes, 256u * 256 * 3 / 4);
}

// A picture of several records, then a delta: the material the cases below spoil.
class ScreenDecoderDrops : public ::testing::Test {
protected:
    // One encoder codes both pictures, so the delta is taken against first. A noise picture this
    // size must fill at least three key records.
    void SetUp() override
    {
        first = Picture(640, 400, [](ScreenImage& s) { PaintNoise(s, 5); });
        key = EncodeOne(encoder, first, true);
        ASSERT_GE(key.size(), 3u);
        second = first;
        // Rows are four bytes per pixel, so this sets 40 pixels (columns 70 to 109 of row 70) to
        // 0x55 in every byte. That change must fit in one delta record.
        std::memset(second.Row(70) + 70 * 4, 0x55, 40 * 4);
        delta = EncodeOne(encoder, second, false);
        ASSERT_EQ(delta.size(), 1u);
    }

    ScreenImage first, second;
    CScreenEncoder encoder;
    std::vector<Record> key, delta;
};

TEST_F(ScreenDecoderDrops, MalformedRecordsLeaveThePicture)
{
    struct Case {
        const char* name;
        std::function<void(Record&)> spoil;
    };
    // Writes a 16-bit value low byte first. For example, 8192 (0x2000) becomes bytes 0x00 then
    // 0x20.
    const auto setU16 = [](Record& r, std::size_t at, int v) {
        r.bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        r.bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // The offsets used here are width at byte 1, height at 3 and tile count at 9 of the record
    // head. The first tile head follows at kScreenRecordHead, with its column at +0, row at +2 and
    // length at +5. With 64-pixel tiles, as the crop test assumes, 640/64 = 10 is one column past
    // the last (0 to 9). 400/64 + 1 = 7 is one row past the last (0 to 6). 8192 by 8192 asks for
    // over 67 million pixels.
    const Case cases[] = {
        {"empty", [](Record& r) { r.bytes.clear(); }},
        {"head one byte short", [](Record& r) { r.bytes.resize(kScreenRecordHead - 1); }},
        {"last byte missing", [](Record& r) { r.bytes.pop_back(); }},
        {"a byte too many", [](Record& r) { r.bytes.push_back(0); }},
        {"other version", [](Record& r) { r.bytes[0] = 2; }},
        {"unknown id", [](Record& r) { r.id = 9; }},
        {"zero width", [&](Record& r) { setU16(r, 1, 0); }},
        {"too wide", [&](Record& r) { setU16(r, 1, kMaxScreenWidth + 1); }},
        {"too many pixels",
         [&](Record& r) {
             setU16(r, 1, 8192);
             setU16(r, 3, 8192);
         }},
        {"one tile more than there are", [&](Record& r) { setU16(r, 9, TileCount(r) + 1); }},
        {"one tile fewer", [&](Record& r) { setU16(r, 9, TileCount(r) - 1); }},
        {"column past the picture", [&](Record& r) { setU16(r, kScreenRecordHead, 640 / kScreenTileSize); }},
        {"row past the picture", [&](Record& r) { setU16(r, kScreenRecordHead + 2, 400 / kScreenTileSize + 1); }},
        {"tile length past the end", [&](Record& r) { setU16(r, kScreenRecordHead + 5, 0xFFFF); }},
        {"delta without its key", [](Record& r) { r.id = kScreenRecordDelta; }},
        {"continuation as first part", [](Record& r) { r.id = kScreenRecordMore; }},
    };
    // Each case uses a fresh decoder and an unchanged copy of key[0]. One bad record must
    // therefore count exactly one drop and leave the picture empty.
    for (const Case& c : cases) {
        CScreenDecoder decoder;
        Record spoilt = key[0];
        c.spoil(spoilt);
        // PlayData returns false when it drops the record.
        EXPECT_FALSE(decoder.PlayData(spoilt.id, spoilt.bytes.data(), static_cast<std::uint16_t>(spoilt.bytes.size())))
            << c.name;
        EXPECT_TRUE(decoder.Picture().Empty()) << c.name;
        EXPECT_EQ(decoder.Dropped(), 1u) << c.name;
    }
}

TEST_F(ScreenDecoderDrops, PlaybackWaitsForAKeyAfterAGap)
{
    // kAll is larger than any part index. As a start it skips the whole loop, and as missingPart
    // it never matches.
    constexpr std::size_t kAll = 1000;
    struct Case {
        const char* name;
        std::size_t firstKeyPart;  // kAll: the key picture is not fed (a seek past it)
        std::size_t missingPart;   // kAll: none missing
        bool deltaShown;
    };
    const Case cases[] = {
        {"whole", 0, kAll, true},
        {"started after the key (a seek)", kAll, kAll, false},
        {"first part missing", 1, kAll, false},
        {"middle part missing", 0, 1, false},
    };
    for (const Case& c : cases) {
        CScreenDecoder decoder;
        for (std::size_t part = c.firstKeyPart; part < key.size(); ++part)
            if (part != c.missingPart)
                decoder.PlayData(key[part].id, key[part].bytes.data(),
                                 static_cast<std::uint16_t>(key[part].bytes.size()));
        // The delta is shown only if every key part arrived, starting with the first.
        const bool shown =
            decoder.PlayData(delta[0].id, delta[0].bytes.data(), static_cast<std::uint16_t>(delta[0].bytes.size()));
        EXPECT_EQ(shown, c.deltaShown) << c.name;
        if (c.deltaShown) {
            EXPECT_EQ(Compare(second, decoder.Picture()).maxError, 0) << c.name;
        }
    }
    // A later key picture brings playback back.
    CScreenDecoder decoder;
    // A delta on a fresh decoder has no key to apply to, so the picture stays empty. A new key
    // from the same encoder then restores the second picture exactly.
    Feed(decoder, delta);
    EXPECT_TRUE(decoder.Picture().Empty());
    Feed(decoder, EncodeOne(encoder, second, true));
    EXPECT_EQ(Compare(second, decoder.Picture()).maxError, 0);
}

TEST_F(ScreenDecoderDrops, ASpoiltTileKeepsTheRestOfTheRecord)
{
    // Same structure, but the first tile's coded bytes are garbage.
    Record spoilt = key[0];
    // Offset of the first tile's coded bytes, just past the record head and that tile's own head.
    const std::size_t body = kScreenRecordHead + kScreenTileHead;
    // Only coded bytes are overwritten. The head and length fields still parse, so the record as a
    // whole is accepted.
    std::memset(spoilt.bytes.data() + body, 0xA5, 16);
    CScreenDecoder decoder;
    EXPECT_TRUE(decoder.PlayData(spoilt.id, spoilt.bytes.data(), static_cast<std::uint16_t>(spoilt.bytes.size())));
    EXPECT_EQ(decoder.Picture().width, 640);
    // The first tile stays black; the second is the picture's.
    const ScreenImage& shown = decoder.Picture();
    // OR of the first pixel's blue, green and red bytes. Zero means that pixel is black.
    EXPECT_EQ(shown.Row(0)[0] | shown.Row(0)[1] | shown.Row(0)[2], 0);
    // The second tile covers columns 64 to 127 of the first 64 rows.
    const ScreenImage tile2 = Crop(first, 64, 0, 64, 64);
    EXPECT_EQ(Compare(tile2, Crop(shown, 64, 0, 64, 64)).maxError, 0);
}
