#pragma once
// The 4-byte header in front of every FEC symbol: one little-endian u32 holding the
// group number (bits 0-15), the symbol index within the group (16-21: data symbols
// 0..k-1, then parity), m - 1 (22-26) and k - 1 (27-31).

#include "media/packets/ByteOrder.h"
#include "platform/WinTypes.h"

struct FecSymbolHeader {
    static constexpr int kSize = 4;

    WORD group = 0;
    int index = 0;
    int k = 1;
    int m = 1;

    DWORD Pack() const
    {
        return static_cast<DWORD>(group) | (static_cast<DWORD>(index & 0x3F) << 16) |
               (static_cast<DWORD>((m - 1) & 0x1F) << 22) | (static_cast<DWORD>((k - 1) & 0x1F) << 27);
    }
    void Write(BYTE* out) const { PutLe32(out, Pack()); }

    // False when the index lies beyond k + m.
    bool Read(const BYTE* in)
    {
        const DWORD v = GetLe32(in);
        group = static_cast<WORD>(v & 0xFFFF);
        index = static_cast<int>((v >> 16) & 0x3F);
        m = static_cast<int>((v >> 22) & 0x1F) + 1;
        k = static_cast<int>((v >> 27) & 0x1F) + 1;
        return index < k + m;
    }
};
