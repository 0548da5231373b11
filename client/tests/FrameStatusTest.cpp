// Status lines of the chat panel read as sentences in each language: texts joined from two
// language texts, lines about oneself and about another member, a member who left, and an
// audio/video login that fails again and again while the engine retries.

#include <gtest/gtest.h>

#include <vector>

#include "client/panels/DlgChat.h"
#include "client/tests/MainTestEnv.h"
#include "common/LangText.h"

using namespace maintest;

namespace {

struct Language {
    const char* name;
    bool english;
};

void PrintTo(const Language& l, std::ostream* os)
{
    *os << l.name;
}

// One expected text per language.
struct Texts {
    const char* zh;
    const char* en;
};

// The texts of the frame's system lines, without their time and "System:" header.
std::vector<std::string> StatusLines(QMainFrame& frame)
{
    std::vector<std::string> lines;
    if (frame.Chat() == nullptr)
        return lines;
    const std::string header = ") " + LoadLangString("IDS_SYSPOR") + ": ";
    constexpr std::size_t kAfterTime = 20;  // "(yyyy-MM-dd HH:mm:ss"
    for (const std::string& line : frame.Chat()->SystemLines()) {
        // "(yyyy-MM-dd HH:mm:ss) System: text"
        if (line.size() > kAfterTime && line.compare(kAfterTime, header.size(), header) == 0)
            lines.push_back(line.substr(kAfterTime + header.size()));
    }
    return lines;
}

int CountLines(QMainFrame& frame, const std::string& text)
{
    int n = 0;
    for (const std::string& line : StatusLines(frame))
        n += line == text;
    return n;
}

std::string Dump(QMainFrame& frame)
{
    std::string text;
    for (const std::string& line : StatusLines(frame))
        text += line + "\n";
    return text;
}

class LanguageTest : public ::testing::TestWithParam<Language> {
protected:
    std::string Text(const Texts& t) const { return GetParam().english ? t.en : t.zh; }

    ClientDir dir{GetParam().name};
    logintest::MessageCapture messages;
};

const auto kLanguages = ::testing::Values(Language{"Simplified Chinese", false}, Language{"English", true});

std::string LanguageName(const ::testing::TestParamInfo<Language>& info)
{
    return info.param.english ? "English" : "Chinese";
}

// A window without a conference: with the late logins (the start-up timer) stopped, only
// the events the test posts reach it.
class FrameStatus : public LanguageTest {
protected:
    void SetUp() override
    {
        frame.Create();
        frame.KillTimer(QDlgMain::kInitExTimer);
    }

    // Posts a marker behind what was posted before and handles events until it shows;
    // the queue keeps the order of posting.
    void Drain()
    {
        const std::string marker = Text({"停止发送视频成功", "Stopping video succeeded"});
        const int seen = CountLines(frame, marker);
        frame.OnStopSendVideo(0, TRUE);
        ASSERT_TRUE(WaitUntil([&] { return CountLines(frame, marker) == seen + 1; })) << Dump(frame);
    }

    OfflineFrame frame;
};

struct JoinCase {
    const char* name;
    void (*report)(QMainFrame&);
    Texts line;
};

}  // namespace

