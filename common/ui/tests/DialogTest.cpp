// Skinned dialog bases, the message box and the transparent static text.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "common/LangText.h"
#include "common/ui/BitmapDialog.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TimerSet.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "common/ui/WindowPlace.h"
#include "common/ui/tests/UiTestEnv.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace {

// A skin whose frame pieces have one colour each, so every piece's place shows.
class SolidSkin : public uitest::HandSkinTest {
protected:
    void SetUp() override
    {
        HandSkinTest::SetUp();
        // The table gives the body colour 240,240,200 and the line colour 10,20,30 that the probes
        // in the frame test expect.
        SkinTable("[ResDetail_0]\nName=Hand\n[BackCol_0]\nR=240\nG=240\nB=200\n[LineCol_0]\nR=10\nG=20\nB=30\n");
        // Pieces 110 to 112 form the title band (left, middle, right) and 113 to 115 the bottom
        // band.
        const std::pair<int, QColor> pieces[] = {{110, Qt::red},    {111, Qt::green}, {112, Qt::blue},
                                                 {113, Qt::yellow}, {114, Qt::cyan},  {115, Qt::magenta}};
        for (const auto& [id, color] : pieces) {
            // Top pieces are 32 high and bottom pieces 6 high; corners are 10 wide on top and 6 at
            // the bottom, the middles 4 wide. For example, id 111 gives 4 x 32 and id 113 gives 6
            // x 6.
            const int w = id <= 112 ? (id == 111 ? 4 : 10) : (id == 114 ? 4 : 6);
            SolidBitmap(id, w, id <= 112 ? 32 : 6, color);
        }
        LoadSkin();
    }
};

