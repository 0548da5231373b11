// The room-switch window with its outside world replaced and a hand-driven clock: its
// texts in both languages, waiting for the old client (ending it after 10 s), starting
// the new one with the password on its pipe, the outcome it leaves on screen, and the
// chair's message shown as he wrote it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <map>
#include <optional>

#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "tools/confswitch/CRoomhopDlg.h"
#include "tools/confswitch/tests/RoomhopTestEnv.h"
#include "tools/upgrade/CLinkButton.h"

namespace {

// Fake replaces everything the window touches outside itself. The countdown fields drop by one on
// each hook call, so they count queries, and the tests make one query per timer tick.
struct Fake {
    qv::ManualClock clock{5000};
    int oldAliveTicks = 0;    // the old client ends after this many ticks (-1: never)
    int eventAfterTicks = 0;  // the new client's event appears after this many (-1: never)
    int spawnResult = 4242;
    int terminated = 0;
    int spawns = 0;
    std::string program;
    std::vector<std::string> args;
    std::optional<std::string> stdinData;

    CRoomhopDlg::Hooks Hooks()
    {
        CRoomhopDlg::Hooks hooks;
        hooks.clock = &clock;
        hooks.processRunning = [this](int pid) {
            EXPECT_EQ(pid, 321);
            // A count of -1 keeps the old client alive forever. Otherwise 3 gives three "running"
            // answers, and the fourth call finds it ended.
            return oldAliveTicks < 0 || oldAliveTicks-- > 0;
        };
        hooks.terminate = [this](int pid) {
            EXPECT_EQ(pid, 321);
            return ++terminated > 0;
        };
        hooks.spawn = [this](const std::string& p, const std::vector<std::string>& a, const qv::SpawnOptions& o) {
            // Keeps only the last spawn's program, arguments and piped data, and counts how many
            // spawns there were.
            ++spawns;
            program = p;
            args = a;
            stdinData = o.stdinData;
            return spawnResult;
        };
        hooks.eventExists = [this](const std::string& name) {
            EXPECT_EQ(name, "E77");
            // The event is reported on exactly one call, when the count reaches 0. For example, 2
            // is found on the third query and never again; -1 is never found.
            return eventAfterTicks >= 0 && eventAfterTicks-- == 0;
        };
        return hooks;
    }
};

ST_ROOMHOP_ARGS Args(const std::string& message, const char* password = "pw-of-bob")
{
    // A full command line with a piped password. An empty password string makes the parser see an
    // empty pipe, as AnOldClientThatHasEnded relies on.
    std::vector<const char*> argv{"Roomhop", "321", "10.0.0.5;10.0.0.6", "102", message.c_str(), "bob", "-"};
    ST_ROOMHOP_ARGS args;
    EXPECT_TRUE(ParseRoomhopArgs(
        static_cast<int>(argv.size()), argv.data(), [password] { return password; }, args));
    return args;
}

// Ticks every 100 ms of the hand clock until the window's work is done or limit ticks.
int TickUntilDone(CRoomhopDlg& dialog, Fake& fake, int limit = 400)
{
    int ticks = 0;
    // Each tick advances the clock before calling OnTimer, as the real timer would. The limit
    // stops a run that never reaches kDone.
    while (dialog.CurrentState() != CRoomhopDlg::kDone && ticks < limit) {
        fake.clock.Advance(CRoomhopDlg::kTimerMs);
        dialog.OnTimer();
        ++ticks;
    }
    return ticks;
}

struct LanguageCase {
    const char* language;
    const char* message;
    const char* shot;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.language;
}

class RoomhopWindow : public ::testing::TestWithParam<LanguageCase> {};

}  // namespace

