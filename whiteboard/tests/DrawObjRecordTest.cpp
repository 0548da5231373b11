// The record bodies of every drawing class (ST_WB_DRAWOBJ): the exact bytes Pack writes,
// what Unpack accepts, and a store/load round trip of each class.

#include <gtest/gtest.h>

#include "platform/TextCodec.h"
#include "whiteboard/IconObj.h"
#include "whiteboard/PolyObj.h"
#include "whiteboard/TextObj.h"

namespace {

// Pack with a null buffer and size 0 only asks for the body size; the second call packs into a
// buffer of exactly that size and must report the same count. A size of 0 (a polygon without
// points) skips the second call and yields an empty body.
std::vector<BYTE> PackOf(const CDrawObj& obj)
{
    std::vector<BYTE> body(obj.Pack(nullptr, 0));
    if (!body.empty()) {
        EXPECT_EQ(obj.Pack(body.data(), static_cast<DWORD>(body.size())), body.size());
    }
    return body;
}

std::unique_ptr<CDrawObj> Sample(DWORD type)
{
    // Every sample gets id 0x1000 + type, colour 0x00112233, pen style 2, pen width 3 and fill
    // style 5, so the expected bodies in BodyBytes can be read off these values.
    auto obj = CreateDrawObj(type, 0x1000 + static_cast<LONG>(type));
    const COLORREF c = 0x00112233;
    obj->SetColor(&c);
    obj->SetPenStyle(2);
    obj->SetPenWidth(3);
    obj->SetFillStyle(5);
    switch (type) {
    case WB_OBJ_LINE:
    case WB_OBJ_ARROW:
        obj->CreateLButtonDown({-5, 7});
        obj->CreateLButtonUp({40, -9});
        break;
    case WB_OBJ_POLY:
    case WB_OBJ_PEN:
    case WB_OBJ_PENCIL: {
        // A polygon body written by hand: colour bytes 33 22 11 00, pen style 2, width 3, a
        // little-endian u32 count of 3, then six little-endian i32s for the points (1,2), (30,4),
        // (5,60): 10 + 3 * 8 = 34 bytes.
        std::vector<BYTE> body = {0x33, 0x22, 0x11, 0, 2, 3, 3, 0, 0, 0};
        for (int v : {1, 2, 30, 4, 5, 60}) {
            for (int i = 0; i < 4; ++i)
                body.push_back(static_cast<BYTE>(v >> (8 * i)));
        }
        obj->Unpack(body.data(), static_cast<DWORD>(body.size()));
        break;
    }
    case WB_OBJ_ICON: static_cast<CIconObj&>(*obj).Place(CIconObj::kPointerIconId, {300, 200}); break;
    default: obj->SetBox({10, 20, 110, 70}); break;
    }
    // Only the text class keeps a font and text; the text mixes CJK characters and a CR LF so the
    // GBK conversion and the embedded line break both show in the body.
    if (type == WB_OBJ_TEXT) {
        LOGFONTA font{};
        font.lfHeight = -16;
        font.lfWeight = 700;
        std::strcpy(font.lfFaceName, "SimSun");
        obj->SetFont(&font);
        obj->SetText("白板\r\nboard");
    }
    return obj;
}

TEST(DrawObjRecord, BodyBytes)
{
    // Rectangle bodies are colour (4), pen style (1), pen width (1) and four i32 box edges, 22
    // bytes. The filled rectangle writes its fill style instead of pen style and width, 21 bytes.
    // The line's -5 and -9 appear as two's-complement FB FF FF FF and F7 FF FF FF. The icon's 300
    // appears as 0x2C 0x01.
    struct Case {
        DWORD type;
        std::vector<BYTE> body;
    } cases[] = {
        {WB_OBJ_RECT, {0x33, 0x22, 0x11, 0, 2, 3, 10, 0, 0, 0, 20, 0, 0, 0, 110, 0, 0, 0, 70, 0, 0, 0}},
        {WB_OBJ_RECTFILL, {0x33, 0x22, 0x11, 0, 5, 10, 0, 0, 0, 20, 0, 0, 0, 110, 0, 0, 0, 70, 0, 0, 0}},
        {WB_OBJ_LINE,
         {0x33, 0x22, 0x11, 0, 2, 3, 0xFB, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 40, 0, 0, 0, 0xF7, 0xFF, 0xFF, 0xFF}},
        {WB_OBJ_ICON, {102, 0, 0, 0, 0x2C, 1, 0, 0, 200, 0, 0, 0}},
        {WB_OBJ_PEN, {0x33, 0x22, 0x11, 0, 2, 3, 3, 0, 0, 0, 1, 0, 0, 0,  2, 0, 0,
                      0,    30,   0,    0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 60, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackOf(*Sample(c.type)), c.body) << c.type;

    const auto text = PackOf(*Sample(WB_OBJ_TEXT));
    // The body carries the text in GBK, so its length is the GBK byte count, not the UTF-8 one.
    const std::string gbk = qv::Utf8ToGbk("白板\r\nboard");
    ASSERT_EQ(text.size(), 82 + gbk.size());
    // The LOGFONTA follows the colour as a whole, so lfHeight is at 4, lfWeight at 4 + 16 and the
    // face name at 4 + 28. The u16 text length at 64 follows the 32-byte name. The box edges sit
    // at 66, 70, 74 and 78, so 110, the right edge, is at 74 and the fixed part ends at 82.
    EXPECT_EQ(qv::wb::GetU32(text.data()), 0x00112233u);
    EXPECT_EQ(qv::wb::GetI32(text.data() + 4), -16);
    EXPECT_EQ(qv::wb::GetI32(text.data() + 20), 700);
    EXPECT_STREQ(reinterpret_cast<const char*>(text.data() + 32), "SimSun");
    EXPECT_EQ(qv::wb::GetU16(text.data() + 64), gbk.size());
    EXPECT_EQ(qv::wb::GetI32(text.data() + 74), 110);
    EXPECT_EQ(std::string(text.begin() + 82, text.end()), gbk);
}

TEST(DrawObjRecord, PackRefusals)
{
    CPolyObj empty(1);
    // A polygon without points has no body at all, so even the size query answers 0.
    EXPECT_EQ(empty.Pack(nullptr, 0), 0u) << "no points";
    auto rect = Sample(WB_OBJ_RECT);
    BYTE small[21];
    // One byte short of the 22 a rectangle needs is refused outright rather than written in part.
    EXPECT_EQ(rect->Pack(small, sizeof small), 0u);
    // A null buffer counts as a size query only with size 0; with any other size nothing is
    // written and 0 comes back.
    EXPECT_EQ(rect->Pack(nullptr, 22), 0u);
}

TEST(DrawObjRecord, EveryClassRoundTrips)
{
    // The record head is the type byte at 0, the i32 id at 1 and the u32 body length at 5,
    // followed by the Pack body.
    for (DWORD type = kWbObjTypeFirst; type <= kWbObjTypeLast; ++type) {
        auto obj = Sample(type);
        std::vector<BYTE> record;
        obj->StoreRecord(record);
        ASSERT_GE(record.size(), CDrawObj::kRecordHead) << type;
        EXPECT_EQ(record[0], type);
        EXPECT_EQ(qv::wb::GetI32(record.data() + 1), obj->GetId());
        EXPECT_EQ(qv::wb::GetU32(record.data() + 5), record.size() - CDrawObj::kRecordHead);
        // The object loaded into starts with id 0, so a matching id proves it came from the
        // record. Left() at 0 proves the load consumed exactly one record.
        auto back = CreateDrawObj(type, 0);
        qv::wb::ByteReader in(record.data(), record.size());
        ASSERT_TRUE(back->LoadRecord(in)) << type;
        EXPECT_EQ(in.Left(), 0u);
        EXPECT_EQ(back->GetId(), obj->GetId());
        EXPECT_EQ(back->Points(), obj->Points()) << type;
        EXPECT_EQ(back->GetText(), obj->GetText());
        std::vector<BYTE> again;
        back->StoreRecord(again);
        EXPECT_EQ(again, record) << type;
    }
}

TEST(DrawObjRecord, LoadRefusesMismatchAndTruncation)
{
    std::vector<BYTE> record;
    Sample(WB_OBJ_RECT)->StoreRecord(record);
    auto ellipse = CreateDrawObj(WB_OBJ_ELLIPSE, 0);
    qv::wb::ByteReader in(record.data(), record.size());
    // The type byte must match the loading object's class. A refused record leaves the object
    // without geometry.
    EXPECT_FALSE(ellipse->LoadRecord(in)) << "a rectangle record into an ellipse";
    EXPECT_TRUE(ellipse->Points().empty());
    auto rect = CreateDrawObj(WB_OBJ_RECT, 0);
    qv::wb::ByteReader cut(record.data(), record.size() - 1);
    EXPECT_FALSE(rect->LoadRecord(cut));
    // A bare head with type 3, id 1 and body length 0, which the rectangle accepts as an object
    // with no points.
    const BYTE zero[9] = {3, 1, 0, 0, 0, 0, 0, 0, 0};
    qv::wb::ByteReader none(zero, sizeof zero);
    EXPECT_TRUE(rect->LoadRecord(none)) << "length 0: an object without geometry";
    EXPECT_TRUE(rect->Points().empty());
}

TEST(DrawObjRecord, UnpackRules)
{
    // A rectangle body with left > right is normalised; a line keeps its direction.
    std::vector<BYTE> rectBody = PackOf(*Sample(WB_OBJ_RECT));
    // Offset 6 is the box's left edge, just after colour, pen style and width. Left 200 > right
    // 110 swaps the edges, giving corners (110,20) and (200,70).
    qv::wb::PutU32(rectBody.data() + 6, 200);
    auto rect = CreateDrawObj(WB_OBJ_RECT, 1);
    ASSERT_TRUE(rect->Unpack(rectBody.data(), 22));
    EXPECT_EQ(rect->Points()[0], (WBPoint{110, 20}));
    EXPECT_EQ(rect->Points()[4], (WBPoint{200, 70}));
    // The filled rectangle refuses a 22-byte body because its body is exactly 21 bytes.
    EXPECT_FALSE(CreateDrawObj(WB_OBJ_RECTFILL, 1)->Unpack(rectBody.data(), 22)) << "filled wants 21";

    auto line = CreateDrawObj(WB_OBJ_ARROW, 1);
    const auto lineBody = PackOf(*Sample(WB_OBJ_ARROW));
    ASSERT_TRUE(line->Unpack(lineBody.data(), 22));
    EXPECT_EQ(line->Points()[0], (WBPoint{-5, 7}));

    // A polygon body one byte off its count leaves the polygon without vertices.
    auto polyBody = PackOf(*Sample(WB_OBJ_POLY));
    auto poly = CreateDrawObj(WB_OBJ_POLY, 1);
    // With count 3 the body must be 34 bytes, and 33 are refused.
    EXPECT_FALSE(poly->Unpack(polyBody.data(), static_cast<DWORD>(polyBody.size() - 1)));
    EXPECT_TRUE(poly->Points().empty());
    EXPECT_EQ(poly->GetColor(), 0x00112233u) << "colour and styles are still taken";
    // 8 * 0x20000001 is 0x100000008, which a 32-bit sum turns into 10 + 8 = 18, the size passed
    // here. The count has to be refused despite the matching wrapped length.
    qv::wb::PutU32(polyBody.data() + 6, 0x20000001);  // 10 + 8n wraps in 32 bits
    EXPECT_FALSE(poly->Unpack(polyBody.data(), 18));

    // An icon moved by the selection tool is written with its new position.
    auto icon = Sample(WB_OBJ_ICON);
    // The offset must reach the packed position: 300 + 5 = 305, 200 - 5 = 195 at offsets 4 and 8.
    icon->Offset({5, -5});
    const auto iconBody = PackOf(*icon);
    EXPECT_EQ(qv::wb::GetI32(iconBody.data() + 4), 305);
    EXPECT_EQ(qv::wb::GetI32(iconBody.data() + 8), 195);
}

TEST(DrawObjRecord, ExtremeCoordinatesAreClamped)
{
    // Found by fuzzing: handles and moves of a box at the ends of the i32 range overflowed.
    std::vector<BYTE> body = PackOf(*Sample(WB_OBJ_RECT));
    // Left edge INT32_MIN and right edge INT32_MAX. Both come back clamped to the coordinate
    // limit, and an offset by INT32_MAX clamps the left edge again instead of wrapping.
    qv::wb::PutU32(body.data() + 6, 0x80000000u);
    qv::wb::PutU32(body.data() + 14, 0x7FFFFFFFu);
    auto rect = CreateDrawObj(WB_OBJ_RECT, 1);
    ASSERT_TRUE(rect->Unpack(body.data(), 22));
    EXPECT_EQ(rect->Points()[0].x, -CDrawObj::kCoordLimit);
    EXPECT_EQ(rect->Points()[4].x, CDrawObj::kCoordLimit);
    rect->Offset({0x7FFFFFFF, 0});
    EXPECT_EQ(rect->Points()[0].x, CDrawObj::kCoordLimit);
    WBRect inv;
    rect->GetInvalidRect(&inv);
    EXPECT_LT(inv.left, inv.right);
}

TEST(DrawObjRecord, TextKeepsAtMost177Bytes)
{
    // 177 bytes of text survive the round trip. At 178 the loaded text is empty but the box is
    // still taken.
    for (const std::size_t n : {std::size_t{177}, std::size_t{178}}) {
        CTextObj text(1);
        text.SetBox({0, 0, 50, 20});
        text.SetText(std::string(n, 'x'));
        std::vector<BYTE> record;
        text.StoreRecord(record);
        CTextObj back(0);
        qv::wb::ByteReader in(record.data(), record.size());
        ASSERT_TRUE(back.LoadRecord(in));
        EXPECT_EQ(back.GetText().size(), n == 177 ? 177u : 0u);
        EXPECT_EQ(back.Points(), text.Points()) << "box kept either way";
    }
    CTextObj shortBody(1);
    const BYTE body[81] = {};
    // 81 zero bytes are one short of the 82-byte fixed part of a text body.
    EXPECT_FALSE(shortBody.Unpack(body, sizeof body));
}

}  // namespace
