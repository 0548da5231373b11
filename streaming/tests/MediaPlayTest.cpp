// The sharer's side without the network: the frame-rate control's thinning (driven by a
// hand-moved clock), the file player's seek limits and end-of-file notice, and the file's
// sound heard on the sharer's own playback device of a private sound server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "media/sound/SoundBackends.h"
#include "media/sound/tests/PulseServerTest.h"
#include "platform/Clock.h"
#include "streaming/DmoAudioEncoder.h"
#include "streaming/DmoVideoDecoder.h"
#include "streaming/DmoVideoEncoder.h"
#include "streaming/FrameRateCtrl.h"
#include "streaming/QVFrmMaker.h"
#include "streaming/QVStreamMaker.h"
#include "streaming/QVStreamMgr.h"
#include "streaming/StreamFormats.h"
#include "streaming/StreamSettings.h"
#include "streaming/VTMediaPlay.h"
#include "streaming/tests/StreamTestKit.h"
#include "streaming/tests/TestClip.h"

namespace {

// Every test leaves the process-wide clock and settings as it found them.
class ClockAndSettings {
public:
    ClockAndSettings() : m_saved(StreamConfig()) { qv::SetDefaultClock(&clock); }
    ~ClockAndSettings()
    {
        qv::SetDefaultClock(nullptr);
        StreamConfig() = m_saved;
    }
    qv::ManualClock clock{100000};

private:
    StreamSettings m_saved;
};

// Offers `count` pictures 1000/fps ms apart; the pattern of those let through ('x') and
// refused ('.').
std::string Offer(CFrameRateCtrl& ctrl, qv::ManualClock& clock, int count, int fps)
{
    std::string pattern;
    for (int i = 0; i < count; ++i) {
        pattern += ctrl.AcceptFrame() ? 'x' : '.';
        clock.Advance(static_cast<std::uint32_t>(1000 / fps));
    }
    return pattern;
}

std::string TempClip(const char* tag, const TestClipSpec& spec)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              (std::string("qvstream_") + tag + "_" + std::to_string(::getpid()) + ".mkv"))
                                 .string();
    return WriteTestClip(path, spec) ? path : std::string();
}

}  // namespace

TEST(FrameRateControl, ThirtyPicturesASecondAtFifteenLetEverySecondThroughAfterTheFirstWindow)
{
    ClockAndSettings env;
    CFrameRateCtrl ctrl;
    ctrl.Reset(15);
    // The first window assumes 25 a second: 15 of every 25 pass. Its 152 pictures (33 ms
    // apart) span 4,983 ms; the next one closes it.
    const std::string first = Offer(ctrl, env.clock, 152, 30);
    const auto passedFirst = std::count(first.begin(), first.end(), 'x');
    EXPECT_NEAR(passedFirst, 152 * 15 / 25, 2) << first;
    // From the measured 30 a second on: exactly every second one.
    const std::string next = Offer(ctrl, env.clock, 60, 30);
    EXPECT_EQ(std::count(next.begin(), next.end(), 'x'), 30) << next;
    EXPECT_EQ(next.find("xx"), std::string::npos) << next;
    EXPECT_EQ(next.find(".."), std::string::npos) << next;
}

TEST(FrameRateControl, ALongQueueDropsFiveThenRaisesTheModulusAtMostEveryTwoSecondsAndCalmLowersIt)
{
    ClockAndSettings env;
    StreamConfig().SendBufMaxSize = 20;
    StreamConfig().SendBufMinSize = 2;
    StreamConfig().DropCount = 5;
    StreamConfig().CapModMin = 1;
    CFrameRateCtrl ctrl;
    ctrl.Reset(25);  // the assumed input rate: the rate itself lets everything through
    EXPECT_EQ(Offer(ctrl, env.clock, 10, 25), "xxxxxxxxxx");

    ctrl.OnQueueLength(19);  // below the limit: nothing changes
    EXPECT_EQ(ctrl.Modulus(), 1u);
    ctrl.OnQueueLength(20);
    EXPECT_EQ(ctrl.Modulus(), 2u);
    // The next five are dropped, then every second one passes.
    // (ten have passed so far: the eleventh is refused, the twelfth passes)
    EXPECT_EQ(Offer(ctrl, env.clock, 11, 25), "......x.x.x");

    // Queue lengths reported after the clock moved, and the modulus that follows: still
    // long within two seconds of the step gives no second step, at two seconds it does;
    // then a short queue starts a calm spell, more than five seconds of it lower the
    // modulus by one, the next five seconds by one more, never below CapModMin.
    const struct {
        std::uint32_t advanceMs;
        DWORD queued;
        DWORD modulus;
    } steps[] = {
        {1500, 40, 2}, {500, 40, 3}, {0, 5, 3}, {4999, 2, 3}, {2, 2, 2}, {5001, 0, 1}, {5001, 0, 1},
    };
    for (const auto& step : steps) {
        env.clock.Advance(step.advanceMs);
        ctrl.OnQueueLength(step.queued);
        EXPECT_EQ(ctrl.Modulus(), step.modulus) << "after " << step.advanceMs << " ms, " << step.queued << " queued";
        if (step.modulus == 3 && step.queued == 40) {
            EXPECT_EQ(Offer(ctrl, env.clock, 5, 25), ".....");  // the second step drops five again
        }
    }
}

