// A finished text box is drawn where its editor showed the text: the same pixels of the
// canvas, in either interface language, at a fitting zoom, at 50 %, at 100 % and at full
// screen, for a Latin and a Chinese line. With QUVELAN_SHOT_DIR set the canvas is saved
// while typing and once the text is finished.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <string>
#include <tuple>

#include "whiteboard/WBDrawSettings.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/tests/CanvasBoards.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"

namespace {

struct Mode {
    const char* name;
    QSize window;
    int zoom;  // 0 fits the page to the window
};
const Mode kModes[] = {
    {"fit", {800, 600}, 0}, {"half", {800, 600}, 50}, {"hundred", {800, 600}, 100}, {"full_screen", {1600, 900}, 0}};

struct Line {
    const char* name;
    QString text;
};
const Line kLines[] = {{"latin", QStringLiteral("Hello board")}, {"chinese", QStringLiteral(u"今天讨论白板 Agenda")}};

std::string Locale()
{
    const char* lang = std::getenv("LANG");
    return lang && std::string(lang).rfind("zh_CN", 0) == 0 ? "zh_CN" : "C";
}

// The text's ink: blue, smoothed edges included.
QRect Ink(const QImage& image)
{
    return wbtest::Bounds(image, qRgb(0, 0, 255));
}

using Param = std::tuple<const char*, int, int>;  // language, line, mode

class WBTextWhereTyped : public ::testing::TestWithParam<Param> {};

TEST_P(WBTextWhereTyped, FinishedTextIsDrawnWhereTheEditorShowedIt)
{
    const auto [language, lineIndex, modeIndex] = GetParam();
    const Line& line = kLines[lineIndex];
    const Mode& mode = kModes[modeIndex];
    wbtest::ProgramDir program(language);
    wbtest::Board board;
    board.Resize(mode.window);
    board.Zoom(mode.zoom);
    CWBView* view = board.NewLocal();
    ASSERT_NE(view, nullptr);
    const std::string name = std::string("wb_text_where_typed_") + line.name + "_" +
                             (std::string(language) == "English" ? "en" : "zh") + "_" + Locale() + "_" + mode.name;

    board.settings.color = 0xFF0000;  // blue
    board.Tool(WB_TOOL_TEXT);
    const WBPoint at = view->Model().PaintedPoint({120, 90});
    wbtest::Drag(view->viewport(), {QPoint(at.x, at.y)});
    CWBTextEdit* editor = view->TextEditor();
    ASSERT_NE(editor, nullptr);
    wbtest::TypeKeys(editor, line.text);
    QApplication::processEvents();
    // The canvas with the editor over it, as the user sees it while typing.
    const QImage typing = view->viewport()->grab().toImage();
    wbtest::SaveShot(view->viewport(), QString::fromStdString(name + "_typing"));
    const QRect shown = Ink(typing);
    ASSERT_FALSE(shown.isEmpty());

    board.Tool(WB_TOOL_SELECT);  // finishes the text box
    QApplication::processEvents();
    ASSERT_EQ(view->TextEditor(), nullptr);
    const QImage finished = wbtest::Picture(view->viewport());
    wbtest::SaveShot(view->viewport(), QString::fromStdString(name + "_finished"));
    const QRect drawn = Ink(finished);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(drawn.topLeft() == shown.topLeft())
        << "drawn at " << drawn.x() << "," << drawn.y() << ", shown at " << shown.x() << "," << shown.y();
    EXPECT_TRUE(drawn.size() == shown.size())
        << "drawn " << drawn.width() << "x" << drawn.height() << ", shown " << shown.width() << "x" << shown.height();
}

INSTANTIATE_TEST_SUITE_P(Texts, WBTextWhereTyped,
                         ::testing::Combine(::testing::Values("English", "Simplified Chinese"), ::testing::Values(0, 1),
                                            ::testing::Values(0, 1, 2, 3)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(std::get<0>(info.param) == std::string("English") ? "en" : "zh") + "_" +
                                    kLines[std::get<1>(info.param)].name + "_" + kModes[std::get<2>(info.param)].name;
                         });

}  // namespace
