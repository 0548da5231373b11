// The screen recorder over a synthetic screen: what reaches the sink decodes to the
// recorded area; only changed tiles follow a key picture; the area's changes, an empty
// area and Stop behave as the recording relies on.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "common/testing/WaitUntil.h"
#include "outside/screen/ScreenFormat.h"
#include "outside/screen/QV_Screen.h"
#include "outside/screen/ScreenRecorder.h"
#include "outside/screen/ScreenRecorderFactory.h"
#include "outside/screen/SyntheticScreen.h"
#include "outside/screen/tests/ScreenTestKit.h"
#include "platform/Clock.h"

using namespace screen_test;

namespace {

class ScreenRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<CSyntheticScreen>(800, 600);
        screen = owned.get();
        screen->Paint([](ScreenImage& s) { PaintText(s, 7); });
        recorder = std::make_unique<CScreenRecorder>(std::move(owned), clock, CScreenRecorder::Pace::Manual);
    }

    ScreenImage Screen()
    {
        ScreenImage copy;
        screen->Paint([&](ScreenImage& s) { copy = s; });
        return copy;
    }

    // One picture: its records, fed to the decoder as well.
    std::vector<Record> Step()
    {
        EXPECT_TRUE(recorder->Step());
        std::vector<Record> records = sink.Take();
        Feed(decoder, records);
        return records;
    }

    qv::ManualClock clock;
    CSyntheticScreen* screen = nullptr;
    std::unique_ptr<CScreenRecorder> recorder;
    RecordCollector sink;
    CScreenDecoder decoder;
};

}  // namespace

TEST_F(ScreenRecorderTest, KeyPictureThenOnlyChangedTiles)
{
    ASSERT_TRUE(recorder->Start(100, 50, 420, 290, &sink));
    const std::vector<Record> key = Step();
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(key[0].id, kScreenRecordKey);
    EXPECT_EQ(Compare(Crop(Screen(), 100, 50, 320, 240), decoder.Picture()).maxError, 0);

    // Nothing changed: nothing recorded.
    EXPECT_TRUE(Step().empty());

    // A word typed inside one tile of the area: one small record with that tile.
    screen->Fill(100 + 70, 50 + 70, 20, 10, 0x202020);
    const std::vector<Record> delta = Step();
    ASSERT_EQ(delta.size(), 1u);
    EXPECT_EQ(delta[0].id, kScreenRecordDelta);
    EXPECT_EQ(TileCount(delta[0]), 1);
    EXPECT_LT(delta[0].bytes.size(), 1500u);
    EXPECT_EQ(Compare(Crop(Screen(), 100, 50, 320, 240), decoder.Picture()).maxError, 0);

    // Changes outside the area are not recorded.
    screen->Fill(600, 400, 50, 50, 0xFF0000);
    EXPECT_TRUE(Step().empty());
    EXPECT_EQ(decoder.Dropped(), 0u);
}

TEST_F(ScreenRecorderTest, KeyPictureEveryTenSeconds)
{
    ASSERT_TRUE(recorder->Start(0, 0, 200, 100, &sink));
    ASSERT_EQ(Step().at(0).id, kScreenRecordKey);
    clock.Advance(CScreenRecorder::kKeyIntervalMs - 1);
    EXPECT_TRUE(Step().empty());
    clock.Advance(1);
    const std::vector<Record> again = Step();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].id, kScreenRecordKey);
    // Playback started there shows the whole area.
    CScreenDecoder late;
    Feed(late, again);
    EXPECT_EQ(Compare(Crop(Screen(), 0, 0, 200, 100), late.Picture()).maxError, 0);
}

TEST_F(ScreenRecorderTest, AreaChangesAndClipping)
{
    struct Case {
        const char* name;
        int left, top, right, bottom;
        int x, y, width, height;  // what is recorded; width 0: nothing
    };
    const Case cases[] = {
        {"inside", 10, 20, 330, 260, 10, 20, 320, 240},
        {"same size elsewhere", 200, 100, 520, 340, 200, 100, 320, 240},
        {"larger", 0, 0, 640, 480, 0, 0, 640, 480},
        {"empty", 50, 50, 50, 300, 0, 0, 0, 0},
        {"back after empty", 0, 0, 640, 480, 0, 0, 640, 480},
        {"past the right and bottom edges", 700, 500, 1000, 900, 700, 500, 100, 100},
        {"past the left and top edges", -50, -20, 30, 40, 0, 0, 30, 40},
        {"outside the screen", 900, 0, 1200, 300, 0, 0, 0, 0},
        {"upside down", 300, 300, 100, 100, 0, 0, 0, 0},
        {"huge numbers", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 800, 600},
    };
    ASSERT_TRUE(recorder->Start(0, 0, 0, 0, &sink));
    for (const Case& c : cases) {
        recorder->SetRecordRect(c.left, c.top, c.right, c.bottom);
        const std::vector<Record> records = Step();
        if (c.width == 0) {
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(records.empty()) << c.name;
        EXPECT_EQ(records[0].id, kScreenRecordKey) << c.name;
        EXPECT_EQ(Compare(Crop(Screen(), c.x, c.y, c.width, c.height), decoder.Picture()).maxError, 0) << c.name;
    }
}

TEST_F(ScreenRecorderTest, EmptyAreaRecordsNothingUntilOneIsGiven)
{
    ASSERT_TRUE(recorder->Start(40, 40, 40, 40, &sink));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Step().empty());
    // The screen changing size under an area that was outside it.
    recorder->SetRecordRect(850, 10, 950, 110);
    EXPECT_TRUE(Step().empty());
    screen->Resize(1024, 768);
    screen->Fill(850, 10, 100, 100, 0x3366CC);
    const std::vector<Record> records = Step();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].id, kScreenRecordKey);
    EXPECT_EQ(Compare(Crop(Screen(), 850, 10, 100, 100), decoder.Picture()).maxError, 0);
}

