// The information bar: the meeting clock's texts from the injected clock, the recording
// dots, the scrolling notice (start, steps, restart on a resize, stop), the places of its
// controls, and language texts that are only ever filled, never run as formats.

#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "client/panels/ClientSettings.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/MarqueeWnd.h"
#include "client/tests/BarsTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "platform/tests/TempDir.h"

using namespace barstest;

namespace {

class InfoBar : public ::testing::Test {
protected:
    // The fixture's English program directory is what the English texts expected below
    // ("Recording.", "Hotline: ") rely on.
    logintest::ProgramDir dir{"English"};
};

TEST_F(InfoBar, MeetingClockTexts)
{
    // Each row starts the injected clock at startTick and advances it elapsedMs; the time shows
    // hours:minutes truncated, so 119999 ms (1 min 59.999 s) still reads "00:01".
    struct Row {
        const char* name;
        std::uint32_t startTick;
        std::uint32_t elapsedMs;
        const char* time;
    } rows[] = {
        {"at the start", 0, 0, "00:00"},
        {"before the first minute", 0, 59999, "00:00"},
        {"the first minute, at the 10-second tick", 0, 60000, "00:01"},
        {"61 seconds", 0, 61000, "00:01"},
        {"just before two minutes", 0, 119999, "00:01"},
        {"59 minutes", 0, 59 * 60000, "00:59"},
        {"one hour", 0, 60 * 60000, "01:00"},
        {"61 minutes", 0, 61 * 60000, "01:01"},
        {"across the tick's wrap", 0xFFFF0000u, 61 * 60000, "01:01"},
        {"100 hours: three hour digits", 0, 100u * 3600000u, "100:00"},
    };
    for (const Row& row : rows) {
        // A fresh clock and bar for each row, so no row's time carries into the next.
        ManualTimers timers(row.startTick);
        CDlgInfoBar bar(nullptr, &timers.Clock());
        bar.SetRoomName("Weekly");
        bar.SetMemberCount(3);
        timers.Advance(row.elapsedMs);
        EXPECT_EQ(bar.MeetingTime(), row.time) << row.name;
        // The info text joins the room name, the member count in parentheses and the same time.
        EXPECT_EQ(bar.InfoText(), std::string("Weekly (3) - duration ") + row.time) << row.name;
    }
}

TEST_F(InfoBar, StoppedTimersKeepTheTime)
{
    ManualTimers timers;
    CDlgInfoBar bar(nullptr, &timers.Clock());
    timers.Advance(60000);
    // After StopTimers, ten more minutes on the clock leave the time at the minute reached before
    // the stop.
    bar.StopTimers();
    timers.Advance(10 * 60000);
    EXPECT_EQ(bar.MeetingTime(), "00:01");
}

TEST_F(InfoBar, RecordingDotsCountOneTwoThree)
{
    ManualTimers timers;
    CDlgInfoBar bar(nullptr, &timers.Clock());
    EXPECT_EQ(bar.RecordingText(), "");
    bar.ShowRecording(true);
    std::vector<std::string> seen;
    // One dot is added each second, cycling one to three, so five seconds wrap once: ".", "..",
    // "...", ".", "..".
    for (int i = 0; i < 5; ++i) {
        timers.Advance(1000);
        seen.push_back(bar.RecordingText());
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Recording.", "Recording..", "Recording...", "Recording.", "Recording.."}));
    bar.ShowRecording(false);
    EXPECT_EQ(bar.RecordingText(), "");
    // Once hidden, later ticks bring no dots back.
    timers.Advance(5000);
    EXPECT_EQ(bar.RecordingText(), "");
}

TEST_F(InfoBar, ControlsTakeTheirPlacesForTheWidth)
{
    CDlgInfoBar bar(nullptr);
    bar.resize(1000, 26);
    bar.show();
    // Expected rectangles at a bar width of 1000: two controls are placed from the right edge
    // (1000 − 150, 1000 − 250) and the last one's width, 1000 − 610 = 390, follows the bar's
    // width.
    struct Row {
        int id;
        QRect rect;
    } rows[] = {{1009, QRect(10, 7, 225, 27)},
                {1183, QRect(1000 - 150, 7, 160, 27)},
                {1162, QRect(1000 - 250, 7, 100, 27)},
                {1163, QRect(260, 5, 1000 - 610, 20)}};
    for (const Row& row : rows) {
        QWidget* control = GetDlgItem(&bar, row.id);
        // ASSERT ends the test on a missing control before geometry() is called on null.
        ASSERT_NE(control, nullptr) << row.id;
        EXPECT_EQ(control->geometry(), row.rect) << row.id;
    }
    bar.SetHotlineNumber("400-800-1234");
    EXPECT_EQ(bar.HotlineText(), "Hotline: 400-800-1234");
}

TEST_F(InfoBar, TheNoticeScrollsInFromTheRightRestartsOnAResizeAndStops)
{
    ManualTimers timers;
    CDlgInfoBar bar(nullptr, &timers.Clock());
    bar.resize(1000, 26);
    bar.show();
    CMarqueeWnd* marquee = bar.Marquee();
    // The text starts with its left edge on the marquee's right edge, so none of it is inside yet.
    const int right = marquee->width();  // 390
    bar.SetMarqueeText("Welcome to the weekly meeting");
    EXPECT_EQ(bar.MarqueeText(), "Welcome to the weekly meeting");
    EXPECT_EQ(marquee->Scroller().TextRect().left(), right);
    // Three scroll periods at 5 pixels each move it 15 pixels left.
    timers.Advance(3 * CMarqueeWnd::kScrollMs);
    EXPECT_EQ(marquee->Scroller().TextRect().left(), right - 15) << "5 pixels every 100 ms";
    // Enough steps to be well inside: white text shows on the bar.
    timers.Advance(40 * CMarqueeWnd::kScrollMs);
    const QImage shot = marquee->grab().toImage();
    int white = 0;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            white += shot.pixelColor(x, y) == QColor(255, 255, 255) ? 1 : 0;
    EXPECT_GT(white, 20);

    // Widening the bar by 200 widens the marquee from 390 to 590 and restarts the text, entering
    // from the new right edge.
    bar.resize(1200, 26);
    EXPECT_EQ(marquee->width(), 590);
    EXPECT_EQ(marquee->Scroller().TextRect().left(), 590) << "from the new right edge";
    EXPECT_EQ(marquee->Scroller().GetPhase(), CMarqueeText::kEntering);

    // Empty text stops the scroller and clears the marquee's text.
    bar.SetMarqueeText("");
    EXPECT_EQ(bar.MarqueeText(), "");
    EXPECT_FALSE(marquee->Scroller().IsRunning());
    EXPECT_TRUE(marquee->Text().isEmpty());
    bar.resize(1000, 26);
    EXPECT_FALSE(marquee->Scroller().IsRunning()) << "a resize does not bring it back";
}

TEST(MarqueeText, EntersAcrossTheAreaThenLeavesToTheLeft)
{
    CMarqueeText text;
    text.Start(QRect(0, 0, 20, 20), 12);
    std::vector<std::pair<int, int>> seen;  // left, width
    for (int i = 0; i < 9; ++i) {
        text.Scroll();
        seen.emplace_back(text.TextRect().left(), text.TextRect().width());
    }
    // Area 20 wide, text width 12, 5 pixels a step: while entering, the rect spans from its left
    // edge to the area's right edge (20 − left); at left 0 it shrinks from 12 by 5 (12, 7, 2); the
    // next step returns to the right edge with width 0 and the cycle repeats.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {15, 5}, {10, 10}, {5, 15}, {0, 12}, {0, 7}, {0, 2}, {20, 0}, {15, 5}, {10, 10}}));
}

TEST_F(InfoBar, LanguageTextsAreFilledNeverRunAsFormats)
{
    // A language file whose texts carry directives the values do not match.
    qv::test::TempDir temp;
    const std::string file = temp / "Broken.ini";
    std::ofstream(file) << "[Language]\nLanguage=Broken\n[String]\n"
                           "IDS_CONFNAMEE=%s %s %s %s %n %99999s %d%%\n"
                           "IDS_HOTLINE=%d %s %s\n"
                           "IDS_RECORDSTARUS=%n%s%s%x\n";
    // The global language file is swapped and restored afterwards; the inner block destroys the
    // bar before the restore.
    const std::string saved = g_strLangFile;
    g_strLangFile = file;
    {
        ManualTimers timers;
        CDlgInfoBar bar(nullptr, &timers.Clock());
        bar.SetRoomName("%s%n");
        bar.SetMemberCount(4);
        bar.SetHotlineNumber("110");
        // The three values fill the first three %s in order, the room name's own %s%n is not
        // filled again, and %n and the oversized width stay as plain text.
        EXPECT_EQ(bar.InfoText(), "%s%n 4 00:00  %n %99999s %") << "three values, the rest left as text";
        // The number fills the first directive and both %s come out empty, leaving two spaces.
        EXPECT_EQ(bar.HotlineText(), "110  ");
        bar.ShowRecording(true);
        timers.Advance(1000);
        // The %n stays as text and the first dot still follows.
        EXPECT_EQ(bar.RecordingText(), "%n.");
    }
    g_strLangFile = saved;
}

// The number is the installation's setting ([appinfo] hotline of the program ini); the bar
// shows it from its start, and a setting without a number shows no hotline at all.
TEST_F(InfoBar, HotlineComesFromTheProgramSettings)
{
    // The program ini global is saved here and restored after every row.
    const std::string saved = g_strProgramIni;
    const struct {
        const char* ini;
        const char* shown;
    } rows[] = {{"[appinfo]\nhotline=400-800-1234\n", "Hotline: 400-800-1234"}, {"[appinfo]\nport=8869\n", ""}};
    for (const auto& row : rows) {
        qv::test::TempDir temp;
        std::ofstream(temp / "Quvelan.ini") << row.ini;
        g_strProgramIni = temp / "Quvelan.ini";
        ManualTimers timers;
        // The bar is built only after the global points at this row's ini, because it reads the
        // number from its start.
        CDlgInfoBar bar(nullptr, &timers.Clock());
        bar.resize(1000, 26);
        bar.show();
        EXPECT_EQ(bar.HotlineText(), row.shown) << row.ini;
        // The control with id 1183 must carry the same text as HotlineText.
        EXPECT_EQ(GetDlgItem(&bar, 1183)->property("text").toString().toStdString(), row.shown) << row.ini;
    }
    g_strProgramIni = saved;
}

}  // namespace
