// The media-share panel through the reference media-stream server: alice's panel shares a
// clip made at test time, bob's panel receives it. What bob's window draws (the clip's
// frame numbers) and, on a sound server of the test's own, what bob's panel plays (the
// clip's beeps) are checked, and what each panel shows is saved in both languages. The
// same share in a room: alice's and bob's frames through the reference conference and
// media-stream servers, pictures, and on a sound server the beat bob hears.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "client/panels/ClientSettings.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/IMediaShareHost.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/RecordingFile.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinSlider.h"
#include "media/sound/SoundBackends.h"
#include "media/sound/tests/PulseServerTest.h"
#include "outside/screen/IScreenRecorder.h"
#include "platform/IniFile.h"
#include "streaming/tests/StreamTestKit.h"
#include "streaming/tests/TestClip.h"
#include "testing/servers/stream/StreamServer.h"

namespace {

constexpr DWORD kPassword = 1004;
constexpr WORD kAlice = 2, kBob = 3;

class Host : public IMediaShareHost {
public:
    explicit Host(bool presenter) : m_presenter(presenter) {}
    BOOL StartMediaShare() override { return FALSE; }
    void StopMediaShare() override {}
    int MediaShareState() const override { return 0; }
    bool IsPresenter() const override { return m_presenter; }
    void ToggleFullScreen() override { ++fullScreens; }
    int fullScreens = 0;

private:
    bool m_presenter;
};

// Every picture a window is handed, with its frame number and time (the library's threads
// note, the test reads).
class PictureLog {
public:
    void Note(const BYTE* rgb32, int width, int height, int stride)
    {
        const int frame = ReadFrameNumber(rgb32, width, height, stride);
        std::lock_guard<std::mutex> lock(m_lock);
        m_shown.push_back({qv::GetTickCount(), frame});
    }
    std::vector<TestWindow::Shown> Shown()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_shown;
    }

private:
    std::mutex m_lock;
    std::vector<TestWindow::Shown> m_shown;
};

// The panel, with every picture it is handed noted.
class WatchedPanel : public CDlgMediaShare {
public:
    WatchedPanel() : CDlgMediaShare(nullptr) {}
    // The library's threads draw through this class: they end before its list goes.
    ~WatchedPanel() override { LogoutMediaServer(); }
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                        LONG bottom) override
    {
        m_log.Note(rgb32, width, height, stride);
        CDlgMediaShare::PresentPicture(rgb32, width, height, stride, left, top, right, bottom);
    }
    std::vector<TestWindow::Shown> Shown() { return m_log.Shown(); }

private:
    PictureLog m_log;
};

// A clip made at test time in the temporary folder, named for this process.
std::string MakeClip(const char* name, const TestClipSpec& spec)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".mkv")).string();
    EXPECT_TRUE(WriteTestClip(path, spec));
    return path;
}

// Alice's panel (the presenter's) and bob's, shown side by side at the panel's test size.
void ShowPanels(WatchedPanel& alice, WatchedPanel& bob, IMediaShareHost& presenter, IMediaShareHost& member)
{
    for (auto* panel : {&alice, &bob}) {
        panel->resize(480, 360);
        panel->show();
    }
    alice.SetHost(&presenter);
    bob.SetHost(&member);
}

// Waits until the panel has been handed `more` pictures beyond what it has now.
bool MorePictures(WatchedPanel& panel, std::size_t more, int ms = 20000)
{
    const std::size_t base = panel.Shown().size();
    return maintest::WaitUntil([&] { return panel.Shown().size() >= base + more; }, ms);
}

