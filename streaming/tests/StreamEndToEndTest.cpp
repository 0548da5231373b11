// Two and three stream managers through the reference media-stream server: one shares a
// clip made at test time, the others decode and play it. What the watchers' windows show
// (the clip's frame numbers) and what their sound devices play (the clip's beeps) is
// checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "media/sound/SoundBackends.h"
#include "platform/Clock.h"
#include "streaming/QVAVCptWith.h"
#include "streaming/QVStream.h"
#include "streaming/QVStreamMaker.h"
#include "streaming/QVStreamMgr.h"
#include "streaming/tests/StreamTestKit.h"
#include "streaming/tests/TestClip.h"
#include "testing/servers/stream/StreamServer.h"

namespace {

constexpr DWORD kPassword = 1004;
constexpr WORD kAlice = 2, kBob = 3, kCarol = 4;

using Events = StreamEvents;

struct Member {
    Events events;
    TestWindow window;
    CQVStreamMgr* mgr = CQVStreamMgr::Create(&events, 200);
    ~Member() { delete mgr; }
    bool LoggedIn() { return events.Count(NET_EVENT_LOGIN_OK) > 0; }
};

class StreamEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clip = (std::filesystem::temp_directory_path() / ("qvstream_clip_" + std::to_string(::getpid()) + ".mkv"))
                   .string();
        ASSERT_TRUE(WriteTestClip(clip, TestClipSpec{}));
    }
    static void TearDownTestSuite() { std::filesystem::remove(clip); }

    void SetUp() override
    {
        SetDefaultSoundBackend(&sound);
        ASSERT_TRUE(server.Start(0));
    }
    void TearDown() override
    {
        alice.reset();
        bob.reset();
        carol.reset();
        server.Stop();
        SetDefaultSoundBackend(nullptr);
    }

    void Join(Member& m, WORD user)
    {
        ASSERT_TRUE(m.mgr->Connect("127.0.0.1", server.Port(), user, kPassword));
        ASSERT_TRUE(WaitUntil([&] { return m.LoggedIn(); }));
    }
    void Watch(Member& m)
    {
        ASSERT_TRUE(m.mgr->SetPlayer(&m.window, 0));
        ASSERT_TRUE(m.mgr->ReqStartRecMediaData(TRUE, kAlice, kPassword));
    }
    // The sharer hears nothing here: every device opened counts as a watcher's.
    ST_STREAM_OPEN_PARAM Share(Member& m, const std::string& path)
    {
        m.mgr->Maker()->SetLocalSoundDevice(-1);
        ST_STREAM_OPEN_PARAM open;
        open.dwMode = STREAM_OPEN_FILE;
        for (std::size_t i = 0; i < path.size() && i < 255; ++i)
            open.szPath[i] = static_cast<wchar_t>(path[i]);
        open.state.pNotify = &m.window;
        return open;
    }
    // Waits until the window has shown `more` pictures beyond what it shows now.
    bool MorePictures(Member& m, std::size_t more, int ms = 20000)
    {
        const std::size_t base = m.window.Count();
        return WaitUntil([&] { return m.window.Count() >= base + more; }, ms);
    }

    static std::string clip;
    BeepListener sound;
    CStreamServer server{kPassword};
    std::unique_ptr<Member> alice = std::make_unique<Member>();
    std::unique_ptr<Member> bob = std::make_unique<Member>();
    std::unique_ptr<Member> carol = std::make_unique<Member>();
};

std::string StreamEndToEnd::clip;

