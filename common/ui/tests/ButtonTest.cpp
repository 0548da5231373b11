// Skinned buttons, tab buttons, colour buttons and group boxes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QEnterEvent>
#include <algorithm>
#include <cmath>

#include "common/LangText.h"
#include "common/ui/ColorButton.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinGroupBox.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TabButton.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "common/ui/tests/UiTestEnv.h"
#include "platform/Paths.h"

namespace {

// Ids 1..7 are one-colour pictures: normal, pressed, hover, disabled, checked normal,
// checked pressed, checked hover.
const QColor kPic[8] = {Qt::white,          QColor(10, 10, 10), QColor(20, 20, 20), QColor(30, 30, 30),
                        QColor(40, 40, 40), QColor(50, 50, 50), QColor(60, 60, 60), QColor(70, 70, 70)};

// Writes one-colour 40x20 pictures 1..7 and a 30x30 red picture 9 into the hand-made skin, then
// loads it.
class ButtonSkin : public uitest::HandSkinTest {
protected:
    void SetUp() override
    {
        HandSkinTest::SetUp();
        for (int id = 1; id <= 7; ++id)
            SolidBitmap(id, 40, 20, kPic[id]);
        QImage shaped(30, 30, QImage::Format_ARGB32);
        shaped.fill(Qt::red);
        // The single alpha-0 pixel lets ShapeCutFromThePicturesAlpha check that only that pixel
        // falls outside the mask.
        shaped.setPixelColor(0, 0, QColor(0, 0, 0, 0));
        shaped.save(QString::fromStdString(SkinFile("9.png")), "PNG");
        // Loading comes last so the skin sees every file written above.
        LoadSkin();
    }
};

// Each case builds a fresh button, sets its state, and checks both the state CurrentState reports
// and the colour drawn, which identifies the picture id through kPic.
TEST_F(ButtonSkin, StateOrderAndCheckedFallback)
{
    struct Case {
        bool down, enabled, hover, checked, checkedPics;
        CSkinButton::DrawState state;
        int picture;  // id drawn
    } cases[] = {
        {false, true, false, false, true, CSkinButton::StateNormal, 1},
        {false, true, true, false, true, CSkinButton::StateHover, 3},
        {true, true, true, false, true, CSkinButton::StatePressed, 2},
        {false, false, true, false, true, CSkinButton::StateDisabled, 4},  // disabled beats hover
        {true, false, true, false, true, CSkinButton::StatePressed, 2},    // pressed beats disabled
        {false, true, false, true, true, CSkinButton::StateNormal, 5},
        {true, true, false, true, true, CSkinButton::StatePressed, 6},
        {false, true, true, true, true, CSkinButton::StateHover, 7},
        {false, false, false, true, true, CSkinButton::StateDisabled, 4},  // no checked disabled picture
        {false, true, false, true, false, CSkinButton::StateNormal, 1},    // checked without checked pictures
        {true, true, false, true, false, CSkinButton::StatePressed, 2},
        {false, true, true, true, false, CSkinButton::StateHover, 3},
    };
    for (const Case& c : cases) {
        CSkinButton b;
        // With four ids no checked pictures exist, so a checked button has to fall back to the
        // unchecked ones.
        if (c.checkedPics)
            b.SetBitmaps(1, 2, 3, 4, 5, 6, 7);
        else
            b.SetBitmaps(1, 2, 3, 4);
        b.setEnabled(c.enabled);
        b.setDown(c.down);
        // The enter event is sent directly so the button gets hover without a real pointer.
        if (c.hover) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(&b, &enter);
        }
        b.SetCheck(c.checked);
        const QImage* pic = nullptr;
        EXPECT_EQ(b.CurrentState(&pic, nullptr, nullptr), c.state);
        // The streamed flags identify the failing case, since all cases share one test.
        EXPECT_EQ(uitest::Grab(&b).pixelColor(10, 10), kPic[c.picture])
            << c.down << c.enabled << c.hover << c.checked << c.checkedPics;
    }
}

TEST_F(ButtonSkin, MissingStatePicturesFallBackToNormal)
{
    CSkinButton b;
    b.setGeometry(0, 0, 10, 10);
    // Ids of 0 leave pressed, hover and disabled without pictures; the checks below expect picture
    // 1 drawn in their place.
    b.SetBitmaps(1, 0, 0, 0);
    EXPECT_EQ(b.size(), QSize(40, 20));  // takes the normal picture's size
    b.setEnabled(false);
    EXPECT_EQ(uitest::Grab(&b).pixelColor(5, 5), kPic[1]);
    b.setEnabled(true);
    b.setDown(true);
    EXPECT_EQ(uitest::Grab(&b).pixelColor(5, 5), kPic[1]);

    CSkinButton none;
    none.setGeometry(0, 0, 33, 11);
    none.SetBitmaps(0, 2, 3, 4);  // empty normal: size unchanged
    EXPECT_EQ(none.size(), QSize(33, 11));
    // pic starts non-null so the check shows CurrentState writing nullptr rather than leaving pic
    // untouched.
    const QImage* pic = reinterpret_cast<const QImage*>(1);
    none.CurrentState(&pic, nullptr, nullptr);
    EXPECT_EQ(pic, nullptr);
}

