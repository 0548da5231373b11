#pragma once
// Small text and byte helpers the main frame's files share.

#include <array>
#include <cstring>
#include <string>

#include "common/LangText.h"
#include "platform/TextCodec.h"
#include "platform/WinTypes.h"

namespace mainframe {

inline std::string Lang(const char* key)
{
    return LoadLangString(key);
}

// A text used inside a format: its "%" stays a "%".
inline std::string EscapePercent(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '%')
            out.push_back('%');
    }
    return out;
}

inline std::string Field(const char* text, std::size_t size)
{
    return qv::ReadGbkField(text, size);
}

template <typename T>
T ReadAt(const BYTE* data, std::size_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

}  // namespace mainframe