// While it lives, counts what libavcodec reports as an error: a decoder that met data it
// could not read, also when it concealed the damage and still gave a picture.
class AvErrorCounter {
public:
    AvErrorCounter()
    {
        {
            std::lock_guard<std::mutex> lock(s_lock);
            s_errors = 0;
            s_first.clear();
        }
        av_log_set_callback(&Count);
    }
    ~AvErrorCounter() { av_log_set_callback(&av_log_default_callback); }
    AvErrorCounter(const AvErrorCounter&) = delete;
    AvErrorCounter& operator=(const AvErrorCounter&) = delete;
    int Errors() const
    {
        std::lock_guard<std::mutex> lock(s_lock);
        return s_errors;
    }
    std::string First() const
    {
        std::lock_guard<std::mutex> lock(s_lock);
        return s_first;
    }

private:
    static void Count(void* avcl, int level, const char* format, va_list args)
    {
        if (level > AV_LOG_ERROR)
            return;
        char line[512];
        int prefix = 1;
        av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
        std::lock_guard<std::mutex> lock(s_lock);
        if (s_errors++ == 0)
            s_first = line;
    }
    static inline std::mutex s_lock;
    static inline int s_errors = 0;
    static inline std::string s_first;
};

}  // namespace

TEST_F(StreamEndToEnd, WatcherSeesAndHearsTheClipInStep)
{
    Join(*alice, kAlice);
    Join(*bob, kBob);
    Watch(*bob);
    ST_STREAM_OPEN_PARAM open = Share(*alice, clip);
    ASSERT_TRUE(alice->mgr->OpenMedia(&open));
    ASSERT_TRUE(MorePictures(*bob, 45));
    ASSERT_TRUE(WaitUntil([&] { return !sound.Beeps().empty() && sound.Beeps()[0].size() >= 4; }));
    const auto pictures = bob->window.Pictures();
    // The frame numbers advance: every picture is readable and later than the one before.
    int readable = 0, backwards = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        readable += pictures[i].frame >= 0 ? 1 : 0;
        backwards += i > 0 && pictures[i].frame <= pictures[i - 1].frame ? 1 : 0;
    }
    EXPECT_GE(readable, static_cast<int>(pictures.size()) * 9 / 10);
    EXPECT_EQ(backwards, 0);
    EXPECT_GT(pictures.back().frame, pictures.front().frame + 30);
    EXPECT_GT(bob->mgr->Receiver()->AudioFramesPlayed(), 20);
    const auto errors = SyncErrors(sound.Beeps()[0], pictures, 30);
    ASSERT_GE(errors.size(), 2u);
    // From the second beep on: the first falls in the stream's first second, while the
    // sound device fills.
    for (std::size_t i = 0; i < errors.size(); ++i) {
        std::printf("sound and picture apart: %d ms\n", errors[i]);
        if (i > 0) {
            EXPECT_LE(std::abs(errors[i]), 80);
        }
    }
}

TEST_F(StreamEndToEnd, LateWatcherGetsAPictureWithinOneKeyInterval)
{
    Join(*alice, kAlice);
    Join(*bob, kBob);
    Join(*carol, kCarol);
    Watch(*bob);
    ST_STREAM_OPEN_PARAM open = Share(*alice, clip);
    ASSERT_TRUE(alice->mgr->OpenMedia(&open));
    ASSERT_TRUE(MorePictures(*bob, 20));
    const std::uint32_t asked = qv::GetTickCount();
    Watch(*carol);
    ASSERT_TRUE(MorePictures(*carol, 1));
    const std::uint32_t waited = qv::GetTickCount() - asked;
    std::printf("late watcher's first picture after %u ms\n", waited);
    // One key-frame interval (2 s) and the time sound needs to lead the pictures.
    EXPECT_LE(waited, 2000u + 1000u);
    EXPECT_GE(carol->window.Pictures().front().frame, 0);
}