TEST_F(ButtonSkin, TextColoursPerStateAndDefaults)
{
    CSkinButton b;
    b.SetBitmaps(1, 2, 3, 4);
    // Starts at 1 so the check shows CurrentState wrote the default text colour.
    COLORREF color = 1;
    b.CurrentState(nullptr, &color, nullptr);
    EXPECT_EQ(color, GetSysColor(COLOR_BTNTEXT));
    // The checks below show the third colour used when pressed and the fourth when disabled.
    b.SetTextColors(0x000001, 0x000002, 0x000003, 0x000004);
    b.setDown(true);
    b.CurrentState(nullptr, &color, nullptr);
    EXPECT_EQ(color, 0x000003u);
    b.setDown(false);
    b.setEnabled(false);
    b.CurrentState(nullptr, &color, nullptr);
    EXPECT_EQ(color, 0x000004u);
}

TEST_F(ButtonSkin, SetCheckWithTheSameValueDoesNotRepaint)
{
    QWidget host;
    host.resize(100, 50);
    // Parented and shown so real paint events happen; the processEvents passes let the first
    // paints finish before counting.
    auto* b = new CSkinButton(false, &host);
    b->SetBitmaps(1, 2, 3, 4, 5, 6, 7);
    host.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const int painted = b->PaintCount();
    // The button is already unchecked, so this call must not trigger a paint; changing to true
    // must.
    b->SetCheck(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(b->PaintCount(), painted);
    b->SetCheck(true);
    QCoreApplication::processEvents();
    EXPECT_GT(b->PaintCount(), painted);
    host.hide();
}

TEST_F(ButtonSkin, CaptionRectangle)
{
    CSkinButton b;
    b.resize(80, 40);
    EXPECT_EQ(b.CaptionRect().top(), 13);
    // The caption keeps the button's bottom-right corner (79, 39, inclusive) while its top-left
    // moves to the text position.
    b.SetTextPos(7, 3);
    EXPECT_EQ(b.CaptionRect(), QRect(QPoint(7, 3), QPoint(79, 39)));
}

TEST_F(ButtonSkin, ShapeCutFromThePicturesAlpha)
{
    // Constructed with true, the button takes its mask from picture 9's alpha, so only the
    // transparent (0, 0) pixel lies outside it.
    CSkinButton b(true);
    b.SetBitmaps(9, 0, 0, 0);
    EXPECT_EQ(b.size(), QSize(30, 30));
    EXPECT_FALSE(b.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(b.mask().contains(QPoint(1, 0)));
}

TEST_F(ButtonSkin, TabButtonDrawsOnlyWithBothPictures)
{
    QWidget host;
    host.resize(60, 30);
    // The host background rgb(1, 2, 3) shows through while the tab has no pictures, so any other
    // colour proves the tab drew.
    host.setStyleSheet("background: rgb(1, 2, 3)");
    auto* tab = new CTabButton(&host);
    tab->setGeometry(0, 0, 40, 20);
    EXPECT_EQ(uitest::Grab(&host).pixelColor(5, 5), QColor(1, 2, 3));
    // The first id is drawn when selected and the second when not, as the Select and Deselect
    // checks show.
    tab->SetBitmaps(5, 1);
    EXPECT_EQ(uitest::Grab(&host).pixelColor(5, 5), kPic[1]);
    tab->Select();
    EXPECT_EQ(uitest::Grab(&host).pixelColor(5, 5), kPic[5]);
    // The caption starts at y 0 when selected and 2 when deselected.
    EXPECT_EQ(tab->CaptionRect().top(), 0);
    tab->Deselect();
    EXPECT_EQ(tab->CaptionRect().top(), 2);
}

// Takes posted window messages, keeping the last message number and wParam and counting
// deliveries; every other event goes to QObject.
class Sink : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != CWindowMessageEvent::EventType())
            return QObject::event(e);
        auto* m = static_cast<CWindowMessageEvent*>(e);
        message = m->Message();
        wParam = m->WParam();
        ++count;
        return true;
    }
    UINT message = 0;
    WPARAM wParam = 0;
    int count = 0;
};

// The contrast ratio of two colours (relative luminance, 1 to 21).
double Contrast(const QColor& a, const QColor& b)
{
    // Each 0..1 channel is linearised (divided by 12.92 near black, otherwise the 2.4 power curve)
    // and weighted 0.2126, 0.7152 and 0.0722 for red, green and blue.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 offsets keep black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class BuiltSkinButton : public ::testing::TestWithParam<int> {
protected:
    // Instantiated with 0 and 1, so each built skin gets its own program directory.
    uitest::ProgramDir m_dir{GetParam()};
};

