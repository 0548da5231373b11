// Level meter, image strip, slider and its thumb, the three-part hover tip.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QWheelEvent>

#include "common/LangText.h"
#include "common/ui/LevelMeter.h"
#include "common/ui/PopupComposite.h"
#include "common/ui/SkinImageStrip.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinSlider.h"
#include "common/ui/SkinSliderThumb.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/tests/UiTestEnv.h"
#include "platform/Paths.h"

namespace {

// Each case sets a width and range, then a reading; lit is the expected lit width in pixels and
// kept is the position GetPos returns afterwards.
TEST(LevelMeter, LitWidth)
{
    uitest::EnsureApp();
    struct Case {
        int width, min, max, pos, lit, kept;
    } cases[] = {
        {62, 0, 100, 50, 31, 50},
        {62, 0, 100, 0, 0, 0},
        {62, 0, 100, 100, 62, 100},
        {73, 0, 100, 84, 61, 84},
        {73, 20, 120, 70, 36, 70},
        {73, 5, 5, 5, 0, 5},  // an empty range lights nothing
        // Readings outside the range are held at its ends, as a progress bar does.
        {62, 0, 100, 150, 62, 100},
        {62, 0, 100, -20, 0, 0},
        {73, 20, 120, 10, 0, 20},
    };
    // For 73 wide on 20..120 at 70, (70 - 20) / 100 * 73 = 36.5 and 36 is expected, so a
    // fractional width rounds down.
    for (const Case& c : cases) {
        CLevelMeter meter;
        meter.resize(c.width, 9);
        meter.SetRange(c.min, c.max);
        meter.SetPos(c.pos);
        EXPECT_EQ(meter.LitWidth(), c.lit) << c.width << " " << c.pos;
        EXPECT_EQ(meter.GetPos(), c.kept) << c.width << " " << c.pos;
    }
    // Narrowing the range after the position also clamps it: 90 becomes 50 once the range is
    // 0..50.
    CLevelMeter narrowed;
    narrowed.SetPos(90);
    narrowed.SetRange(0, 50);
    EXPECT_EQ(narrowed.GetPos(), 50);
}

TEST(LevelMeter, ColourTints)
{
    // Lighter adds 51 unless the sum would reach 256; darker subtracts 51 unless below 51.
    EXPECT_EQ(CLevelMeter::Lighter(RGB(0, 120, 215)), RGB(51, 171, 215));
    // 204 + 51 = 255 stays below 256 and applies; 205 + 51 = 256 leaves green unchanged.
    EXPECT_EQ(CLevelMeter::Lighter(RGB(204, 205, 255)), RGB(255, 205, 255));
    EXPECT_EQ(CLevelMeter::Darker(RGB(0, 120, 215)), RGB(0, 69, 164));
    // 50 is below 51 and stays; 51 - 51 = 0 and 52 - 51 = 1.
    EXPECT_EQ(CLevelMeter::Darker(RGB(50, 51, 52)), RGB(50, 0, 1));
    uitest::EnsureApp();
    CLevelMeter meter;
    // A fresh meter's base is the system highlight colour, from which the derived colours below
    // follow.
    EXPECT_EQ(meter.BaseColor(), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(meter.DerivedColor(3), RGB(153, 222, 215));  // lighter 3 of 0x D7 78 00
    // 0x0078D7 darkened twice: 120 - 51 - 51 = 18, 215 - 51 - 51 = 113, and 0 stays.
    EXPECT_EQ(meter.DerivedColor(5), RGB(0, 18, 113));
    EXPECT_EQ(meter.DerivedColor(7), RGB(132, 132, 132));
}

// Adds a 73x9 grey picture 308 and a 10x5 green picture 309, which the meter tests read as
// background and lit strip.
class MeterSkin : public uitest::HandSkinTest {
protected:
    void SetUp() override
    {
        HandSkinTest::SetUp();
        SolidBitmap(308, 73, 9, QColor(200, 200, 200));
        SolidBitmap(309, 10, 5, QColor(0, 200, 0));
        LoadSkin();
    }
};

TEST_F(MeterSkin, LitStripCoversTheTopFivePixels)
{
    CLevelMeter meter;
    meter.resize(73, 9);
    meter.SetRange(0, 100);
    meter.SetPos(0);
    QImage img = uitest::Grab(&meter);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(200, 200, 200));
    // At 100 rows 0..4 are lit across the full width while row 5 stays grey.
    meter.SetPos(100);
    img = uitest::Grab(&meter);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(72, 4), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(72, 5), QColor(200, 200, 200));
    // 50 on 73 pixels lights columns 0..35, 36 pixels, matching the rounded-down lit width.
    meter.SetPos(50);
    img = uitest::Grab(&meter);
    EXPECT_EQ(img.pixelColor(35, 2), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(36, 2), QColor(200, 200, 200));