TEST_F(StreamEndToEnd, PauseStopAndServerRestart)
{
    Join(*alice, kAlice);
    Join(*bob, kBob);
    Watch(*bob);
    ST_STREAM_OPEN_PARAM open = Share(*alice, clip);
    ASSERT_TRUE(alice->mgr->OpenMedia(&open));
    ASSERT_TRUE(MorePictures(*bob, 10));

    // Paused, the pictures stop coming; running again, they come again.
    open.state.nPlayState = 1;
    EXPECT_TRUE(alice->mgr->MediaControl(&open.state, STREAM_CTRL_SET_STATE));
    EXPECT_FALSE(MorePictures(*bob, 30, 3000));
    ST_STREAM_MEDIA_STATE state = open.state;
    EXPECT_TRUE(alice->mgr->MediaControl(&state, STREAM_CTRL_GET_STATE));
    EXPECT_EQ(state.nPlayState, 1);
    open.state.nPlayState = 0;
    EXPECT_TRUE(alice->mgr->MediaControl(&open.state, STREAM_CTRL_SET_STATE));
    ASSERT_TRUE(MorePictures(*bob, 10));

    // The server goes and comes back on its port: both log in again and the stream flows.
    const WORD port = server.Port();
    server.Stop();
    ASSERT_TRUE(WaitUntil([&] { return bob->events.Count(NET_EVENT_DISCONNECTED) == 1; }));
    CStreamServer again(kPassword);
    ASSERT_TRUE(again.Start(port));
    ASSERT_TRUE(WaitUntil([&] {
        return alice->events.Count(NET_EVENT_RELOGIN_OK) == 1 && bob->events.Count(NET_EVENT_RELOGIN_OK) == 1;
    }));
    EXPECT_TRUE(MorePictures(*bob, 10));

    // Stopped: the watcher keeps its last picture and nothing hangs.
    EXPECT_TRUE(alice->mgr->CloseMedia());
    // What was on its way still plays; then nothing more comes.
    std::size_t seen = bob->window.Count();
    ASSERT_TRUE(WaitUntil([&] {
        const std::size_t now = bob->window.Count();
        const bool settled = now == seen && !MorePictures(*bob, 1, 700);
        seen = bob->window.Count();
        return settled;
    }));
    EXPECT_FALSE(MorePictures(*bob, 1, 1500));
    EXPECT_GE(bob->window.LastFrame(), 0);
    alice.reset();
    bob.reset();
}

TEST_F(StreamEndToEnd, AStreamWithoutPicturesIsToldToTheWindow)
{
    const std::string soundOnly = clip + ".sound.mkv";
    ASSERT_TRUE(WriteTestClip(soundOnly, TestClipSpec{.seconds = 2, .video = false}));
    Join(*alice, kAlice);
    Join(*bob, kBob);
    Watch(*bob);
    ST_STREAM_OPEN_PARAM open = Share(*alice, soundOnly);
    ASSERT_TRUE(alice->mgr->OpenMedia(&open));
    ASSERT_TRUE(WaitUntil([&] { return !bob->window.TrackReports().empty(); }));
    const TestWindow::Tracks told = bob->window.TrackReports().front();
    EXPECT_FALSE(told.video);
    EXPECT_TRUE(told.audio);
    EXPECT_TRUE(WaitUntil([&] { return bob->mgr->Receiver()->AudioFramesPlayed() > 5; }));
    EXPECT_EQ(bob->window.Count(), 0u);
    EXPECT_TRUE(alice->mgr->CloseMedia());
    std::filesystem::remove(soundOnly);
}

TEST(StreamExports, NullHandlesAndBadBlocksDoNothing)
{
    EXPECT_EQ(QVStream_Destroy(nullptr), FALSE);
    QVSTREAM_HANDLE none = nullptr;
    EXPECT_EQ(QVStream_Destroy(&none), FALSE);
    EXPECT_EQ(QVStream_Connect(nullptr, "127.0.0.1", 1, 2, 3), FALSE);
    QVSTREAM_HANDLE h = QVStream_Create(nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QVStream_Connect(h, nullptr, 1, 2, 3), FALSE);
    EXPECT_EQ(QVStream_Connect(h, "127.0.0.1", 0, 2, 3), FALSE);
    ST_STREAM_MEDIA_STATE state;
    // No stream open: controls do nothing and say so.
    EXPECT_EQ(QVStream_MediaControl(h, &state, 9), TRUE);
    EXPECT_EQ(QVStream_MediaControl(h, nullptr, 0), TRUE);
    ST_STREAM_OPEN_PARAM open;
    EXPECT_EQ(QVStream_OpenMedia(h, &open), FALSE);  // mode 0
    open.dwMode = STREAM_OPEN_FILE;
    const wchar_t missing[] = L"/nonexistent/clip.mkv";
    std::copy(std::begin(missing), std::end(missing), open.szPath);
    EXPECT_EQ(QVStream_OpenMedia(h, &open), FALSE);
    EXPECT_EQ(QVStream_SetVideoParam(h, 0, 85), static_cast<int>(E_FAIL));
    EXPECT_EQ(QVStream_Destroy(&h), TRUE);
    EXPECT_EQ(h, nullptr);
}