TEST(MediaPlay, SeeksStayBetweenTheHeadAndTailSkips)
{
    const std::string clip = TempClip("seek", TestClipSpec{.width = 160, .height = 120, .seconds = 4});
    ASSERT_FALSE(clip.empty());
    ClockAndSettings env;
    CVTMediaPlay player;
    ST_PLAY_PARAM param;
    param.path = clip;
    param.nSoundDevice = -1;
    ASSERT_TRUE(player.OpenMedia(&param));
    const double duration = param.dDuration;
    ASSERT_NEAR(duration, 4.0, 0.1);
    struct Row {
        DWORD head, tail;  // tenths of a second
        double asked, expected;
    };
    const Row rows[] = {
        {25, 0, 1.0, 2.5},
        {25, 0, 2.6, 2.6},
        {25, 0, 0.0, 2.5},
        {25, 0, duration, duration},
        {25, 0, 60.0, duration},
        {0, 0, 0.0, 0.0},
        {0, 10, 3.5, duration - 1.0},
        {0, 10, duration - 1.0, duration - 1.0},
        {0, 10, 2.9, 2.9},
    };
    for (const Row& row : rows) {
        StreamConfig().HeadSkip = row.head;
        StreamConfig().TailSkip = row.tail;
        param.dPosition = row.asked;
        ASSERT_TRUE(player.Control(&param, STREAM_CTRL_SET_POSITION));
        param.dPosition = -1;
        ASSERT_TRUE(player.Control(&param, STREAM_CTRL_GET_POSITION));
        EXPECT_NEAR(param.dPosition, row.expected, 1e-9) << row.head << "/" << row.tail << " asked " << row.asked;
    }
    // The stored volume is brought into -10,000 ... 0 and changes nothing else.
    param.nVolume = 3000;
    EXPECT_TRUE(player.Control(&param, STREAM_CTRL_SET_VOLUME));
    EXPECT_EQ(param.nVolume, 0);
    param.nVolume = -20000;
    EXPECT_TRUE(player.Control(&param, STREAM_CTRL_SET_VOLUME));
    EXPECT_EQ(param.nVolume, -10000);
    EXPECT_FALSE(player.Control(&param, 9));
    EXPECT_TRUE(player.CloseMedia(&param));
    EXPECT_FALSE(player.CloseMedia(&param));
    std::filesystem::remove(clip);
}

TEST(MediaPlay, TheEndOfTheFileIsToldOncePerCompletion)
{
    const std::string clip = TempClip("end", TestClipSpec{.width = 160, .height = 120, .seconds = 1});
    ASSERT_FALSE(clip.empty());
    StreamSettings saved = StreamConfig();
    StreamConfig().HeadSkip = 0;
    TestWindow window;
    CVTMediaPlay player;
    ST_PLAY_PARAM param;
    param.path = clip;
    param.nSoundDevice = -1;
    param.pNotify = &window;
    ASSERT_TRUE(player.OpenMedia(&param));
    auto ends = [&] { return window.Ends(); };
    param.nPlayState = 0;
    ASSERT_TRUE(player.Control(&param, STREAM_CTRL_SET_STATE));
    ASSERT_TRUE(WaitUntil([&] { return ends() == 1; }));
    // Told when the last sample was handed on, not before.
    ASSERT_TRUE(player.Control(&param, STREAM_CTRL_GET_POSITION));
    EXPECT_GT(param.dPosition, 0.9);
    EXPECT_EQ(window.Ends(), 1);

    // The client's answer: back to the start and run again; the second end is told too.
    param.dPosition = 0;
    ASSERT_TRUE(player.Control(&param, STREAM_CTRL_SET_POSITION));
    ASSERT_TRUE(WaitUntil([&] { return ends() == 2; }));
    EXPECT_TRUE(player.CloseMedia(&param));
    EXPECT_EQ(ends(), 2);
    StreamConfig() = saved;
    std::filesystem::remove(clip);
}

