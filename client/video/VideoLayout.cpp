/*
 * Turns a layout id and the dialog's margins into rectangles. Begin lays out the frame shared by
 * every layout: a control strip on top, then the left column with the side, chat and audio panels,
 * and the status bar. Grid layouts then place the main display and member windows from
 * CLayoutGrid's plan; the other layouts set their own. Finish clips everything to the client area.
 */
#include "client/video/VideoLayout.h"

#include <algorithm>

#include "common/LayoutGrid.h"

namespace {

// A size below zero (a client area smaller than its margins) counts as zero.
WORD ClampedSize(LONG size)
{
    // Sizes above 65535 are capped, so the WORD never wraps.
    return static_cast<WORD>(std::clamp<LONG>(size, 0, 0xFFFF));
}

// The frame every layout shares: sizes, control strip, side panel, status bar, audio and
// chat panels beside the video area.
struct Frame {
    LayoutGeometry g;
    // Begin fills D, T, S, A and C from the left, top, status, audio and chat margins; VW and VH
    // are the video area's size.
    LONG D, T, S, A, C, bottom, right;
    LONG VW, VH;
};

Frame Begin(BYTE id, const LayoutInput& in)
{
    Frame f;
    const LayoutRect& r = in.client;
    f.D = in.left;
    f.T = in.top;
    f.S = in.status;
    f.A = in.audio;
    f.C = in.chat;
    f.bottom = r.bottom;
    f.right = r.right;
    f.g.layoutId = id;
    f.g.mainDisplay = in.mainDisplay;
    f.g.videoWidth = ClampedSize(r.right - f.D - r.left);
    // Example: a client of 0..1280 by 0..800 with the default margins gives a video area of 1075
    // by 693.
    f.g.videoHeight = ClampedSize(r.bottom - f.T - f.S - r.top);
    f.VW = f.g.videoWidth;
    f.VH = f.g.videoHeight;
    f.g.chatShown = !in.chatHidden;
    f.g.control = {0, 0, r.right, f.T};
    // A chat in the left column shortens the side panel. The five-window layout puts its chat
    // elsewhere, so its side panel runs down to the audio panel. In the example with chat shown,
    // side ends at 522, chat spans 522..732, audio 732..774 and status 774..800.
    const LONG y = (id == kLayoutFiveWindows || in.chatHidden) ? r.bottom : r.bottom - f.C;
    f.g.side = {0, f.T, f.D, y - f.S - f.A};
    f.g.status = {0, r.bottom - f.S, r.right, r.bottom};
    f.g.audio = {0, r.bottom - f.S - f.A, f.D, r.bottom - f.S};
    if (!in.chatHidden)
        f.g.chat = {0, r.bottom - f.C - f.S - f.A, f.D, r.bottom - f.S - f.A};
    return f;
}

LayoutRect ToLayout(const GridRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Nothing reaches past the client area, where it could not be seen.
LayoutGeometry Finish(Frame& f, const LayoutInput& in)
{
    LayoutGeometry& g = f.g;
    const GridRect bounds{in.client.left, in.client.top, in.client.right, in.client.bottom};
    auto fit = [&bounds](LayoutRect& r) {
        GridRect c{r.left, r.top, r.right, r.bottom};
        CLayoutGrid::ClipTo(c, bounds);
        r = ToLayout(c);
    };
    for (LayoutRect* r : {&g.control, &g.side, &g.status, &g.chat, &g.audio, &g.main})
        fit(*r);
    for (LayoutRect& r : g.video)
        fit(r);
    return g;
}

// The client's windows overlap their neighbours: a window on the grid's right edge is a
// pixel wider, one on its bottom edge a few pixels taller (the corner window by `corner`).
struct Overlap {
    LONG right, bottom, corner;
};
// Indexed by layout id.
constexpr Overlap kOverlaps[kLayoutIdCount] = {
    {0, 0, 0}, {1, 1, 1}, {1, 3, 3}, {1, 0, 0}, {1, 3, 1}, {1, 3, 3},
    {1, 3, 3}, {0, 0, 0}, {1, 0, 0}, {1, 3, 3}, {0, 0, 0}, {0, 0, 0},
};

// The main display and the windows of the layout's plan on the video area.
CLayoutGrid PlaceGrid(Frame& f)
{
    const GridPlan& plan = *CLayoutGrid::Plan(f.g.layoutId);
    const Overlap& o = kOverlaps[f.g.layoutId];
    CLayoutGrid grid(f.D, f.T, f.VW, f.VH, plan.units);
    f.g.main = ToLayout(grid.Place(plan.main));
    for (int i = 0; i < plan.cellCount; ++i) {
        const GridBlock& b = plan.cells[static_cast<std::size_t>(i)];
        LayoutRect r = ToLayout(grid.Place(b));
        // A cell is on an edge when it ends at plan.units, which is tested for both x and y.
        const bool right = b.x + b.w == plan.units;
        if (right)
            r.right += o.right;
        // Example for the five-window row {1, 3, 3}: a right-edge cell is 1 pixel wider, a
        // bottom-edge cell 3 taller, and the corner cell gets both.
        if (b.y + b.h == plan.units)
            r.bottom += right ? o.corner : o.bottom;
        f.g.video[static_cast<std::size_t>(i)] = r;
    }
    // The grid is returned so callers can place extra rectangles on the same units.
    return grid;
}

LayoutGeometry GridLayout(BYTE id, const LayoutInput& in)
{
    Frame f = Begin(id, in);
    PlaceGrid(f);
    return Finish(f, in);
}

}  // namespace

LayoutGeometry CVideoLayout::Compute(BYTE layoutId, const LayoutInput& in)
{
    switch (layoutId) {
    case 0: return Layout1(in);
    case 1: return Layout4(in);
    case 3: return Layout6(in);
    case 4: return Layout8(in);
    case 5: return Layout10(in);
    case 6: return Layout13(in);
    case 7: return LayoutTrainingRoom(in);
    case 8: return Layout9(in);
    case 9: return Layout16(in);
    case 10: return Layout1Plus3(in);
    case 11: return Layout2(in);
    // Id 2 and every id from 12 up use the five-window layout.
    default: return Layout5(in);
    }
}

LayoutGeometry CVideoLayout::Layout1(const LayoutInput& in)
{
    return GridLayout(0, in);
}

LayoutGeometry CVideoLayout::Layout4(const LayoutInput& in)
{
    return GridLayout(1, in);
}

LayoutGeometry CVideoLayout::Layout5(const LayoutInput& in)
{
    Frame f = Begin(2, in);
    const CLayoutGrid grid = PlaceGrid(f);
    // With the chat hidden, the main display reaches one pixel past the status bar's top.
    if (in.chatHidden)
        f.g.main.bottom = f.bottom - f.S + 1;
    // The chat sits under the main display, inside the video area.
    f.g.chat = {};
    // A shown chat is one grid unit high and spans from the video area's left edge to grid column
    // 3. The left-column chat from Begin is discarded.
    if (!in.chatHidden)
        f.g.chat = {f.D, f.bottom - f.S - grid.UnitHeight() + 1, grid.X(3), f.bottom - f.S + 1};
    return Finish(f, in);
}

LayoutGeometry CVideoLayout::Layout6(const LayoutInput& in)
{
    return GridLayout(3, in);
}

LayoutGeometry CVideoLayout::Layout8(const LayoutInput& in)
{
    return GridLayout(4, in);
}

LayoutGeometry CVideoLayout::Layout10(const LayoutInput& in)
{
    return GridLayout(5, in);
}

LayoutGeometry CVideoLayout::Layout13(const LayoutInput& in)
{
    return GridLayout(6, in);
}

LayoutGeometry CVideoLayout::LayoutTrainingRoom(const LayoutInput& in)
{
    LayoutInput trained = in;
    // Whiteboard replaces video as the main display, and Begin records that in the geometry.
    if (trained.mainDisplay == kShowVideo)
        trained.mainDisplay = kShowWhiteboard;
    Frame f = Begin(kLayoutTraining, trained);
    // Example: with VH 693 and the chat shown, the main height is 519, so the main display ends at
    // 600 in an 800-high client.
    const LONG vh = in.chatHidden ? f.VH : (3 * f.VH) / 4;
    f.g.main = {f.D, f.T, f.D + f.VW, f.T + vh};
    f.g.video[0] = ToLayout(CLayoutGrid::ColumnWindow(0, 0, f.T, f.D));
    // The side panel starts under the first member window, or under the second when there are two.
    // It ends at the audio panel because the chat sits in the video area.
    f.g.side = {0, f.g.video[0].bottom, f.D, f.bottom - f.S - f.A};
    if (in.trainingMembers >= 2) {
        f.g.video[1] = ToLayout(CLayoutGrid::ColumnWindow(1, 0, f.T, f.D));
        f.g.side.top = f.g.video[1].bottom;
    }
    f.g.chat = {};
    // With the example numbers, the chat spans 604..772, four pixels below the main display.
    if (!in.chatHidden)
        f.g.chat = {f.D, f.bottom - f.S - vh / 3 + 3, f.D + f.VW, f.bottom - f.S - 2};
    return Finish(f, in);
}

LayoutGeometry CVideoLayout::Layout9(const LayoutInput& in)
{
    return GridLayout(8, in);
}

LayoutGeometry CVideoLayout::Layout16(const LayoutInput& in)
{
    return GridLayout(9, in);
}

LayoutGeometry CVideoLayout::Layout1Plus3(const LayoutInput& in)
{
    Frame f = Begin(10, in);
    PlaceGrid(f);
    // The main display stops two pixels above the audio panel, whatever the grid gave it.
    f.g.main.bottom = f.bottom - f.S - f.A - 2;
    return Finish(f, in);
}

LayoutGeometry CVideoLayout::Layout2(const LayoutInput& in)
{
    Frame f = Begin(11, in);
    // The pictures are fitted into half the video width. The member window fills the rest up to
    // the client's right edge, at the main display's height.
    const CLayoutGrid::Pictures p = CLayoutGrid::TwoPictures(f.VW / 2, f.VH);
    f.g.main = {f.D + p.dx, f.T + p.dy, f.D + p.dx + p.width, f.T + p.dy + p.height};
    f.g.video[0] = {f.g.main.right, f.g.main.top, f.right, f.g.main.bottom};
    return Finish(f, in);
}

std::array<CVideoLayout::Swap, 2> CVideoLayout::TrainingSwaps(const std::array<WORD, kLayoutSlots>& shown,
                                                              int* swapCount, int* members)
{
    std::array<WORD, kLayoutSlots> ids = shown;
    std::array<Swap, 2> swaps{};
    int count = 0, counted = 0;
    // Swaps apply to the local copy as they are found, so later checks see the windows already
    // filled. Example: {0, 0, 0, 7, 0, 9, ...} gives swaps (0, 3) then (1, 5): two swaps, two
    // members.
    for (int i = 0; i < kLayoutSlots && counted < 2; ++i) {
        if (ids[i] == 0)
            continue;
        ++counted;
        int target = -1;
        // A member in window 1 moves to an empty window 0. One found past window 1 fills window 0
        // first, then window 1.
        if (ids[0] == 0 && i != 0)
            target = 0;
        else if (ids[1] == 0 && i >= 2)
            target = 1;
        if (target >= 0) {
            std::swap(ids[target], ids[i]);
            swaps[count++] = {target, i};
        }
    }
    *swapCount = count;
    *members = counted;
    return swaps;
}