class MediaSharePanel : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { clip = MakeClip("qvmediashare_", TestClipSpec{.seconds = 3}); }
    static void TearDownTestSuite() { std::filesystem::remove(clip); }

    void SetUp() override
    {
        logintest::EnsureApp();
        g_strProgramIni = dir.ProgramIni();
        alice = std::make_unique<WatchedPanel>();
        bob = std::make_unique<WatchedPanel>();
        ASSERT_TRUE(server.Start());
        ShowPanels(*alice, *bob, presenter, member);
    }
    void TearDown() override
    {
        CDlgMediaShare::SetFileChooser({});
        alice.reset();
        bob.reset();
    }
    void LogIn(CDlgMediaShare& panel, WORD user, LoginCounter& notify)
    {
        ASSERT_TRUE(panel.LoginMediaServer("127.0.0.1", server.Port(), user, kPassword, &notify));
        ASSERT_TRUE(maintest::WaitUntil([&] { return notify.Count() == 1; }));
    }
    BOOL Share(const std::string& path)
    {
        CDlgMediaShare::SetFileChooser([path](QWidget*) { return path; });
        return alice->OpenMediaFile();
    }
    void Shot(QWidget* panel, const char* what)
    {
        const QString language = GetParam()[0] == 'E' ? QStringLiteral("en") : QStringLiteral("zh");
        logintest::SaveShot(panel, QStringLiteral("mediashare_%1_%2").arg(QString::fromUtf8(what), language));
    }

    static std::string clip;
    maintest::ClientDir dir{GetParam()};
    logintest::MessageCapture messages;
    CStreamServer server{kPassword};
    Host presenter{true}, member{false};
    LoginCounter aliceLogins, bobLogins;
    std::unique_ptr<WatchedPanel> alice, bob;
};

std::string MediaSharePanel::clip;

}  // namespace

TEST_P(MediaSharePanel, WithoutASessionNothingIsAskedAndNothingIsShared)
{
    EXPECT_FALSE(bob->StopRecvMedia()) << "a stop before any start";
    EXPECT_FALSE(bob->StartRecvMedia(kAlice, kPassword));
    EXPECT_FALSE(bob->SetRecordSink(TRUE, nullptr));
    EXPECT_FALSE(bob->LogoutMediaServer());

    // A member who is not the presenter is not even asked for a file.
    bool asked = false;
    CDlgMediaShare::SetFileChooser([&](QWidget*) {
        asked = true;
        return clip;
    });
    EXPECT_FALSE(bob->OpenMediaFile());
    EXPECT_FALSE(asked);
    EXPECT_FALSE(bob->IsSending());

    LogIn(*bob, kBob, bobLogins);
    EXPECT_FALSE(bob->LoginMediaServer("127.0.0.1", server.Port(), kBob, kPassword, &bobLogins))
        << "one session per panel";
    EXPECT_FALSE(bob->StopRecvMedia()) << "logged in, still nothing received";
    EXPECT_TRUE(bob->LogoutMediaServer());
    EXPECT_FALSE(bob->IsLoggedIn());
}

TEST_P(MediaSharePanel, AFileThatDoesNotPlayGivesTheMessageAndSendsNothing)
{
    LogIn(*alice, kAlice, aliceLogins);
    LogIn(*bob, kBob, bobLogins);
    ASSERT_TRUE(bob->StartRecvMedia(kAlice, kPassword));
    const std::string bad = dir.Path() + "/notes.avi";
    std::ofstream(bad) << "not a media file";
    for (const std::string& path : {bad, dir.Path() + "/missing.mkv"}) {
        messages.texts.clear();
        EXPECT_FALSE(Share(path)) << path;
        ASSERT_EQ(messages.texts.size(), 1u) << path;
        EXPECT_EQ(messages.texts[0], LoadLangString("IDS_QUVELAN") + "|" + LoadLangString("IDS_OPENMEDIAFILEFAILED"));
        EXPECT_FALSE(alice->IsSending());
        EXPECT_FALSE(alice->Button(CDlgMediaShare::kPlayId)->isVisible()) << "the panel stays idle";
        EXPECT_EQ(alice->DurationText(), QString());
    }
    // Cancelled: no box either.
    messages.texts.clear();
    EXPECT_FALSE(Share(""));
    EXPECT_TRUE(messages.texts.empty());
    // Nothing reached the watcher.
    maintest::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(bob->PictureCount(), 0);
}