// Each probe sits on an edge of a piece: the red corner covers x 0..9 and y 0..31, the stretched
// green middle starts at x 10, and the blue corner ends at x 298. The last column, 299, shows the
// middle colour in both bands and the body colour between them.
TEST_F(SolidSkin, FramePiecesOfA300x200Dialog)
{
    CSkinDialog dlg(100, nullptr);
    dlg.resize(300, 200);
    dlg.Create();
    ASSERT_TRUE(dlg.IsSkinLoaded());
    const QImage img = uitest::Grab(&dlg);
    const QColor back(240, 240, 200), line(10, 20, 30);
    struct Probe {
        int x, y;
        QColor color;
    } probes[] = {
        {0, 0, Qt::red},         {9, 31, Qt::red},        {10, 0, Qt::green},   {288, 31, Qt::green},
        {289, 0, Qt::blue},      {298, 31, Qt::blue},     {299, 5, Qt::green},                     // title band
        {150, 32, back},         {150, 193, back},        {299, 100, back},                        // body 32..193
        {0, 32, line},           {0, 193, line},          {298, 32, line},      {298, 193, line},  // side lines
        {0, 194, Qt::yellow},    {5, 198, Qt::yellow},    {6, 194, Qt::cyan},   {292, 198, Qt::cyan},
        {293, 194, Qt::magenta}, {298, 198, Qt::magenta}, {299, 196, Qt::cyan},  // bottom at y 193
    };
    for (const Probe& p : probes)
        EXPECT_EQ(img.pixelColor(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST_F(SolidSkin, MissingPiecesAreSkippedAndUnloadedSkinPaintsNothing)
{
    // Removing 112.png takes away the title band's right corner, so only the left corner and the
    // middle can paint there.
    std::filesystem::remove(SkinFile("112.png"));
    CSkinDialog dlg(100, nullptr);
    dlg.resize(300, 200);
    QImage before(300, 200, QImage::Format_RGB32);
    before.fill(Qt::white);
    QPainter g(&before);
    // Before Create the skin is not loaded, so PaintFrame returns false and leaves the image
    // white.
    EXPECT_FALSE(dlg.PaintFrame(g, 300, 200));  // not initialised: nothing painted
    dlg.Create();
    EXPECT_TRUE(dlg.PaintFrame(g, 300, 200));
    g.end();
    EXPECT_EQ(before.pixelColor(295, 10), Qt::green);  // the stretched middle shows through
    EXPECT_EQ(before.pixelColor(0, 0), Qt::red);
}

// A press in the title band at (150,10), dragged to (180,30), moves the dialog by the same
// (30,20). The same drag on a child button leaves the dialog where it was.
TEST_F(SolidSkin, DraggingTheSurfaceMovesTheDialogButNotAButton)
{
    CSkinDialog dlg(100, nullptr);
    dlg.resize(300, 200);
    dlg.move(100, 100);
    auto* button = new CSkinButton(false, &dlg);
    button->setGeometry(200, 150, 55, 22);
    dlg.show();
    const QPoint start = dlg.pos();
    uitest::Press(&dlg, QPoint(150, 10));
    uitest::SendMouse(&dlg, QEvent::MouseMove, QPoint(180, 30), Qt::NoButton, Qt::LeftButton);
    uitest::Release(&dlg, QPoint(180, 30));
    EXPECT_EQ(dlg.pos(), start + QPoint(30, 20));

    const QPoint moved = dlg.pos();
    uitest::Press(button, QPoint(5, 5));
    uitest::SendMouse(button, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    uitest::Release(button, QPoint(40, 40));
    EXPECT_EQ(dlg.pos(), moved);
    dlg.hide();
}

TEST_F(SolidSkin, DialogsOpenCentredOnTheirWindowOrTheScreenAndReopenWhereTheyWere)
{
    const QRect work = WorkAreaOf(nullptr);
    QWidget owner;
    owner.setGeometry(work.left() + 40, work.top() + 30, 500, 400);
    owner.show();
    CSkinDialog child(100, &owner);
    child.resize(200, 100);
    child.show();
    // Centring is checked to within one pixel of Manhattan distance, because odd size differences
    // cannot be split exactly.
    EXPECT_LE((child.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 1);

    CSkinDialog alone(100, nullptr);
    alone.resize(200, 100);
    alone.show();
    EXPECT_LE((alone.frameGeometry().center() - work.center()).manhattanLength(), 1);

    // An owner hanging off the screen's corner: the dialog stays on the screen.
    owner.move(work.left() - 400, work.top() - 350);
    // The owner lies mostly off the screen, so centring on it would push the dialog outside; the
    // whole frame must still lie inside the work area.
    CBitmapDialog edge(108, &owner);
    edge.resize(200, 100);
    edge.show();
    EXPECT_TRUE(work.contains(edge.frameGeometry()));

    // Hidden and shown again (the login dialog after a failed login): where it was left.
    edge.move(work.left() + 70, work.top() + 90);
    edge.hide();
    edge.show();
    EXPECT_EQ(edge.pos(), QPoint(work.left() + 70, work.top() + 90));
    alone.hide();
    alone.show();
    // A dialog that was never moved is centred again on the screen when it is shown a second time.
    EXPECT_LE((alone.frameGeometry().center() - work.center()).manhattanLength(), 1);

    // Placed by its owner before the first show: that place stands.
    CSkinDialog placed(100, &owner);
    placed.resize(100, 50);
    placed.move(work.left() + 5, work.top() + 6);
    placed.show();
    EXPECT_EQ(placed.pos(), QPoint(work.left() + 5, work.top() + 6));
}

// A picture without alpha sets the dialog to its own size, 120 x 80, overriding the earlier resize
// to 300 x 300, and leaves no mask.
TEST_F(SolidSkin, BitmapDialogTakesThePictureSizeAndCutsTransparentPixels)
{
    QImage rgb(120, 80, QImage::Format_RGB32);
    rgb.fill(QColor(30, 60, 90));
    rgb.save(QString::fromStdString(m_dir / "Skins/Plain.bmp"), "BMP");
    CBitmapDialog plain(108, nullptr);
    plain.resize(300, 300);
    plain.LoadBackground("Skins/Plain.bmp");
    EXPECT_EQ(plain.size(), QSize(120, 80));
    EXPECT_TRUE(plain.mask().isEmpty());  // rectangular
    EXPECT_EQ(uitest::Grab(&plain).pixelColor(60, 40), QColor(30, 60, 90));

    QImage argb(100, 50, QImage::Format_ARGB32);
    argb.fill(QColor(200, 100, 50, 255));
    // The two corner pixels with alpha 0 are cut from the mask; the pixel with alpha 1 at (50,25)
    // stays.
    argb.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    argb.setPixelColor(99, 49, QColor(0, 0, 0, 0));
    argb.setPixelColor(50, 25, QColor(0, 0, 0, 1));  // only alpha 0 is cut
    argb.save(QString::fromStdString(m_dir / "Skins/Shaped.png"), "PNG");
    CBitmapDialog shaped(108, nullptr);
    shaped.LoadBackground("Skins/Shaped.png");
    shaped.LoadBackground("Skins/Plain.bmp");  // a second call keeps the first picture
    EXPECT_EQ(shaped.size(), QSize(100, 50));
    const QRegion mask = shaped.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(99, 49)));
    EXPECT_TRUE(mask.contains(QPoint(1, 0)));
    EXPECT_TRUE(mask.contains(QPoint(50, 25)));

    CBitmapDialog none(108, nullptr);
    none.resize(200, 100);
    // A missing file leaves the dialog without a background and keeps the size it was given, 200 x
    // 100.
    none.LoadBackground("Skins/NoSuch.png");
    EXPECT_FALSE(none.HasBackground());
    EXPECT_EQ(none.size(), QSize(200, 100));
}

// The message box with the built skins and Chinese texts.
class MessageBox : public ::testing::TestWithParam<int> {
protected:
    // Swapping a manual clock into CTimerSet makes every timer advance only through AdvanceManual.
    // TearDown passes nullptr so later tests are not left on the manual clock.
    void SetUp() override { CTimerSet::UseManualClock(&m_clock); }
    void TearDown() override { CTimerSet::UseManualClock(nullptr); }
    // The parameter, 0 or 1, picks the skin that ProgramDir sets up.
    uitest::ProgramDir m_dir{GetParam()};
    qv::ManualClock m_clock;
};

// A buttons value of 0 shows only OK, at x 100. Values 1 and 2 put OK at x 46 and Cancel at x 163,
// and value 2 relabels them Yes and No. The box stays 260 x 100 in every case.
TEST_P(MessageBox, ButtonLayoutsAndCaptions)
{
    struct Case {
        int buttons;
        QRect ok;
        bool cancelShown;
        const char* okText;
        const char* cancelText;
    } cases[] = {
        {0, QRect(100, 66, 55, 22), false, "确定", "取消"},
        {1, QRect(46, 66, 55, 22), true, "确定", "取消"},
        {2, QRect(46, 66, 55, 22), true, "是", "否"},
    };
    for (const Case& c : cases) {
        CDlgMessageBox box(QStringLiteral("会议提示"), QStringLiteral("确定要退出会议室吗？"), 0, c.buttons, nullptr);
        box.Create();
        EXPECT_EQ(box.size(), QSize(260, 100));
        EXPECT_EQ(box.OkButton()->geometry(), c.ok) << c.buttons;
        EXPECT_EQ(box.OkButton()->text(), QString::fromUtf8(c.okText));
        EXPECT_EQ(box.CancelButton()->isVisibleTo(&box), c.cancelShown);
        if (c.cancelShown) {
            EXPECT_EQ(box.CancelButton()->geometry(), QRect(163, 66, 55, 22));
            EXPECT_EQ(box.CancelButton()->text(), QString::fromUtf8(c.cancelText));
        }
        // The close button spans x 230..251, and the 222-wide title starting at x 5 ends at x 226,
        // before it.
        EXPECT_EQ(box.CloseButton()->geometry(), QRect(230, 4, 22, 20));
        // The title stops before the close button; the one-line message sits in the band
        // between the title bar and the buttons.
        EXPECT_EQ(box.TitleText()->geometry(), QRect(5, 5, 222, 21));
        const QRect message = box.MessageText()->geometry();
        EXPECT_EQ(message.left(), 6);
        EXPECT_EQ(message.width(), 240);
        // The message must start at or below y 34 and end at least 4 pixels above the buttons' top
        // edge at 66.
        EXPECT_GE(message.top(), 34);
        EXPECT_LE(message.bottom(), 66 - 4);
        EXPECT_EQ(box.TitleText()->TextColor(), 0xFFFFFFu);
        EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
        // 7 x 7 rounded corners.
        EXPECT_FALSE(box.mask().contains(QPoint(0, 0)));
        EXPECT_FALSE(box.mask().contains(QPoint(259, 99)));
        EXPECT_TRUE(box.mask().contains(QPoint(130, 50)));
        // SkinName turns the parameter into the skin's name for the shot file.
        uitest::SaveShot(&box, QStringLiteral("msgbox_%1_buttons%2").arg(uitest::SkinName(GetParam())).arg(c.buttons));
    }
}

// Each message is long enough to wrap, and minLines is the fewest text lines it should break into
// at the box's fixed width of 260.
TEST_P(MessageBox, LongMessageWrapsAboveTheButtonsAndGrowsTheBox)
{
    struct Case {
        const char* message;
        int minLines;
    } cases[] = {
        {"对方拒绝接收文件“会议纪要与下一阶段工作安排.docx”，请稍后重新发送或联系主持人。", 2},
        {"The connection to the conference server was lost", 2},
        {"A message that is long enough to need four or five lines of the message box, which grows "
         "downwards so that none of them runs into the buttons below it.",
         4},
    };
    for (const Case& c : cases) {
        CDlgMessageBox box(QStringLiteral("提示"), QString::fromUtf8(c.message), 0, 1, nullptr);
        box.Create();
        const QRect message = box.MessageText()->geometry();
        const QRect ok = box.OkButton()->geometry();
        EXPECT_LE(message.bottom(), ok.top() - 4) << c.message;
        EXPECT_GE(message.top(), 34) << c.message;
        // The distance from the OK button to the bottom edge stays 34 however tall the box grows.
        // The default box is 100 high with OK at 66; a box grown to 150 would have OK at 116.
        EXPECT_EQ(box.height() - ok.top(), 100 - 66) << c.message;  // the buttons stay at the bottom
        EXPECT_EQ(box.CancelButton()->y(), ok.y());
        EXPECT_EQ(box.width(), 260);
        const QImage img = uitest::Grab(&box);
        // Lines of text: bands of dark pixels, all inside the message's rectangle.
        auto darkInRow = [&](int y) {
            for (int x = 6; x < 246; ++x)
                if (img.pixelColor(x, y).lightness() < 110)
                    return true;
            return false;
        };
        int bands = 0;
        bool inBand = false;
        // Rows from the title bar's lower edge down to the buttons are scanned. Each change from a
        // light row to a dark row starts a new line, and every dark row must fall within the
        // message's vertical extent.
        for (int y = 32; y < ok.top(); ++y) {
            const bool dark = darkInRow(y);
            if (dark && !inBand)
                ++bands;
            if (dark) {
                EXPECT_TRUE(message.contains(QPoint(message.left(), y))) << c.message << " y " << y;
            }
            inBand = dark;
        }
        EXPECT_GE(bands, c.minLines) << c.message;
        // The bottom-right corner stays cut at the grown height, so the rounded mask follows the
        // new size.
        EXPECT_FALSE(box.mask().contains(QPoint(259, box.height() - 1)));
        EXPECT_TRUE(box.mask().contains(QPoint(130, box.height() - 4)));
        uitest::SaveShot(img,
                         QStringLiteral("msgbox_%1_wrapped_%2lines").arg(uitest::SkinName(GetParam())).arg(c.minLines));
    }
}

TEST_P(MessageBox, CloseButtonEndsWithCancelAndOkWithOk)
{
    CDlgMessageBox box(QStringLiteral("提示"), QStringLiteral("消息"), 0, 0, nullptr);
    // A zero-delay single shot fires only once DoModal's event loop runs, so the click lands on
    // the open box.
    QTimer::singleShot(0, &box, [&] { box.CloseButton()->click(); });
    // With buttons 0 there is no Cancel button, yet the close button still ends the box with
    // IDCANCEL.
    EXPECT_EQ(box.DoModal(), IDCANCEL);

    CDlgMessageBox yes(QStringLiteral("提示"), QStringLiteral("消息"), 0, 2, nullptr);
    QTimer::singleShot(0, &yes, [&] { yes.OkButton()->click(); });
    EXPECT_EQ(yes.DoModal(), IDOK);
}

TEST_P(MessageBox, EnterAnswersOkEscapeCancelAndAFocusedButtonItself)
{
    // Only a key press is sent, with no release, and it is delivered straight to the target.
    auto key = [](QWidget* target, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    };
    CDlgMessageBox yes(QStringLiteral("提示"), QStringLiteral("是否同意？"), 0, 2, nullptr);
    QTimer::singleShot(0, &yes, [&] { key(&yes, Qt::Key_Return); });
    // If the key is not handled, the box ends with 99 after 10 seconds, so the EXPECT fails
    // instead of the test hanging.
    QTimer::singleShot(10000, &yes, [&] { yes.done(99); });  // never hang the test
    EXPECT_EQ(yes.DoModal(), IDOK);

    CDlgMessageBox esc(QStringLiteral("提示"), QStringLiteral("是否同意？"), 0, 2, nullptr);
    QTimer::singleShot(0, &esc, [&] { key(&esc, Qt::Key_Escape); });
    EXPECT_EQ(esc.DoModal(), IDCANCEL);

    // Enter on the focused No button answers No; the key reaches the dialog from it.
    CDlgMessageBox no(QStringLiteral("提示"), QStringLiteral("是否同意？"), 0, 2, nullptr);
    QTimer::singleShot(0, &no, [&] {
        // The focused No button receives Enter itself, and the result must be IDCANCEL rather than
        // the default OK.
        no.CancelButton()->setFocus();
        key(no.CancelButton(), Qt::Key_Enter);
    });
    EXPECT_EQ(no.DoModal(), IDCANCEL);
}

TEST_P(MessageBox, AutoCloseEndsAsOkAfterItsSeconds)
{
    CDlgMessageBox box(QStringLiteral("提示"), QStringLiteral("三秒后自动关闭"), 3, 1, nullptr);
    bool openBefore = false;
    QTimer::singleShot(0, &box, [&] {
        // At 2990 ms the three-second box must still be open. The next 20 ms carries the clock
        // past 3000 and closes it with IDOK.
        CTimerSet::AdvanceManual(2990);
        openBefore = box.isVisible();
        CTimerSet::AdvanceManual(20);
    });
    QTimer::singleShot(10000, &box, [&] { box.done(99); });  // never hang the test
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_TRUE(openBefore);

    // With a zero or negative number of seconds, timer 100 is never started, so the box does not
    // close by itself.
    for (int seconds : {0, -2}) {
        CDlgMessageBox stay(QStringLiteral("提示"), QStringLiteral("不会自动关闭"), seconds, 0, nullptr);
        stay.Create();
        EXPECT_FALSE(stay.Timers()->IsRunning(100)) << seconds;
    }
}

// Records the message, wParam and lParam of each CWindowMessageEvent and swallows it; every other
// event goes to QWidget as usual.
class Receiver : public QWidget {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == CWindowMessageEvent::EventType()) {
            auto* m = static_cast<CWindowMessageEvent*>(e);
            // Each recorded entry is one message the box delivered to its owner.
            messages.push_back({m->Message(), m->WParam(), m->LParam()});
            return true;
        }
        return QWidget::event(e);
    }
    struct Msg {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Msg> messages;
};

// A Yes click must post wParam 1 and a No click wParam 2. Both use message 2031 and carry the tag
// 0xBEEF in lParam.
TEST_P(MessageBox, ModelessAnswerIsPostedWithTheTag)
{
    struct Case {
        bool yes;
        WPARAM result;
    } cases[] = {{false, 2}, {true, 1}};
    for (const Case& c : cases) {
        Receiver owner;
        auto* box = new CDlgMessageBox(QStringLiteral("远程协助"), QStringLiteral("张三请求远程协助，是否同意？"), 0, 2,
                                       &owner);
        box->Create();
        box->SetTag(0xBEEF);
        box->SetModal(false);
        EXPECT_FALSE(box->isVisible());
        CTimerSet::AdvanceManual(10);  // timer 101 shows it
        EXPECT_TRUE(box->isVisible());
        CTimerSet::AdvanceManual(10);  // and stops
        EXPECT_FALSE(box->Timers()->IsRunning(101));
        uitest::SaveShot(box, QStringLiteral("msgbox_%1_modeless").arg(uitest::SkinName(GetParam())));
        QPointer<CDlgMessageBox> alive(box);
        (c.yes ? box->OkButton() : box->CancelButton())->click();
        EXPECT_FALSE(box->isVisible());
        EXPECT_TRUE(owner.messages.empty());  // posted, not sent
        // The first call delivers the posted answer to the owner. The second runs the deferred
        // deletion, after which the QPointer must be null.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(owner.messages.size(), 1u);
        EXPECT_EQ(owner.messages[0].message, 2031u);
        EXPECT_EQ(owner.messages[0].wParam, c.result);
        EXPECT_EQ(owner.messages[0].lParam, 0xBEEF);
        EXPECT_TRUE(alive.isNull());
    }
}

// A modeless box with no owner has no one to post to, yet auto-closing after its 1 second must
// still delete it.
TEST_P(MessageBox, ModelessBoxWithoutOwnerStillCloses)
{
    auto* box = new CDlgMessageBox(QStringLiteral("提示"), QStringLiteral("消息"), 1, 0, nullptr);
    box->Create();
    box->SetModal(false);
    QPointer<CDlgMessageBox> alive(box);
    CTimerSet::AdvanceManual(1000);  // auto-close answers OK
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Every MessageBox test runs once with skin 0 and once with skin 1.
INSTANTIATE_TEST_SUITE_P(BothSkins, MessageBox, ::testing::Values(0, 1));

TEST(MessageBoxTexts, MissingLanguageShowsNotFoundOnTheButtons)
{
    // No language file exists for "Klingon", so g_strLangFile stays empty and every looked-up
    // caption falls back to "Not found".
    uitest::ProgramDir dir(0, "Klingon");
    EXPECT_TRUE(g_strLangFile.empty());
    CDlgMessageBox box(QStringLiteral("t"), QStringLiteral("m"), 0, 1, nullptr);
    box.Create();
    EXPECT_EQ(box.OkButton()->text(), QStringLiteral("Not found"));
    EXPECT_EQ(box.CancelButton()->text(), QStringLiteral("Not found"));
}

TEST(TransparentStatic, FreshControlIsRightAlignedBlackWithEllipsis)
{
    uitest::ProgramDir dir(0);
    QWidget parent;
    parent.resize(200, 40);
    parent.setStyleSheet("background: white");
    auto* text = new CTransparentStatic(&parent);
    text->setGeometry(0, 0, 200, 20);
    text->setText(QStringLiteral("短文本"));
    // A fresh control is right-aligned and vertically centred, ends overlong text with an
    // ellipsis, takes no prefix characters, and draws in colour 0, black.
    EXPECT_EQ(text->Format(), UINT(DT_RIGHT | DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER));
    EXPECT_EQ(text->TextColor(), 0u);
    QImage img = uitest::Grab(&parent);
    // Counts the columns in [from, to) that hold at least one pixel with lightness below 128
    // within the control's 20 rows.
    auto darkColumns = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 20; ++y)
                if (img.pixelColor(x, y).lightness() < 128) {
                    ++n;
                    break;
                }
        return n;
    };
    // The short right-aligned text leaves columns 0..119 empty and darkens more than 10 columns in
    // 150..199.
    EXPECT_EQ(darkColumns(0, 120), 0);
    EXPECT_GT(darkColumns(150, 200), 10);

    // A shorter text leaves no trace of the longer one.
    text->setText(QStringLiteral("这是一段比控件更长的文字，末尾会显示省略号而不是被截断"));
    img = uitest::Grab(&parent);
    EXPECT_GT(darkColumns(0, 40), 5);
    text->setText(QStringLiteral("短"));
    img = uitest::Grab(&parent);
    // After the one-character text, columns 0..149 must be clean again, so the earlier long text
    // is fully repainted away.
    EXPECT_EQ(darkColumns(0, 150), 0);
}

TEST(TransparentStatic, BoldAndSemiBoldFonts)
{
    uitest::EnsureApp();
    const QFont saved = g_fontUI;
    // With g_fontUI at 12 pixels, bold must be 14 pixels and semi-bold 13. g_fontUI is global, so
    // it is restored at the end.
    g_fontUI.setPixelSize(12);
    CTransparentStatic text;
    text.SetBoldFont();
    EXPECT_EQ(text.TextFont().pixelSize(), 14);
    EXPECT_EQ(text.TextFont().weight(), QFont::Bold);
    text.SetSemiBoldFont();
    EXPECT_EQ(text.TextFont().pixelSize(), 13);
    EXPECT_EQ(text.TextFont().weight(), QFont::DemiBold);
    g_fontUI = saved;
}

}  // namespace