TEST_P(BuiltSkinButton, CaptionReadsInEveryStateOfTheDialogButtons)
{
    // Normal, pressed, hover: the caption's colour against every pixel of the face inside
    // its border, as the message box, login and room list buttons use them.
    CSkinButton b(false, nullptr);
    // In SetBitmaps' order as the other tests use it, 119 is the normal picture, 116 pressed, 118
    // hover and 117 disabled.
    b.SetBitmaps(119, 116, 118, 117);
    b.SetDrawCaption(true);
    b.setText(QStringLiteral("OK"));
    b.show();
    const struct {
        const char* state;
        bool hover, down;
    } states[] = {{"normal", false, false}, {"hover", true, false}, {"pressed", true, true}};
    for (const auto& s : states) {
        // Hover is entered but never left, so the pressed case is pressed while still hovered.
        if (s.hover) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(&b, &enter);
        }
        b.setDown(s.down);
        const QImage* face = nullptr;
        COLORREF text = 0;
        b.CurrentState(&face, &text, nullptr);
        ASSERT_NE(face, nullptr) << s.state;
        // Starts at the highest possible ratio and keeps the lowest; pixels within two of each
        // edge are skipped as the border.
        double worst = 21;
        for (int y = 2; y < face->height() - 2; ++y)
            for (int x = 2; x < face->width() - 2; ++x)
                worst = std::min(worst, Contrast(ToQColor(text), face->pixelColor(x, y)));
        // 4.5 to 1 is the floor required for the caption against every face pixel.
        EXPECT_GE(worst, 4.5) << s.state;
        uitest::SaveShot(&b, QStringLiteral("button_%1_%2").arg(uitest::SkinName(GetParam()), s.state));
    }
}

// Runs the caption test once for each built skin, 0 and 1.
INSTANTIATE_TEST_SUITE_P(Skins, BuiltSkinButton, ::testing::Values(0, 1));

// Checks the drawn swatch and that one click posts exactly one change message, whether the chooser
// is accepted or cancelled.
TEST(ColorButton, SwatchAndChangeMessage)
{
    uitest::EnsureApp();
    CColorButton button;
    button.resize(30, 20);
    button.SetColor(RGB(255, 0, 0));
    const QImage img = uitest::Grab(&button);
    EXPECT_EQ(img.pixelColor(1, 1), QColor(226, 243, 199));  // 0xC7F3E2 as COLORREF
    EXPECT_EQ(img.pixelColor(15, 10), QColor(255, 0, 0));

    Sink sink;
    button.SetNotifyWindow(&sink);
    struct Case {
        bool accept;
        COLORREF expected;
    } cases[] = {{false, RGB(255, 0, 0)}, {true, RGB(0, 128, 255)}};
    for (const Case& c : cases) {
        // Set through the class rather than the button, so it is reset to nullptr after the loop.
        CColorButton::SetChooser([&](COLORREF initial, COLORREF* chosen, QWidget*) {
            EXPECT_EQ(initial, RGB(255, 0, 0));
            *chosen = RGB(0, 128, 255);
            return c.accept;
        });
        sink.count = 0;
        uitest::Press(&button, QPoint(5, 5));
        // The message is posted, not sent, so it arrives only once the sink's posted events are
        // delivered.
        QCoreApplication::sendPostedEvents(&sink);
        EXPECT_EQ(sink.count, 1);
        // 3992 is WM_COLORBUTTON_CHANGE: WM_USER 0x0400 (1024) + 2968.
        EXPECT_EQ(sink.message, 3992u);
        EXPECT_EQ(sink.wParam, c.expected);
        EXPECT_EQ(button.GetColor(), c.expected);
    }
    CColorButton::SetChooser(nullptr);
}

TEST(GroupBox, CaptionPlacementAndGap)
{
    uitest::EnsureApp();
    CSkinGroupBox box(nullptr);
    box.resize(200, 100);
    QRect frame;
    int x = 0, w = 0, y = 0;
    // Layout reports the caption's x, width and y; the default alignment puts it 10 pixels in from
    // the left.
    box.Layout(&frame, &x, &w, &y);
    EXPECT_EQ(x, 10);
    QFont f = box.font();
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    // The width is measured with a 12-pixel normal-weight copy of the box's font.
    EXPECT_EQ(w, QFontMetrics(f).horizontalAdvance(QStringLiteral("  ")));  // empty caption: two blanks
    EXPECT_GT(w, 0);
    box.setText(QStringLiteral("音频设备"));
    box.SetStyle(BS_RIGHT);
    box.Layout(&frame, &x, &w, &y);
    // BS_RIGHT ends the caption 10 pixels from the right edge; BS_CENTER centres it with integer
    // division.
    EXPECT_EQ(x + w, 190);
    box.SetStyle(BS_CENTER);
    box.Layout(&frame, &x, &w, &y);
    EXPECT_EQ(x, (200 - w) / 2);
    box.SetStyle(BS_FLAT);
    const QImage img = uitest::Grab(&box);
    // BS_FLAT is expected to draw a black outer line with a white line just inside it on the left
    // edge.
    EXPECT_EQ(img.pixelColor(0, 60), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(1, 60), QColor(255, 255, 255));
}

}  // namespace
