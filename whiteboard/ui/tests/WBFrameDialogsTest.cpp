// The frame's modal choosers as the user meets them: the font dialog (toolbar 32784), the
// colour dialog behind the colour button (32782) and the open and save dialogs (32808,
// 32811). Each dialog is found as the application's modal widget, given a value and
// accepted; the test then looks at what the choice changed on the board. The file dialogs
// are checked and cancelled: one given a name and accepted before it has settled can
// drop the name, so the file itself is chosen through the frame's chooser.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "common/testing/WaitUntil.h"
#include "common/ui/ColorButton.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/FrameOnScreen.h"
#include "whiteboard/ui/tests/ModalAnswer.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"

namespace {

using wbtest::ModalAnswer;

bool PumpUntil(const std::function<bool()>& done)
{
    return qv::test::WaitUntil([&] {
        QApplication::processEvents();
        return done();
    });
}

class WBFrameDialogs : public ::testing::Test {
protected:
    WBFrameDialogs() { frame = wbtest::ShownFrame(host, &log, {800, 600}); }
    ~WBFrameDialogs() override { delete frame; }

    QWidget* Canvas() { return frame->ActiveView()->viewport(); }
    void Type(QPoint at, const QString& text) { wbtest::TypeOnBoard(frame, at, text); }

    // The user chooses DejaVu Sans, bold, 40 pixels in the font dialog.
    void ChooseBigFont()
    {
        QFont big(QStringLiteral("DejaVu Sans"));
        big.setPixelSize(40);
        big.setBold(true);
        ModalAnswer<QFontDialog> answer([&](QFontDialog* dialog) {
            dialog->setCurrentFont(big);
            dialog->accept();
        });
        frame->OnCommand(32784);
        ASSERT_TRUE(answer.Seen());
    }

