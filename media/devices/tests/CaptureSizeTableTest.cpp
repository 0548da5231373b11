// The standard-size table: which of the seven sizes a capability supports, and GetSize.

#include <gtest/gtest.h>

#include "media/devices/CaptureSizeTable.h"

namespace {

struct SizeCase {
    const char* name;
    // The capability's smallest and largest size and its width and height steps; a step of 0 means
    // only the two ends count.
    int minW, minH, maxW, maxH, gx, gy;
    std::vector<int> supported;  // indexes into the seven sizes
};
// Lets gtest name a failing case instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SizeTable : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeTable, MarksTheSizesOnTheGrid)
{
    const SizeCase& c = GetParam();
    CCaptureSizeTable table;
    // In ZeroGranularityTakesEnds the range ends 176x144 and 640x480 give indexes 0 and 3;
    // FixedQvga shows that 320x240 is index 1.
    table.MarkSupportedSizes(c.minW, c.minH, c.maxW, c.maxH, c.gx, c.gy);
    std::vector<int> got;
    for (int i = 0; i < CCaptureSizeTable::kSizes; ++i)
        if (table.Supported(i))
            got.push_back(i);
    EXPECT_EQ(got, c.supported);
    EXPECT_EQ(table.Count(), static_cast<int>(c.supported.size()));
}

INSTANTIATE_TEST_SUITE_P(Capabilities, SizeTable,
                         testing::Values(SizeCase{"Range160To640Step8", 160, 120, 640, 480, 8, 8, {0, 1, 2, 3}},
                                         SizeCase{"FixedQvga", 320, 240, 320, 240, 0, 0, {1}},
                                         SizeCase{"ZeroGranularityTakesEnds", 176, 144, 640, 480, 0, 0, {0, 3}},
                                         SizeCase{
                                             "Step16From176MissesSvga", 176, 144, 800, 600, 16, 16, {0, 1, 2, 3, 4, 5}},
                                         SizeCase{"Full", 1, 1, 1920, 1080, 1, 1, {0, 1, 2, 3, 4, 5, 6}}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(SizeTable, GetSizeGivesTheSupportedSizesAndMinusOnePastThem)
{
    CCaptureSizeTable table;
    // Marks from separate calls add up, so this table supports both 320x240 and 640x480.
    table.MarkSupportedSizes(320, 240, 320, 240, 0, 0);
    table.MarkSupportedSizes(640, 480, 640, 480, 0, 0);
    int out[2] = {-5, -5};
    // Get numbers only the supported sizes, so index 1 yields 640x480, the second supported one,
    // and returns the index it was given.
    EXPECT_EQ(table.Get(0, out), 0);
    EXPECT_EQ(out[0], 320);
    EXPECT_EQ(out[1], 240);
    EXPECT_EQ(table.Get(1, out), 1);
    EXPECT_EQ(out[0], 640);
    out[0] = out[1] = -5;
    EXPECT_EQ(table.Get(3, out), -1) << "past the supported count";
    // A refused index leaves out untouched.
    EXPECT_EQ(out[0], -5);
    EXPECT_EQ(table.Get(7, out), -1);
    EXPECT_EQ(table.Get(-1, out), -1);
    EXPECT_EQ(out[1], -5);
}

}  // namespace
