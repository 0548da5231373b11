/*
 * Checks the CBase64 codec against standard test vectors, its breaking of output into 72-character
 * lines, encoding split over several calls on one codec object, and the decoder's refusal of
 * malformed text. The Encode and Decode helpers wrap each call in a buffer padded with '#', so a
 * write past the end or a missing terminator shows up as a failed expectation.
 */
#include "common/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes)
{
    // Eight spare '#' bytes past the capacity let the next check see where the terminator landed,
    // and the one after it confirm that the text plus its terminator fit the capacity the encoder
    // advertises.
    std::vector<char> out(CBase64::EncodedCapacity(bytes.size()) + 8, '#');
    CBase64 codec;
    unsigned n = codec.Encode(bytes.data(), static_cast<std::uint16_t>(bytes.size()), out.data(), 1);
    EXPECT_EQ(out[n], '\0');
    EXPECT_LE(n + 1, CBase64::EncodedCapacity(bytes.size()));
    return std::string(out.data(), n);
}

// Decoded bytes, or "<refused>".
std::string Decode(const std::string& text, std::size_t capacity = 4096)
{
    // The four guard bytes after capacity stay '#' only if the decoder keeps within the limit it
    // is given; a negative count means the input was refused.
    std::vector<char> out(capacity + 4, '#');
    CBase64 codec;
    int n = codec.Decode(text.data(), static_cast<std::uint16_t>(text.size()), out.data(), capacity);
    for (std::size_t i = capacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], '#') << "wrote past the capacity";
    return n < 0 ? std::string("<refused>") : std::string(out.data(), static_cast<std::size_t>(n));
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Encode(plain), encoded) << plain;
        EXPECT_EQ(Decode(encoded), plain) << encoded;
    }
}

TEST(Base64, LinesOf72CharactersSeparatedByOneLineFeed)
{
    // 54 bytes are 18 groups of three, so 72 characters: one full line with no line feed after it.
    // 57 bytes give 76 characters, so character 72 is the line feed and the last three bytes, aaa,
    // form the short line after it.
    std::string e54 = Encode(std::string(54, 'a'));
    EXPECT_EQ(e54.size(), 72u);
    EXPECT_EQ(e54.find('\n'), std::string::npos);

    std::string e57 = Encode(std::string(57, 'a'));
    ASSERT_EQ(e57.size(), 77u);
    EXPECT_EQ(e57[72], '\n');
    EXPECT_EQ(e57.substr(73), "YWFh");

    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    std::string long64 = Encode(bytes);
    std::size_t start = 0;
    while (true) {
        std::size_t lf = long64.find('\n', start);
        if (lf == std::string::npos)
            break;
        EXPECT_EQ(lf - start, 72u);
        start = lf + 1;
    }
    EXPECT_LE(long64.size() - start, 72u);
    EXPECT_NE(long64.back(), '\n');
    EXPECT_EQ(Decode(long64), bytes);
}

TEST(Base64, EncodingContinuesAcrossCalls)
{
    std::string bytes(100, 'q');
    std::vector<char> out(CBase64::EncodedCapacity(bytes.size()));
    CBase64 codec;
    unsigned total = codec.Encode(bytes.data(), 10, out.data(), 0);
    total += codec.Encode(bytes.data() + 10, 50, nullptr, 0);
    total += codec.Encode(bytes.data() + 60, 40, nullptr, 1);
    EXPECT_EQ(std::string(out.data(), total), Encode(bytes));
}

TEST(Base64, DecoderRefusesMalformedInputAndStaysInsideItsOutput)
{
    const char* refused[] = {"Zm9", "Zm9vY", "Zm9v!A==", "Z===", "Zg=A", "=Zg=", "Zm9v\r\nYg==", "Zg==\n\nZg=="};
    for (const char* text : refused)
        EXPECT_EQ(Decode(text), "<refused>") << text;
    EXPECT_EQ(Decode("Zm9vYmFy", 5), "<refused>");
    EXPECT_EQ(Decode("Zm9vYmFy", 6), "foobar");
    EXPECT_EQ(Decode("Zm9v\nYmFy\n"), "foobar");  // one line feed before a group is skipped
    EXPECT_EQ(Decode(""), "");
}

}  // namespace