TEST_P(FrameStatus, TwoTextsJoinIntoOneSentence)
{
    static const JoinCase cases[] = {
        {"StartAudioOk",
         [](QMainFrame& f) { f.OnStartSendAudio(TRUE); },
         {"开始发送音频成功", "Starting to send audio succeeded"}},
        {"StartVideoFailed",
         [](QMainFrame& f) { f.OnStartSendVideo(4, FALSE); },
         {"开始发送视频失败", "Starting to send video failed"}},
        {"StopAudioOk",
         [](QMainFrame& f) { f.OnStopSendAudio(TRUE); },
         {"停止发送音频成功", "Stopping audio succeeded"}},
        {"StopVideoFailed",
         [](QMainFrame& f) { f.OnStopSendVideo(4, FALSE); },
         {"停止发送视频失败", "Stopping video failed"}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = StatusLines(frame).size();
        c.report(frame);
        Drain();
        const std::vector<std::string> lines = StatusLines(frame);
        ASSERT_EQ(lines.size(), before + 2) << Dump(frame);
        EXPECT_EQ(lines[before], Text(c.line));
    }
}

TEST_P(FrameStatus, RepeatedLoginFailureShowsOnceAndItsRecoveryOnce)
{
    const std::string failed = Text({"登录音视频服务器失败，将一直重试直到成功",
                                     "Login to the audio/video server failed; retrying until it succeeds"});
    const std::string loggedIn = Text({"登录音视频服务器成功", "Logged in to the audio/video server"});
    const std::string recovered =
        Text({"已恢复：登录音视频服务器成功", "Recovered: Logged in to the audio/video server"});

    // A login that works at once is just reported.
    frame.OnLoginMediaServer(TRUE);
    Drain();
    EXPECT_EQ(CountLines(frame, loggedIn), 1) << Dump(frame);

    // The server goes away: the engine reports a failed login at every attempt.
    const std::size_t before = StatusLines(frame).size();
    for (int attempt = 0; attempt < 5; ++attempt)
        frame.OnLoginMediaServer(FALSE);
    Drain();
    EXPECT_EQ(StatusLines(frame).size(), before + 2) << Dump(frame);
    EXPECT_EQ(CountLines(frame, failed), 1) << Dump(frame);
    EXPECT_EQ(frame.LoginAVResult(), 0);

    // Back again: one line says so, and later attempts' results are plain again.
    frame.OnLoginMediaServer(TRUE);
    frame.OnLoginMediaServer(TRUE);
    Drain();
    EXPECT_EQ(CountLines(frame, recovered), 1) << Dump(frame);
    EXPECT_EQ(CountLines(frame, loggedIn), 2) << Dump(frame);
    EXPECT_EQ(frame.LoginAVResult(), 1);

    // A new outage is a new run.
    frame.OnLoginMediaServer(FALSE);
    frame.OnLoginMediaServer(FALSE);
    Drain();
    EXPECT_EQ(CountLines(frame, failed), 2) << Dump(frame);
}

INSTANTIATE_TEST_SUITE_P(Languages, FrameStatus, kLanguages, LanguageName);

namespace {

// alice, the chair, and bob in a chair-mode room, in the language under test.
class FrameStatusRoom : public LanguageTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, chair, member));
        memberId = member->GetMyUserID();
    }

    // "bob(<id>)" in place of "%s" of the expected text.
    std::string AboutBob(const Texts& t) const
    {
        return FormatLang(Text(t), {"bob(" + std::to_string(memberId) + ")"});
    }

    Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 1};
    std::unique_ptr<QMainFrame> chair, member;
    WORD memberId = 0;
};

struct PresenterStep {
    const char* name;
    void (*act)(QMainFrame& chair, QMainFrame& member, WORD memberId);
    Texts own;    // what bob sees
    Texts other;  // what alice sees; "%s" = bob(id)
};

}  // namespace

TEST_P(FrameStatusRoom, PresenterLinesReadForOneselfAndForAnotherMember)
{
    static const PresenterStep steps[] = {
        {"Asks",
         [](QMainFrame&, QMainFrame& m, WORD) { m.ObtainLeading(); },
         {"您申请了主讲", "You asked to present"},
         {"用户 %s 申请主讲", "Member %s asks to present"}},
        {"Given",
         [](QMainFrame& c, QMainFrame&, WORD id) { c.AwardLeading(id, 2); },
         {"您成为了主讲", "You are now presenting"},
         {"用户 %s 成为主讲", "Member %s is now presenting"}},
        {"GivesUp",
         [](QMainFrame&, QMainFrame& m, WORD) { m.Abandonleading(); },
         {"您放弃了主讲", "You gave up presenting"},
         {"用户 %s 放弃了主讲", "Member %s gave up presenting"}},
        {"GivenAgain",
         [](QMainFrame& c, QMainFrame&, WORD id) { c.AwardLeading(id, 2); },
         {"您成为了主讲", "You are now presenting"},
         {"用户 %s 成为主讲", "Member %s is now presenting"}},
        {"TakenAway",
         [](QMainFrame& c, QMainFrame&, WORD id) { c.AwardLeading(id, 0); },
         {"您不再是主讲", "You are no longer presenting"},
         {"用户 %s 失去了主讲", "Member %s is no longer presenting"}},
    };
    for (const PresenterStep& step : steps) {
        SCOPED_TRACE(step.name);
        const std::string own = Text(step.own), other = AboutBob(step.other);
        const int ownBefore = CountLines(*member, own), otherBefore = CountLines(*chair, other);
        step.act(*chair, *member, memberId);
        EXPECT_TRUE(WaitUntil([&] { return CountLines(*member, own) == ownBefore + 1; })) << Dump(*member);
        EXPECT_TRUE(WaitUntil([&] { return CountLines(*chair, other) == otherBefore + 1; })) << Dump(*chair);
    }
    // No line of bob's speaks of him as "you" and a member at once.
    const std::string you = LoadLangString("IDS_YOU") + " bob(";
    for (const std::string& line : StatusLines(*member))
        EXPECT_EQ(line.find(you), std::string::npos) << line;
}

TEST_P(FrameStatusRoom, LeavingMemberIsNamed)
{
    const std::string left = AboutBob({"用户 %s 离开了会议", "Member %s left the conference"});
    member.reset();
    EXPECT_TRUE(WaitUntil([&] { return CountLines(*chair, left) == 1; })) << Dump(*chair);
    EXPECT_EQ(chair->FindUser(memberId), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, FrameStatusRoom, kLanguages, LanguageName);
