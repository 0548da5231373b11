/*
 * Checks the conversions between UTF-8 and GBK, including how malformed or unconvertible input is
 * replaced, the fixed-width field readers and writers that must stay inside their buffers, and the
 * UTF-8 validator.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qv;

namespace {

const char kUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87 ok";  // "zhong wen ok"
// The same text in GBK, as the round trip below requires.
const char kGbk[] = "\xD6\xD0\xCE\xC4 ok";

TEST(TextCodec, ConvertsBothWays)
{
    EXPECT_EQ(Utf8ToGbk(kUtf8), kGbk);
    EXPECT_EQ(GbkToUtf8(kGbk), kUtf8);
    EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(TextCodec, BadInputBecomesQuestionMarks)
{
    EXPECT_EQ(GbkToUtf8("a\xD6"), "a?");  // lead byte cut off at the end
    EXPECT_EQ(Utf8ToGbk("a\xFF"
                        "b"),
              "a?b");  // not UTF-8
    // A four-byte character with no GBK form becomes a single '?', not one per byte.
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80"
                        "b"),
              "a?b");  // no GBK form: one '?'
}

TEST(TextCodec, ReadsFieldsWithoutOverReading)
{
    const char field[4] = {'\xD6', '\xD0', 'a', 'b'};  // no terminator
    // Without a terminator, reading stops at the given length.
    EXPECT_EQ(ReadGbkField(field, sizeof field),
              "\xE4\xB8\xAD"
              "ab");
    // Within the length, reading stops at the first zero byte.
    EXPECT_EQ(ReadGbkField("ab\0cd", 5), "ab");
}

TEST(TextCodec, WritesFieldsWithoutSplittingACharacter)
{
    char field[6];
    std::memset(field, 'x', sizeof field);
    // Returns the number of text bytes written; the rest of the field is zero-filled up to its
    // size, and nothing past it is touched.
    EXPECT_EQ(WriteGbkField(kUtf8, field, 4), 2u);  // the second character would need byte 4
    EXPECT_EQ(std::string(field, 4), std::string("\xD6\xD0\0\0", 4));
    EXPECT_EQ(field[4], 'x');
    EXPECT_EQ(WriteGbkField("abc", field, 6), 3u);
    EXPECT_EQ(std::string(field, 6), std::string("abc\0\0\0", 6));
}

TEST(TextCodec, ValidatesUtf8)
{
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},
        {kUtf8, true},
        {"\xF0\x9F\x98\x80", true},
        {kGbk, false},
        {"\xC0\xAF", false} /* overlong */,
        {"\xED\xA0\x80", false} /* surrogate */,
        {"\xE4\xB8", false} /* cut */,
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

}  // namespace
