#include "common/LayoutGrid.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr GridPlan Make(int units, int windows, GridBlock main, std::initializer_list<GridBlock> cells)
{
    GridPlan p;
    p.units = units;
    p.windows = windows;
    p.main = main;
    for (const GridBlock& c : cells)
        p.cells[p.cellCount++] = c;
    return p;
}

// One unit at (x, y).
constexpr GridBlock U(int x, int y)
{
    return {x, y, 1, 1};
}

// Window order is what members are placed by, on screen and in recordings: keep it.
// Layouts 2 and 10 leave the strip under the main display to the caller (the client's
// chat, the player's taller main area).
constexpr GridPlan kPlans[CLayoutGrid::kLayouts] = {
    Make(1, 1, {0, 0, 1, 1}, {}),
    Make(2, 4, U(0, 0), {U(1, 0), U(0, 1), U(1, 1)}),
    Make(4, 5, {0, 0, 3, 3}, {U(3, 0), U(3, 1), U(3, 2), U(3, 3)}),
    Make(3, 6, {0, 0, 2, 2}, {U(2, 0), U(2, 1), U(2, 2), U(1, 2), U(0, 2)}),
    Make(4, 8, {0, 0, 3, 3}, {U(3, 0), U(3, 1), U(3, 2), U(3, 3), U(2, 3), U(1, 3), U(0, 3)}),
    Make(4, 10, {0, 1, 2, 2}, {{2, 1, 2, 2}, U(0, 0), U(1, 0), U(2, 0), U(3, 0), U(0, 3), U(1, 3), U(2, 3), U(3, 3)}),
    Make(4, 13, {1, 1, 2, 2},
         {U(0, 0), U(1, 0), U(2, 0), U(3, 0), U(0, 1), U(0, 2), U(3, 1), U(3, 2), U(0, 3), U(1, 3), U(2, 3), U(3, 3)}),
    // Training: windows 0 and 1 sit in the left column (ColumnWindow), not on the grid.
    Make(1, 3, {0, 0, 1, 1}, {}),
    Make(3, 9, U(0, 0), {U(1, 0), U(2, 0), U(0, 1), U(1, 1), U(2, 1), U(0, 2), U(1, 2), U(2, 2)}),
    Make(4, 16, U(0, 0),
         {U(1, 0), U(2, 0), U(3, 0), U(0, 1), U(1, 1), U(2, 1), U(3, 1), U(0, 2), U(1, 2), U(2, 2), U(3, 2), U(0, 3),
          U(1, 3), U(2, 3), U(3, 3)}),
    Make(3, 4, {0, 0, 2, 2}, {U(2, 0), U(2, 1), U(2, 2)}),
    // Two pictures: TwoPictures sizes them inside the two halves.
    Make(2, 2, U(0, 0), {U(1, 0)}),
};

}  // namespace

const GridPlan* CLayoutGrid::Plan(int layout)
{
    return layout >= 0 && layout < kLayouts ? &kPlans[layout] : nullptr;
}

CLayoutGrid::CLayoutGrid(int x0, int y0, int width, int height, int units)
    : m_x0(x0), m_y0(y0), m_a(width / std::max(units, 1)), m_b(height / std::max(units, 1))
{}

GridRect CLayoutGrid::Place(const GridBlock& block) const
{
    return {X(block.x), Y(block.y), X(block.x + block.w), Y(block.y + block.h)};
}

GridRect CLayoutGrid::ColumnWindow(int k, int left, int top, int width)
{
    const int t = (3 * width) / 4;
    return {left, top + k * t, left + width, top + (k + 1) * t};
}

CLayoutGrid::Pictures CLayoutGrid::TwoPictures(int halfWidth, int height)
{
    Pictures p{halfWidth, height, 0, 0};
    if (3 * halfWidth < 4 * height) {
        p.height = (3 * halfWidth) / 4;
        p.dy = (height - p.height) / 2;
    } else if (3 * halfWidth > 4 * height) {
        p.width = (4 * height) / 3;
        p.dx = (halfWidth - p.width) / 2;
    }
    return p;
}

void CLayoutGrid::ClipTo(GridRect& r, const GridRect& bounds)
{
    r.left = std::clamp(r.left, bounds.left, std::max(bounds.left, bounds.right));
    r.right = std::clamp(r.right, r.left, std::max(r.left, bounds.right));
    r.top = std::clamp(r.top, bounds.top, std::max(bounds.top, bounds.bottom));
    r.bottom = std::clamp(r.bottom, r.top, std::max(r.top, bounds.bottom));
}
