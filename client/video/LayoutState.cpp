/*
 * Decides which main-display codes are known and packs a layout state with one caption per slot
 * into a record of fixed size.
 */
#include "client/video/LayoutState.h"

#include <cstring>

#include "platform/TextCodec.h"

bool IsKnownMainDisplay(BYTE display)
{
    return display == kShowVideo || display == kShowWhiteboard || display == kShowMediaShare ||
           display == kShowScreenShare;
}

void FillLayoutRecord(const ST_LAYOUT_STATE& state, const std::array<std::string, kLayoutSlots>& captions, BYTE* out)
{
    // Zeroed first, so that every byte the state and captions leave out is zero.
    std::memset(out, 0, kLayoutRecordSize);
    std::memcpy(out, &state, sizeof(state));
    for (int i = 0; i < kLayoutSlots; ++i)
        qv::WriteGbkField(captions[i], reinterpret_cast<char*>(out + kLayoutCaptionsAt + i * kLayoutCaptionSize),
                          kLayoutCaptionSize);
}