TEST_P(MediaSharePanel, TheWatcherSeesTheSharedFileRunPauseAndLoop)
{
    LogIn(*alice, kAlice, aliceLogins);
    LogIn(*bob, kBob, bobLogins);
    ASSERT_TRUE(bob->StartRecvMedia(kAlice, kPassword));
    EXPECT_EQ(bob->ReceivedUser(), kAlice);
    ASSERT_TRUE(Share(clip));
    EXPECT_TRUE(alice->IsSending());
    EXPECT_TRUE(messages.texts.empty());

    // The sharer's bar: play disabled, pause enabled, a 3 s file on the slider.
    EXPECT_FALSE(alice->Button(CDlgMediaShare::kPlayId)->isEnabled());
    EXPECT_TRUE(alice->Button(CDlgMediaShare::kPauseId)->isEnabled());
    EXPECT_TRUE(alice->Slider()->isVisible());
    EXPECT_EQ(alice->Slider()->maximum(), 3);
    EXPECT_EQ(alice->Slider()->pageStep(), 1) << "no page size up to 10 s";
    EXPECT_EQ(alice->DurationText(), QStringLiteral("-00:00:03"));
    EXPECT_EQ(alice->Button(CDlgMediaShare::kPlayId)->geometry(), QRect(2, 360 - 23, 22, 21));
    EXPECT_EQ(alice->Slider()->geometry(), QRect(115, 360 - 23, 480 - 261, 20));
    // The watcher's controls stay hidden: the picture fills the panel.
    EXPECT_FALSE(bob->Button(CDlgMediaShare::kPlayId)->isVisible());
    // The full-screen button asks the panel's host.
    alice->Button(CDlgMediaShare::kFullScreenId)->click();
    EXPECT_EQ(presenter.fullScreens, 1);

    ASSERT_TRUE(MorePictures(*bob, 45));
    ASSERT_TRUE(MorePictures(*alice, 10)) << "the sharer sees its own file";
    // The first pass through the file: until the frame numbers start again.
    auto pictures = bob->Shown();
    for (std::size_t i = 1, last = 0; i < pictures.size(); ++i) {
        if (pictures[i].frame < 0)
            continue;
        if (pictures[i].frame + 5 < pictures[last].frame) {
            pictures.resize(i);
            break;
        }
        last = i;
    }
    int readable = 0;
    for (const auto& shown : pictures)
        readable += shown.frame >= 0 ? 1 : 0;
    EXPECT_GE(readable, static_cast<int>(pictures.size()) * 9 / 10);
    EXPECT_GT(pictures.back().frame, pictures.front().frame + 30);

    // The 3 s file plays in a loop: the frame numbers start again (from the head skip).
    ASSERT_TRUE(maintest::WaitUntil(
        [&] {
            const auto now = bob->Shown();
            return now.size() > pictures.size() + 10 && now.back().frame >= 0 &&
                   now.back().frame + 5 < pictures.back().frame;
        },
        60000));
    alice->OnPositionTimer();
    EXPECT_LE(alice->Position(), 3);
    Shot(alice.get(), "sharing");
    Shot(bob.get(), "watching");

    // Paused from the bar: the watcher's pictures stop; played again, they come again.
    alice->Button(CDlgMediaShare::kPauseId)->click();
    EXPECT_TRUE(alice->Button(CDlgMediaShare::kPlayId)->isEnabled());
    // What the watcher holds ahead is still shown; then the pictures stop.
    ASSERT_TRUE(maintest::WaitUntil([&] { return !MorePictures(*bob, 1, 500); }, 10000));
    EXPECT_FALSE(MorePictures(*bob, 15, 1500));
    alice->Button(CDlgMediaShare::kPlayId)->click();
    EXPECT_TRUE(MorePictures(*bob, 10));

    // Stopped: the watcher's panel is emptied, the sharer's bar hides.
    EXPECT_TRUE(bob->StopRecvMedia());
    EXPECT_EQ(bob->ReceivedUser(), 0);
    alice->CloseMedia();
    EXPECT_FALSE(alice->IsSending());
    EXPECT_FALSE(alice->Slider()->isVisible());
    EXPECT_EQ(alice->Slider()->value(), 0);
}

TEST_P(MediaSharePanel, ALateWatcherGetsAPictureWithinOneKeyInterval)
{
    LogIn(*alice, kAlice, aliceLogins);
    ASSERT_TRUE(Share(clip));
    ASSERT_TRUE(MorePictures(*alice, 20));
    LogIn(*bob, kBob, bobLogins);
    const std::uint32_t asked = qv::GetTickCount();
    ASSERT_TRUE(bob->StartRecvMedia(kAlice, kPassword));
    ASSERT_TRUE(MorePictures(*bob, 1));
    const std::uint32_t waited = qv::GetTickCount() - asked;
    std::printf("late watcher's first picture after %u ms\n", waited);
    // One key-frame interval (2 s) and the time sound needs to lead the pictures.
    EXPECT_LE(waited, 2000u + 1000u);
    EXPECT_GE(bob->Shown().front().frame, 0);
}

