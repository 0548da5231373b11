/*
 * Holds, for each of the seven standard sizes, whether a device supports it. Reset makes them all
 * unsupported, MarkSupportedSizes adds the sizes on each capability's grid, and Count and Get walk
 * only the supported sizes in table order.
 */
#include "media/devices/CaptureSizeTable.h"

const CaptureSize g_CaptureSizes[7] = {{176, 144}, {320, 240}, {352, 288}, {640, 480},
                                       {704, 576}, {720, 576}, {800, 600}};

const ProbeFormat g_ProbeFormats[6] = {{kFourCC_I420, 12}, {kFourCC_YV12, 12}, {kFourCC_YUY2, 16},
                                       {kFourCC_UYVY, 16}, {BI_RGB, 24},       {BI_RGB, 32}};

void CCaptureSizeTable::Reset()
{
    for (int i = 0; i < kSizes; ++i)
        m_entries[i] = Entry{g_CaptureSizes[i].width, g_CaptureSizes[i].height, false};
    m_probed = false;
}

void CCaptureSizeTable::MarkSupportedSizes(int minW, int minH, int maxW, int maxH, int granularityX, int granularityY)
{
    // Marks accumulate over calls, so several capabilities give the union of their sizes; nothing
    // here unmarks a size.
    for (auto& e : m_entries)
        if (!e.supported && SizeOnGrid(e.width, e.height, minW, minH, maxW, maxH, granularityX, granularityY))
            e.supported = true;
}

int CCaptureSizeTable::Count() const
{
    int n = 0;
    for (const auto& e : m_entries)
        n += e.supported ? 1 : 0;
    return n;
}

int CCaptureSizeTable::Get(int index, int out[2]) const
{
    // With only 320x240 and 640x480 supported, Get(1) gives 640x480 and Get(2) returns -1.
    if (index < 0 || index >= kSizes)
        return -1;
    int seen = 0;
    for (const auto& e : m_entries) {
        if (!e.supported)
            continue;
        if (seen++ == index) {
            out[0] = e.width;
            out[1] = e.height;
            return index;
        }
    }
    // Past the supported count: nothing to give.
    return -1;
}
