#pragma once

#include <string>

// The MD5 digest (RFC 1321) of text as 32 lowercase hexadecimal characters, in a static
// buffer the next call overwrites.
char* MD5HexString(const char* text);

// The same, thread-safe.
std::string Md5Hex(const std::string& text);