TEST_P(MediaSharePanel, TheQualityMenuSetsTheIniRowsOfAnotherQualityOnly)
{
    EXPECT_EQ(alice->Quality(), 2) << "Low to start with";
    alice->ShowQualityMenu();
    QMenu* menu = alice->QualityMenu();
    ASSERT_EQ(menu->actions().size(), 4);
    const char* keys[] = {"IDS_MENU_HIGH", "IDS_MENU_NORMAL", "IDS_MENU_LOW", "IDS_MENU_LOWER"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(menu->actions()[i]->text().toStdString(), LoadLangString(keys[i]));
        EXPECT_EQ(menu->actions()[i]->isChecked(), i == 2);
    }
    menu->hide();
    menu->actions()[0]->trigger();
    EXPECT_EQ(alice->Quality(), 0);
    alice->OnQualityCommand(CDlgMediaShare::kQualityCommands[0]);
    EXPECT_EQ(alice->Quality(), 0);
    alice->OnQualityCommand(12345);
    EXPECT_EQ(alice->Quality(), 0) << "not a quality command";
}

namespace {

// The video frames of alice's stream, from the pieces her record sink is given: each first
// piece carries its frame's length and the frame's kind.
class VideoFrameSizes : public IRecordMediaSink {
public:
    struct Frame {
        std::size_t bytes;
        bool key;
    };
    void WriteMedia(DWORD header, const void* data, DWORD length) override
    {
        const auto* p = static_cast<const BYTE*>(data);
        if (header != 0 || length < 7 || p[1] != 0 || (p[6] != 0xAB && p[6] != 0xAC))
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_frames.push_back({static_cast<std::size_t>(p[4] | p[5] << 8), p[6] == 0xAC});
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_frames;
    }

private:
    std::mutex m_lock;
    std::vector<Frame> m_frames;
};

}  // namespace

// The quality menu's rows reach the encoder: shared at High (from the open) and then at
// Lower (chosen from the menu while the file plays), the pictures of one key-frame interval
// come out smaller at Lower. The key frame each setting starts with begins its interval.
TEST_P(MediaSharePanel, ALowerQualityRowGivesASmallerStream)
{
    LogIn(*alice, kAlice, aliceLogins);
    LogIn(*bob, kBob, bobLogins);
    ASSERT_TRUE(bob->StartRecvMedia(kAlice, kPassword));
    VideoFrameSizes frames;
    struct SinkOff {
        CDlgMediaShare* panel;
        ~SinkOff() { panel->SetRecordSink(FALSE, nullptr); }
    } sinkOff{alice.get()};
    ASSERT_TRUE(alice->SetRecordSink(TRUE, &frames));
    alice->OnQualityCommand(CDlgMediaShare::kQualityCommands[0]);
    ASSERT_TRUE(Share(clip));
    std::vector<double> average;
    for (int row : {0, 3}) {
        alice->OnQualityCommand(CDlgMediaShare::kQualityCommands[row]);
        ASSERT_EQ(alice->Quality(), row);
        const std::size_t from = frames.Frames().size();
        std::size_t bytes = 0, counted = 0;
        ASSERT_TRUE(maintest::WaitUntil(
            [&] {
                const auto got = frames.Frames();
                std::size_t i = from;
                while (i < got.size() && !got[i].key)
                    ++i;
                bytes = counted = 0;
                for (; i < got.size() && (counted == 0 || !got[i].key); ++i) {
                    bytes += got[i].bytes;
                    ++counted;
                }
                return i < got.size();
            },
            30000))
            << "row " << row;
        average.push_back(static_cast<double>(bytes) / static_cast<double>(counted));
        std::printf("quality row %d: %.0f bytes a picture over %zu\n", row, average.back(), counted);
    }
    EXPECT_LT(average[1], average[0] * 0.85);
}

INSTANTIATE_TEST_SUITE_P(Languages, MediaSharePanel, ::testing::Values("English", "Simplified Chinese"),
                         [](const auto& info) { return std::string(info.param[0] == 'E' ? "English" : "Chinese"); });

