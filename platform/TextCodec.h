#pragma once
// Conversion between the program's UTF-8 text and the GBK (code page 936) text of the
// wire and file formats. This is the one place where that boundary is crossed.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Invalid input sequences become '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// Reads a fixed-size GBK text field and returns it as UTF-8: stops at the first NUL or
// at size bytes, whichever comes first (a field without terminator is never over-read).
std::string ReadGbkField(const char* field, std::size_t size);

// How many bytes of GBK text fit in limit bytes without splitting a two-byte character.
std::size_t GbkWholePrefix(std::string_view gbk, std::size_t limit);

// Writes utf8 into a fixed-size GBK field: at most size-1 bytes, never splitting a
// double-byte character, zero-padded to size. Returns the number of text bytes written.
std::size_t WriteGbkField(std::string_view utf8, char* field, std::size_t size);

// True when text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace qv
