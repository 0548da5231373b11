// The video area of the main window: for the window's real client area every layout
// puts the main display and the video windows on the layout's rectangles, and layouts 1,
// 2 and 9 are saved for a person to look at (QUVELAN_SHOT_DIR) with test-pattern pictures
// presented through each window's render target and Chinese member names as captions,
// in Chinese and in English.

#include <gtest/gtest.h>

#include <QApplication>

#include "client/panels/DlgControlPanel.h"
#include "client/panels/Qdlgbase.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/TextFit.h"
#include "client/tests/VideoWindowFakes.h"

using namespace maintest;
using namespace videotest;

namespace {

// Turns a layout rectangle given by its edges into the position-and-size form that
// QWidget::geometry() returns, so the two can be compared directly.
QRect Expected(const LayoutRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// One caption per video window, used at the same index as the window. The assign loop reads
// QDlgMain::kVideoWindows entries, so there must be at least that many names.
const char* const kNames[] = {"张伟", "李娜", "王芳", "刘洋", "陈静", "杨磊", "赵敏", "黄勇", "周杰",
                              "吴霞", "徐涛", "孙丽", "马超", "朱琳", "胡军", "郭燕", "何平"};

// Parameterised by language, so every layout check and shot runs once for each entry of
// textfit::kLanguages.
class VideoArea : public ::testing::TestWithParam<textfit::Language> {};

}  // namespace

TEST_P(VideoArea, LayoutsPlaceTheWindowsAndShowThePictures)
{
    ClientDir dir(GetParam().name);
    logintest::MessageCapture messages;
    OfflineFrame frame;
    frame.Create();
    frame.resize(1280, 800);
    // The geometry checks below build their input from width() and height(). The resize must
    // therefore have settled before any layout is computed.
    ASSERT_TRUE(WaitUntil([&] { return frame.width() == 1280 && frame.height() == 800; }, 5000));

    // Seventeen members' cameras, each presented by a renderer thread into its window.
    std::vector<std::unique_ptr<FakeView>> views;
    for (int i = 0; i < QDlgMain::kVideoWindows; ++i) {
        // Distinct media ids 12, 16, 20 … 76 for windows 0 to 16, four apart.
        const WORD mediaId = static_cast<WORD>(12 + 4 * i);
        Qdlgbase* window = frame.AssignVideoWindow(mediaId, 1);
        ASSERT_NE(window, nullptr);
        views.push_back(std::make_unique<FakeView>());
        frame.SetVideoView(mediaId, kNames[i], views.back().get(), nullptr);
        EXPECT_EQ(views.back()->caption, kNames[i]);
    }
    // With every window assigned, an eighteenth media id has no window left.
    EXPECT_EQ(frame.AssignVideoWindow(200, 1), nullptr) << "seventeen windows, all taken";

    // Layouts 1, 2 and 9 come first, since only they get pictures and shots below.
    for (int id : {1, 2, 9, 0, 3, 4, 5, 6, 8, 10, 11}) {
        frame.SetLayout(id);
        const LayoutGeometry& g = frame.Geometry();
        LayoutInput in;
        // This rebuilds the input the frame itself should use: the whole client area, with the
        // control panel's height as the top margin.
        in.client = {0, 0, frame.width(), frame.height()};
        in.top = static_cast<WORD>(frame.ControlPanel()->height());
        EXPECT_TRUE(g == CVideoLayout::Compute(static_cast<BYTE>(id), in)) << "layout " << id;
        EXPECT_EQ(frame.VideoWindow(0)->geometry(), Expected(g.main)) << "layout " << id;
        // A zero-width rectangle is a slot this layout does not use. Window i + 1 holds video
        // rectangle i, because window 0 is the main display.
        for (int i = 0; i < kLayoutVideoRects; ++i) {
            if (g.video[i].Width() > 0) {
                EXPECT_EQ(frame.VideoWindow(i + 1)->geometry(), Expected(g.video[i])) << "layout " << id << " V" << i;
            }
        }
        EXPECT_EQ(frame.LayoutState().bLayoutId, id);
        EXPECT_EQ(frame.LayoutState().wVideoWidth, g.videoWidth);
        if (id != 1 && id != 2 && id != 9)
            continue;
        for (int i = 0; i < QDlgMain::kVideoWindows; ++i) {
            Qdlgbase* window = frame.VideoWindow(i);
            // Hidden windows, and windows under 10 px wide, get no picture. The wait below skips
            // them by the same test.
            if (!window->isVisible() || window->width() < 10)
                continue;
            LONG w = 0, h = 0;
            window->GetClientRect(&w, &h);
            // The picture is the client size less 2, at least 64 x 48, and rounded down to even by
            // & ~1. For example, a 269 x 173 client gives a 266 x 170 picture.
            PresentFromRenderer(window, PatternPicture(std::max<LONG>(64, w - 2) & ~1, std::max<LONG>(48, h - 2) & ~1,
                                                       static_cast<std::uint32_t>(i), window->GetDisplayText()));
        }
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (int i = 0; i < QDlgMain::kVideoWindows; ++i)
                    if (frame.VideoWindow(i)->isVisible() && frame.VideoWindow(i)->width() >= 10 &&
                        !frame.VideoWindow(i)->HasPicture())
                        return false;
                return true;
            },
            5000));
        // Runs the pending paints so the saved shot shows the pictures.
        QApplication::processEvents();
        logintest::SaveShot(&frame, QStringLiteral("video_layout_%1_%2").arg(id).arg(GetParam().shot));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, VideoArea, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });
