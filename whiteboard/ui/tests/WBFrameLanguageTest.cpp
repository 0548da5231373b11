// The frame's font dialog (toolbar 32784) and zoom box (32805) in either interface
// language, however the client was started: in that language, or in the other one and
// switched. The toolkit's own words (the font dialog's) come from Qt's translation of the
// language, installed as the client installs it. The program runs once per locale.
// With QUVELAN_SHOT_DIR set the reopened dialogs, the texts typed and the toolbar are
// saved as pictures.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDialog>
#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/LangText.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/ToolkitLanguage.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBToolBar.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/FrameOnScreen.h"
#include "whiteboard/ui/tests/ModalAnswer.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"

namespace {

using wbtest::ModalAnswer;

const std::string kEnglish = "English", kChinese = "Simplified Chinese";

// The language the client started in and the one it speaks now.
struct Start {
    const char* name;
    const std::string* started;
    const std::string* now;
};
const Start kStarts[] = {{"en", &kEnglish, &kEnglish},
                         {"zh", &kChinese, &kChinese},
                         {"en_to_zh", &kEnglish, &kChinese},
                         {"zh_to_en", &kChinese, &kEnglish}};

std::string Locale()
{
    const char* lang = std::getenv("LANG");
    return lang && std::string(lang).rfind("zh_CN", 0) == 0 ? "zh_CN" : "C";
}

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

class WBFrameLanguage : public ::testing::TestWithParam<Start> {
protected:
    WBFrameLanguage() : program(*GetParam().started)
    {
        FollowInterfaceLanguage(*GetParam().started);
        frame = wbtest::ShownFrame(host, &log, {900, 640});
        if (*GetParam().now != *GetParam().started)
            Switch(*GetParam().now);
    }
    ~WBFrameLanguage() override
    {
        delete frame;
        FollowInterfaceLanguage(kEnglish);
    }

    // The user switches the interface's language: the client's language files and the
    // toolkit's words, then the whiteboard.
    void Switch(const std::string& language)
    {
        SelectLanguageFile(language);
        FollowInterfaceLanguage(language);
        frame->OnLanguageChanged();
        QApplication::processEvents();
    }
    std::string Name(const std::string& what) const { return what + "_" + GetParam().name + "_" + Locale(); }
    void Shot(QWidget* widget, const std::string& name) { wbtest::SaveShot(widget, QString::fromStdString(name)); }

    QWidget* Canvas() { return frame->ActiveView()->viewport(); }
    void Type(QPoint at, const QString& text) { wbtest::TypeOnBoard(frame, at, text); }