TEST_F(StreamEndToEnd, RecordedStreamPlaysBack)
{
    Join(*alice, kAlice);
    Join(*bob, kBob);
    Watch(*bob);
    MediaRecords sent, received;
    alice->mgr->SetRecordSink(TRUE, &sent);
    bob->mgr->SetRecordSink(TRUE, &received);
    ST_STREAM_OPEN_PARAM open = Share(*alice, clip);
    ASSERT_TRUE(alice->mgr->OpenMedia(&open));
    ASSERT_TRUE(MorePictures(*bob, 50));
    alice->mgr->SetRecordSink(FALSE, nullptr);
    bob->mgr->SetRecordSink(FALSE, nullptr);

    // Both paths start with a header copy, repeat it, and carry pieces otherwise.
    for (auto* sink : {&sent, &received}) {
        const auto records = sink->Records();
        ASSERT_GT(records.size(), 20u);
        EXPECT_EQ(records.front().flag, 1u);
        const auto headers = std::count_if(records.begin(), records.end(), [](const auto& r) { return r.flag == 1; });
        EXPECT_GE(headers, 2);
        EXPECT_LT(headers, static_cast<long>(records.size()) / 4);
    }

    // The watcher's records replayed at their recorded pace.
    TestWindow replay;
    QVPLAYBACK_HANDLE playback = QVStream_CreatePlayBack(&replay, 0);
    ASSERT_NE(playback, nullptr);
    const BYTE tooShort[9] = {};
    EXPECT_EQ(QVStream_PlayData(playback, 0, tooShort, 9), FALSE);
    const auto records = received.Records();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& r : records) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(r.tick - records.front().tick));
        EXPECT_EQ(
            QVStream_PlayData(playback, static_cast<WORD>(r.flag), r.bytes.data(), static_cast<WORD>(r.bytes.size())),
            TRUE);
    }
    // The recording may begin between two key frames: pictures show from the first key frame.
    EXPECT_TRUE(WaitUntil([&] { return replay.Count() >= 15; }, 5000));
    const auto pictures = replay.Pictures();
    ASSERT_FALSE(pictures.empty());
    EXPECT_GE(pictures.back().frame, pictures.front().frame + 15);
    const auto beeps = sound.Beeps();
    EXPECT_FALSE(beeps.back().empty());  // the playback's own sound device heard the clip
    EXPECT_EQ(QVStream_AdjustPlayArea(playback), TRUE);
    EXPECT_EQ(QVStream_DestroyPlayBack(&playback), TRUE);
    EXPECT_EQ(playback, nullptr);
}