TEST_F(ScreenRecorderTest, LargeNoisyAreaFitsTheRecords)
{
    screen->Resize(1920, 1080);
    screen->Paint([](ScreenImage& s) { PaintNoise(s, 11); });
    ASSERT_TRUE(recorder->Start(0, 0, 1920, 1080, &sink));
    const std::vector<Record> records = Step();
    ASSERT_GT(records.size(), 1u);
    EXPECT_EQ(records[0].id, kScreenRecordKey);
    for (std::size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].id, kScreenRecordMore) << i;
        EXPECT_LE(records[i].bytes.size(), kMaxScreenRecord) << i;
        EXPECT_EQ(records[i].bytes[7] | (records[i].bytes[8] << 8), static_cast<int>(i)) << "part number";
    }
    EXPECT_EQ(decoder.Dropped(), 0u);
    EXPECT_EQ(Compare(Screen(), decoder.Picture()).maxError, 0);
}

TEST_F(ScreenRecorderTest, AreaMovedFromAnotherThread)
{
    ASSERT_TRUE(recorder->Start(0, 0, 64, 64, &sink));
    std::atomic<bool> done{false};
    std::thread mover([&] {
        for (int i = 0; !done; ++i)
            recorder->SetRecordRect(i % 100, 0, i % 100 + 64 + i % 3 * 32, 64);
    });
    for (int i = 0; i < 20; ++i)
        Step();
    done = true;
    mover.join();
    recorder->Stop();
    // Every picture decoded whole: one of the sizes asked for.
    EXPECT_EQ(decoder.Dropped(), 0u);
    EXPECT_EQ(decoder.Picture().height, 64);
    EXPECT_TRUE(decoder.Picture().width == 64 || decoder.Picture().width == 96 || decoder.Picture().width == 128);
}

// A sink whose next call blocks until released, and which notes calls after Stop.
class BlockingSink final : public IRecordScreenSink {
public:
    void WriteScreen(DWORD, const void*, WORD) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        ++calls;
        if (stopReturned)
            ++callsAfterStop;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !block; });
    }
    void WaitCalls(int n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return calls >= n; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        block = false;
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool block = true;
    bool stopReturned = false;
    int calls = 0;
    int callsAfterStop = 0;
};

TEST(ScreenRecorderStop, NoSinkCallAfterStopReturns)
{
    // Real pace: the capture thread runs on its own timer.
    qv::ManualClock clock;
    auto screen = std::make_unique<CSyntheticScreen>(640, 480);
    screen->Paint([](ScreenImage& s) { PaintNoise(s, 13); });
    CScreenRecorder recorder(std::move(screen), clock);
    BlockingSink sink;
    ASSERT_TRUE(recorder.Start(0, 0, 640, 480, &sink));
    sink.WaitCalls(1);  // the thread is inside the sink now, held there
    auto stopped = std::async(std::launch::async, [&] { recorder.Stop(); });
    // Stop waits for the call in progress.
    EXPECT_NE(stopped.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    sink.Release();
    stopped.get();
    int callsAtStop = 0;
    {
        std::lock_guard<std::mutex> lock(sink.m_lock);
        sink.stopReturned = true;
        callsAtStop = sink.calls;
    }
    EXPECT_FALSE(recorder.Step());
    EXPECT_GE(callsAtStop, 1);
    std::lock_guard<std::mutex> lock(sink.m_lock);
    EXPECT_EQ(sink.callsAfterStop, 0);
}

TEST(ScreenRecorderStop, StartNeedsASinkAndRestarts)
{
    qv::ManualClock clock;
    CScreenRecorder recorder(std::make_unique<CSyntheticScreen>(100, 100), clock, CScreenRecorder::Pace::Manual);
    EXPECT_FALSE(recorder.Start(0, 0, 100, 100, nullptr));
    EXPECT_FALSE(recorder.Step());
    RecordCollector first, second;
    ASSERT_TRUE(recorder.Start(0, 0, 100, 100, &first));
    ASSERT_TRUE(recorder.Step());
    // A new Start stops the old recording and begins with a key picture.
    ASSERT_TRUE(recorder.Start(0, 0, 100, 100, &second));
    ASSERT_TRUE(recorder.Step());
    EXPECT_EQ(first.Take().at(0).id, kScreenRecordKey);
    EXPECT_EQ(second.Take().at(0).id, kScreenRecordKey);
    recorder.Stop();
    recorder.Stop();
    EXPECT_FALSE(recorder.Step());
}

TEST(ScreenRecorderStop, ExportsOverASource)
{
    qv::ManualClock clock;
    EXPECT_EQ(QV_CreateScreenRecorderOn(nullptr, clock), nullptr);
    IScreenRecorder* recorder = QV_CreateScreenRecorderOn(std::make_unique<CSyntheticScreen>(320, 200), clock);
    ASSERT_NE(recorder, nullptr);
    RecordCollector sink;
    ASSERT_TRUE(recorder->Start(0, 0, 320, 200, &sink));
    ASSERT_TRUE(qv::test::WaitUntil([&] { return sink.Count() > 0; }));
    // Destroying a running recorder stops it first.
    QV_DestroyScreenRecorder(recorder);
    CScreenDecoder decoder;
    Feed(decoder, sink.Take());
    EXPECT_EQ(decoder.Picture().width, 320);
}
