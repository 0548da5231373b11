/*
 * Writes a GUID as its 36-character text and parses it back, reading hex digits by hand so any
 * other character or a misplaced dash fails. Parsing fills a local GUID and copies it to the
 * caller's only once every field has been read.
 */
#include "client/room/GuidText.h"

#include <cctype>
#include <cstdio>
#include <cstring>

int GuidToString(const GUID& guid, char* text)
{
    if (text == nullptr)
        return 0;
    // A size of 37 fits the 36 characters plus the NUL; Data1 is cast so it matches %08x.
    std::snprintf(text, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(guid.Data1),
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return 1;
}

namespace {
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Casting through unsigned char keeps a negative char away from tolower.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads count hex digits from text at *pos.
bool ReadHex(const char* text, int* pos, int count, unsigned long* value)
{
    *value = 0;
    for (int i = 0; i < count; ++i) {
        // Stops at the first non-hex character, with pos left past the digits already read.
        const int digit = HexValue(text[*pos]);
        if (digit < 0)
            return false;
        *value = (*value << 4) | static_cast<unsigned long>(digit);
        ++*pos;
    }
    return true;
}
}  // namespace

int StringToGuid(const char* text, GUID* guid)
{
    // strnlen stops at 37, so only a text of exactly 36 characters passes and a longer one is
    // never scanned further.
    if (text == nullptr || guid == nullptr || strnlen(text, 37) != 36)
        return 0;
    GUID out{};
    int pos = 0;
    unsigned long v = 0;
    auto dash = [&]() { return text[pos++] == '-'; };
    if (!ReadHex(text, &pos, 8, &v) || !dash())
        return 0;
    out.Data1 = static_cast<DWORD>(v);
    if (!ReadHex(text, &pos, 4, &v) || !dash())
        return 0;
    out.Data2 = static_cast<WORD>(v);
    if (!ReadHex(text, &pos, 4, &v) || !dash())
        return 0;
    out.Data3 = static_cast<WORD>(v);
    // The last groups read as two bytes, a dash, then six bytes: "0102-030405060708" gives Data4
    // {1,2,3,4,5,6,7,8}.
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !dash())
            return 0;
        if (!ReadHex(text, &pos, 2, &v))
            return 0;
        out.Data4[i] = static_cast<BYTE>(v);
    }
    *guid = out;
    return 1;
}