    std::filesystem::remove(SkinFile("308.png"));
    CLevelMeter bare;  // no background picture: nothing drawn, nothing fails
    bare.resize(73, 9);
    bare.SetPos(60);
    // The grab result is not checked; the call only has to complete.
    uitest::Grab(&bare);
}

// Adds a 60x20 strip 500 whose three frames have red 0, 100 and 200, a two-frame 501, a stacked
// 502, and horizontal (510, 511) and vertical (512, 513) channel pictures.
class StripSkin : public MeterSkin {
protected:
    void SetUp() override
    {
        MeterSkin::SetUp();
        QImage strip(60, 20, QImage::Format_ARGB32);
        for (int f = 0; f < 3; ++f)
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    strip.setPixelColor(f * 20 + x, y, QColor(f * 100, 50, 50));
        strip.save(QString::fromStdString(SkinFile("500.png")), "PNG");
        SolidBitmap(501, 40, 12, QColor(10, 10, 10));  // two 20-wide frames
        SolidBitmap(502, 20, 60, QColor(1, 1, 1));     // stacked
        SolidBitmap(510, 120, 12, QColor(220, 220, 220));
        SolidBitmap(511, 120, 12, QColor(0, 0, 200));
        SolidBitmap(512, 20, 110, QColor(220, 220, 220));  // vertical channel
        SolidBitmap(513, 20, 110, QColor(0, 0, 200));
    }
};

TEST_F(StripSkin, FramesOfAStrip)
{
    // Frame sizes of 0 and 0 take the whole picture as one frame; a 0 width with a height stacks
    // frames vertically, 60 / 20 = 3 for picture 502.
    CSkinImageStrip three(500, 20, 20);
    EXPECT_EQ(three.FrameCount(), 3);
    EXPECT_FALSE(three.IsVertical());
    CSkinImageStrip whole(500, 0, 0);
    EXPECT_EQ(whole.FrameCount(), 1);
    CSkinImageStrip stacked(502, 0, 20);
    EXPECT_TRUE(stacked.IsVertical());
    EXPECT_EQ(stacked.FrameCount(), 3);

    QRect r;
    // With true, frame 2 of 20-wide frames starts at 2 * 20 = 40.
    EXPECT_TRUE(three.GetFrameRect(&r, 2, true, nullptr));
    EXPECT_EQ(r, QRect(40, 0, 20, 20));
    const QPoint offset(5, 6);
    // With false and an offset, frame 1 at x 20 shifted by (5, 6) gives (25, 6).
    EXPECT_TRUE(three.GetFrameRect(&r, 1, false, &offset));
    EXPECT_EQ(r, QRect(25, 6, 20, 20));
    EXPECT_TRUE(stacked.GetFrameRect(&r, 1, true, nullptr));
    EXPECT_EQ(r, QRect(0, 20, 20, 20));
    // Frame 3 of a three-frame strip is out of range, so the call returns false.
    EXPECT_FALSE(three.GetFrameRect(&r, 3, true, nullptr));

    QImage canvas(20, 20, QImage::Format_RGB32);
    QPainter g(&canvas);
    EXPECT_TRUE(three.DrawFrame(&g, 2, false, nullptr));
    EXPECT_FALSE(three.DrawFrame(&g, 3, false, nullptr));
    g.end();
    // Frame 2's colour (200, 50, 50) lands at the canvas origin.
    EXPECT_EQ(canvas.pixelColor(10, 10), QColor(200, 50, 50));

    // An id with no picture gives zero frames, so even frame 0 is refused.
    CSkinImageStrip missing(999, 9, 12);
    EXPECT_EQ(missing.FrameCount(), 0);
    EXPECT_FALSE(missing.GetFrameRect(&r, 0, true, nullptr));
}