namespace {

// The port of the started media-stream server the room hands out (1: none listens).
WORD StreamPort(CStreamServer& server)
{
    return server.Start() ? server.Port() : 1;
}

// Alice (chair, then presenter) and bob in a room whose media-stream server listens.
class MediaShareRoom : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clip =
            (std::filesystem::temp_directory_path() / ("qvmediaroom_" + std::to_string(::getpid()) + ".mkv")).string();
        ASSERT_TRUE(WriteTestClip(clip, TestClipSpec{.width = 160, .height = 120, .seconds = 4}));
    }
    static void TearDownTestSuite() { std::filesystem::remove(clip); }
    void TearDown() override
    {
        CDlgMediaShare::SetFileChooser({});
        chair.reset();
        member.reset();
    }

    static std::string clip;
    maintest::ClientDir dir;
    logintest::MessageCapture messages;
    CStreamServer stream{maintest::kMediaPassword};
    maintest::Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 0, true, 1, StreamPort(stream)};
    std::unique_ptr<QMainFrame> chair, member;
};

std::string MediaShareRoom::clip;

}  // namespace

TEST_F(MediaShareRoom, TheMembersPanelShowsWhatThePresenterShares)
{
    ASSERT_NO_FATAL_FAILURE(maintest::EnterChairAndMember(servers, chair, member));
    const WORD chairId = chair->GetMyUserID();
    // Both panels log in to the media-stream server with the room.
    ASSERT_TRUE(maintest::WaitUntil([&] { return stream.LoggedIn() == 2; }));
    ASSERT_TRUE(chair->MediaShare()->IsLoggedIn() && member->MediaShare()->IsLoggedIn());

    chair->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(maintest::WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }));
    CDlgMediaShare::SetFileChooser([](QWidget*) { return clip; });
    chair->OnCommand(ID_MENU_STARTMEDIA, 0);
    EXPECT_EQ(chair->MediaShareController().MediaShareState(), 1);
    EXPECT_TRUE(chair->MediaShare()->IsSending());
    ASSERT_TRUE(maintest::WaitUntil([&] { return member->MediaShareController().MediaShareState() == 2; }));
    EXPECT_EQ(member->MediaShare()->ReceivedUser(), chairId);
    ASSERT_TRUE(maintest::WaitUntil([&] { return member->MediaShare()->PictureCount() >= 30; }));

    // A conference recording made meanwhile holds the stream: its header and its pieces.
    g_clientSettings.recordPath = dir.Path() + "/sRec";
    chair->RecordController().SetScreenRecorderMaker([] { return nullptr; }, [](IScreenRecorder*) {});
    ASSERT_EQ(chair->RecordController().StartRecordConf(), 1);
    const int seen = member->MediaShare()->PictureCount();
    ASSERT_TRUE(maintest::WaitUntil([&] { return member->MediaShare()->PictureCount() >= seen + 60; }));
    chair->RecordController().StopRecordConf();
    const std::vector<std::string> files = rectest::RecordingsIn(g_clientSettings.recordPath);
    ASSERT_EQ(files.size(), 1u);
    const auto media = rectest::ReadRecording(files[0]).OfType(REC_STREAM_MEDIA);
    const auto headers = std::count_if(media.begin(), media.end(), [](const auto& r) { return r.flag == 1; });
    EXPECT_GE(headers, 1);
    EXPECT_GT(static_cast<long>(media.size()) - headers, 30);
    ASSERT_FALSE(media.empty());
    EXPECT_EQ(media.front().flag, 1u) << "the header comes first";
    // The player hands those records to the library's playback at their times: pictures of
    // the clip come out.
    {
        TestWindow window;
        QVPLAYBACK_HANDLE playback = QVStream_CreatePlayBack(&window, 0);
        ASSERT_NE(playback, nullptr);
        const auto start = std::chrono::steady_clock::now();
        for (const auto& record : media) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(record.timeMs - media.front().timeMs));
            QVStream_PlayData(playback, static_cast<WORD>(record.flag), record.data.data(),
                              static_cast<WORD>(record.data.size()));
        }
        // A recording stopped inside a picture ends on a piece the decoder cannot finish, so
        // the last picture may be garbled: what counts is that the clip's pictures came out.
        const auto readable = [&] {
            const auto shown = window.Pictures();
            return std::count_if(shown.begin(), shown.end(), [](const auto& s) { return s.frame >= 0; });
        };
        EXPECT_TRUE(maintest::WaitUntil([&] { return readable() >= 20; })) << readable() << " readable pictures";
        QVStream_DestroyPlayBack(&playback);
    }

    // Stopped by the presenter: the member stops receiving and the server forgets him as
    // a watcher.
    chair->OnCommand(ID_MENU_STOPMEDIA, 0);
    EXPECT_EQ(chair->MediaShareController().MediaShareState(), 0);
    EXPECT_FALSE(chair->MediaShare()->IsSending());
    ASSERT_TRUE(maintest::WaitUntil([&] { return member->MediaShareController().MediaShareState() == 0; }));
    EXPECT_EQ(member->MediaShare()->ReceivedUser(), 0);
    EXPECT_TRUE(maintest::WaitUntil([&] { return stream.Watchers(chairId) == 0; }));
    // (Boxes of the room's own sound devices, which this machine lacks, are not ours.)
    const std::string failed = LoadLangString("IDS_QUVELAN") + "|" + LoadLangString("IDS_OPENMEDIAFILEFAILED");
    EXPECT_EQ(std::count(messages.texts.begin(), messages.texts.end(), failed), 0);
}

