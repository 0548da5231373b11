// The twelve layouts' plans: every grid layout covers its grid once with the main display
// and its windows, except the strip under the main display that layouts 2 and 10 leave to
// their caller; clipping keeps rectangles inside their bounds.

#include <gtest/gtest.h>

#include <vector>

#include "common/LayoutGrid.h"

TEST(LayoutGrid, GridLayoutsCoverTheirGridOnce)
{
    const int expectedWindows[CLayoutGrid::kLayouts] = {1, 4, 5, 6, 8, 10, 13, 3, 9, 16, 4, 2};
    for (int id = 0; id < CLayoutGrid::kLayouts; ++id) {
        const GridPlan* plan = CLayoutGrid::Plan(id);
        ASSERT_NE(plan, nullptr) << id;
        EXPECT_EQ(plan->windows, expectedWindows[id]) << id;
        if (id == CLayoutGrid::kTraining || id == CLayoutGrid::kTwoPictures)
            continue;  // their windows are placed beside or inside the grid
        EXPECT_EQ(plan->cellCount + 1, plan->windows) << id;
        std::vector<int> covered(static_cast<std::size_t>(plan->units * plan->units), 0);
        auto cover = [&](const GridBlock& b) {
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x) {
                    ASSERT_TRUE(x >= 0 && y >= 0 && x < plan->units && y < plan->units) << id;
                    ++covered[static_cast<std::size_t>(y * plan->units + x)];
                }
        };
        cover(plan->main);
        for (int i = 0; i < plan->cellCount; ++i)
            cover(plan->cells[static_cast<std::size_t>(i)]);
        const bool stripUnderMain = id == 2 || id == 10;
        for (int y = 0; y < plan->units; ++y)
            for (int x = 0; x < plan->units; ++x) {
                const bool underMain =
                    stripUnderMain && x < plan->main.x + plan->main.w && y >= plan->main.y + plan->main.h;
                EXPECT_EQ(covered[static_cast<std::size_t>(y * plan->units + x)], underMain ? 0 : 1)
                    << "layout " << id << " unit " << x << "," << y;
            }
    }
    EXPECT_EQ(CLayoutGrid::Plan(12), nullptr);
    EXPECT_EQ(CLayoutGrid::Plan(-1), nullptr);
}

TEST(LayoutGrid, ClipKeepsRectanglesInsideTheirBounds)
{
    struct Case {
        GridRect in, bounds, out;
    };
    const Case cases[] = {
        {{10, 10, 50, 50}, {0, 0, 100, 100}, {10, 10, 50, 50}},
        {{-5, 90, 105, 103}, {0, 0, 100, 100}, {0, 90, 100, 100}},
        {{205, 81, 410, 300}, {0, 0, 150, 90}, {150, 81, 150, 90}},  // wholly outside: empty
        {{60, 60, 40, 40}, {0, 0, 100, 100}, {60, 60, 60, 60}},      // inverted: empty
        {{10, 10, 50, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        GridRect r = c.in;
        CLayoutGrid::ClipTo(r, c.bounds);
        EXPECT_EQ(r, c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
    }
}
