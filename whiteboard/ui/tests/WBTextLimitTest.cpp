// The text box takes no more than a text record carries (177 GBK bytes), so what its author
// sees is what the other members and a reopened board get; typing at the limit loses
// nothing already there, a pasted text is cut at a whole character, and the box shows how
// much of the limit is used. It is as wide and high as the text typed into it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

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

// One key whose text is the whole of text (an input method's key, a layout's dead key).
void Key(QWidget* editor, const QString& text)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &key);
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

// Typed line by line as the keys come, Enter between lines.
void TypeLines(CWBTextEdit* editor, const QString& text, const std::function<void()>& afterKey)
{
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(editor, &enter);
        } else {
            Key(editor, QString(ch));
        }
        afterKey();
    }
}

// Where a viewport's picture has ink (anything darker than a light grey), in its coordinates.
QRect Ink(QWidget* viewport)
{
    const QImage picture = viewport->grab().toImage();
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y).lightness() < 200)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The same text in a box with room to spare: what the text looks like drawn whole.
QRect InkWithRoom(const CWBTextEdit& editor, const QString& text)
{
    QPlainTextEdit roomy;
    roomy.setFrameShape(editor.frameShape());
    roomy.setLineWidth(editor.lineWidth());
    roomy.setLineWrapMode(QPlainTextEdit::NoWrap);
    roomy.document()->setDocumentMargin(editor.document()->documentMargin());
    roomy.setFont(editor.font());
    roomy.setPalette(editor.palette());
    roomy.setPlainText(text);
    roomy.resize(2000, 1000);
    return Ink(roomy.viewport());
}

TEST_P(WBTextLimitEditor, TheBoxShowsEveryTypedLineWhole)
{
    struct Typed {
        const char* name;
        const char16_t* text;
    };
    const Typed lines[] = {
        {"Chinese", u"今天讨论白板与文件共享的问题"},
        {"Latin, 23 letters", u"Whiteboard text fits in"},
        {"wide Latin", u"WWWWWWWWWWMMMMMMMMMMWWWWW"},
        {"mixed", u"白板 whiteboard 与 files 共享 ok"},
        {"several lines", u"今天讨论\nWhiteboard and files\n白板与文件共享的问题 WWW\n"},
    };
    ASSERT_NE(frame->NewWhiteboard(), 0u);
    int top = 20;
    for (const Typed& line : lines) {
        SCOPED_TRACE(line.name);
        const QString text = QString::fromUtf16(line.text);
        CWBTextEdit* editor = OpenEditor({20, top});
        ASSERT_NE(editor, nullptr);
        // After every key nothing has scrolled out of sight.
        bool scrolled = false;
        TypeLines(editor, text, [&] {
            scrolled =
                scrolled || editor->horizontalScrollBar()->value() != 0 || editor->verticalScrollBar()->value() != 0;
        });
        EXPECT_FALSE(scrolled);
        EXPECT_EQ(editor->toPlainText(), text);
        const QRect drawn = InkWithRoom(*editor, text);
        const QRect shown = Ink(editor->viewport());
        EXPECT_GE(editor->viewport()->width(), drawn.right() + 1) << "drawn " << drawn.width() << " wide";
        EXPECT_GE(editor->viewport()->height(), drawn.bottom() + 1) << "drawn " << drawn.height() << " high";
        EXPECT_GE(shown.width(), drawn.width());
        EXPECT_GE(shown.height(), drawn.height());
        if (std::string(line.name) == "Chinese")
            Shot("chinese");
        top = frame->ActiveView()->TextEditor()->geometry().bottom() + 40;
        frame->OnCommand(kRectTool);
        QApplication::processEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WBTextLimitEditor, ::testing::Values("English", "Simplified Chinese"));

// One kind of text a hostile user may bring in: one whole character as a reader sees it,
// and the bytes the record carries for it.
struct Kind {
    const char* name;
    const char16_t* unit;
    const char* record;
    // A run of them is one character (format characters extend the one before them).
    bool runJoins = false;
};

void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

const Kind kKinds[] = {
    {"emoji, a surrogate pair", u"\U0001F600", "?"},
    {"flag, two surrogate pairs", u"\U0001F1E8\U0001F1F3", "??"},
    {"format character ZWNJ", u"\u200C", "?", true},
    {"private use", u"\uE000", "?"},
    {"letter and combining accent", u"e\u0301", "e?"},
    {"outside GBK (Hangul)", u"\uD55C", "?"},
    {"Chinese", u"\u4F1A", "\xBB\xE1"},
    {"Latin", u"x", "x"},
    {"tab", u"\t", "\t"},
    {"line separator", u"\u2028", "\r\n"},
    {"paragraph separator", u"\u2029", "\r\n"},
};

// How the text gets in: n units at once, or one key per unit.
enum class Way { Keys, Paste, InputMethod, Drop };

void Bring(CWBTextEdit* editor, Way way, const QString& unit, int n)
{
    const QString text = unit.repeated(n);
    switch (way) {
    case Way::Keys:
        for (int i = 0; i < n; ++i)
            Key(editor, unit);
        break;
    case Way::Paste:
        QApplication::clipboard()->setText(text);
        editor->paste();
        break;
    case Way::InputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(editor, &commit);
        break;
    }
    case Way::Drop: {
        QMimeData mime;
        mime.setText(text);
        // Right of the one line of text: dropped at its end.
        const QPoint at(editor->viewport()->width() - 2, 4);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &drop);
        break;
    }
    }
}