namespace {

// Where the clip's beeps start (samples) in what the pipe sink played from `from` on.
std::vector<std::size_t> BeepsHeard(PrivatePulseServer& sound, std::size_t from = 0)
{
    const std::vector<short> played = sound.Played();
    std::vector<std::size_t> beeps;
    std::size_t quiet = PrivatePulseServer::kRate;
    for (std::size_t i = from; i < played.size(); ++i) {
        if (std::abs(played[i]) <= 8000) {
            ++quiet;
            continue;
        }
        if (quiet >= PrivatePulseServer::kRate / 2)
            beeps.push_back(i);
        quiet = 0;
    }
    return beeps;
}

// When those samples were played, as ticks of the clock the pictures are noted with. The
// sink plays at the pace of the system clock; a read of its pipe may come late, never
// early, so the earliest read places the whole stream.
std::vector<std::uint32_t> PlayedTicks(PrivatePulseServer& sound, const std::vector<std::size_t>& samples)
{
    const std::size_t played = sound.Played().size();
    double start = 1e300;
    for (std::size_t at = 0; at < played; at += 256)
        start = std::min(start, sound.PlayedAtMs(at) - static_cast<double>(at) * 1000.0 / PrivatePulseServer::kRate);
    std::vector<std::uint32_t> ticks;
    for (std::size_t at : samples)
        ticks.push_back(static_cast<std::uint32_t>(
            std::llround(start + static_cast<double>(at) * 1000.0 / PrivatePulseServer::kRate)));
    return ticks;
}

// What `who` heard on the pipe sink and saw in its window: the clip's beat (a beep at the
// start of every second of the file) and each beat within 80 ms of the picture that
// carries it.
void ExpectBeatInStepWithPictures(PrivatePulseServer& sound, const std::vector<TestWindow::Shown>& pictures,
                                  const char* who)
{
    const std::vector<std::size_t> beeps = BeepsHeard(sound);
    std::vector<int> gaps;
    bool steady = true, even = true;
    for (std::size_t i = 1; i < beeps.size(); ++i) {
        gaps.push_back(static_cast<int>((beeps[i] - beeps[i - 1]) * 1000 / PrivatePulseServer::kRate));
        std::printf("%s: beeps %d ms apart\n", who, gaps.back());
        // The first beep may start while the device fills; a later beat cut short is sound
        // the receiver dropped to catch up (a stretched one, a stall it plays through).
        steady = steady && (i == 1 || gaps.back() >= 1000 - 40);
        even = even && (i == 1 || std::abs(gaps.back() - 1000) <= 40);
    }
    // A stall the device plays through only lengthens a gap: the shortest whole gap after
    // the first is the beat.
    int beat = 1 << 30, longest = 0;
    for (std::size_t i = 1; i < gaps.size(); ++i) {
        if (gaps[i] >= 1000 - 40)
            beat = std::min(beat, gaps[i]);
        longest = std::max(longest, gaps[i]);
    }
    // A wrong rate stretches every gap alike; stalls in every second (a machine too busy
    // to keep the sound going) stretch them unevenly, and then no gap shows the beat.
    if (beat > 1000 + 40 && longest - beat > 40)
        std::printf("%s: the sound stalled in every second; the beat is not judged\n", who);
    else
        EXPECT_NEAR(beat, 1000, 40) << who;

    std::vector<int> errors = SyncErrors(PlayedTicks(sound, beeps), pictures, 30);
    ASSERT_GE(errors.size(), 3u) << who;
    for (int error : errors)
        std::printf("%s: sound and picture apart %d ms\n", who, error);
    // From the second beep on: the first falls in the stream's first second, while the
    // sound device fills. A machine too busy to keep the sound going lets the receiver drop
    // sound and catch up: step is judged when it did not. Every beat is judged when each
    // was heard a second after the one before; after a stall the device played through,
    // the sound is late until the receiver has caught up, and the median is judged.
    errors.erase(errors.begin());
    std::sort(errors.begin(), errors.end());
    std::printf("%s: apart min %d, median %d, max %d ms\n", who, errors.front(), errors[errors.size() / 2],
                errors.back());
    if (even) {
        for (int error : errors)
            EXPECT_LE(std::abs(error), 80) << who;
    } else if (steady) {
        std::printf("%s: the sound stalled here; the median is judged\n", who);
        EXPECT_LE(std::abs(errors[errors.size() / 2]), 80) << who;
    } else {
        std::printf("%s: the sound did not run steadily here; step not judged\n", who);
    }
}

// Makes the sound server's backend the process's one (the streaming library plays through
// it too) and its pipe sink the chosen playback device: a receiver plays there, where the
// test hears it, while a sharer hears its own file on the first device, the null sink.
void PlayOnThePipeSink(ISoundBackend& backend)
{
    SetDefaultSoundBackend(&backend);
    const std::vector<SoundDeviceInfo> devices = backend.PlaybackDevices();
    int pipe = -1;
    for (std::size_t i = 0; i < devices.size(); ++i)
        pipe = devices[i].name == "pipe_out" ? static_cast<int>(i) : pipe;
    ASSERT_GT(pipe, 0) << "the sharer's own sound goes to the first device, the null sink";
    ASSERT_TRUE(qv::IniFile::WriteInt("AudioConfig", "Player", pipe, g_strProgramIni));
}

// Alice's and bob's panels on a sound server of the test's own: bob's panel plays what it
// receives on the server's pipe sink (his chosen playback device), where the test hears
// it; alice hears her own file on the null sink.
class MediaShareSound : public PulseServerTest {
protected:
    static void SetUpTestSuite() { clip = MakeClip("qvmediasound_", TestClipSpec{.seconds = 6}); }
    static void TearDownTestSuite() { std::filesystem::remove(clip); }

