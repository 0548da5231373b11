// Recorded layout-state records of any length and content, in every format; every state
// the reader accepts is laid out in every mode, whose windows must stay in the client area.

#include <cstddef>
#include <cstdint>

#include "player/LayoutGeometry.h"
#include "player/RecordedLayoutState.h"

namespace {

// An empty rectangle passes wherever it lies. Any other rectangle must start at or after 0 and end
// at or before the client's width and height, so right == w and bottom == h still count as inside.
bool Inside(const PlayerRect& r, int w, int h)
{
    return r.Empty() || (r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h);
}

void LayOut(const LayoutState& state, int format)
{
    using namespace layout_state;
    // The client sizes run from wide and low to square, down to 100 x 50, which is smaller than
    // the 205-pixel strip the layout tests measure.
    static constexpr int kClients[][2] = {{600, 300}, {1424, 402}, {400, 400}, {100, 50}};
    for (const auto& client : kClients) {
        CLayoutGeometry::Input in;
        in.clientWidth = client[0];
        in.clientHeight = client[1];
        in.areaWidth = U16(state, kAreaWidth);
        in.areaHeight = U16(state, kAreaHeight);
        in.content = state[kContent];
        in.format = format;
        in.splitFlag = state[kSplitFlag];
        // The loop walks every chat placement from kChatNone to kChatBelowMain by value.
        for (int chat = CLayoutGeometry::kChatNone; chat <= CLayoutGeometry::kChatBelowMain; ++chat) {
            in.chatPlacement = chat;
            for (int mode = 0; mode < CLayoutGeometry::kModes; ++mode) {
                CLayoutGeometry g;
                g.Compute(mode, in);
                bool ok = Inside(g.main, in.clientWidth, in.clientHeight) &&
                          Inside(g.secondary, in.clientWidth, in.clientHeight) &&
                          Inside(g.strip, in.clientWidth, in.clientHeight);
                for (const PlayerRect& r : g.cells)
                    ok = ok && Inside(r, in.clientWidth, in.clientHeight);
                // The trap stops the run on the first window outside the client area, so the
                // fuzzer keeps this input as a crash.
                if (!ok)
                    __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // current carries over from format to format: each accepted conversion becomes the base the
    // next format's Convert starts from.
    LayoutState current{};
    for (int format = 1; format <= 7; ++format) {
        CRecordedLayoutState states;
        states.SetFormat(format);
        LayoutState out{};
        // Only states the reader accepts are laid out. A refused record leaves current as it was.
        if (states.Convert(data, size, current, out)) {
            current = out;
            LayOut(current, format);
        }
        // Slots -1 and 17 lie past both ends of the caption slots. The results are thrown away:
        // only a crash or a sanitizer report counts.
        for (int k = -1; k <= 17; ++k)
            (void)CRecordedLayoutState::Caption(data, size, k);
    }
    return 0;
}
