// A finished text box is drawn whole and as large as its editor showed it, on the typist's
// board and on another member's board drawing from the record as received: three lines
// of Chinese mixed with Latin and one line of 88 Chinese characters, in either interface
// language, at a fitting zoom, at 50 % and at full screen. The program runs once per locale
// (LANG=C.UTF-8 and LANG=zh_CN.UTF-8), since fontconfig chooses fonts by the locale.
// With QUVELAN_SHOT_DIR set the boards are saved as pictures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <cstdlib>
#include <string>
#include <tuple>

#include "whiteboard/DrawObj.h"
#include "whiteboard/WBDrawSettings.h"
#include "whiteboard/WBPage.h"
#include "whiteboard/ui/WBQtPainter.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/tests/CanvasBoards.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"

namespace {

// How a board is shown: its window and zoom (0 fits the page to the window).
struct Mode {
    const char* name;
    QSize window;
    int zoom;
};
const Mode kModes[] = {{"fit", {800, 600}, 0}, {"half", {800, 600}, 50}, {"full_screen", {1600, 900}, 0}};

// What is typed, and where on the page (its left edge, for the long line).
struct Sample {
    const char* name;
    QString text;
    WBPoint page;
};

const Sample& SampleAt(int i)
{
    static const Sample samples[] = {
        {"three_lines",
         QStringLiteral(u"今天讨论白板与文件共享的问题\nMeeting notes: whiteboard\n第3项 file sharing 问题"),
         {60, 60}},
        {"long_line", QStringLiteral(u"今天讨论白板与文件共享").repeated(8), {15, 300}},
    };
    return samples[i];
}

constexpr COLORREF kBlue = 0xFF0000;

// Where the picture has blue (the text's colour, its smoothed edges included).
QRect BlueInk(const QImage& image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qBlue(p) > qRed(p) + 24 && qBlue(p) > qGreen(p) + 24)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

double ZoomOf(CWBView* view)
{
    return static_cast<double>(view->Model().ZoomNumerator()) / view->Model().ZoomDenominator();
}

void SaveShot(const QImage& image, const std::string& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (dir && *dir)
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromStdString(name) +
                   QStringLiteral(".png"));
}

std::string Locale()
{
    const char* lang = std::getenv("LANG");
    return lang && std::string(lang).rfind("zh_CN", 0) == 0 ? "zh_CN" : "C";
}

// What the two runs are for: fontconfig picks another font for a face this system lacks
// (the board's default "宋体") in each locale; the board must not follow it.
TEST(WBTextLocale, FontconfigPicksByTheLocaleTheBoardDoesNot)
{
    wbtest::ProgramDir program("English");
    const std::string picked = QFontInfo(QFont(QStringLiteral(u"宋体"))).family().toStdString();
    EXPECT_EQ(picked, Locale() == "zh_CN" ? "Noto Sans CJK SC" : "DejaVu Sans") << Locale();
    EXPECT_EQ(QFontInfo(CWBQtPainter::ToQFont(DefaultWBFont())).family().toStdString(), "Noto Sans CJK SC");
}

using Param = std::tuple<const char*, int, int>;  // language, sample, typist's mode

class WBTextDrawnWhole : public ::testing::TestWithParam<Param> {
protected:
    // The board's only text: its box in the view's window, all of its ink inside, and the
    // ink as large as the editor showed it, magnified by the zooms' ratio (at another zoom
    // the font's whole pixels make a few percent).
    void ExpectWhole(CWBView* view, const QSize& shown, double typedZoom, const std::string& shot)
    {
        SCOPED_TRACE(shot);
        CWBPage* page = view->Document().GetPage(0);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->Objects().size(), 1u);
        const auto& points = page->Objects().front()->Points();
        ASSERT_EQ(points.size(), 8u);
        const WBRect r = view->Model().PageToWindowRect({points[0].x, points[0].y, points[4].x, points[4].y});
        const WBPoint offset = view->Model().Offsets();
        const QRect box = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).translated(offset.x, offset.y);
        const QImage image = view->RenderPage();
        SaveShot(image, shot);
        const QRect ink = BlueInk(image);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(box.contains(ink)) << "ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                       << ink.height() << " outside the box " << box.x() << "," << box.y() << " "
                                       << box.width() << "x" << box.height();
        const double ratio = ZoomOf(view) / typedZoom;
        const double width = shown.width() * ratio, height = shown.height() * ratio;
        const double slack = ratio == 1 ? 0.02 : 0.12;
        EXPECT_NEAR(ink.width(), width, 2 + slack * width) << "drawn as wide as the editor showed it";
        EXPECT_NEAR(ink.height(), height, 2 + slack * height) << "drawn as high as the editor showed it";
    }
};

TEST_P(WBTextDrawnWhole, OnTheTypistsBoardAndAnotherMembers)
{
    const auto [language, sampleIndex, modeIndex] = GetParam();
    const Sample& sample = SampleAt(sampleIndex);
    const Mode& mode = kModes[modeIndex];
    wbtest::ProgramDir program(language);
    wbtest::TwoCanvases two;
    for (wbtest::Board* board : {&two.a, &two.b}) {
        board->Resize(mode.window);
        board->Zoom(mode.zoom);
    }
    const std::string name = std::string("wb_text_") + sample.name + "_" +
                             (std::string(language) == "English" ? "en" : "zh") + "_" + Locale() + "_" + mode.name;

    two.a.settings.color = kBlue;
    two.a.Tool(WB_TOOL_TEXT);
    const WBPoint at = two.viewA->Model().PaintedPoint(sample.page);
    wbtest::Drag(two.viewA->viewport(), {QPoint(at.x, at.y)});
    CWBTextEdit* editor = two.viewA->TextEditor();
    ASSERT_NE(editor, nullptr);
    wbtest::TypeKeys(editor, sample.text);
    QApplication::processEvents();
    EXPECT_EQ(editor->toPlainText(), sample.text);
    EXPECT_EQ(editor->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
    const QRect shown = BlueInk(editor->viewport()->grab().toImage());
    ASSERT_FALSE(shown.isEmpty());
    SaveShot(two.a.host.grab().toImage(), name + "_typing");
    const double typedZoom = ZoomOf(two.viewA);

    two.a.Tool(WB_TOOL_SELECT);  // finishes the text box
    ASSERT_EQ(two.viewB->Document().GetPage(0)->Objects().size(), 1u);
    EXPECT_EQ(two.viewB->Document().GetPage(0)->Objects().front()->GetText(),
              two.viewA->Document().GetPage(0)->Objects().front()->GetText());

    ExpectWhole(two.viewA, shown.size(), typedZoom, name + "_typist");
    // The other member draws from the record, in each way a board is shown.
    for (const Mode& other : kModes) {
        two.b.Resize(other.window);
        two.b.Zoom(other.zoom);
        ExpectWhole(two.viewB, shown.size(), typedZoom, name + "_member_" + other.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, WBTextDrawnWhole,
                         ::testing::Combine(::testing::Values("English", "Simplified Chinese"), ::testing::Values(0, 1),
                                            ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(std::get<0>(info.param) == std::string("English") ? "en" : "zh") + "_" +
                                    SampleAt(std::get<1>(info.param)).name + "_" + kModes[std::get<2>(info.param)].name;
                         });

}  // namespace