TEST_P(RoomhopWindow, ShowsTheMessageAndEachStepUntilTheNewClientAnswers)
{
    const LanguageCase& c = GetParam();
    roomhoptest::ProgramDir dir(c.language);
    Fake fake;
    // The old client answers "running" for three ticks and is gone on the fourth. The event is
    // found on the third query after the spawn.
    fake.oldAliveTicks = 3;
    fake.eventAfterTicks = 2;
    // 77 stands in for this program's process id, and the ready-event name E77 is built from it.
    // eventExists checks that name, and the client's last argument carries it.
    CRoomhopDlg dialog(Args(c.message), "/opt/qv/Quvelan", 77, fake.Hooks(), false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(dialog.size(), QSize(300, 130));
    EXPECT_EQ(dialog.TitleText().toStdString(), LoadLangString("IDS_TCTITLE"));
    EXPECT_EQ(dialog.MessageText().toStdString(), c.message);
    EXPECT_EQ(dialog.StatusText().toStdString(), LoadLangString("IDS_TCEXIT1"));
    // The status label sits at y 78 beneath a message; without one it moves up to y 60.
    EXPECT_EQ(dialog.StatusLabel()->geometry(), QRect(40, 78, 250, 40));
    EXPECT_EQ(dialog.OkButton()->geometry(), QRect(230, 100, 55, 22));
    EXPECT_EQ(dialog.OkButton()->text().toStdString(), LoadLangString("IDS_POPOK"));
    roomhoptest::SaveShot(&dialog, QStringLiteral("Roomhop_waiting_%1").arg(QString::fromLatin1(c.shot)));

    std::vector<std::string> seen;
    // Set after the first status, the listener sees only changes: IDS_TCEXIT2 when the old client
    // is found ended on the fourth tick, then IDS_TCEXIT3 when the event appears.
    dialog.SetStatusListener([&] { seen.push_back(dialog.StatusText().toStdString()); });
    for (int i = 0; i < 4; ++i) {
        fake.clock.Advance(CRoomhopDlg::kTimerMs);
        dialog.OnTimer();
    }
    EXPECT_EQ(dialog.StatusText().toStdString(), LoadLangString("IDS_TCEXIT2"));
    roomhoptest::SaveShot(&dialog, QStringLiteral("Roomhop_starting_%1").arg(QString::fromLatin1(c.shot)));
    TickUntilDone(dialog, fake);

    EXPECT_EQ(seen, (std::vector<std::string>{LoadLangString("IDS_TCEXIT2"), LoadLangString("IDS_TCEXIT3")}));
    EXPECT_EQ(fake.terminated, 0);
    EXPECT_EQ(fake.spawns, 1);
    EXPECT_EQ(fake.program, "/opt/qv/Quvelan");
    // The flag is 0 because a password was piped. The password itself travels only on the pipe,
    // followed by a newline.
    EXPECT_EQ(fake.args, (std::vector<std::string>{"10.0.0.5;10.0.0.6", "bob", "-", "102", "0", "E77"}));
    ASSERT_TRUE(fake.stdinData.has_value());
    EXPECT_EQ(*fake.stdinData, "pw-of-bob\n");
    roomhoptest::SaveShot(&dialog, QStringLiteral("Roomhop_entered_%1").arg(QString::fromLatin1(c.shot)));

    // OK closes the window.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Languages, RoomhopWindow,
                         ::testing::Values(LanguageCase{"English", "Please move to the sales room", "en"},
                                           LanguageCase{"Simplified Chinese", "请到 102 号会议室", "zh"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.shot);
                         });

TEST(RoomhopSteps, WithoutAMessageTheStatusMovesUp)
{
    roomhoptest::ProgramDir dir("English");
    Fake fake;
    CRoomhopDlg dialog(Args(""), "/opt/qv/Quvelan", 77, fake.Hooks(), false);
    // With an empty message the status takes the message's place, 18 pixels higher.
    EXPECT_EQ(dialog.StatusLabel()->geometry(), QRect(40, 60, 250, 40));
    EXPECT_TRUE(dialog.MessageText().isEmpty());
}

// How far right the message label's text reaches, in pixels: the last column holding a
// pixel other than the label's most common one.
int InkRight(CRoomhopDlg& dialog)
{
    auto* label = qobject_cast<QLabel*>(GetDlgItem(&dialog, 1002));
    if (label == nullptr)
        return -1;
    // The most frequent colour is taken as the background, so ink of any colour counts. The result
    // is the largest x of any other pixel, or -1 for a blank or missing label.
    const QImage image = label->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            most = count;
            background = colour;
        }
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                right = std::max(right, x);
    return right;
}

// The chair writes the message: markup in it is shown as the characters he typed.
TEST(RoomhopSteps, TheChairsMessageShowsAsItStands)
{
    roomhoptest::ProgramDir dir("English");
    Fake fake;
    // If the label interpreted this as markup, it would also reach for the image file. Shown as
    // plain text, every character is drawn.
    const std::string markup = "<b>x</b><img src=\"/etc/x.png\">";
    CRoomhopDlg marked(Args(markup), "/opt/qv/Quvelan", 77, fake.Hooks(), false);
    CRoomhopDlg plain(Args("x"), "/opt/qv/Quvelan", 77, fake.Hooks(), false);
    marked.show();
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marked));
    EXPECT_EQ(marked.MessageText().toStdString(), markup);
    const int markedRight = InkRight(marked), plainRight = InkRight(plain);
    ASSERT_GT(plainRight, 0);
    // As markup it would be one bold x; as it stands it is 30 characters wide.
    EXPECT_GT(markedRight, plainRight * 5) << markedRight << " against " << plainRight;
    roomhoptest::SaveShot(&marked, QStringLiteral("Roomhop_markup_en"));
}