// A conference recording in which two members shared a file one after the other: each
// member's first share carries header version 1, but the two headers differ. Replayed,
// the pictures of both shares come out, each at its own size, and every piece goes to
// the decoders of its own share: none reports an error.
TEST_F(StreamEndToEnd, ARecordingOfTwoMembersSharesReplaysBoth)
{
    const std::string second = clip + ".second.mkv";
    ASSERT_TRUE(WriteTestClip(second, TestClipSpec{.width = 176, .height = 144, .seconds = 6}));
    Join(*alice, kAlice);
    Join(*bob, kBob);
    Join(*carol, kCarol);
    ASSERT_TRUE(carol->mgr->SetPlayer(&carol->window, 0));
    MediaRecords recording;
    carol->mgr->SetRecordSink(TRUE, &recording);
    auto distinctHeaders = [&] {
        std::vector<std::vector<BYTE>> headers;
        for (const auto& r : recording.Records())
            if (r.flag == 1 && std::find(headers.begin(), headers.end(), r.bytes) == headers.end())
                headers.push_back(r.bytes);
        return headers;
    };

    ASSERT_TRUE(carol->mgr->ReqStartRecMediaData(TRUE, kAlice, kPassword));
    ST_STREAM_OPEN_PARAM open = Share(*alice, clip);
    ASSERT_TRUE(alice->mgr->OpenMedia(&open));
    ASSERT_TRUE(MorePictures(*carol, 30));
    ASSERT_TRUE(alice->mgr->CloseMedia());
    ASSERT_TRUE(carol->mgr->ReqStartRecMediaData(FALSE, kAlice, kPassword));

    ASSERT_TRUE(carol->mgr->ReqStartRecMediaData(TRUE, kBob, kPassword));
    open = Share(*bob, second);
    ASSERT_TRUE(bob->mgr->OpenMedia(&open));
    // The second header reaches the recording before its first piece; then a key interval and more.
    ASSERT_TRUE(WaitUntil([&] { return distinctHeaders().size() == 2; }));
    ASSERT_TRUE(MorePictures(*carol, 45));
    carol->mgr->SetRecordSink(FALSE, nullptr);
    EXPECT_TRUE(bob->mgr->CloseMedia());

    const auto headers = distinctHeaders();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0][0] >> 2, 1);
    EXPECT_EQ(headers[1][0] >> 2, 1) << "both shares carry the first version";

    const auto records = recording.Records();
    AvErrorCounter avErrors;
    TestWindow replay;
    QVPLAYBACK_HANDLE playback = QVStream_CreatePlayBack(&replay, 0);
    ASSERT_NE(playback, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& r : records) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(r.tick - records.front().tick));
        QVStream_PlayData(playback, static_cast<WORD>(r.flag), r.bytes.data(), static_cast<WORD>(r.bytes.size()));
    }
    auto shownAt = [&](int width, int height) {
        const auto pictures = replay.Pictures();
        return std::count_if(pictures.begin(), pictures.end(), [&](const TestWindow::Shown& p) {
            return p.width == width && p.height == height && p.frame >= 0;
        });
    };
    EXPECT_TRUE(WaitUntil([&] { return shownAt(176, 144) >= 15; }, 5000));
    std::printf("replayed: %ld pictures of the first share, %ld of the second\n", static_cast<long>(shownAt(320, 240)),
                static_cast<long>(shownAt(176, 144)));
    EXPECT_GE(shownAt(320, 240), 15);
    // The pictures of the second share follow its first pieces: those have been decoded.
    std::printf("decoder errors in the replay: %d\n", avErrors.Errors());
    EXPECT_EQ(avErrors.Errors(), 0) << "first: " << avErrors.First();
    EXPECT_EQ(QVStream_DestroyPlayBack(&playback), TRUE);
    std::filesystem::remove(second);
}

namespace {

// A recorder whose writes take a while (a disk). It is told when the recording stops: a
// write still running then, or one that begins later, is a call that reached a recorder
// its owner was free to delete.
class SlowRecorder : public IRecordMediaSink {
public:
    void WriteMedia(DWORD, const void*, DWORD) override
    {
        late += stopped ? 1 : 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_entered;
        }
        m_enteredChanged.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        late += stopped ? 1 : 0;
    }
    // Waits until `count` writes have begun.
    bool WaitForWrites(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_enteredChanged.wait_for(lock, std::chrono::seconds(20), [&] { return m_entered >= count; });
    }
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};

private:
    std::mutex m_lock;
    std::condition_variable m_enteredChanged;
    int m_entered = 0;
};

}  // namespace

