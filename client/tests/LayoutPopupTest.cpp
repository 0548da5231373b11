// The layout chooser: which button each page marks and enables for the main window's
// state, where it stands, what it posts after its delay, after a key, on Enter, on a
// click, and that Escape posts nothing; that the pointer on it holds the delay; the font
// it draws captions with, and captions drawn whole in their buttons without a break
// inside a word, in both languages.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <set>

#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/DlgSecondScreen.h"
#include "client/tests/BarsTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/TextFit.h"
#include "client/video/LayoutState.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"

using namespace barstest;

namespace {

// Stands in for the main window: the tests change `state` before each ShowPage and expect the
// popup to reflect it, and `deviceHidden` counts how often the popup asked the device dialog to
// give way.
class FakeHost final : public ILayoutPopupHost {
public:
    LayoutPopupState PopupState() override { return state; }
    void HideDeviceDialog() override { ++deviceHidden; }
    LayoutPopupState state;
    int deviceHidden = 0;
};

// Each test gets its own English program folder, manual timers (delays pass only through
// timers.Advance), a command recorder and one 1920x1080 screen.
class LayoutPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the right on, the buttons are enabled; the test without the right clears it again.
        host.state.manageRight = true;
        popup.SetHost(&host);
        popup.SetCommandTarget(&target);
        popup.SetScreens(&screens);
    }
    // The commands posted so far, once the posts have been delivered.
    std::vector<std::pair<UINT, UINT>> Posted()
    {
        // The popup posts its commands rather than sending them, so they reach the target only
        // once the event loop has run.
        QCoreApplication::processEvents();
        return target.commands;
    }
    UINT Focused() const
    {
        QWidget* focus = popup.focusWidget();
        // Buttons carry their control id in the qvCtrlId property; 0 means no widget has focus, as
        // on a page without the right.
        return focus ? static_cast<UINT>(focus->property("qvCtrlId").toInt()) : 0;
    }

    // Members are constructed in declaration order, so the program folder, timers, host, target
    // and screens exist before the popup and are destroyed after it.
    logintest::ProgramDir dir{"English"};
    ManualTimers timers;
    FakeHost host;
    RecordingTarget target;
    FixedScreens screens{{FixedScreens::At(0, 0, 1920, 1080)}};
    CDlgLayoutPopup popup;
};

TEST_F(LayoutPopup, TheLayoutPageMarksTheCurrentLayout)
{
    struct Row {
        int layoutId;
        UINT marked;
    } rows[] = {{0, 32900}, {1, 32901}, {2, 32902}, {3, 32903}, {4, 32904},  {5, 32905},
                {6, 32906}, {7, 32907}, {8, 32908}, {9, 32909}, {10, 32910}, {11, 32910}};
    // Layouts 0 to 10 mark the button 32900 + id; layout 11 marks 32910 as well, so two layouts
    // share the last layout button.
    for (const Row& row : rows) {
        host.state.layoutId = row.layoutId;
        popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
        EXPECT_EQ(Focused(), row.marked) << "layout " << row.layoutId;
        // Hidden between rows so that each ShowPage opens the page afresh and marks again.
        popup.hide();
    }
}

