// Where a main window opens: the whole work area, or the half QV_WINDOW_PLACE names, never
// narrower than the window's least width.

#include <gtest/gtest.h>

#include "common/ui/WindowPlace.h"
#include "platform/tests/ScopedEnv.h"

namespace {

TEST(WindowPlace, MainWindowAreaTakesTheHalfTheEnvironmentNames)
{
    const struct {
        const char* place;  // null: not set
        QRect work;
        QRect area;
    } rows[] = {
        {nullptr, QRect(0, 0, 1920, 1050), QRect(0, 0, 1920, 1050)},
        {"left", QRect(0, 0, 1920, 1050), QRect(0, 0, 960, 1050)},
        {"right", QRect(0, 0, 1920, 1050), QRect(960, 0, 960, 1050)},
        {"right", QRect(0, 30, 1921, 1050), QRect(961, 30, 960, 1050)},
        // Halves narrower than the least width overlap in the middle.
        {"left", QRect(0, 0, 1280, 800), QRect(0, 0, 920, 800)},
        {"right", QRect(0, 0, 1280, 800), QRect(360, 0, 920, 800)},
        // A screen narrower than that: the whole of it.
        {"right", QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},
        {"middle", QRect(0, 0, 1920, 1050), QRect(0, 0, 1920, 1050)},
    };
    for (const auto& row : rows) {
        qv::test::ScopedEnv env({{"QV_WINDOW_PLACE", row.place}});
        EXPECT_EQ(MainWindowArea(row.work, 920), row.area) << (row.place ? row.place : "unset");
    }
}

}  // namespace