TEST(RoomhopSteps, AnOldClientThatHasEndedLeadsToTheStartAtTheSecondTick)
{
    roomhoptest::ProgramDir dir("English");
    Fake fake;
    fake.eventAfterTicks = 0;
    CRoomhopDlg dialog(Args("m", ""), "/opt/qv/Quvelan", 77, fake.Hooks(), false);
    // The old client has already ended, so the first tick only moves on to starting and the second
    // tick spawns the client.
    dialog.OnTimer();
    EXPECT_EQ(fake.spawns, 0);
    dialog.OnTimer();
    EXPECT_EQ(fake.spawns, 1);
    // No password: login flag 1, and an empty line on the pipe.
    EXPECT_EQ(fake.args[4], "1");
    // An empty password still sends a newline, so the client's read of its pipe ends.
    EXPECT_EQ(*fake.stdinData, "\n");
}

TEST(RoomhopSteps, AnOldClientThatDoesNotEndIsStoppedAfterTenSeconds)
{
    roomhoptest::ProgramDir dir("English");
    Fake fake;
    fake.oldAliveTicks = -1;
    CRoomhopDlg dialog(Args("m"), "/opt/qv/Quvelan", 77, fake.Hooks(), false);
    // The loop advances the clock by exactly kEndLimitMs; with 100 ms ticks and a 10 s limit, that
    // is 100 ticks. Reaching the limit is not yet past it, so nothing is terminated.
    for (std::uint32_t t = 0; t < CRoomhopDlg::kEndLimitMs; t += CRoomhopDlg::kTimerMs) {
        fake.clock.Advance(CRoomhopDlg::kTimerMs);
        dialog.OnTimer();
    }
    EXPECT_EQ(fake.terminated, 0) << "not before 10 s";
    // One more tick takes the clock past the limit, and the next tick asks for termination again
    // without the clock moving.
    fake.clock.Advance(CRoomhopDlg::kTimerMs);
    dialog.OnTimer();
    dialog.OnTimer();
    EXPECT_EQ(fake.terminated, 2) << "again on every tick while it lives";
    EXPECT_EQ(dialog.CurrentState(), CRoomhopDlg::kWaitOld);
    // Once the old client is reported gone, the window stops terminating it and goes on to start
    // the new client.
    fake.oldAliveTicks = 0;
    dialog.OnTimer();
    EXPECT_EQ(dialog.StatusText().toStdString(), LoadLangString("IDS_TCEXIT2"));
}

TEST(RoomhopSteps, AFailedStartAndAMissingAnswerStayOnScreen)
{
    roomhoptest::ProgramDir dir("English");
    Fake failed;
    // A spawn result of -1 is a failed start; the window ends on IDS_TCEXIT4 instead of waiting
    // for an event.
    failed.spawnResult = -1;
    CRoomhopDlg first(Args("m"), "/opt/qv/Quvelan", 77, failed.Hooks(), false);
    TickUntilDone(first, failed);
    EXPECT_EQ(first.StatusText().toStdString(), LoadLangString("IDS_TCEXIT4"));

    Fake silent;
    // The event never appears, so the window gives up on IDS_TCEXIT5 and stops its timer.
    silent.eventAfterTicks = -1;
    CRoomhopDlg second(Args("m"), "/opt/qv/Quvelan", 77, silent.Hooks(), false);
    TickUntilDone(second, silent);
    EXPECT_EQ(second.StatusText().toStdString(), LoadLangString("IDS_TCEXIT5"));
    // 5000 is the hand clock's starting value, so the difference is the time the window spent. It
    // must be past the answer limit by at most three ticks.
    EXPECT_GT(silent.clock.TickMs() - 5000, CRoomhopDlg::kAnswerLimitMs);
    EXPECT_LE(silent.clock.TickMs() - 5000, CRoomhopDlg::kAnswerLimitMs + 3 * CRoomhopDlg::kTimerMs);
    EXPECT_FALSE(second.TimerRunning());
}

TEST(RoomhopSteps, AnEventInTheLastTickStillCountsAsAnswered)
{
    roomhoptest::ProgramDir dir("English");
    Fake late;
    // The count puts the event on the last query the answer wait allows, which must still count as
    // answered rather than timed out.
    late.eventAfterTicks = static_cast<int>(CRoomhopDlg::kAnswerLimitMs / CRoomhopDlg::kTimerMs);
    CRoomhopDlg dialog(Args("m"), "/opt/qv/Quvelan", 77, late.Hooks(), false);
    TickUntilDone(dialog, late);
    EXPECT_EQ(dialog.StatusText().toStdString(), LoadLangString("IDS_TCEXIT3"));
}