TEST_F(LayoutPopup, PagesShowTheirButtonsAtTheirPlacesCentredOnTheScreen)
{
    popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
    EXPECT_EQ(popup.Page(), 1);
    // Centred on the screen: x = (1920 - 518) / 2 = 701, y = (1080 - 308) / 2 = 386.
    EXPECT_EQ(popup.geometry(), QRect((1920 - 518) / 2, (1080 - 308) / 2, 518, 308));
    for (int i = 0; i < 12; ++i) {
        CSkinButton* button = popup.Button(32900 + i);
        EXPECT_TRUE(button->isVisible()) << i;
        // Four columns 122 pixels apart and rows 96 apart from (20, 15); e.g. i = 6 lands at (20 +
        // 244, 15 + 96) = (264, 111).
        EXPECT_EQ(button->pos(), QPoint(20 + 122 * (i % 4), 15 + 96 * (i / 4))) << i;
    }
    // The main display page's four buttons stay hidden while the layout page shows.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(popup.Button(32842 + i)->isVisible());
    EXPECT_EQ(popup.Button(32900)->text().toStdString(), LoadLangString("IDS_MENU_1V"));
    EXPECT_EQ(popup.Button(32910)->text().toStdString(), LoadLangString("IDS_MENU_2V"));
    EXPECT_EQ(popup.Button(32911)->text().toStdString(), LoadLangString("IDS_HIDECHAT"));

    popup.ShowPage(CDlgLayoutPopup::kPageMainDisplay, 5);
    EXPECT_EQ(popup.Page(), 2);
    // Centred again for the smaller page: (1920 - 286) / 2 = 817, (1080 - 212) / 2 = 434.
    EXPECT_EQ(popup.geometry(), QRect((1920 - 286) / 2, (1080 - 212) / 2, 286, 212));
    // A two-by-two grid, 142 pixels apart across and 96 down.
    const QPoint at[4] = {{20, 15}, {162, 15}, {20, 111}, {162, 111}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(popup.Button(32842 + i)->isVisible()) << i;
        EXPECT_EQ(popup.Button(32842 + i)->pos(), at[i]) << i;
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(popup.Button(32900 + i)->isVisible());
    EXPECT_EQ(popup.Button(32844)->text().toStdString(), LoadLangString("IDS_MENU_SCREEN"));
    // Two ShowPage calls so far, one per page, hence 2.
    EXPECT_EQ(host.deviceHidden, 2) << "the device dialog gives way each time";

    // With the chat hidden the chat button offers to show it.
    host.state.chatHidden = true;
    // The caption is read from the host's state on each show, so the same button now reads
    // IDS_SHOWCHAT.
    popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
    EXPECT_EQ(popup.Button(32911)->text().toStdString(), LoadLangString("IDS_SHOWCHAT"));
}

TEST_F(LayoutPopup, TheMainDisplayPageEnablesAndMarksByState)
{
    struct Row {
        const char* name;
        // Positional fields: the first is the right (false in "no right"), the second the layout
        // id (7 in "training layout"), the fourth the main display, the fifth and sixth true while
        // a screen broadcast or media share runs, the last what the second monitor holds.
        LayoutPopupState state;
        bool enabled[4];
        UINT marked;
    } rows[] = {
        {"chair, video shown", {true, 0, false, kShowVideo, false, false, 0}, {true, true, false, false}, 32842},
        {"chair, document shown",
         {true, 0, false, kShowWhiteboard, false, false, 0},
         {true, true, false, false},
         32843},
        {"screen broadcast running",
         {true, 0, false, kShowScreenShare, true, false, 0},
         {true, true, true, false},
         32844},
        {"media share running", {true, 0, false, kShowMediaShare, false, true, 0}, {true, true, false, true}, 32845},
        {"training layout", {true, 7, false, kShowWhiteboard, true, true, 0}, {false, true, true, true}, 32843},
        {"whiteboard on the second monitor",
         {true, 0, false, kShowVideo, true, true, CDlgSecondScreen::kWhiteboard},
         {true, false, true, true},
         32842},
        {"screen share on the second monitor",
         {true, 0, false, kShowVideo, true, true, CDlgSecondScreen::kScreenShare},
         {true, true, false, true},
         32842},
        {"media on the second monitor",
         {true, 0, false, kShowVideo, true, true, CDlgSecondScreen::kMediaShare},
         {true, true, true, false},
         32842},
        {"no right", {false, 0, false, kShowVideo, true, true, 0}, {false, false, false, false}, 0},
    };
    // In these rows the screen and media buttons are enabled only while their share runs and the
    // second monitor does not already hold it; the video button is off in layout 7; the document
    // button is off when the whiteboard is on the second monitor. Without the right, all four are
    // off and nothing is marked.
    for (const Row& row : rows) {
        // A fresh popup per row keeps focus from one row out of the next; it needs no command
        // target because nothing is applied here.
        CDlgLayoutPopup fresh;
        fresh.SetHost(&host);
        fresh.SetScreens(&screens);
        host.state = row.state;
        fresh.ShowPage(CDlgLayoutPopup::kPageMainDisplay, 5);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(fresh.Button(32842 + i)->isEnabled(), row.enabled[i]) << row.name << ", button " << 32842 + i;
        QWidget* focus = fresh.focusWidget();
        EXPECT_EQ(focus ? static_cast<UINT>(focus->property("qvCtrlId").toInt()) : 0u, row.marked) << row.name;
    }
}

TEST_F(LayoutPopup, TimingsOfTheAutomaticApply)
{
    struct Row {
        const char* name;
        int page;
        // Keys are pressed at 1000 ms, so the Tab row's post falls at 1000 + 2000 = 3000 ms after
        // opening, earlier than the untouched 5000 ms.
        std::vector<int> keys;     // pressed one second after it opens
        std::uint32_t quietMs;     // from the opening or the last key, nothing is posted
        std::vector<UINT> posted;  // after one more millisecond
    } rows[] = {
        {"layout page untouched: the current layout again after 5 s", 1, {}, 4999, {32903}},
        {"Tab once: the next button 2 s after the key", 1, {Qt::Key_Tab}, 1999, {32904}},
        {"arrow right twice: 2 s after the last key", 1, {Qt::Key_Right, Qt::Key_Right}, 1999, {32905}},
        {"arrow left: the button before", 1, {Qt::Key_Left}, 1999, {32902}},
        {"main display page untouched", 2, {}, 4999, {32842}},
        {"Escape: nothing at all", 1, {Qt::Key_Escape}, 20000, {}},
    };
    // One popup serves every row, so the commands and the state it reads are reset each time.
    for (const Row& row : rows) {
        target.commands.clear();
        // Layout 3 is marked on opening, so Tab moves to 32904, two rights to 32905 and left to
        // 32902.
        host.state.layoutId = 3;
        host.state.mainDisplay = kShowVideo;
        popup.ShowPage(row.page, 5);
        ASSERT_TRUE(popup.isVisible()) << row.name;
        if (!row.keys.empty()) {
            timers.Advance(1000);
            for (int key : row.keys)
                PressKey(&popup, key);
        }
        timers.Advance(row.quietMs);
        EXPECT_TRUE(Posted().empty()) << row.name;
        // During the quiet period the popup stays open only while a post is still to come; Escape
        // has already closed it.
        EXPECT_EQ(popup.isVisible(), row.posted.size() > 0) << row.name;
        timers.Advance(1);
        std::vector<UINT> ids;
        for (auto& [id, code] : Posted()) {
            ids.push_back(id);
            // Every post carries the code 1 alongside the button's id.
            EXPECT_EQ(code, 1u) << row.name;
        }
        EXPECT_EQ(ids, row.posted) << row.name;
        EXPECT_FALSE(popup.isVisible()) << row.name;
    }
}

TEST_F(LayoutPopup, EnterAndAClickApplyAtOnce)
{
    // Layout 9 marks 32909, which Enter applies without waiting for any delay.
    host.state.layoutId = 9;
    popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
    PressKey(&popup, Qt::Key_Return);
    EXPECT_FALSE(popup.isVisible());
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(target.commands[0].first, 32909u);

    popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
    CSkinButton* chat = popup.Button(32911);
    const QPointF centre(chat->width() / 2.0, chat->height() / 2.0);
    // A press and release at the chat button's centre, delivered directly to the button, make the
    // click.
    QMouseEvent press(QEvent::MouseButtonPress, centre, chat->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(chat, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, chat->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(chat, &release);
    EXPECT_FALSE(popup.isVisible());
    ASSERT_EQ(Posted().size(), 2u);
    EXPECT_EQ(target.commands[1].first, 32911u);
    // Its own delay has nothing left to post.
    timers.Advance(10000);
    EXPECT_EQ(Posted().size(), 2u);
}

TEST_F(LayoutPopup, WithoutTheRightItHidesAfterTheDelayAndPostsNothing)
{
    host.state.manageRight = false;
    // Without the right, all twelve layout buttons are disabled and Enter posts nothing.
    popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(popup.Button(32900 + i)->isEnabled()) << i;
    PressKey(&popup, Qt::Key_Return);
    EXPECT_TRUE(Posted().empty());
    popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
    // The delay still closes it at 5000 ms, but without a command.
    timers.Advance(5000);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(Posted().empty());
}

TEST_F(LayoutPopup, APointerOnItHoldsTheDelayUntilTwoSecondsAfterItLeaves)
{
    struct Row {
        const char* name;
        bool shownUnderPointer;  // else the pointer comes one second after it shows
        std::vector<int> keys;   // pressed while the pointer is on it
        std::uint32_t stayMs;    // after the pointer leaves; 2 s at most
        UINT posted;
    } rows[] = {
        // No enter, no leave: the chooser finds the pointer gone within its 2 s.
        {"shown under the pointer", true, {}, 0, 32903},
        {"the pointer comes after it shows", false, {}, 1999, 32903},
        {"Tab under the pointer: moves the mark, still held", false, {Qt::Key_Tab}, 1999, 32904},
    };
    // The starting pointer position serves as the place away from the popup.
    const QPoint away = QCursor::pos();
    // setPos only moves the pointer; processing events delivers the resulting enter and leave
    // events before the test goes on.
    auto moveTo = [](const QPoint& at) {
        QCursor::setPos(at);
        QCoreApplication::processEvents();
    };
    for (const Row& row : rows) {
        target.commands.clear();
        host.state.layoutId = 3;
        if (row.shownUnderPointer)
            moveTo(QPoint(960, 540));
        popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
        if (!row.shownUnderPointer) {
            timers.Advance(1000);
            moveTo(popup.geometry().center());
        }
        for (int key : row.keys)
            PressKey(&popup, key);
        // A minute with the pointer on it posts nothing and keeps it open, whatever the delay was.
        timers.Advance(60000);
        EXPECT_TRUE(popup.isVisible()) << row.name;
        EXPECT_TRUE(Posted().empty()) << row.name;
        moveTo(away);
        timers.Advance(row.stayMs);
        EXPECT_TRUE(popup.isVisible()) << row.name;
        EXPECT_TRUE(Posted().empty()) << row.name;
        // The rest of the two seconds: it closes and posts exactly 2000 ms after the pointer left,
        // e.g. 1999 + 1 in the second row.
        timers.Advance(2000 - row.stayMs);
        EXPECT_FALSE(popup.isVisible()) << row.name;
        ASSERT_EQ(Posted().size(), 1u) << row.name;
        EXPECT_EQ(target.commands[0].first, row.posted) << row.name;
    }
}

TEST_F(LayoutPopup, AGreenFrameMarksTheFocusedButton)
{
    host.state.layoutId = 5;
    popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
    // The frame is set by a timer, so right after ShowPage there is none until one millisecond
    // passes.
    EXPECT_TRUE(popup.FocusFrame().isNull()) << "drawn once the focus timer has run";
    timers.Advance(1);
    const QRect button = popup.Button(32905)->geometry();
    // The frame is the marked button's rectangle grown by two pixels on the left and one on the
    // other three sides.
    EXPECT_EQ(popup.FocusFrame(), button.adjusted(-2, -1, 1, 1));
    const QImage shot = popup.grab().toImage();
    // One pixel above the button's top edge is the frame's top line, drawn in pure green.
    const QColor top = shot.pixelColor(button.center().x(), button.top() - 1);
    EXPECT_EQ(top, QColor(0, 255, 0)) << "the frame's top line";
    const QColor inside = shot.pixelColor(button.left() + 10, button.top() + 10);
    EXPECT_NE(inside, QColor(0, 255, 0));
}

// Where a button's caption is drawn: the pixels that differ from the button without it.
QRect CaptionInk(CSkinButton* button)
{
    // Grabs the button with its caption, then without it, and puts the caption back so the popup
    // is left as it was.
    const QImage with = button->grab().toImage();
    const QString text = button->text();
    button->setText(QString());
    const QImage without = button->grab().toImage();
    button->setText(text);
    // Stays empty when no pixel differs, which the caller treats as a caption not drawn at all.
    QRect ink;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// Runs once per entry of textfit::kLanguages, each instance named by its shot code.
class LayoutPopupLanguage : public ::testing::TestWithParam<textfit::Language> {};

// Every caption of both pages lies whole inside its button; a Chinese caption, which has
// no spaces to break at, is drawn on one line ("主显示区显示视频", not "主显示区显示视" over
// "频"), its button as wide as it needs; the chooser holds all its buttons.
TEST_P(LayoutPopupLanguage, CaptionsBreakOnlyBetweenWordsAndLieWholeInTheirButtons)
{
    logintest::ProgramDir dir{GetParam().name};
    ManualTimers timers;
    FakeHost host;
    // The right, layout 1, video as main display and both shares running, on a smaller 1600x900
    // screen.
    host.state = {true, 1, false, kShowVideo, true, true, 0};
    FixedScreens screens{{FixedScreens::At(0, 0, 1600, 900)}};
    CDlgLayoutPopup popup;
    popup.SetHost(&host);
    popup.SetScreens(&screens);
    const bool chinese = GetParam().shot == std::string("zh");
    for (int page : {CDlgLayoutPopup::kPageLayouts, CDlgLayoutPopup::kPageMainDisplay}) {
        popup.ShowPage(page, 5);
        timers.Advance(1);  // the focus frame
        // The line height comes from the popup's own caption font, so Chinese ink taller than that
        // means the caption wrapped.
        const int lineHeight = QFontMetrics(popup.PopupFont()).height();
        const UINT first = page == CDlgLayoutPopup::kPageLayouts ? CDlgLayoutPopup::kFirstLayoutId
                                                                 : CDlgLayoutPopup::kFirstMainDisplayId;
        const int count = page == CDlgLayoutPopup::kPageLayouts ? CDlgLayoutPopup::kLayoutButtons
                                                                : CDlgLayoutPopup::kMainDisplayButtons;
        for (int i = 0; i < count; ++i) {
            CSkinButton* button = popup.Button(first + i);
            const std::string name = button->text().toStdString();
            ASSERT_TRUE(button->isVisible()) << name;
            const QRect ink = CaptionInk(button);
            ASSERT_FALSE(ink.isEmpty()) << name;
            // The ink must keep one pixel clear of the button's edge on every side.
            EXPECT_TRUE(button->rect().adjusted(1, 1, -1, -1).contains(ink))
                << name << ": drawn at " << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height()
                << " in " << button->width() << "x" << button->height();
            if (chinese) {
                EXPECT_LE(ink.height(), lineHeight) << name << " is drawn on more than one line";
            }
            EXPECT_TRUE(popup.rect().contains(button->geometry())) << name;
            // Only neighbours in id order are checked for overlap.
            if (i > 0) {
                EXPECT_FALSE(button->geometry().intersects(popup.Button(first + i - 1)->geometry())) << name;
            }
        }
        EXPECT_TRUE(QRect(0, 0, 1600, 900).contains(popup.geometry()));
        // Each page and language leaves a screenshot under its own name.
        logintest::SaveShot(&popup, QStringLiteral("layout_chooser_page%1_%2").arg(page).arg(GetParam().shot));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutPopupLanguage, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });

TEST(LayoutPopupFont, ThreePixelsTallerAndFiveHundredLighterWithinTheWeights)
{
    struct Row {
        int pixels;
        int weight;
        int expectPixels;
        int expectWeight;
    } rows[] = {
        {12, 700, 15, 200},           {12, 900, 15, 400},
        {14, 600, 17, 100},           {12, 400, 15, QFont::Normal},  // below any weight: the default one
        {12, 100, 15, QFont::Normal},
    };
    // Size grows by 3 pixels and weight drops by 500; e.g. 700 becomes 200, while 400 would become
    // -100, below every weight, so QFont::Normal is used, as for 100.
    for (const Row& row : rows) {
        QFont ui;
        ui.setPixelSize(row.pixels);
        // setWeight takes the QFont::Weight enum, hence the cast from the table's int.
        ui.setWeight(static_cast<QFont::Weight>(row.weight));
        const QFont font = CDlgLayoutPopup::MakePopupFont(ui);
        EXPECT_EQ(font.pixelSize(), row.expectPixels) << row.weight;
        EXPECT_EQ(static_cast<int>(font.weight()), row.expectWeight) << row.weight;
    }
}

}  // namespace