namespace {

// The clip's frame number in an I420 picture of width x height (its brightness read as grey).
int FrameNumberOfI420(const BYTE* data, DWORD length, int width, int height)
{
    if (length < static_cast<DWORD>(width * height))
        return -1;
    std::vector<BYTE> grey(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
        grey[4 * i] = grey[4 * i + 1] = grey[4 * i + 2] = data[i];
    return ReadFrameNumber(grey.data(), width, height, width * 4);
}

// What the file player hands to the sender's callbacks.
struct Handed {
    std::mutex lock;
    std::vector<std::int16_t> pcm;  // interleaved
    int pictures = 0;
    int width = 0;  // set: the frame number of every picture is read
    int height = 0;
    std::vector<int> frames;

    static void Sound(std::int64_t, std::int64_t, void* context, const BYTE* data, DWORD length)
    {
        auto* self = static_cast<Handed*>(context);
        const auto* samples = reinterpret_cast<const std::int16_t*>(data);
        std::lock_guard<std::mutex> l(self->lock);
        self->pcm.insert(self->pcm.end(), samples, samples + length / 2);
    }
    static void Picture(std::int64_t, std::int64_t, void* context, const BYTE* data, DWORD length)
    {
        auto* self = static_cast<Handed*>(context);
        std::lock_guard<std::mutex> l(self->lock);
        ++self->pictures;
        if (self->width > 0)
            self->frames.push_back(FrameNumberOfI420(data, length, self->width, self->height));
    }
};

// The beeps of the clip in interleaved 16-bit sound: for each, its upward zero crossings in
// the 50 ms from 20 ms after it began (50 for the clip's 1 kHz).
std::vector<int> BeepPitches(const std::vector<std::int16_t>& pcm, int channels, int rate)
{
    std::vector<int> pitches;
    const std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
    auto at = [&](std::size_t i) { return pcm[i * static_cast<std::size_t>(channels)]; };
    std::size_t quiet = static_cast<std::size_t>(rate);
    for (std::size_t i = 0; i < frames; ++i) {
        if (std::abs(at(i)) <= 4000) {
            ++quiet;
            continue;
        }
        const std::size_t from = i + static_cast<std::size_t>(rate) / 50;
        const std::size_t to = from + static_cast<std::size_t>(rate) / 20;
        // The click of a stream's last frame is no beep: there is not a beep's length after it.
        if (quiet >= static_cast<std::size_t>(rate) / 2 && to <= frames) {
            int ups = 0;
            for (std::size_t j = from + 1; j < to; ++j)
                ups += at(j - 1) < 0 && at(j) >= 0 ? 1 : 0;
            pitches.push_back(ups);
        }
        quiet = 0;
    }
    return pitches;
}

// A sharer's window that has no room (a panel not laid out yet).
class WindowWithoutRoom : public TestWindow {
public:
    void GetClientRect(LONG* width, LONG* height) override { *width = *height = 0; }
};

}  // namespace

// 16-bit sound at a rate the devices take goes on as decoded, sample for sample; other
// sound is resampled. Every picture goes to the sender; the sharer's window is drawn only
// when it has room.
TEST(MediaPlay, SoundAndPicturesAreHandedOnAsTheyPlay)
{
    struct Row {
        int fileRate;
        int handedRate;
        bool windowHasRoom;
    };
    for (const Row& row : {Row{44100, 44100, false}, Row{96000, 48000, true}}) {
        SCOPED_TRACE(row.fileRate);
        const TestClipSpec spec{.width = 160, .height = 120, .seconds = 1, .sampleRate = row.fileRate};
        const std::string clip = TempClip("handed", spec);
        ASSERT_FALSE(clip.empty());
        StreamSettings saved = StreamConfig();
        StreamConfig().HeadSkip = 0;
        TestWindow roomy;
        WindowWithoutRoom cramped;
        TestWindow& window = row.windowHasRoom ? roomy : cramped;
        Handed handed;
        CVTMediaPlay player;
        ST_PLAY_PARAM param;
        param.path = clip;
        param.nSoundDevice = -1;
        param.pNotify = &window;
        param.pVideoWnd = &window;
        param.pContext = &handed;
        param.pfnAudio = &Handed::Sound;
        param.pfnVideo = &Handed::Picture;
        ASSERT_TRUE(player.OpenMedia(&param));
        EXPECT_EQ(param.wfxAudio.nSamplesPerSec, static_cast<DWORD>(row.handedRate));
        EXPECT_EQ(param.wfxAudio.nChannels, 2);
        param.nPlayState = 0;
        ASSERT_TRUE(player.Control(&param, STREAM_CTRL_SET_STATE));
        ASSERT_TRUE(WaitUntil([&] { return window.Ends() == 1; }));
        EXPECT_TRUE(player.CloseMedia(&param));
        StreamConfig() = saved;
        std::filesystem::remove(clip);

        EXPECT_EQ(handed.pictures, spec.fps);
        EXPECT_EQ(window.Count(), row.windowHasRoom ? static_cast<std::size_t>(spec.fps) : 0u);
        // The file holds whole blocks of 1,024 samples.
        const std::size_t fileSamples = (static_cast<std::size_t>(row.fileRate) + 1023) / 1024 * 1024;
        const std::size_t samples = handed.pcm.size() / 2;
        if (row.fileRate == row.handedRate) {
            ASSERT_EQ(samples, fileSamples);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < samples; ++i) {
                const bool beep = static_cast<int>(i % row.fileRate) < row.fileRate / 10;
                const auto v = static_cast<std::int16_t>(
                    beep ? 12000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / row.fileRate) : 0);
                differ += handed.pcm[2 * i] != v || handed.pcm[2 * i + 1] != v ? 1 : 0;
            }
            EXPECT_EQ(differ, 0u);
        } else {
            const double expected = static_cast<double>(fileSamples) * row.handedRate / row.fileRate;
            EXPECT_NEAR(static_cast<double>(samples), expected, expected / 100);
            // The beep keeps its pitch: about 100 upward zero crossings in its 100 ms.
            int ups = 0;
            for (std::size_t i = 1; i < static_cast<std::size_t>(row.handedRate / 10) && i < samples; ++i)
                ups += handed.pcm[2 * (i - 1)] < 0 && handed.pcm[2 * i] >= 0 ? 1 : 0;
            EXPECT_NEAR(ups, 100, 3);
        }
    }
}

// The file player on a clip of the test's, from its very start (no head skip); closed and
// the settings put back when it goes.
struct ClipPlay {
    explicit ClipPlay(const std::string& path, int soundDevice = -1) : saved(StreamConfig())
    {
        StreamConfig().HeadSkip = 0;
        param.path = path;
        param.nSoundDevice = soundDevice;
    }
    ~ClipPlay()
    {
        player.CloseMedia(&param);
        StreamConfig() = saved;
    }
    bool Open() { return player.OpenMedia(&param) != FALSE; }
    bool Run()
    {
        param.nPlayState = 0;
        return player.Control(&param, STREAM_CTRL_SET_STATE) != FALSE;
    }
    bool Control(DWORD code) { return player.Control(&param, code) != FALSE; }
    // Sound and pictures go to `handed`; the sharer's window and the end notice to `window`.
    void HandTo(TestWindow& window, Handed& handed)
    {
        param.pNotify = &window;
        param.pVideoWnd = &window;
        param.pContext = &handed;
        param.pfnAudio = &Handed::Sound;
        param.pfnVideo = &Handed::Picture;
    }

