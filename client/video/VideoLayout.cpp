#include "client/video/VideoLayout.h"

#include <algorithm>

namespace {

// A size below zero (a client area smaller than its margins) counts as zero.
WORD ClampedSize(LONG size)
{
    return static_cast<WORD>(std::clamp<LONG>(size, 0, 0xFFFF));
}

LayoutRect Normal(LayoutRect r)
{
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

// The frame every layout shares: sizes, control strip, side panel, status bar, audio and
// chat panels beside the video area.
struct Frame {
    LayoutGeometry g;
    LONG D, T, S, A, C, bottom, right;
    LONG VW, VH;
    LONG X(int k, LONG w) const { return D + k * w; }
    LONG Y(int k, LONG h) const { return T + k * h; }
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
    f.g.videoHeight = ClampedSize(r.bottom - f.T - f.S - r.top);
    f.VW = f.g.videoWidth;
    f.VH = f.g.videoHeight;
    f.g.chatShown = !in.chatHidden;
    f.g.control = {0, 0, r.right, f.T};
    const LONG y = (id == kLayoutFiveWindows || in.chatHidden) ? r.bottom : r.bottom - f.C;
    f.g.side = {0, f.T, f.D, y - f.S - f.A};
    f.g.status = {0, r.bottom - f.S, r.right, r.bottom};
    f.g.audio = {0, r.bottom - f.S - f.A, f.D, r.bottom - f.S};
    if (!in.chatHidden)
        f.g.chat = {0, r.bottom - f.C - f.S - f.A, f.D, r.bottom - f.S - f.A};
    return f;
}

LayoutGeometry Finish(Frame& f)
{
    LayoutGeometry& g = f.g;
    for (LayoutRect* r : {&g.control, &g.side, &g.status, &g.chat, &g.audio, &g.main})
        *r = Normal(*r);
    for (LayoutRect& r : g.video)
        r = Normal(r);
    return g;
}

// A row of n cells starting at column c0, between y_top and y_bottom, into video[first..].
void Row(Frame& f, int first, int c0, int n, LONG w, LONG top, LONG bottom)
{
    for (int i = 0; i < n; ++i)
        f.g.video[first + i] = {f.X(c0 + i, w), top, f.X(c0 + i + 1, w), bottom};
}

// A column of n cells in column c from row 0 into video[0..]; the right edge extra pixels
// further.
void Column(Frame& f, int c, int n, LONG w, LONG h, LONG extra)
{
    for (int i = 0; i < n; ++i)
        f.g.video[i] = {f.X(c, w), f.Y(i, h), f.X(c + 1, w) + extra, f.Y(i + 1, h)};
}

// An n x n grid with the main display in its first cell and the windows in the others,
// row by row; each row's last window one pixel wider, the last row lastRowExtra taller.
void Grid(Frame& f, int n, LONG lastRowExtra)
{
    const LONG w = f.VW / n, h = f.VH / n;
    f.g.main = {f.X(0, w), f.Y(0, h), f.X(1, w), f.Y(1, h)};
    Row(f, 0, 1, n - 1, w, f.Y(0, h), f.Y(1, h));
    int next = n - 1;
    f.g.video[next - 1].right += 1;
    for (int r = 1; r < n; ++r) {
        Row(f, next, 0, n, w, f.Y(r, h), f.Y(r + 1, h) + (r == n - 1 ? lastRowExtra : 0));
        next += n;
        f.g.video[next - 1].right += 1;
    }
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
    default: return Layout5(in);
    }
}

LayoutGeometry CVideoLayout::Layout1(const LayoutInput& in)
{
    Frame f = Begin(0, in);
    f.g.main = {f.D, f.T, f.D + f.VW, f.T + f.VH};
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout4(const LayoutInput& in)
{
    Frame f = Begin(1, in);
    const LONG w = f.VW / 2, h = f.VH / 2;
    f.g.main = {f.X(0, w), f.Y(0, h), f.X(1, w), f.Y(1, h)};
    f.g.video[0] = {f.X(1, w), f.Y(0, h), f.X(2, w) + 1, f.Y(1, h)};
    f.g.video[1] = {f.X(0, w), f.Y(1, h), f.X(1, w), f.Y(2, h) + 1};
    f.g.video[2] = {f.X(1, w), f.Y(1, h), f.X(2, w) + 1, f.Y(2, h) + 1};
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout5(const LayoutInput& in)
{
    Frame f = Begin(2, in);
    const LONG w = f.VW / 4, h = f.VH / 4;
    f.g.main = {f.X(0, w), f.Y(0, h), f.X(3, w), f.Y(3, h)};
    if (in.chatHidden)
        f.g.main.bottom = f.bottom - f.S + 1;
    Column(f, 3, 4, w, h, 1);
    f.g.video[3].bottom += 3;
    // The chat sits under the main display, inside the video area.
    f.g.chat = {};
    if (!in.chatHidden)
        f.g.chat = {f.D, f.bottom - f.S - h + 1, f.D + 3 * w, f.bottom - f.S + 1};
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout6(const LayoutInput& in)
{
    Frame f = Begin(3, in);
    const LONG w = f.VW / 3, h = f.VH / 3;
    f.g.main = {f.X(0, w), f.Y(0, h), f.X(2, w), f.Y(2, h)};
    Column(f, 2, 3, w, h, 1);
    f.g.video[3] = {f.X(1, w), f.Y(2, h), f.X(2, w), f.Y(3, h)};
    f.g.video[4] = {f.X(0, w), f.Y(2, h), f.X(1, w), f.Y(3, h)};
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout8(const LayoutInput& in)
{
    Frame f = Begin(4, in);
    const LONG w = f.VW / 4, h = f.VH / 4;
    f.g.main = {f.X(0, w), f.Y(0, h), f.X(3, w), f.Y(3, h)};
    Column(f, 3, 4, w, h, 1);
    f.g.video[3].bottom += 1;
    f.g.video[4] = {f.X(2, w), f.Y(3, h), f.X(3, w), f.Y(4, h) + 3};
    f.g.video[5] = {f.X(1, w), f.Y(3, h), f.X(2, w), f.Y(4, h) + 3};
    f.g.video[6] = {f.X(0, w), f.Y(3, h), f.X(1, w), f.Y(4, h) + 3};
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout10(const LayoutInput& in)
{
    Frame f = Begin(5, in);
    const LONG w = f.VW / 4, h = f.VH / 4;
    f.g.main = {f.X(0, w), f.Y(1, h), f.X(2, w), f.Y(3, h)};
    f.g.video[0] = {f.X(2, w), f.Y(1, h), f.X(4, w) + 1, f.Y(3, h)};
    Row(f, 1, 0, 4, w, f.Y(0, h), f.Y(1, h));
    f.g.video[4].right += 1;
    Row(f, 5, 0, 4, w, f.Y(3, h), f.Y(4, h) + 3);
    f.g.video[8].right += 1;
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout13(const LayoutInput& in)
{
    Frame f = Begin(6, in);
    const LONG w = f.VW / 4, h = f.VH / 4;
    f.g.main = {f.X(1, w), f.Y(1, h), f.X(3, w), f.Y(3, h)};
    Row(f, 0, 0, 4, w, f.Y(0, h), f.Y(1, h));
    f.g.video[3].right += 1;
    f.g.video[4] = {f.X(0, w), f.Y(1, h), f.X(1, w), f.Y(2, h)};
    f.g.video[5] = {f.X(0, w), f.Y(2, h), f.X(1, w), f.Y(3, h)};
    f.g.video[6] = {f.X(3, w), f.Y(1, h), f.X(4, w) + 1, f.Y(2, h)};
    f.g.video[7] = {f.X(3, w), f.Y(2, h), f.X(4, w) + 1, f.Y(3, h)};
    Row(f, 8, 0, 4, w, f.Y(3, h), f.Y(4, h) + 3);
    f.g.video[11].right += 1;
    return Finish(f);
}

LayoutGeometry CVideoLayout::LayoutTrainingRoom(const LayoutInput& in)
{
    LayoutInput trained = in;
    if (trained.mainDisplay == kShowVideo)
        trained.mainDisplay = kShowWhiteboard;
    Frame f = Begin(kLayoutTraining, trained);
    const LONG vh = in.chatHidden ? f.VH : (3 * f.VH) / 4;
    const LONG t = (3 * f.D) / 4;
    f.g.main = {f.D, f.T, f.D + f.VW, f.T + vh};
    f.g.video[0] = {0, f.T, f.D, f.T + t};
    f.g.side = {0, f.T + t, f.D, f.bottom - f.S - f.A};
    if (in.trainingMembers >= 2) {
        f.g.video[1] = {0, f.T + t, f.D, f.T + 2 * t};
        f.g.side.top = f.T + 2 * t;
    }
    f.g.chat = {};
    if (!in.chatHidden)
        f.g.chat = {f.D, f.bottom - f.S - vh / 3 + 3, f.D + f.VW, f.bottom - f.S - 2};
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout9(const LayoutInput& in)
{
    Frame f = Begin(8, in);
    Grid(f, 3, 0);
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout16(const LayoutInput& in)
{
    Frame f = Begin(9, in);
    Grid(f, 4, 3);
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout1Plus3(const LayoutInput& in)
{
    Frame f = Begin(10, in);
    const LONG w = f.VW / 3, h = f.VH / 3;
    f.g.main = {f.X(0, w), f.Y(0, h), f.X(2, w), f.bottom - f.S - f.A - 2};
    Column(f, 2, 3, w, h, 0);
    return Finish(f);
}

LayoutGeometry CVideoLayout::Layout2(const LayoutInput& in)
{
    Frame f = Begin(11, in);
    const LONG hw = f.VW / 2;
    LONG bw = hw, bh = f.VH, ox = 0, oy = 0;
    if (3 * hw < 4 * f.VH) {
        bh = (3 * hw) / 4;
        oy = (f.VH - bh) / 2;
    } else if (3 * hw > 4 * f.VH) {
        bw = (4 * f.VH) / 3;
        ox = (hw - bw) / 2;
    }
    f.g.main = {f.D + ox, f.T + oy, f.D + ox + bw, f.T + oy + bh};
    f.g.video[0] = {f.D + ox + bw, f.T + oy, f.right, f.T + oy + bh};
    return Finish(f);
}

std::array<CVideoLayout::Swap, 2> CVideoLayout::TrainingSwaps(const std::array<WORD, kLayoutSlots>& shown,
                                                              int* swapCount, int* members)
{
    std::array<WORD, kLayoutSlots> ids = shown;
    std::array<Swap, 2> swaps{};
    int count = 0, counted = 0;
    for (int i = 0; i < kLayoutSlots && counted < 2; ++i) {
        if (ids[i] == 0)
            continue;
        ++counted;
        int target = -1;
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
