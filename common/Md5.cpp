/*
 * Computes MD5 through OpenSSL's EVP_Digest and spells the 16 bytes as 32 lowercase hexadecimal
 * characters; both public functions share one helper and differ only in where the 33-byte result
 * lives.
 */
#include "common/Md5.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

// Digest of text's bytes as lowercase hexadecimal into out[33]; empty on failure.
void Md5HexInto(const char* text, std::size_t length, char* out)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    out[0] = '\0';
    if (EVP_Digest(text, length, digest, &size, EVP_md5(), nullptr) != 1 || size != 16)
        return;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first, so a byte 0xA5 becomes "a" then "5".
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    out[32] = '\0';
}

}  // namespace

char* MD5HexString(const char* text)
{
    static char result[33];
    Md5HexInto(text ? text : "", text ? std::strlen(text) : 0, result);
    return result;
}

std::string Md5Hex(const std::string& text)
{
    char result[33];
    Md5HexInto(text.data(), text.size(), result);
    return result;
}
