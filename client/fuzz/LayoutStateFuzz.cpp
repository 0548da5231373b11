// A received layout state applied to a member's video area with seventeen windows, each
// showing a camera from the input's tail.

#include <cstddef>
#include <cstdint>

#include "client/video/LayoutSync.h"

namespace {
class Area : public ILayoutSyncView {
public:
    void SendLayout(const ST_LAYOUT_STATE&) override {}
    bool IsVideoBroadcast(WORD mediaId) override { return (mediaId & 1) == 0; }
    WORD WindowMember(int slot) override { return windows[static_cast<std::size_t>(slot)]; }
    void SwapVideoWindows(int a, int b) override
    {
        std::swap(windows[static_cast<std::size_t>(a)], windows[static_cast<std::size_t>(b)]);
    }
    void RequestVideo(WORD, bool) override {}
    void ApplyFullScreenState(const ST_LAYOUT_STATE&) override {}
    void RelayoutMainDisplay(bool) override {}
    void ApplySplitPosition() override {}
    void SwitchFullScreenVideo(WORD, bool) override {}
    void RecordLayoutState(const ST_LAYOUT_STATE&) override {}
    std::array<WORD, kLayoutSlots> windows{};
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Area area;
    CLayoutSync sync(area);
    // Bytes after the first 56 fill the windows, so swaps and requests run.
    for (std::size_t i = 56; i + 1 < size && (i - 56) / 2 < kLayoutSlots; i += 2) {
        const WORD id = static_cast<WORD>(data[i] | data[i + 1] << 8);
        area.windows[(i - 56) / 2] = id;
        sync.SetSlotMember(static_cast<int>((i - 56) / 2), id);
    }
    sync.ApplyLayoutState(data, size < 56 ? size : 56);
    sync.ApplyLayoutState(data, size);
    sync.SendLayoutState(768, nullptr);
    return 0;
}
