// The text box takes no more than a text record carries (177 GBK bytes), so what its author
// sees is what the other members and a reopened board get; typing at the limit loses
// nothing already there, a pasted text is cut at a whole character, and the box shows how
// much of the limit is used.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include "common/LangText.h"
#include "platform/TextCodec.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/tests/CanvasInput.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"
#include "whiteboard/ui/tests/WBFrameMember.h"

namespace {

using wbtest::Member;
using wbtest::PumpUntil;

constexpr int kTextTool = 32807;
constexpr int kRectTool = 32795;

// Characters as an input method hands them over, one key event each.
void Type(CWBTextEdit* editor, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &key);
    }
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Whether the widget's picture has red in it (text drawn red).
bool DrawnRed(QWidget* widget)
{
    const QImage picture = widget->grab().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    return false;
}

const CDrawObj* FirstObject(CWBView* view)
{
    CWBPage* page = view ? view->Document().GetPage(0) : nullptr;
    return page && !page->Objects().empty() ? page->Objects().front().get() : nullptr;
}

TEST(WBTextLimit, ATextTypedPastTheLimitReachesTheOtherMemberAndAReopenedBoardAsTyped)
{
    wbtest::ProgramDir program;
    wbtest::MeetingOfTwo meeting;
    Member& a = meeting.a;
    Member& b = meeting.b;
    qv::test::TempDir dir;
    ASSERT_TRUE(meeting.Share(dir / "blank.qwb", 1));

    // 30 Chinese characters (60 bytes) and 150 letters: 210 bytes typed, 177 kept.
    a.Command(kTextTool);
    a.Drag({{100, 100}, {100, 100}});
    CWBTextEdit* editor = a.View()->TextEditor();
    ASSERT_NE(editor, nullptr);
    Type(editor, QString(30, QChar(0x4F1A)) + QString(150, QLatin1Char('x')));
    const std::string kept = Utf8(QString(30, QChar(0x4F1A)) + QString(117, QLatin1Char('x')));
    EXPECT_EQ(editor->TextUtf8(), kept);
    a.Command(kRectTool);

    const CDrawObj* own = FirstObject(a.View());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetText(), kept);
    ASSERT_TRUE(PumpUntil([&] { return b.Records(0).size() == 1; }));
    EXPECT_EQ(b.Records(0), a.Records(0));
    ASSERT_NE(FirstObject(b.View()), nullptr);
    EXPECT_EQ(FirstObject(b.View())->GetText(), kept) << "the other member's copy";

    ASSERT_TRUE(a.View()->Document().SaveToFile(dir / "saved.qwb"));
    CWBDoc reopened;
    ASSERT_EQ(reopened.LoadFromFile(dir / "saved.qwb"), 1);
    ASSERT_NE(reopened.GetPage(0), nullptr);
    ASSERT_EQ(reopened.GetPage(0)->Objects().size(), 1u);
    EXPECT_EQ(reopened.GetPage(0)->Objects().front()->GetText(), kept) << "the reopened board";
}

// One board of its own, in the language chosen.
class WBTextLimitEditor : public ::testing::TestWithParam<const char*> {
protected:
    WBTextLimitEditor() : program(GetParam())
    {
        host.resize(800, 600);
        frame = new CWBFrame(&host);
        const WBRect r{0, 0, 800, 600};
        frame->MoveWindow(&r);
        host.show();
        QApplication::processEvents();
    }
    ~WBTextLimitEditor() override { delete frame; }

    CWBTextEdit* OpenEditor(QPoint at)
    {
        frame->OnCommand(kTextTool);
        wbtest::Drag(frame->ActiveView()->viewport(), {at, at});
        return frame->ActiveView()->TextEditor();
    }
    static std::string Usage(int used)
    {
        return FormatLangInts(LoadLangString("IDS_WBTEXT_BYTES"), {used, CWBTextEdit::kMaxBytes});
    }
    void Shot(const char* what)
    {
        wbtest::SaveShot(&host, QStringLiteral("wb_text_limit_%1_%2")
                                    .arg(QLatin1String(what))
                                    .arg(std::string(GetParam()) == "English" ? "en" : "zh"));
    }

    wbtest::ProgramDir program;
    QWidget host;
    CWBFrame* frame;
};

TEST_P(WBTextLimitEditor, ShowsTheBytesUsedAndLosesNothingAtTheLimit)
{
    ASSERT_NE(frame->NewWhiteboard(), 0u);
    CWBTextEdit* editor = OpenEditor({60, 60});
    ASSERT_NE(editor, nullptr);
    const QPointer<QLabel> usage = editor->UsageLabel();
    ASSERT_NE(usage, nullptr);
    EXPECT_TRUE(usage->isVisible());
    EXPECT_EQ(usage->text().toStdString(), Usage(0));

    Type(editor, QStringLiteral("abcd"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    EXPECT_EQ(usage->text().toStdString(), Usage(6)) << "a line break is CR LF";
    EXPECT_GT(usage->geometry().top(), editor->geometry().bottom()) << "under the box";
    EXPECT_FALSE(DrawnRed(usage));
    Shot("typing");

    // A pasted text is cut at the last whole character that fits: 171 bytes are left, so
    // 85 of the 100 Chinese characters come in.
    QApplication::clipboard()->setText(QString(100, QChar(0x767D)));
    editor->paste();
    EXPECT_EQ(editor->UsedBytes(), 177 - 1);
    EXPECT_EQ(editor->TextUtf8(), Utf8(QStringLiteral("abcd\r\n") + QString(85, QChar(0x767D))));
    // One byte left: a Chinese character does not fit, the letter before it does, and
    // nothing after the first that does not fit comes in.
    QApplication::clipboard()->setText(QStringLiteral("y\u767Dz"));
    editor->paste();
    EXPECT_EQ(editor->UsedBytes(), 177);
    const std::string full = Utf8(QStringLiteral("abcd\r\n") + QString(85, QChar(0x767D)) + QStringLiteral("y"));
    EXPECT_EQ(editor->TextUtf8(), full);
    EXPECT_EQ(usage->text().toStdString(), Usage(177));

    // At the limit a key typed anywhere is refused, and the text is kept whole.
    editor->moveCursor(QTextCursor::Start);
    Type(editor, QStringLiteral("q"));
    QApplication::sendEvent(editor, &enter);
    EXPECT_EQ(editor->TextUtf8(), full);
    QApplication::clipboard()->setText(QStringLiteral("more"));
    editor->paste();
    EXPECT_EQ(editor->TextUtf8(), full);
    Shot("full");
    EXPECT_TRUE(DrawnRed(usage)) << "the label turns red at the limit";

    // Room made by deleting is room to type again.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(editor, &del);
    Type(editor, QStringLiteral("Q"));
    EXPECT_EQ(editor->TextUtf8(), "Q" + full.substr(1));

    frame->OnCommand(kRectTool);
    QApplication::processEvents();
    const CDrawObj* text = FirstObject(frame->ActiveView());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "Q" + full.substr(1));
    EXPECT_EQ(qv::Utf8ToGbk(text->GetText()).size(), 177u);
    EXPECT_TRUE(usage == nullptr || !usage->isVisible()) << "the label goes with the box";
}

INSTANTIATE_TEST_SUITE_P(Languages, WBTextLimitEditor, ::testing::Values("English", "Simplified Chinese"));

}  // namespace