    StreamSettings saved;
    CVTMediaPlay player;
    ST_PLAY_PARAM param;
};

// A file whose sound or pictures change where one joined part ends and the next begins
// plays through: the converter follows the sound (the stream keeps the rate and channels
// it was opened with, the beeps keep their pitch), and pictures of another size are
// scaled to the stream's (their frame numbers read whole).
TEST(MediaPlay, AFileThatChangesMidwayPlaysThroughWithSoundAndPictures)
{
    struct Row {
        const char* name;
        std::vector<ClipPart> parts;
    };
    const Row rows[] = {
        {"stereo then mono", {{.channels = 2}, {.channels = 1}}},
        {"44.1 then 48 kHz", {{.sampleRate = 44100}, {.sampleRate = 48000}}},
        {"mono then stereo at 48 kHz", {{.sampleRate = 48000, .channels = 1}, {.sampleRate = 48000, .channels = 2}}},
        {"pictures grow", {{}, {.width = 480, .height = 360}}},
        {"pictures shrink", {{}, {.width = 160, .height = 120}}},
    };
    constexpr int kFps = 25;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string clip =
            (std::filesystem::temp_directory_path() / ("qvstream_joined_" + std::to_string(::getpid()) + ".ts"))
                .string();
        ASSERT_TRUE(WriteJoinedClip(clip, row.parts, kFps));
        TestWindow window;
        Handed handed;
        ClipPlay play(clip);
        ST_PLAY_PARAM& param = play.param;
        play.HandTo(window, handed);
        ASSERT_TRUE(play.Open());
        const ClipPart& first = row.parts.front();
        ASSERT_TRUE(param.bHasAudio && param.bHasVideo);
        EXPECT_EQ(param.wfxAudio.nSamplesPerSec, static_cast<DWORD>(first.sampleRate));
        EXPECT_EQ(param.wfxAudio.nChannels, first.channels);
        EXPECT_EQ(param.bmiVideo.biWidth, first.width);
        handed.width = first.width;
        handed.height = first.height;
        ASSERT_TRUE(play.Run());
        ASSERT_TRUE(WaitUntil([&] { return window.Ends() == 1; }));
        EXPECT_TRUE(play.player.CloseMedia(&param));
        std::filesystem::remove(clip);

        const int frames = kFps * static_cast<int>(row.parts.size());
        EXPECT_GE(handed.pictures, frames - 2);
        int unread = 0, backwards = 0;
        for (std::size_t i = 0; i < handed.frames.size(); ++i) {
            unread += handed.frames[i] < 0 ? 1 : 0;
            backwards += i > 0 && handed.frames[i] <= handed.frames[i - 1] ? 1 : 0;
        }
        EXPECT_EQ(unread, 0);
        EXPECT_EQ(backwards, 0);
        ASSERT_FALSE(handed.frames.empty());
        EXPECT_GE(handed.frames.back(), frames - 3) << "the second part's pictures";
        EXPECT_GE(window.Count(), static_cast<std::size_t>(frames - 2)) << "the sharer sees them too";
        // A beep at the start of each part, at 1 kHz in the rate the stream was opened with.
        const std::vector<int> pitches = BeepPitches(handed.pcm, first.channels, first.sampleRate);
        ASSERT_EQ(pitches.size(), row.parts.size());
        for (int ups : pitches)
            EXPECT_NEAR(ups, 50, 2);
        const double seconds = static_cast<double>(handed.pcm.size()) / first.channels / first.sampleRate;
        EXPECT_NEAR(seconds, static_cast<double>(row.parts.size()), 0.15);
    }
}

// Clips whose width is 8 more than a multiple of 16: every picture reaches the sender and
// the sharer's own window, whole (libswscale writes past the end of such rows; the
// optimised client aborted on the first picture shown).
TEST(MediaPlay, ClipsOfEverySizeAreSharedAndShownWhole)
{
    struct Row {
        int width, height;
    };
    for (const Row row : {Row{120, 90}, Row{200, 150}, Row{40, 30}}) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        const TestClipSpec spec{.width = row.width, .height = row.height, .seconds = 1, .audio = false};
        const std::string clip = TempClip("sizes", spec);
        ASSERT_FALSE(clip.empty());
        TestWindow window;
        Handed handed;
        handed.width = row.width;
        handed.height = row.height;
        ClipPlay play(clip);
        ST_PLAY_PARAM& param = play.param;
        play.HandTo(window, handed);
        ASSERT_TRUE(play.Open());
        EXPECT_EQ(param.bmiVideo.biWidth, row.width);
        EXPECT_EQ(param.bmiVideo.biHeight, row.height);
        ASSERT_TRUE(play.Run());
        ASSERT_TRUE(WaitUntil([&] { return window.Ends() == 1; }));
        EXPECT_TRUE(play.player.CloseMedia(&param));
        std::filesystem::remove(clip);

        std::vector<int> expected(static_cast<std::size_t>(spec.fps));
        for (int i = 0; i < spec.fps; ++i)
            expected[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(handed.frames, expected) << "the sender's pictures";
        std::vector<int> shown;
        for (const TestWindow::Shown& picture : window.Pictures())
            shown.push_back(picture.frame);
        EXPECT_EQ(shown, expected) << "the sharer's window";
    }
}