    wbtest::ProgramDir program;
    QWidget host;
    CWBFrame* frame = nullptr;
    wbtest::RecordLog log;
};

// ---------------------------------------------------------------- font dialog

// A font as the user picks it in the dialog: a family, one of its styles by the name the
// dialog lists, a size in points and the effects.
struct Choice {
    const char* family;
    const char* style;
    int points;
    bool bold, italic, underline, strikeOut;
};
const Choice kChoices[] = {
    {"DejaVu Sans", "Bold", 20, true, false, false, false},
    {"DejaVu Sans", "Oblique", 20, false, true, false, false},
    {"DejaVu Sans", "Bold Oblique", 20, true, true, true, false},
    {"DejaVu Serif", "Italic", 18, false, true, false, true},
    {"DejaVu Serif", "Bold Italic", 18, true, true, false, false},
    {"Noto Sans CJK SC", "Bold", 16, true, false, false, false},
    {"Noto Sans CJK SC", "Regular", 16, false, false, true, true},
};

// Where the picture has the colour (green, smoothed edges included) below the row y.
QRect InkBelow(const QImage& image, int y)
{
    return wbtest::Bounds(image.copy(0, y, image.width(), image.height() - y), qRgb(0, 160, 0)).translated(0, y);
}

// The dialog opens at the board's font, style included, and OK without a change leaves
// the font as it was: the next text is drawn as the one before it.
TEST_P(WBFrameLanguage, FontDialogKeepsTheChosenStyle)
{
    for (const Choice& c : kChoices) {
        std::string choice = std::string(c.family) + "_" + c.style;
        std::replace(choice.begin(), choice.end(), ' ', '_');
        SCOPED_TRACE(choice);
        ASSERT_NE(frame->NewWhiteboard(), 0u);
        frame->Settings().color = RGB(0, 160, 0);

        ModalAnswer<QFontDialog> pick([&](QFontDialog* dialog) {
            QFont font(QString::fromLatin1(c.family));
            font.setStyleName(QString::fromLatin1(c.style));
            font.setPointSize(c.points);
            font.setUnderline(c.underline);
            font.setStrikeOut(c.strikeOut);
            dialog->setCurrentFont(font);
            dialog->accept();
        });
        frame->OnCommand(WBCmd::kFont);
        ASSERT_TRUE(pick.Seen());
        const LOGFONTA chosen = frame->Settings().font;
        EXPECT_STREQ(chosen.lfFaceName, c.family);
        EXPECT_EQ(chosen.lfWeight, c.bold ? 700 : 400);
        EXPECT_EQ(chosen.lfItalic != 0, c.italic);
        EXPECT_EQ(chosen.lfUnderline != 0, c.underline);
        EXPECT_EQ(chosen.lfStrikeOut != 0, c.strikeOut);
        const QString text = QStringLiteral(u"Style? 粗体");
        ASSERT_NO_FATAL_FAILURE(Type({60, 60}, text));
        const QImage before = wbtest::Picture(Canvas());
        const QRect first = InkBelow(before, 0);
        ASSERT_FALSE(first.isEmpty());

        // Reopened, and OK pressed without touching anything.
        QFont shown;
        ModalAnswer<QFontDialog> look([&](QFontDialog* dialog) {
            shown = dialog->currentFont();
            Shot(dialog, Name("wb_font_reopened_" + choice));
            dialog->accept();
        });
        frame->OnCommand(WBCmd::kFont);
        ASSERT_TRUE(look.Seen());
        EXPECT_EQ(shown.family().toStdString(), c.family);
        EXPECT_EQ(shown.bold(), c.bold) << "reopened at " << shown.styleName().toStdString();
        EXPECT_EQ(shown.italic(), c.italic) << "reopened at " << shown.styleName().toStdString();
        EXPECT_EQ(shown.pointSize(), c.points);
        EXPECT_EQ(shown.underline(), c.underline);
        EXPECT_EQ(shown.strikeOut(), c.strikeOut);
        EXPECT_EQ(std::memcmp(&frame->Settings().font, &chosen, sizeof chosen), 0)
            << "OK without a change made the font weight " << frame->Settings().font.lfWeight << ", italic "
            << int(frame->Settings().font.lfItalic) << ", height " << frame->Settings().font.lfHeight;

        ASSERT_NO_FATAL_FAILURE(Type({60, 200}, text));
        const QImage after = wbtest::Picture(Canvas());
        Shot(Canvas(), Name("wb_font_text_after_ok_" + choice));
        const QRect second = InkBelow(after, first.bottom() + 1);
        EXPECT_EQ(second.size(), first.size()) << "the text typed after OK is drawn in another font";
        if (second.size() == first.size()) {
            EXPECT_EQ(after.copy(second), before.copy(first)) << "the text typed after OK is drawn in another font";
        }
    }
}

// ---------------------------------------------------------------- zoom box

// The box's current text, drawn whole beside its arrow.
void ExpectWhole(CSkinComboBox* box, const std::string& where)
{
    const int need = box->fontMetrics().horizontalAdvance(box->currentText());
    EXPECT_LE(need, box->TextRect().width()) << where << ": \"" << box->currentText().toStdString() << "\" needs "
                                             << need << " pixels, the box shows " << box->TextRect().width();
}

// Every entry whole in the box and in its list, the page box beside it, and the zoom the
// board is at named after a switch each way.
TEST_P(WBFrameLanguage, ZoomBoxShowsItsWholeTextAndTheBoardsZoom)
{
    ASSERT_NE(frame->NewWhiteboard(), 0u);
    CSkinComboBox* zoom = frame->ZoomCombo();
    const auto checkEntries = [&](const std::string& language) {
        EXPECT_GE(zoom->width(), 76) << "never narrower than its 78-pixel place";
        EXPECT_LT(zoom->geometry().right(), frame->PageCombo()->geometry().left()) << language;
        const int current = zoom->currentIndex();
        for (int i = 0; i < zoom->count(); ++i) {
            zoom->setCurrentIndex(i);
            ExpectWhole(zoom, language + " entry " + std::to_string(i));
        }
        zoom->setCurrentIndex(current);
        zoom->showPopup();
        QApplication::processEvents();
        // The list's rows leave their texts 6 pixels at either end.
        QAbstractItemView* list = zoom->view();
        for (int i = 0; i < zoom->count(); ++i) {
            EXPECT_GE(list->visualRect(list->model()->index(i, 0)).width(),
                      zoom->fontMetrics().horizontalAdvance(zoom->itemText(i)) + 12)
                << language << ": the list cuts \"" << zoom->itemText(i).toStdString() << "\"";
        }
        Shot(list->window(), Name("wb_zoom_list_" + language));
        zoom->hidePopup();
    };
    checkEntries("started");

    // The user chooses 100 %.
    zoom->setCurrentIndex(4);
    emit zoom->activated(4);
    ASSERT_EQ(frame->Settings().zoomNumerator, 100);
    ASSERT_EQ(frame->ActiveView()->Model().ZoomNumerator(), 100);
    EXPECT_EQ(zoom->currentText().toStdString(), (Lang("IDS_ZOOM_SCALE") + QStringLiteral("100%")).toStdString());
    ExpectWhole(zoom, "at 100 %");
    Shot(frame->ToolBar(), Name("wb_zoom_box_100"));

    // Switched each way, the box names the zoom the board is still at.
    const std::string& other = *GetParam().now == kEnglish ? kChinese : kEnglish;
    for (const std::string* language : {&other, GetParam().now}) {
        const std::string to = *language == kEnglish ? "en" : "zh";
        Switch(*language);
        EXPECT_EQ(frame->Settings().zoomNumerator, 100);
        EXPECT_EQ(zoom->currentText().toStdString(), (Lang("IDS_ZOOM_SCALE") + QStringLiteral("100%")).toStdString())
            << "switched to " << to;
        ExpectWhole(zoom, "switched to " + to);
        Shot(frame->ToolBar(), Name("wb_zoom_box_100_switched_to_" + to));
        checkEntries("switched_to_" + to);
    }

    // The zoom set through the frame, and another member's as its record arrives, are
    // named after a switch too.
    frame->SetZoom(150, 100);
    ASSERT_FALSE(log.blocks.empty());
    const std::vector<BYTE> zoom150 = log.blocks.back();
    struct Row {
        const char* how;
        int numerator;
    };
    for (const Row& row : {Row{"set", 0}, Row{"received", 150}}) {
        SCOPED_TRACE(row.how);
        if (row.numerator == 150) {
            frame->SetZoom(100, 100);
            ASSERT_EQ(frame->ApplyRecords(zoom150.data(), zoom150.size()), zoom150.size());
        } else {
            frame->SetZoom(row.numerator, 100);
        }
        ASSERT_EQ(frame->Settings().zoomNumerator, row.numerator);
        for (const std::string* language : {&other, GetParam().now}) {
            Switch(*language);
            const QString named =
                row.numerator == 0 ? Lang("IDS_BEST_DISPLAY_MODE") : Lang("IDS_ZOOM_SCALE") + QStringLiteral("150%");
            EXPECT_EQ(zoom->currentText().toStdString(), named.toStdString()) << *language;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, WBFrameLanguage, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

}  // namespace