TEST_F(StripSkin, ThumbFramesOnHoverPressAndLeave)
{
    // Expected frames per step: three frames show 1 on hover, 2 pressed, 1 on release and 0 after
    // leaving; two frames skip the pressed frame; one frame never changes.
    struct Case {
        int id, frameWidth;
        int hover, pressed, released, left;
    } cases[] = {
        {500, 20, 1, 2, 1, 0},  // three frames
        {501, 20, 1, 0, 1, 0},  // two frames never show a pressed frame
        {501, 0, 0, 0, 0, 0},   // one frame always shows frame 0
    };
    for (const Case& c : cases) {
        QWidget parent;
        auto* thumb = new CSkinSliderThumb(&parent);
        thumb->SetImage(c.id, c.frameWidth, 0);
        int commands = 0;
        QObject::connect(thumb, &CSkinSliderThumb::command, [&] { ++commands; });
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(thumb, &enter);
        EXPECT_EQ(thumb->CurrentFrame(), c.hover) << c.id << c.frameWidth;
        uitest::Press(thumb, QPoint(2, 2));
        EXPECT_EQ(thumb->CurrentFrame(), c.pressed);
        uitest::Release(thumb, QPoint(2, 2));
        EXPECT_EQ(thumb->CurrentFrame(), c.released);
        EXPECT_EQ(commands, 1);  // the command comes on release
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(thumb, &leave);
        EXPECT_EQ(thumb->CurrentFrame(), c.left);
    }
}

TEST_F(StripSkin, ClickOnTheChannelSelectsThatPosition)
{
    CSkinSlider slider;
    slider.SetChannelBitmaps(510, 511);
    // The slider takes the channel picture's 120x12 size, and its usable channel runs from 5 to
    // 115.
    EXPECT_EQ(slider.size(), QSize(120, 12));
    int first = 0, last = 0;
    slider.GetChannelRange(&first, &last);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 115);
    struct Case {
        int min, max, x, pos;
    } cases[] = {
        {0, 100, 60, 50},
        {0, 100, 5, 0},
        {0, 100, 115, 100},
        {0, 100, 0, 0},
        {0, 100, 119, 100},
        // The range minimum counts: half way along 20..120 is 70, not 50.
        {20, 120, 60, 70},
        {-50, 50, 60, 0},
    };
    for (const Case& c : cases) {
        slider.setRange(c.min, c.max);
        slider.setValue(c.min);
        uitest::Press(&slider, QPoint(c.x, 6));
        uitest::Release(&slider, QPoint(c.x, 6));
        EXPECT_EQ(slider.value(), c.pos) << c.min << ".." << c.max << " at " << c.x;
    }
    // A slider too short for a channel selects the minimum instead of dividing by zero.
    slider.resize(8, 12);
    slider.setRange(10, 90);
    slider.setValue(50);
    uitest::Press(&slider, QPoint(4, 6));
    uitest::Release(&slider, QPoint(4, 6));
    EXPECT_EQ(slider.value(), 10);
}