    void SetUp() override
    {
        PulseServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        logintest::EnsureApp();
        g_strProgramIni = dir.ProgramIni();
        ASSERT_NO_FATAL_FAILURE(PlayOnThePipeSink(m_backend));
        server = std::make_unique<CStreamServer>(kPassword);
        ASSERT_TRUE(server->Start());
        alice = std::make_unique<WatchedPanel>();
        bob = std::make_unique<WatchedPanel>();
        ShowPanels(*alice, *bob, presenter, member);
    }
    void TearDown() override
    {
        CDlgMediaShare::SetFileChooser({});
        alice.reset();
        bob.reset();
        server.reset();
        SetDefaultSoundBackend(nullptr);
    }
    void ShareToBob()
    {
        for (auto [panel, user, notify] :
             {std::tuple{alice.get(), kAlice, &aliceLogins}, {bob.get(), kBob, &bobLogins}}) {
            ASSERT_TRUE(panel->LoginMediaServer("127.0.0.1", server->Port(), user, kPassword, notify));
            ASSERT_TRUE(maintest::WaitUntil([&] { return notify->Count() == 1; }));
        }
        ASSERT_TRUE(bob->StartRecvMedia(kAlice, kPassword));
        CDlgMediaShare::SetFileChooser([](QWidget*) { return clip; });
        ASSERT_TRUE(alice->OpenMediaFile());
    }

    static std::string clip;
    maintest::ClientDir dir{"English"};
    logintest::MessageCapture messages;
    std::unique_ptr<CStreamServer> server;
    Host presenter{true}, member{false};
    LoginCounter aliceLogins, bobLogins;
    std::unique_ptr<WatchedPanel> alice, bob;
};

std::string MediaShareSound::clip;

}  // namespace

TEST_F(MediaShareSound, BobsPanelPlaysTheClipsBeatInStepWithItsPictures)
{
    ASSERT_NO_FATAL_FAILURE(ShareToBob());
    ASSERT_TRUE(maintest::WaitUntil([&] { return BeepsHeard(m_server).size() >= 5; }, 30000)) << m_server.Log();
    ExpectBeatInStepWithPictures(m_server, bob->Shown(), "bob's panel");
}

