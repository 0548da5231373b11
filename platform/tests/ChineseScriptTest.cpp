// Chinese text between its simplified and traditional forms: both ways for mixed text,
// characters without another form and other scripts unchanged, and a round trip.

#include "platform/ChineseScript.h"

#include <gtest/gtest.h>

namespace {

struct FormCase {
    const char16_t* simplified;
    const char16_t* traditional;
};

const FormCase kForms[] = {
    {u"会议发言", u"會議發言"},
    {u"系统消息：开始开会", u"系統消息：開始開會"},
    {u"大家好", u"大家好"},  // the same in both forms
    {u"Hello, room 7!", u"Hello, room 7!"},
    {u"", u""},
};

TEST(ChineseScript, MapsEachWayAndLeavesTheRestAlone)
{
    for (const FormCase& c : kForms) {
        EXPECT_EQ(qv::ToTraditionalChinese(c.simplified), c.traditional);
        EXPECT_EQ(qv::ToSimplifiedChinese(c.traditional), c.simplified);
        EXPECT_EQ(qv::ToSimplifiedChinese(qv::ToTraditionalChinese(c.simplified)), c.simplified);
    }
    // Text already in the target form stays as it is.
    EXPECT_EQ(qv::ToTraditionalChinese(u"會議"), u"會議");
    EXPECT_EQ(qv::ToSimplifiedChinese(u"会议"), u"会议");
}

}  // namespace