namespace {

// A sharer's window that notes where it is told to show the pictures.
class PlacedWindow : public TestWindow {
public:
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                        LONG bottom) override
    {
        {
            std::lock_guard<std::mutex> l(m_placeLock);
            m_place = {left, top, right, bottom};
        }
        TestWindow::PresentPicture(rgb32, width, height, stride, left, top, right, bottom);
    }
    std::vector<LONG> Place()
    {
        std::lock_guard<std::mutex> l(m_placeLock);
        return m_place;
    }

private:
    std::mutex m_placeLock;
    std::vector<LONG> m_place;
};

}  // namespace

// The pictures fill the window's client area until code 2 gives them a rectangle of it; a
// rectangle with no room is refused and the pictures stay where they were.
TEST(MediaPlay, TheWindowRectangleIsWhereThePicturesGo)
{
    const std::string clip = TempClip("window", TestClipSpec{.width = 160, .height = 120, .seconds = 3});
    ASSERT_FALSE(clip.empty());
    PlacedWindow window;
    ClipPlay play(clip);
    ST_PLAY_PARAM& param = play.param;
    param.pVideoWnd = &window;
    ASSERT_TRUE(play.Open());
    ASSERT_TRUE(play.Run());
    auto more = [&](std::size_t n) {
        const std::size_t base = window.Count();
        return WaitUntil([&] { return window.Count() >= base + n; });
    };
    ASSERT_TRUE(more(2));
    EXPECT_EQ(window.Place(), (std::vector<LONG>{0, 0, 320, 240}));
    param.rcVideo = STREAM_RECT{8, 16, 168, 136};
    EXPECT_TRUE(play.Control(STREAM_CTRL_SET_WINDOW));
    ASSERT_TRUE(more(2));
    EXPECT_EQ(window.Place(), (std::vector<LONG>{8, 16, 168, 136}));
    for (const STREAM_RECT bad : {STREAM_RECT{50, 50, 40, 60}, STREAM_RECT{0, 10, 100, 10}}) {
        param.rcVideo = bad;
        EXPECT_FALSE(play.Control(STREAM_CTRL_SET_WINDOW));
    }
    ASSERT_TRUE(more(2));
    EXPECT_EQ(window.Place(), (std::vector<LONG>{8, 16, 168, 136}));
    std::filesystem::remove(clip);
}

// The balance turns one side of the sharer's own sound down (heard on a one-channel device
// as the mix of both): full left leaves the clip's beeps at half their level, below what
// counts as a beep; code 8 reads it back, and a seek with the same block keeps it.
TEST(MediaPlay, TheBalanceTurnsOneSideDownAndStaysAcrossASeek)
{
    const std::string clip = TempClip("balance", TestClipSpec{.width = 160, .height = 120, .seconds = 3});
    ASSERT_FALSE(clip.empty());
    BeepListener listener;
    SetDefaultSoundBackend(&listener);
    ClipPlay play(clip, 0);
    ST_PLAY_PARAM& param = play.param;
    ASSERT_TRUE(play.Open());
    auto beeps = [&] {
        std::size_t n = 0;
        for (const auto& stream : listener.Beeps())
            n += stream.size();
        return n;
    };
    // Waits until another 1.2 s has been heard: a beep of the clip among it.
    auto hearOneBeepsWorth = [&] {
        const long base = listener.SamplesHeard();
        return WaitUntil([&] { return listener.SamplesHeard() >= base + 44100 * 12 / 10; });
    };
    param.nBalance = -10000;
    EXPECT_TRUE(play.Control(STREAM_CTRL_SET_BALANCE));
    param.nBalance = 20000;
    EXPECT_FALSE(play.Control(STREAM_CTRL_SET_BALANCE)) << "out of range";
    param.nBalance = 0;
    EXPECT_TRUE(play.Control(STREAM_CTRL_GET_BALANCE));
    EXPECT_EQ(param.nBalance, -10000);
    ASSERT_TRUE(play.Run());
    ASSERT_TRUE(hearOneBeepsWorth());
    EXPECT_EQ(beeps(), 0u);

    param.dPosition = 0;
    param.nBalance = -10000;
    EXPECT_TRUE(play.Control(STREAM_CTRL_SET_POSITION));
    ASSERT_TRUE(hearOneBeepsWorth());
    EXPECT_EQ(beeps(), 0u) << "the seek kept the balance";

    // In the middle again, the beeps are heard.
    param.nBalance = 0;
    EXPECT_TRUE(play.Control(STREAM_CTRL_SET_POSITION));
    ASSERT_TRUE(hearOneBeepsWorth());
    EXPECT_GE(beeps(), 1u);
    EXPECT_TRUE(play.player.CloseMedia(&param));
    SetDefaultSoundBackend(nullptr);
    std::filesystem::remove(clip);
}

