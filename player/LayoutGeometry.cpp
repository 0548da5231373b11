/*
 * Computes the player's window rectangles for one layout mode. ComputeMargins letterboxes the
 * recorded area into the client area minus the left strip. Compute lays the mode's grid inside
 * those margins and adjusts some modes, and Split carves the secondary rectangle out of the main
 * area or the strip, depending on the layout format. Compute resets every output first, so the
 * object holds only the latest result, and it clips every rectangle to the client area.
 */
#include "player/LayoutGeometry.h"

#include <algorithm>

void CLayoutGeometry::ComputeMargins(const Input& in)
{
    const int w = in.clientWidth - kStripWidth;
    const int h = in.clientHeight;
    const long long aw = in.areaWidth, ah = in.areaHeight;
    mX = mY = 0;
    // A non-positive size on either side leaves both margins at zero.
    if (aw > 0 && ah > 0 && w > 0 && h > 0) {
        // Compares the aspect ratios by cross-multiplying in 64 bits. With w 800, h 600 and an
        // area of 1600 by 900, 720000 < 960000, so the area is wider and mY = (600 -
        // 900*800/1600)/2 = 75.
        if (ah * w < aw * h)
            mY = static_cast<int>((h - ah * w / aw) / 2);
        else
            mX = static_cast<int>((w - aw * h / ah) / 2);
    }
    L = kStripWidth;
    // The strip sits just inside the margins and runs from mY down to h - mY.
    strip = {mX, mY, mX + kStripWidth, h - mY};
}

bool CLayoutGeometry::Compute(int mode, const Input& in)
{
    const GridPlan* plan = CLayoutGrid::Plan(mode);
    if (plan == nullptr)
        return false;
    // Every output is reset so that nothing from the previous mode survives.
    main = secondary = strip = PlayerRect{};
    cells.fill(PlayerRect{});
    splitForScreen = chatShown = false;
    content = in.content;
    windows = plan->windows;
    ComputeMargins(in);
    const int bottom = in.clientHeight - mY;
    // The grid covers the area right of the strip, inside the margins on every side.
    const CLayoutGrid grid(L + mX, mY, in.clientWidth - 2 * mX - L, in.clientHeight - 2 * mY, plan->units);
    main = grid.Place(plan->main);
    for (int i = 0; i < plan->cellCount; ++i)
        cells[static_cast<std::size_t>(i)] = grid.Place(plan->cells[static_cast<std::size_t>(i)]);
    int splitN = 4;
    switch (mode) {
    // Mode 2's main area reaches all the way down to the lower margin.
    case 2: main.bottom = bottom; break;
    case 7:
        if (content == 2)
            content = 4;
        // The two cells are fixed in height: on a low strip they end with it.
        for (int k = 0; k < 2; ++k) {
            PlayerRect& r = cells[static_cast<std::size_t>(k)];
            r = CLayoutGrid::ColumnWindow(k, mX, mY, kStripWidth);
            r.top = std::min(r.top, bottom);
            r.bottom = std::min(r.bottom, bottom);
        }
        // What is left of the strip lies below the two cells.
        strip = {mX, cells[1].bottom, mX + kStripWidth, bottom};
        break;
    case 9:
        // Cells 11 to 14 are stretched down to the lower margin.
        for (int k = 11; k < 15; ++k)
            cells[static_cast<std::size_t>(k)].bottom = bottom;
        break;
    case 10:
        main.bottom = bottom;
        // Mode 10 splits its main area at two thirds instead of three quarters.
        splitN = 3;
        break;
    case CLayoutGrid::kTwoPictures: {
        const CLayoutGrid::Pictures p =
            CLayoutGrid::TwoPictures((in.clientWidth - 2 * mX - L) / 2, in.clientHeight - 2 * mY);
        main = {L + mX + p.dx, mY + p.dy, L + mX + p.dx + p.width, mY + p.dy + p.height};
        cells[0] = {main.right, main.top, main.right + p.width, main.bottom};
        break;
    }
    }
    // Only formats 2, 4 and 6 produce a secondary rectangle.
    Split(in, 1, splitN);
    // A window narrower than the strip cannot hold it; nothing may reach past the client area.
    const GridRect client{0, 0, std::max(in.clientWidth, 0), std::max(in.clientHeight, 0)};
    for (PlayerRect* r : {&main, &secondary, &strip})
        CLayoutGrid::ClipTo(*r, client);
    for (PlayerRect& r : cells)
        CLayoutGrid::ClipTo(r, client);
    return true;
}

void CLayoutGeometry::Split(const Input& in, int a, int n)
{
    const bool splitFlagSet = in.splitFlag == 1;
    const int bottom = in.clientHeight - mY;
    if (in.format == 2 || in.format == 4) {
        if (!splitFlagSet && (content == 2 || content == 8)) {
            // The lower part of the main area (n - a)/n of its height down.
            secondary = main;
            // For example, with main top 0, height 600 and n 4, the split falls at 600*3/4 = 450:
            // main keeps 0 to 450 and the secondary rectangle takes 450 to 600.
            secondary.top = main.bottom = main.top + main.Height() * (n - a) / n;
            splitForScreen = true;
        }
        return;
    }
    if (in.format != 6)
        return;
    if (in.chatPlacement == kChatInStrip) {
        secondary = strip;
        // The strip keeps its upper part; the chat takes everything from half the client height
        // down to the strip's old bottom.
        secondary.top = strip.bottom = in.clientHeight / 2;
        chatShown = true;
    } else if (in.chatPlacement == kChatBelowMain) {
        // Modes 2 and 7 give the lowest quarter of the main area to the chat.
        main.bottom = main.top + 3 * main.Height() / 4;
        // The chat runs from the shortened main area down to the lower margin.
        secondary = {main.left, main.bottom, main.right, bottom};
        chatShown = true;
    }
}
