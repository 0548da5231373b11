// Where a main window opens: the whole work area, or the place QV_WINDOW_PLACE names, never
// narrower or shorter than the window's least size; windows that overlap leave the menu bars
// at the tops of the earlier ones uncovered.

#include <gtest/gtest.h>

#include "common/ui/WindowPlace.h"
#include "platform/tests/ScopedEnv.h"

namespace {

const QSize kClientLeast(920, 690);

TEST(WindowPlace, MainWindowAreaTakesThePlaceTheEnvironmentNames)
{
    const struct {
        const char* place;  // null: not set
        QRect work;
        QRect area;
    } rows[] = {
        {nullptr, QRect(0, 0, 1920, 1050), QRect(0, 0, 1920, 1050)},
        {"left", QRect(0, 0, 1920, 1050), QRect(0, 0, 960, 1050)},
        {"right", QRect(0, 0, 1920, 1050), QRect(960, 0, 960, 1050)},
        {"1", QRect(0, 30, 1921, 1050), QRect(961, 30, 960, 1050)},
        // A third window in the middle, below both menu bars.
        {"2", QRect(0, 0, 1920, 1050), QRect(480, 128, 960, 922)},
        // Halves narrower than the least width overlap: the later one starts lower.
        {"left", QRect(0, 0, 1600, 900), QRect(0, 0, 920, 900)},
        {"right", QRect(0, 0, 1600, 900), QRect(680, 64, 920, 836)},
        {"2", QRect(0, 0, 1600, 900), QRect(340, 128, 920, 772)},
        {"3", QRect(0, 0, 1600, 900), QRect(0, 192, 920, 708)},
        // Never shorter than the least height.
        {"2", QRect(0, 0, 1280, 800), QRect(180, 110, 920, 690)},
        // A screen narrower than that: the whole width.
        {"right", QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},
        {"middle", QRect(0, 0, 1920, 1050), QRect(0, 0, 1920, 1050)},
    };
    for (const auto& row : rows) {
        qv::test::ScopedEnv env({{"QV_WINDOW_PLACE", row.place}});
        EXPECT_EQ(MainWindowArea(row.work, kClientLeast), row.area) << (row.place ? row.place : "unset");
    }
}

TEST(WindowPlace, OnA1600By900ScreenNoWindowCoversTheMenusOfAnother)
{
    const QRect work(0, 0, 1600, 900);
    // The title bar (when a window manager draws one) and the menu bar of a client.
    const int menuBand = 30 + 26;
    std::vector<QRect> windows;
    for (const char* place : {"0", "1", "2"}) {
        qv::test::ScopedEnv env({{"QV_WINDOW_PLACE", place}});
        windows.push_back(MainWindowArea(work, kClientLeast));
    }
    {
        qv::test::ScopedEnv env({{"QV_WINDOW_PLACE", "0"}});
        windows.push_back(SecondaryWindowArea(work, QSize(800, 600)));  // the recording player
    }
    for (std::size_t later = 0; later < windows.size(); ++later) {
        EXPECT_TRUE(work.contains(windows[later])) << later;
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const QRect band(windows[earlier].topLeft(), QSize(windows[earlier].width(), menuBand));
            EXPECT_FALSE(windows[later].intersects(band)) << later << " covers the menus of " << earlier;
        }
        if (later > 0) {
            EXPECT_NE(windows[later].topLeft(), windows[later - 1].topLeft()) << later;
        }
    }
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(windows[i].size().expandedTo(kClientLeast), windows[i].size()) << i;
}

TEST(WindowPlace, SecondaryWindowOnlyBesideNamedPlaces)
{
    {
        qv::test::ScopedEnv env({{"QV_WINDOW_PLACE", nullptr}});
        EXPECT_TRUE(SecondaryWindowArea(QRect(0, 0, 1600, 900), QSize(800, 600)).isNull());
    }
    qv::test::ScopedEnv env({{"QV_WINDOW_PLACE", "left"}});
    EXPECT_EQ(SecondaryWindowArea(QRect(0, 0, 1600, 900), QSize(800, 600)), QRect(400, 300, 800, 600));
    EXPECT_EQ(SecondaryWindowArea(QRect(0, 20, 700, 500), QSize(800, 600)), QRect(0, 20, 700, 500));
}

}  // namespace
