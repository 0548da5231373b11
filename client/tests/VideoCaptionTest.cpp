// The member's caption on a video window at every size: the renderer stamps it into the
// picture at the picture's own scale, so where a window shows the picture smaller than its
// source the window draws the caption again at its own scale, over the shrunk one; where the
// picture is shown at or above its size the stamped caption stands alone.

#include <gtest/gtest.h>

#include <QApplication>

#include "client/panels/Qdlgbase.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/VideoWindowFakes.h"

using namespace videotest;

namespace {

struct CaptionCase {
    int windowWidth, windowHeight;
    bool drawnByWindow;
};

class VideoCaption : public ::testing::TestWithParam<CaptionCase> {
protected:
    static void SetUpTestSuite() { logintest::EnsureApp(); }
    maintest::ClientDir dir{"English"};
    FakeControl control;
};

bool CaptionBlue(QRgb c)
{
    return qBlue(c) > 200 && qBlue(c) > qRed(c) + 60;
}

// Rows and pixels of the window's own caption colour in the top-left corner.
std::pair<int, int> CaptionPixels(const QImage& shot)
{
    int pixels = 0, top = -1, bottom = -1;
    for (int y = 0; y < std::min(shot.height(), 30); ++y)
        for (int x = 0; x < std::min(shot.width(), 90); ++x)
            if (CaptionBlue(shot.pixel(x, y))) {
                ++pixels;
                top = top < 0 ? y : top;
                bottom = y;
            }
    return {pixels, top < 0 ? 0 : bottom - top + 1};
}

}  // namespace

TEST_P(VideoCaption, ReadableAtEveryWindowSize)
{
    const CaptionCase c = GetParam();
    Qdlgbase window(nullptr);
    window.resize(c.windowWidth, c.windowHeight);
    window.show();
    ASSERT_TRUE(maintest::WaitUntil([&] { return window.width() == c.windowWidth; }, 5000));
    window.SetMemberID(13);
    window.SetRecvTag(77);
    window.SetVideoRemote(&control.view, &control);
    window.OnRecVideoDataMsg("Li Na");

    // A flat grey 352x288 picture: any caption-blue pixel is the window's own caption.
    QImage picture(352, 288, QImage::Format_RGB32);
    picture.fill(qRgb(128, 128, 128));
    PresentFromRenderer(&window, picture);
    ASSERT_TRUE(maintest::WaitUntil([&] { return window.HasPicture(); }, 5000));
    QApplication::processEvents();

    const auto [pixels, rows] = CaptionPixels(window.grab().toImage());
    if (c.drawnByWindow) {
        EXPECT_GT(pixels, 20) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_GE(rows, 7) << "a caption of readable height";
    } else {
        EXPECT_EQ(pixels, 0) << "the stamped caption is readable as it is";
    }

    // With the name switched off, no caption at all.
    window.OnCommand(32807);
    ASSERT_FALSE(window.IsShowName());
    window.repaint();
    EXPECT_EQ(CaptionPixels(window.grab().toImage()).first, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoCaption,
                         ::testing::Values(CaptionCase{90, 70, true}, CaptionCase{180, 140, true},
                                           CaptionCase{268, 174, true}, CaptionCase{352, 289, true},
                                           CaptionCase{352, 290, false}, CaptionCase{700, 600, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.windowWidth) + "x" +
                                    std::to_string(info.param.windowHeight);
                         });
