/*
 * Checks the two MD5 hex helpers against the RFC 1321 test vectors, and shows that MD5HexString
 * returns a pointer into one buffer that each call rewrites, so a caller must copy the text before
 * calling again.
 */
#include "common/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Md5Case {
    const char* text;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Md5Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321Suite)
{
    for (const Md5Case& c : kRfc1321) {
        EXPECT_STREQ(MD5HexString(c.text), c.digest) << c.text;
        EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
    }
}

TEST(Md5, StaticResultIsOverwrittenByTheNextCall)
{
    char* first = MD5HexString("a");
    std::string copy = first;
    char* second = MD5HexString("abc");
    // Both calls hand back the same address; only the std::string copy still holds the first
    // digest, while the shared buffer now holds the second.
    EXPECT_EQ(first, second);
    EXPECT_EQ(copy, "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_STREQ(second, "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