// Recording stopped again and again while the sharer's own stream (send thread) and the
// watcher's received stream (command thread) flow, each stop just after a write began:
// once the record sink is cleared no write is running or begins, so the recorder can go.
TEST_F(StreamEndToEnd, StoppingTheRecordingWaitsForTheWriteInProgress)
{
    Join(*alice, kAlice);
    Join(*bob, kBob);
    Watch(*bob);
    ST_STREAM_OPEN_PARAM open = Share(*alice, clip);
    ASSERT_TRUE(alice->mgr->OpenMedia(&open));
    ASSERT_TRUE(MorePictures(*bob, 5));
    std::vector<std::unique_ptr<SlowRecorder>> recorders;
    for (int round = 0; round < 8; ++round) {
        for (Member* m : {alice.get(), bob.get()}) {
            recorders.push_back(std::make_unique<SlowRecorder>());
            SlowRecorder& recorder = *recorders.back();
            ASSERT_TRUE(m->mgr->SetRecordSink(TRUE, &recorder));
            ASSERT_TRUE(recorder.WaitForWrites(2 + round % 3));
            ASSERT_TRUE(m->mgr->SetRecordSink(FALSE, nullptr));
            recorder.stopped = true;
        }
    }
    EXPECT_TRUE(alice->mgr->CloseMedia());
    int late = 0;
    for (const auto& recorder : recorders)
        late += recorder->late;
    std::printf("writes that reached a stopped recorder: %d\n", late);
    EXPECT_EQ(late, 0);
}

// The first write held inside the recorder: clearing the sink returns only after it
// ended, and writes that come meanwhile go nowhere.
TEST(StreamRecordSink, ClearingTheSinkWaitsForTheWriteInProgress)
{
    struct HeldRecorder : IRecordMediaSink {
        void WriteMedia(DWORD, const void*, DWORD) override
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (held++ > 0)
                return;
            writing = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            writing = false;
        }
        std::mutex m_lock;
        std::condition_variable changed;
        int held = 0;
        bool writing = false;
        bool released = false;
    } recorder;
    std::unique_ptr<CQVStreamMgr> mgr(CQVStreamMgr::Create(nullptr));
    ASSERT_TRUE(mgr->SetRecordSink(TRUE, &recorder));
    const BYTE piece[12] = {};
    std::thread sender([&] { EXPECT_TRUE(mgr->ForwardRecord(0, piece, sizeof piece)); });
    {
        std::unique_lock<std::mutex> lock(recorder.m_lock);
        recorder.changed.wait(lock, [&] { return recorder.writing; });
    }
    bool writingWhenCleared = true;
    std::thread client([&] {
        mgr->SetRecordSink(FALSE, nullptr);
        std::lock_guard<std::mutex> lock(recorder.m_lock);
        writingWhenCleared = recorder.writing;
    });
    // Cleared: the next write is not delivered, while the first is still held.
    ASSERT_TRUE(WaitUntil([&] { return !mgr->ForwardRecord(0, piece, sizeof piece); }));
    {
        std::lock_guard<std::mutex> lock(recorder.m_lock);
        recorder.released = true;
    }
    recorder.changed.notify_all();
    sender.join();
    client.join();
    EXPECT_FALSE(writingWhenCleared);
}

TEST(StreamReceiver, BrokenHeadersAreRefusedAndCounted)
{
    CQVAVCptWith receiver;
    const BYTE tooShort[3] = {3, 0, 0};
    EXPECT_EQ(receiver.Open(tooShort, 3), E_FAIL);
    const BYTE lying[6] = {3, 30, 0, 2, 28, 0};  // an audio block longer than the header
    EXPECT_EQ(receiver.Open(lying, sizeof lying), E_FAIL);
    EXPECT_EQ(receiver.HeadersRefused(), 2);
    // Pieces that come while no stream plays are put together but go nowhere.
    const BYTE piece[12] = {0, 0, 12, 0, 6, 0, 0xAA, 1, 2, 3, 4, 5};
    EXPECT_EQ(receiver.OnData(piece, sizeof piece), S_OK);
    EXPECT_EQ(receiver.AudioFramesPlayed(), 0);
}
