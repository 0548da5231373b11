#pragma once
// The twelve video layouts, shared by the client's video area and the player's: for each
// layout id the grid the video area is cut into, the main display's block on it and the
// small windows' blocks in window order. A caller maps the blocks onto its own area (its
// origin and size) and keeps its own frame around it: the client its panels and the
// pixel overlaps between windows, the player its letterbox and recordings strip.
// Qt-free arithmetic, no state.

#include <array>

struct GridRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const GridRect&) const = default;
};

// A block of whole grid units: column x, row y, w units wide, h units high.
struct GridBlock {
    int x = 0, y = 0, w = 0, h = 0;
};

struct GridPlan {
    static constexpr int kMaxCells = 16;
    int units = 1;    // units per side
    int windows = 1;  // windows the layout shows, the main display included
    GridBlock main;
    int cellCount = 0;
    std::array<GridBlock, kMaxCells> cells{};
};

class CLayoutGrid {
public:
    static constexpr int kLayouts = 12;
    // Main display over the whole grid, windows 0 and 1 in the left column.
    static constexpr int kTraining = 7;
    // Two 4:3 pictures side by side: the main display and window 0.
    static constexpr int kTwoPictures = 11;

    // The plan of a layout id; nullptr above 11.
    static const GridPlan* Plan(int layout);

    // A grid of `units` per side over the area (x0, y0, width, height); units truncate.
    CLayoutGrid(int x0, int y0, int width, int height, int units);

    int UnitWidth() const { return m_a; }
    int UnitHeight() const { return m_b; }
    int X(int column) const { return m_x0 + column * m_a; }
    int Y(int row) const { return m_y0 + row * m_b; }
    GridRect Place(const GridBlock& block) const;

    // The training layout's left column: window k (from 0) of a column `width` wide that
    // starts at (left, top); each a 4:3 picture, 3 * width / 4 high.
    static GridRect ColumnWindow(int k, int left, int top, int width);

    // The two-picture layout's pictures in a half `halfWidth` wide and `height` high: the
    // largest 4:3 size and its offset inside the half.
    struct Pictures {
        int width = 0, height = 0, dx = 0, dy = 0;
    };
    static Pictures TwoPictures(int halfWidth, int height);

    // Keeps r inside (left, top, right, bottom); an inverted rectangle becomes empty.
    static void ClipTo(GridRect& r, const GridRect& bounds);

private:
    int m_x0, m_y0, m_a, m_b;
};