TEST_F(StripSkin, ThumbPlacementWheelAndPercentTip)
{
    CSkinSlider slider;
    slider.SetChannelBitmaps(510, 511);
    slider.SetThumbBitmap(500, 20, 20);
    // The second call is ignored, so the thumb keeps strip 500's three frames.
    slider.SetThumbBitmap(501, 20, 0);  // only once
    ASSERT_NE(slider.Thumb(), nullptr);
    EXPECT_EQ(slider.Thumb()->Strip()->FrameCount(), 3);
    slider.setRange(0, 100);
    slider.setValue(50);
    // Native thumb 4 wide centred on 60: left = 58 + (20 - 4) / 2 - 5.
    EXPECT_EQ(slider.NativeThumbRect(), QRect(58, 0, 4, 12));
    EXPECT_EQ(slider.ThumbPlacement(), QRect(61, 0, 20, 20));
    const QImage img = uitest::Grab(&slider);
    EXPECT_EQ(img.pixelColor(30, 6), QColor(0, 0, 200));       // before the thumb
    EXPECT_EQ(img.pixelColor(100, 6), QColor(220, 220, 220));  // after it
    EXPECT_EQ(slider.Thumb()->geometry(), QRect(61, 0, 20, 20));

    // A 120-unit vertical wheel step over the slider leaves the value at 50.
    QWheelEvent wheel(QPointF(30, 6), slider.mapToGlobal(QPointF(30, 6)), QPoint(0, 0), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&slider, &wheel);
    EXPECT_EQ(slider.value(), 50);

    // With the percent tip on, the value's text becomes the tooltip of both slider and thumb.
    slider.ShowPercentTip(true);
    slider.setValue(35);
    EXPECT_EQ(slider.TipText(), QStringLiteral("35%"));
    EXPECT_EQ(slider.toolTip(), QStringLiteral("35%"));
    EXPECT_EQ(slider.Thumb()->toolTip(), QStringLiteral("35%"));

    int released = 0;
    QObject::connect(&slider, &QAbstractSlider::sliderReleased, [&] { ++released; });
    // A press on the thumb reaches the slider, which follows the drag.
    uitest::Press(slider.Thumb(), QPoint(10, 5));
    uitest::SendMouse(slider.Thumb(), QEvent::MouseMove, QPoint(30, 5), Qt::NoButton, Qt::LeftButton);
    uitest::Release(slider.Thumb(), QPoint(30, 5));
    EXPECT_EQ(released, 1);
    // Dragging 20 pixels right raises the value, and sliderReleased fires once.
    EXPECT_GT(slider.value(), 35);
}

TEST_F(StripSkin, VerticalThumbPlacementAndChannel)
{
    // A vertical slider places the thumb along y and fills the part above it; a press near the
    // bottom selects the maximum.
    CSkinSlider slider(nullptr, Qt::Vertical);
    slider.SetChannelBitmaps(512, 513);
    EXPECT_EQ(slider.size(), QSize(20, 110));
    slider.SetThumbBitmap(500, 20, 20);
    slider.setRange(0, 100);
    slider.setValue(50);
    // Native thumb 4 high at 53; top = 53 + (20 - 4) / 2, across at the offset.
    EXPECT_EQ(slider.NativeThumbRect(), QRect(0, 53, 20, 4));
    EXPECT_EQ(slider.ThumbPlacement(), QRect(0, 61, 20, 20));
    // The offset shifts the thumb across the channel only; y stays 61.
    slider.SetThumbOffset(3);
    EXPECT_EQ(slider.ThumbPlacement(), QRect(3, 61, 20, 20));
    const QImage img = uitest::Grab(&slider);
    EXPECT_EQ(slider.Thumb()->geometry(), QRect(3, 61, 20, 20));
    EXPECT_EQ(img.pixelColor(1, 30), QColor(0, 0, 200));       // above the thumb: the filled part
    EXPECT_EQ(img.pixelColor(1, 100), QColor(220, 220, 220));  // below it
    uitest::Press(&slider, QPoint(10, 105));
    uitest::Release(&slider, QPoint(10, 105));
    EXPECT_EQ(slider.value(), 100);
}