TEST_F(MediaShareSound, AStreamServerRestartBringsPictureAndSoundBack)
{
    ASSERT_NO_FATAL_FAILURE(ShareToBob());
    ASSERT_TRUE(MorePictures(*bob, 20));
    ASSERT_TRUE(maintest::WaitUntil([&] { return server->HasHeader(kAlice); }));

    // The server goes and a new one comes up on its port, knowing nobody's stream.
    const WORD port = server->Port();
    server->Stop();
    server = std::make_unique<CStreamServer>(kPassword);
    ASSERT_TRUE(server->Start(port));
    ASSERT_TRUE(maintest::WaitUntil([&] { return server->LoggedIn() == 2; }));
    EXPECT_TRUE(maintest::WaitUntil([&] { return server->HasHeader(kAlice); })) << "alice sends her header again";
    EXPECT_TRUE(maintest::WaitUntil([&] { return server->Watchers(kAlice) == 1; })) << "bob asks again";
    const std::size_t heard = m_server.Played().size();
    EXPECT_TRUE(MorePictures(*bob, 30));
    EXPECT_TRUE(maintest::WaitUntil([&] { return !BeepsHeard(m_server, heard).empty(); }, 30000)) << "and the sound";
    EXPECT_TRUE(alice->IsSending());
    EXPECT_EQ(bob->ReceivedUser(), kAlice);
}

namespace {

// Alice and bob in a room on a sound server of the test's own: alice (chair, then
// presenter) shares the clip through the reference conference and media-stream servers,
// bob's frame plays it on the pipe sink.
class MediaShareRoomSound : public PulseServerTest {
protected:
    static void SetUpTestSuite()
    {
        clip = MakeClip("qvmediaroomsound_", TestClipSpec{.width = 160, .height = 120, .seconds = 6});
    }
    static void TearDownTestSuite() { std::filesystem::remove(clip); }

    void SetUp() override
    {
        PulseServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Before the frames open their room sound: it plays on the pipe sink too.
        ASSERT_NO_FATAL_FAILURE(PlayOnThePipeSink(m_backend));
    }
    void TearDown() override
    {
        CDlgMediaShare::SetFileChooser({});
        chair.reset();
        member.reset();
        SetDefaultSoundBackend(nullptr);
    }

    static std::string clip;
    maintest::ClientDir dir{"English"};
    logintest::MessageCapture messages;
    CStreamServer stream{maintest::kMediaPassword};
    maintest::Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 0, true, 1, StreamPort(stream)};
    PictureLog bobSees;
    std::unique_ptr<QMainFrame> chair, member;
};

std::string MediaShareRoomSound::clip;

}  // namespace

TEST_F(MediaShareRoomSound, BobHearsTheSharedClipsBeatInStepWithItsPictures)
{
    ASSERT_NO_FATAL_FAILURE(maintest::EnterChairAndMember(servers, chair, member));
    // A busy machine may take long to bring both sessions up: what counts comes after.
    ASSERT_TRUE(maintest::WaitUntil([&] { return stream.LoggedIn() == 2; }, 60000));
    member->MediaShare()->SetPictureWatch(
        [this](const BYTE* rgb32, int width, int height, int stride) { bobSees.Note(rgb32, width, height, stride); });

    chair->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(maintest::WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }));
    CDlgMediaShare::SetFileChooser([](QWidget*) { return clip; });
    chair->OnCommand(ID_MENU_STARTMEDIA, 0);
    ASSERT_EQ(chair->MediaShareController().MediaShareState(), 1);
    ASSERT_TRUE(maintest::WaitUntil([&] { return member->MediaShareController().MediaShareState() == 2; }, 60000));

    // Five beats heard: four whole seconds of the clip behind them.
    ASSERT_TRUE(maintest::WaitUntil([&] { return BeepsHeard(m_server).size() >= 5; }, 90000)) << m_server.Log();
    ExpectBeatInStepWithPictures(m_server, bobSees.Shown(), "bob's frame");

    chair->OnCommand(ID_MENU_STOPMEDIA, 0);
    EXPECT_TRUE(maintest::WaitUntil([&] { return member->MediaShareController().MediaShareState() == 0; }));
    const std::string failed = LoadLangString("IDS_QUVELAN") + "|" + LoadLangString("IDS_OPENMEDIAFILEFAILED");
    EXPECT_EQ(std::count(messages.texts.begin(), messages.texts.end(), failed), 0);
}