// The rows of the media-share panel's quality menu (bit rate and quality as Quvelan.ini
// gives them, High to Lower) make the same pictures smaller row by row: the quality bounds
// the quantiser, which the rate alone does not while the pictures are cheap to code.
TEST(PictureEncoder, EachLowerQualityRowMakesTheSamePicturesSmaller)
{
    const std::string clip = TempClip("rows", TestClipSpec{.seconds = 2});
    ASSERT_FALSE(clip.empty());
    struct Pictures {
        std::mutex lock;
        std::vector<std::vector<BYTE>> list;
        static void Take(std::int64_t, std::int64_t, void* context, const BYTE* data, DWORD length)
        {
            auto* self = static_cast<Pictures*>(context);
            std::lock_guard<std::mutex> l(self->lock);
            self->list.emplace_back(data, data + length);
        }
    } pictures;
    TestWindow window;
    ClipPlay play(clip);
    const ST_PLAY_PARAM& param = play.param;
    play.param.pNotify = &window;
    play.param.pContext = &pictures;
    play.param.pfnVideo = &Pictures::Take;
    ASSERT_TRUE(play.Open());
    ASSERT_TRUE(play.Run());
    ASSERT_TRUE(WaitUntil([&] { return window.Ends() == 1; }));
    EXPECT_TRUE(play.player.CloseMedia(&play.param));
    std::filesystem::remove(clip);
    ASSERT_GE(pictures.list.size(), 50u);

    struct Row {
        DWORD bitrate, quality;
    };
    const Row rows[] = {{250000, 95}, {150000, 85}, {100000, 75}, {70000, 35}};
    std::vector<std::size_t> totals;
    for (const Row& row : rows) {
        ST_VIDEO_ENC_SETTINGS v;
        v.dwColour = kColourI420;
        v.dwWidth = static_cast<DWORD>(param.bmiVideo.biWidth);
        v.dwHeight = static_cast<DWORD>(param.bmiVideo.biHeight);
        v.dFrameRate = 15;
        v.dwBitrate = v.dwPeakBitrate = row.bitrate;
        v.dwKeyDistance = 2000;
        v.dwCrisp = row.quality;
        CDmoVideoEncoder encoder;
        ASSERT_TRUE(encoder.Open(&v));
        std::vector<BYTE> out(65536);
        std::size_t total = 0;
        // Every other picture, as the sender thins 30 a second to 15.
        for (std::size_t i = 0; i < pictures.list.size(); i += 2) {
            DWORD length = static_cast<DWORD>(out.size());
            ASSERT_NE(encoder.Encode(pictures.list[i].data(), static_cast<DWORD>(pictures.list[i].size()), out.data(),
                                     &length, FALSE),
                      0);
            total += length;
        }
        std::printf("bit rate %u, quality %u: %zu bytes\n", row.bitrate, row.quality, total);
        totals.push_back(total);
    }
    for (std::size_t i = 1; i < totals.size(); ++i)
        EXPECT_LT(totals[i], totals[i - 1] * 97 / 100) << "row " << i;
}

namespace {

constexpr int kWide = 1920, kHigh = 1080;

// A detailed scene that pans slowly: picture n is the part of the scene that starts n x 6
// columns in, as bottom-up RGB24 rows the way the file player hands them on. Fine texture
// everywhere, so that a key frame at a fine quantiser is far larger than a frame may be.
class PanningScene {
public:
    explicit PanningScene(int pictures) : m_wide(kWide + 6 * pictures), m_scene(std::size_t(m_wide) * kHigh * 3)
    {
        for (int y = 0; y < kHigh; ++y)
            for (int u = 0; u < m_wide; ++u) {
                unsigned h = static_cast<unsigned>(u) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
                h ^= h >> 13;
                h *= 0x5bd1e995u;
                h ^= h >> 15;
                const int texture = static_cast<int>(h & 63) - 32;
                const int base = (u / 40 + y / 30) % 2 * 60 + u % 256 / 4;
                BYTE* p = &m_scene[(std::size_t(y) * m_wide + u) * 3];
                p[0] = static_cast<BYTE>(std::clamp(70 + base + texture, 0, 255));
                p[1] = static_cast<BYTE>(std::clamp(110 + base / 2 + texture, 0, 255));
                p[2] = static_cast<BYTE>(std::clamp(150 - base / 2 + texture, 0, 255));
            }
    }
    void Draw(std::vector<BYTE>& rgb, int n) const
    {
        rgb.resize(std::size_t(kWide) * kHigh * 3);
        for (int y = 0; y < kHigh; ++y)
            std::memcpy(&rgb[std::size_t(y) * kWide * 3], &m_scene[(std::size_t(y) * m_wide + 6 * n) * 3],
                        std::size_t(kWide) * 3);
    }

private:
    int m_wide;
    std::vector<BYTE> m_scene;
};

// The sender's output as a receiver gets it: the header and the frames put back together.
class SentStream : public CQVFrmMaker {
public:
    static void Send(BYTE kind, const BYTE* piece, DWORD length, BOOL, BOOL, void* owner)
    {
        auto* self = static_cast<SentStream*>(owner);
        std::lock_guard<std::mutex> lock(self->m_lock);
        if (kind == qvstream::STREAM_KIND_HEADER)
            self->m_header.assign(piece, piece + length);
        else
            self->OnData(piece, length);
    }
    std::vector<BYTE> Header()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_header;
    }
    std::vector<std::vector<BYTE>> Pictures()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_pictures;
    }

protected:
    HRESULT OnFrame(CNSSBuffer* frame, BYTE) override
    {
        if (frame->GetBuffer()[0] != qvstream::STREAM_KIND_AUDIO)
            m_pictures.emplace_back(frame->GetBuffer(), frame->GetBuffer() + frame->GetLength());
        return S_OK;
    }