TEST(SliderVertical, PositionAlongTheHeight)
{
    uitest::EnsureApp();
    CSkinSlider slider(nullptr, Qt::Vertical);
    slider.resize(12, 110);
    slider.setRange(0, 100);
    // Without channel pictures, 55 of a 110-high slider maps to 50 on 0..100.
    EXPECT_EQ(slider.PositionAt(55), 50);
}

using TipSkin = uitest::HandSkinTest;

TEST_F(TipSkin, ThreePartTipFollowsItsText)
{
    QImage end(8, 20, QImage::Format_ARGB32);
    end.fill(QColor(40, 40, 40));
    end.setPixelColor(0, 0, Qt::transparent);  // a rounded corner
    ASSERT_TRUE(end.save(QString::fromStdString(SkinFile("134.png")), "PNG"));
    // Mirroring on both axes turns the left end into the right end, so its transparent corner
    // moves from (0, 0) to (7, 19).
    ASSERT_TRUE(end.mirrored(true, true).save(QString::fromStdString(SkinFile("136.png")), "PNG"));
    SolidBitmap(135, 4, 20, QColor(255, 250, 220));
    LoadSkin();

    CPopupComposite tip;
    // 134 is the left end, 135 the middle label picture and 136 the right end.
    ASSERT_TRUE(tip.Create(134, 135, 136));
    EXPECT_FALSE(tip.IsVisible());
    tip.ShowAt(100, 50, QString(), 3);  // an empty text shows nothing
    EXPECT_FALSE(tip.IsVisible());

    const QString text = QStringLiteral("2026-12-14 周例会录像.qrf");
    tip.ShowAt(100, 50, text, 7);
    ASSERT_TRUE(tip.IsVisible());
    // The label is exactly as wide as the text's advance in g_fontUI, so the right end starts at
    // 108 + w.
    const int w = QFontMetrics(g_fontUI).horizontalAdvance(text);
    EXPECT_EQ(tip.LeftWindow()->geometry(), QRect(100, 50, 8, 20));
    EXPECT_EQ(tip.LabelWindow()->geometry(), QRect(108, 50, w, 20));
    EXPECT_EQ(tip.RightWindow()->geometry(), QRect(108 + w, 50, 8, 20));
    EXPECT_TRUE(tip.LabelWindow()->isVisible());
    EXPECT_TRUE(tip.RightWindow()->isVisible());
    EXPECT_EQ(tip.Tag(), 7);
    EXPECT_EQ(tip.Text(), text);
    // The end pictures lose their transparent pixels.
    EXPECT_FALSE(tip.LeftWindow()->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(tip.LeftWindow()->mask().contains(QPoint(1, 0)));
    EXPECT_FALSE(tip.RightWindow()->mask().contains(QPoint(7, 19)));
    // The label shows its picture with the text over it.
    const QImage label = uitest::Grab(tip.LabelWindow());
    // Counts pixels darker than grey 100 to show text was drawn over the light picture, whose
    // colour the corner pixel keeps.
    int dark = 0;
    for (int y = 0; y < label.height(); ++y)
        for (int x = 0; x < label.width(); ++x)
            dark += qGray(label.pixel(x, y)) < 100;
    EXPECT_EQ(label.pixelColor(0, 0), QColor(255, 250, 220));
    EXPECT_GT(dark, 20);
    uitest::SaveShot(tip.LabelWindow(), QStringLiteral("hover_tip_label"));

    // Hiding also hides each part, clears the text and resets the tag to 0.
    tip.Hide();
    EXPECT_FALSE(tip.IsVisible());
    EXPECT_FALSE(tip.LabelWindow()->isVisible());
    EXPECT_TRUE(tip.Text().isEmpty());
    EXPECT_EQ(tip.Tag(), 0);
}

}  // namespace