    wbtest::ProgramDir program;
    QWidget host;
    CWBFrame* frame;
    wbtest::RecordLog log;
};

TEST_F(WBFrameDialogs, ChosenFontDrawsTheNextTextLarger)
{
    ASSERT_NE(frame->NewWhiteboard(), 0u);
    frame->Settings().color = 0x0000FF;  // red
    Type({60, 60}, QStringLiteral("Hh"));
    const QRect before = wbtest::Bounds(wbtest::Picture(Canvas()), qRgb(255, 0, 0));
    ASSERT_FALSE(before.isEmpty());

    ASSERT_NO_FATAL_FAILURE(ChooseBigFont());
    EXPECT_EQ(frame->Settings().font.lfHeight, -40);
    EXPECT_EQ(frame->Settings().font.lfWeight, 700);
    EXPECT_STREQ(frame->Settings().font.lfFaceName, "DejaVu Sans");

    frame->Settings().color = 0x00C000;  // green
    Type({60, 200}, QStringLiteral("Hh"));
    const QRect after = wbtest::Bounds(wbtest::Picture(Canvas()), qRgb(0, 192, 0));
    ASSERT_FALSE(after.isEmpty());
    EXPECT_GT(after.height(), before.height() * 3 / 2) << "the chosen 40-pixel font, not the 15-pixel one";

    // Cancelled, the font stays.
    ModalAnswer<QFontDialog> cancel([](QFontDialog* dialog) { dialog->reject(); });
    frame->OnCommand(32784);
    ASSERT_TRUE(cancel.Seen());
    EXPECT_EQ(frame->Settings().font.lfHeight, -40);
}

TEST_F(WBFrameDialogs, FontDialogOpensAtTheBoardsFont)
{
    ASSERT_NE(frame->NewWhiteboard(), 0u);
    const auto opened = [&] {
        QFont shown;
        ModalAnswer<QFontDialog> look([&](QFontDialog* dialog) {
            shown = dialog->currentFont();
            wbtest::SaveShot(dialog, QStringLiteral("wb_font_dialog_preset_") + shown.family().replace(' ', '_'));
            dialog->reject();
        });
        frame->OnCommand(32784);
        EXPECT_TRUE(look.Seen());
        return shown;
    };
    // The board's font at the start: 15 pixels in the family its texts are drawn in (the
    // face it names, "宋体", is not on this system).
    QFont shown = opened();
    EXPECT_EQ(shown.family().toStdString(), "Noto Sans CJK SC");
    EXPECT_EQ(shown.pointSize(), 11) << "15 pixels at 96 dots per inch";
    EXPECT_FALSE(shown.bold());

    ASSERT_NO_FATAL_FAILURE(ChooseBigFont());
    shown = opened();
    EXPECT_EQ(shown.family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(shown.pointSize(), 30) << "40 pixels";
    EXPECT_TRUE(shown.bold());
}

TEST_F(WBFrameDialogs, ChosenColourDrawsTheNextRectangle)
{
    ASSERT_NE(frame->NewWhiteboard(), 0u);
    ModalAnswer<QColorDialog> answer([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(0, 160, 0));
        dialog->accept();
    });
    // The user clicks the colour swatch on the toolbar.
    CColorButton* swatch = frame->ColorButton();
    const QPoint mid = swatch->rect().center();
    wbtest::MouseAt(swatch, QEvent::MouseButtonPress, mid, Qt::LeftButton);
    wbtest::MouseAt(swatch, QEvent::MouseButtonRelease, mid, Qt::NoButton);
    ASSERT_TRUE(PumpUntil([&] { return answer.Seen(); }));
    ASSERT_TRUE(PumpUntil([&] { return frame->Settings().color == RGB(0, 160, 0); }));

    frame->OnCommand(32795);
    wbtest::Drag(Canvas(), {{100, 100}, {200, 150}, {260, 190}});
    const QRect drawn = wbtest::Bounds(wbtest::Picture(Canvas()), qRgb(0, 160, 0));
    EXPECT_GE(drawn.width(), 150);
    EXPECT_GE(drawn.height(), 80);
}

TEST_F(WBFrameDialogs, SaveAndOpenDialogsWriteAndReadTheChosenFile)
{
    qv::test::TempDir dir;
    ASSERT_NE(frame->NewWhiteboard(), 0u);
    const std::string title = frame->ActiveView()->GetTitle();
    frame->Settings().color = 0x0000FF;
    frame->OnCommand(32795);
    wbtest::Drag(Canvas(), {{100, 100}, {220, 180}});

    // The frame's own dialogs, cancelled: they save and open nothing.
    {
        ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save File..."));
            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("WB Files (*.qwb)")});
            dialog->reject();
        });
        frame->OnCommand(32811);
        ASSERT_TRUE(answer.Seen());
    }
    {
        ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open File..."));
            EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("WB Files (*.qwb)")});
            dialog->reject();
        });
        frame->OnCommand(32808);
        ASSERT_TRUE(answer.Seen());
    }
    EXPECT_EQ(frame->ViewManager()->Views().size(), 1u);

    // A file chosen (through the frame's chooser, which the dialogs stand behind) is
    // written, and opened again as a second board the rectangle shows in its place.
    const std::string saved = dir / "会议.qwb";
    std::vector<std::pair<bool, std::string>> asked;
    frame->SetFileChooser([&](bool save, const std::string& name) {
        asked.emplace_back(save, name);
        return saved;
    });
    frame->OnCommand(32811);
    CWBDoc doc;
    ASSERT_TRUE(doc.LoadFromFile(saved));
    ASSERT_EQ(doc.GetPageCount(), 1);
    EXPECT_EQ(doc.GetPage(0)->Objects().size(), 1u);
    const QRect first = wbtest::Bounds(wbtest::Picture(Canvas()), qRgb(255, 0, 0));
    frame->OnCommand(32808);
    ASSERT_EQ(frame->ViewManager()->Views().size(), 2u);
    EXPECT_EQ(frame->ActiveView()->GetTitle(), "会议");
    QApplication::processEvents();
    EXPECT_EQ(wbtest::Bounds(wbtest::Picture(Canvas()), qRgb(255, 0, 0)), first);
    EXPECT_EQ(asked, (std::vector<std::pair<bool, std::string>>{{true, title}, {false, ""}}));

    // A cancelled choice opens nothing.
    frame->SetFileChooser([](bool, const std::string&) { return std::string(); });
    frame->OnCommand(32808);
    EXPECT_EQ(frame->ViewManager()->Views().size(), 2u);
}

}  // namespace
