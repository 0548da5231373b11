#pragma once
// The seven standard capture sizes and which of them a device supports.

#include <vector>

#include "media/devices/CaptureFormat.h"

struct CaptureSize {
    int width;
    int height;
};
extern const CaptureSize g_CaptureSizes[7];

struct ProbeFormat {
    DWORD compression;
    WORD bitCount;
};
// The formats a size is tried in when a device cannot list its capabilities.
extern const ProbeFormat g_ProbeFormats[6];

class CCaptureSizeTable {
public:
    static constexpr int kSizes = 7;

    CCaptureSizeTable() { Reset(); }
    // Every size unsupported, not probed.
    void Reset();
    // Marks the sizes not yet marked that lie on a capability's grid.
    void MarkSupportedSizes(int minW, int minH, int maxW, int maxH, int granularityX, int granularityY);
    void Mark(int index) { m_entries[index].supported = true; }
    bool Supported(int index) const { return m_entries[index].supported; }

    int Count() const;
    // Width and height of the index-th supported size; returns index, or -1 for an index that
    // is not one of the supported sizes (out is then left alone).
    int Get(int index, int out[2]) const;

    bool Probed() const { return m_probed; }
    void SetProbed(bool probed) { m_probed = probed; }

private:
    struct Entry {
        int width;
        int height;
        bool supported;
    };
    Entry m_entries[kSizes];
    bool m_probed = false;
};