private:
    std::mutex m_lock;
    std::vector<BYTE> m_header;
    std::vector<std::vector<BYTE>> m_pictures;
};

}  // namespace

// Full-HD pictures shared at the panel's High row (250 kbit/s, quality 95): the first
// pictures come out of the encoder larger than a frame may be. None is lost for that, and
// a receiver that decodes what it gets has the reference of every picture: the first
// frame is a key frame, and every other frame follows the picture before it. Decoded, each
// picture looks like its source.
TEST(PictureSender, PicturesTooLargeForAFrameAreNotLostAndNoFrameLacksItsReference)
{
    ClockAndSettings env;
    StreamConfig().CapFrameNum = 25;  // the rate control lets every picture through
    SentStream sent;
    ST_STREAM_OPEN_PARAM open;
    open.dwMode = STREAM_OPEN_RAW;
    open.bHasVideo = TRUE;
    open.wWidth = kWide;
    open.wHeight = kHigh;
    open.wBitCount = 24;
    open.dwCompression = BI_RGB;
    open.wFrameRate = 15;
    open.wVideoCodec = 2;
    open.wKeyInterval = 2;
    open.dwVideoBitrate = 250000;
    open.wVideoQuality = open.wVideoQuality2 = 95;
    open.pfnSend = &SentStream::Send;
    open.pSendOwner = &sent;
    CQVStreamMaker maker(nullptr);
    ASSERT_EQ(maker.Open(&open), S_OK);
    ASSERT_TRUE(maker.SendHeader());

    constexpr int kPictures = 30;
    const PanningScene scene(kPictures);
    std::vector<BYTE> picture;
    int queued = 0;
    for (int n = 0; n < kPictures; ++n) {
        scene.Draw(picture, n);
        queued += maker.WriteStreamSample(qvstream::STREAM_KIND_VIDEO, std::int64_t{n} * 66 * 10000, picture.data(),
                                          static_cast<DWORD>(picture.size())) == S_OK
                      ? 1
                      : 0;
    }
    ASSERT_TRUE(WaitUntil([&] { return sent.Pictures().size() == static_cast<std::size_t>(queued); }));
    maker.Close();

    qvstream::StreamHeaderView view;
    const std::vector<BYTE> header = sent.Header();
    ASSERT_TRUE(qvstream::ParseStreamHeader(header.data(), header.size(), view));
    CDmoVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(kColourRGB24, view.videoFormat, view.videoFormatLength));
    std::vector<BYTE> decoded(picture.size() + 4096);
    int lost = kPictures, withoutReference = 0, previous = -1, keys = 0, undecoded = 0;
    bool chain = false;
    double worst = 0;
    for (const auto& frame : sent.Pictures()) {
        qvstream::VideoHead head;
        ASSERT_TRUE(qvstream::ReadVideoHead(frame.data(), frame.size(), head));
        const int n = static_cast<int>(head.timeMs / 66);
        --lost;
        keys += head.key ? 1 : 0;
        // A frame decodes right when a key frame began an unbroken run up to it.
        chain = head.key || (chain && n == previous + 1);
        withoutReference += chain ? 0 : 1;
        previous = n;
        DWORD length = static_cast<DWORD>(decoded.size());
        if (!decoder.Decode(frame.data() + qvstream::kVideoHead,
                            static_cast<DWORD>(frame.size() - qvstream::kVideoHead), decoded.data(), &length)) {
            ++undecoded;
            continue;
        }
        // The mean difference from the source, over every 7th byte.
        scene.Draw(picture, n);
        std::uint64_t sum = 0, count = 0;
        for (std::size_t i = 0; i < picture.size(); i += 7, ++count)
            sum += static_cast<std::uint64_t>(std::abs(int{decoded[i]} - int{picture[i]}));
        worst = std::max(worst, static_cast<double>(sum) / static_cast<double>(count));
    }
    std::printf(
        "1920x1080 at 250 kbit/s, quality 95: %d of %d pictures lost, %d frames without their reference, "
        "%d key frames, %d not decoded, decoded pictures off by %.1f on average at worst\n",
        lost, kPictures, withoutReference, keys, undecoded, worst);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(withoutReference, 0);
    EXPECT_EQ(undecoded, 0);
    EXPECT_LT(worst, 24.0);
}