class WBTextLimitKinds : public ::testing::TestWithParam<Kind> {
protected:
    wbtest::ProgramDir program{"English"};
    QWidget canvas;
};

TEST_P(WBTextLimitKinds, EveryWayInStopsAtTheLimitAtAWholeCharacter)
{
    const Kind& kind = GetParam();
    const QString unit = QString::fromUtf16(kind.unit);
    const int cost = static_cast<int>(std::strlen(kind.record));
    canvas.resize(3200, 200);
    const std::pair<Way, const char*> ways[] = {
        {Way::Keys, "keys"}, {Way::Paste, "paste"}, {Way::InputMethod, "input method"}, {Way::Drop, "drop"}};
    for (const auto& [way, wayName] : ways) {
        // Room left: none, a character cut in the middle, exactly one, two and a cut one.
        for (const int room : {0, cost - 1, cost, 2 * cost + 1}) {
            SCOPED_TRACE(std::string(wayName) + ", room " + std::to_string(room));
            auto* editor = new CWBTextEdit(&canvas);
            editor->setGeometry(0, 0, 3000, 40);
            const int fill = CWBTextEdit::kMaxBytes - room;
            editor->setPlainText(QString(fill, QLatin1Char('x')));
            editor->moveCursor(QTextCursor::End);

            Bring(editor, way, unit, 50);
            // Keys come one character each; text brought at once is cut between characters.
            const int fits = way != Way::Keys && kind.runJoins ? 0 : room / cost;
            std::string record(static_cast<std::size_t>(fill), 'x');
            for (int i = 0; i < fits; ++i)
                record += kind.record;
            EXPECT_EQ(editor->UsedBytes(), fill + fits * cost);
            EXPECT_EQ(qv::Utf8ToGbk(editor->TextUtf8()), record) << "what the record carries";
            EXPECT_EQ(editor->UsageLabel()->text().toStdString(),
                      FormatLangInts(LoadLangString("IDS_WBTEXT_BYTES"), {fill + fits * cost, CWBTextEdit::kMaxBytes}));
            delete editor;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WBTextLimitKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(WBTextLimit, TextSetPastTheLimitReachesTheRecordCutAtAWholeCharacter)
{
    wbtest::ProgramDir program("English");
    QWidget canvas;
    CWBTextEdit editor(&canvas);
    editor.setPlainText(QString(100, QLatin1Char('x')) + QString(50, QChar(0x4F1A)));
    // 100 + 38 characters of two bytes make 176; half of the 39th is not carried.
    EXPECT_EQ(editor.TextUtf8(), Utf8(QString(100, QLatin1Char('x')) + QString(38, QChar(0x4F1A))));
}

}  // namespace