// The sound encoder gives the same packets, stamped alike, whatever the size of the PCM
// blocks it is handed; sound stamped far from where the running sound has got starts the
// stamps again there.
TEST(SoundEncoder, BlocksOfAnySizeGiveTheSamePacketsAndStamps)
{
    constexpr int kRate = 44100;
    ST_AUDIO_ENC_SETTINGS settings;
    settings.wfxInput.nChannels = 2;
    settings.wfxInput.nSamplesPerSec = kRate;
    settings.wfxInput.wBitsPerSample = 16;
    settings.wfxInput.nBlockAlign = 4;
    settings.wfxInput.nAvgBytesPerSec = kRate * 4;
    settings.dwBitrate = kRate;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(kRate) * 3 * 2);
    for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
        pcm[2 * i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / kRate));
        pcm[2 * i + 1] = static_cast<std::int16_t>(i * 37 % 4000);
    }
    struct Packet {
        std::vector<BYTE> bytes;
        DWORD timeMs, durationMs;
        bool operator==(const Packet&) const = default;
    };
    auto encode = [&](CDmoAudioEncoder& encoder, std::vector<Packet>& out, std::size_t from, std::size_t count,
                      DWORD timeMs) {
        return encoder.Encode(reinterpret_cast<const BYTE*>(pcm.data() + 2 * from), static_cast<DWORD>(count * 4),
                              timeMs, [&](const BYTE* data, DWORD length, DWORD at, DWORD duration) {
                                  out.push_back({std::vector<BYTE>(data, data + length), at, duration});
                              });
    };
    const std::size_t total = pcm.size() / 2;
    CDmoAudioEncoder whole, pieces;
    ASSERT_TRUE(whole.Open(&settings));
    ASSERT_TRUE(pieces.Open(&settings));
    std::vector<Packet> one, many;
    EXPECT_EQ(encode(whole, one, 0, total, 1000), 1);
    const std::size_t sizes[] = {1, 333, 4096, 17, 2048, 5000};
    for (std::size_t done = 0, k = 0; done < total; ++k) {
        const std::size_t n = std::min(sizes[k % std::size(sizes)], total - done);
        const auto at = static_cast<DWORD>(1000 + done * 1000 / kRate);
        EXPECT_GE(encode(pieces, many, done, n, at), 0);
        done += n;
    }
    ASSERT_GT(one.size(), 50u);
    EXPECT_EQ(one, many);
    for (std::size_t i = 1; i < one.size(); ++i)
        EXPECT_NEAR(static_cast<double>(one[i].timeMs - one[i - 1].timeMs), one[i].durationMs, 1.0);

    // A seek: the sound now handed is stamped from its own time on.
    std::vector<Packet> after;
    encode(pieces, after, 0, kRate / 2, 9000);
    ASSERT_FALSE(after.empty());
    EXPECT_NEAR(static_cast<double>(after.front().timeMs), 9000, after.front().durationMs);
}

namespace {

class SharerSound : public PulseServerTest {
protected:
    void SetUp() override
    {
        PulseServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetDefaultSoundBackend(&m_backend);
    }
    void TearDown() override { SetDefaultSoundBackend(nullptr); }
};

class NoEvents : public IStreamNotify {
public:
    void OnNetEvent(int, int) override {}
};

}  // namespace

TEST_F(SharerSound, TheSharerHearsHisFileOnHisOwnPlaybackDevice)
{
    const std::string clip = TempClip("sound", TestClipSpec{.width = 160, .height = 120, .seconds = 3});
    ASSERT_FALSE(clip.empty());
    int speaker = -1;
    const auto devices = m_backend.PlaybackDevices();
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == "pipe_out")
            speaker = static_cast<int>(i);
    ASSERT_GE(speaker, 0);

    // Shared through the library as the panel does, without a server: the device given
    // for watching plays the sharer's own file.
    NoEvents events;
    CQVStreamMgr* mgr = CQVStreamMgr::Create(&events, 200);
    ASSERT_NE(mgr, nullptr);
    ASSERT_TRUE(mgr->SetPlayer(nullptr, speaker));
    ST_STREAM_OPEN_PARAM open;
    open.dwMode = STREAM_OPEN_FILE;
    for (std::size_t i = 0; i < clip.size() && i < 255; ++i)
        open.szPath[i] = static_cast<wchar_t>(clip[i]);
    ASSERT_TRUE(mgr->OpenMedia(&open));

    // Two beeps (one a second, 100 ms of 1 kHz) reach the sound server's sink.
    const std::size_t rate = PrivatePulseServer::kRate;
    std::vector<short> played;
    std::size_t firstLoud = 0, lastLoud = 0, loud = 0;
    auto listen = [&] {
        played = m_server.Played();
        loud = 0;
        firstLoud = played.size();
        lastLoud = 0;
        for (std::size_t i = 0; i < played.size(); ++i) {
            if (std::abs(played[i]) < 1000)
                continue;
            ++loud;
            firstLoud = std::min(firstLoud, i);
            lastLoud = i;
        }
        return loud > 0 && lastLoud - firstLoud > rate * 9 / 10;
    };
    ASSERT_TRUE(WaitUntil(listen)) << "loud samples heard: " << loud;
    EXPECT_TRUE(mgr->CloseMedia());
    delete mgr;
    // The beep's pitch from the spacing of its upward zero crossings (the median, so a gap
    // in the playback of a loaded machine does not count).
    std::vector<std::size_t> periods;
    std::size_t lastUp = 0;
    for (std::size_t i = firstLoud + 1; i < played.size() && i < firstLoud + rate / 5; ++i) {
        if (played[i - 1] >= 0 || played[i] < 0)
            continue;
        if (lastUp != 0 && i - lastUp < rate / 500)
            periods.push_back(i - lastUp);
        lastUp = i;
    }
    ASSERT_GT(periods.size(), 20u);
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    EXPECT_NEAR(static_cast<double>(rate) / static_cast<double>(periods[periods.size() / 2]), 1000, 25);
    // Between the beeps the file is silent, and so is what was heard.
    std::size_t loudBetween = 0;
    for (std::size_t i = firstLoud + rate / 2; i < firstLoud + rate * 8 / 10 && i < played.size(); ++i)
        loudBetween += std::abs(played[i]) >= 1000 ? 1 : 0;
    EXPECT_EQ(loudBetween, 0u);
    std::filesystem::remove(clip);
}
