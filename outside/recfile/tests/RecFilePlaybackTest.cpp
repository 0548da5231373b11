// Playing a recording on a hand-moved clock: records come at their pace, Seek moves
// delivery, and Pause and Close leave no callback running or to come.

#include <atomic>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/WaitUntil.h"
#include "outside/recfile/QRecReader.h"
#include "outside/recfile/RecFileReader.h"
#include "outside/recfile/tests/RecTestSupport.h"
#include "platform/Sync.h"
#include "platform/tests/TempDir.h"

using rectest::Collector;
using rectest::Record;

namespace {

class RecFilePlayback : public ::testing::Test {
protected:
    // Records every step ms from 0 to last.
    void WriteEvery(std::uint32_t step, std::uint32_t last)
    {
        std::vector<Record> records;
        for (std::uint32_t t = 0; t <= last; t += step)
            records.push_back({REC_STREAM_AUDIO, 1, std::to_string(t), t});
        ASSERT_TRUE(rectest::WriteRecording(m_path, records));
    }
    // Moves the clock and lets the playing thread see it.
    void Advance(std::uint32_t ms)
    {
        m_clock.Advance(ms);
        m_reader.Wake();
    }
    std::uint32_t LastTime() { return m_collector.Records().back().timeMs; }

    qv::test::TempDir m_dir;
    std::string m_path = m_dir / "play.qrf";
    qv::ManualClock m_clock{777};
    Collector m_collector;
    CRecFileReader m_reader{&Collector::Callback, &m_collector, m_clock};
};

}  // namespace

TEST_F(RecFilePlayback, RecordsComeAtTheirPaceAndPauseHoldsThePosition)
{
    WriteEvery(1000, 2000);
    ASSERT_TRUE(m_reader.Open(m_path.c_str()));
    ASSERT_TRUE(m_reader.Play());
    ASSERT_TRUE(m_collector.WaitForCount(1));
    // The clock has not reached the next record, so it cannot have come.
    Advance(999);
    EXPECT_EQ(m_collector.Count(), 1u);
    Advance(1);
    ASSERT_TRUE(m_collector.WaitForCount(2));
    // Paused at 1000 ms of the recording; time spent paused does not count.
    Advance(300);
    ASSERT_TRUE(m_reader.Pause());
    Advance(50000);
    ASSERT_TRUE(m_reader.Play());
    Advance(699);
    EXPECT_EQ(m_collector.Count(), 2u);
    Advance(1);
    ASSERT_TRUE(m_collector.WaitForEnds());
    EXPECT_EQ(m_collector.Count(), 3u);
}

TEST_F(RecFilePlayback, SeekMovesDeliveryToTheFirstRecordAtOrAfterThePosition)
{
    WriteEvery(100, 9900);  // one hundred records over ten seconds of index
    ASSERT_TRUE(m_reader.Open(m_path.c_str()));
    const struct {
        std::uint32_t seek;
        std::uint32_t first;
    } cases[] = {{0, 0}, {1, 100}, {999, 1000}, {1000, 1000}, {1001, 1100}, {5550, 5600}, {9900, 9900}};
    for (const auto& c : cases) {
        ASSERT_TRUE(m_reader.Pause());
        m_collector.Clear();
        ASSERT_TRUE(m_reader.Seek(c.seek));
        ASSERT_TRUE(m_reader.Play());
        Advance(100);
        ASSERT_TRUE(m_collector.WaitForCount(1)) << c.seek;
        EXPECT_EQ(m_collector.Records()[0].timeMs, c.first) << c.seek;
    }
    // Seeking while playing moves delivery at once; past the end only the end comes.
    ASSERT_TRUE(m_reader.Pause());
    m_collector.Clear();
    ASSERT_TRUE(m_reader.Seek(5000));
    ASSERT_TRUE(m_reader.Play());
    ASSERT_TRUE(m_collector.WaitForCount(1));  // the clock stands: 5100 is not due
    ASSERT_TRUE(m_reader.Seek(20000));
    ASSERT_TRUE(m_collector.WaitForEnds());
    EXPECT_EQ(m_collector.Count(), 1u);
    EXPECT_EQ(LastTime(), 5000u);
}

TEST_F(RecFilePlayback, PauseWaitsForTheRunningCallbackAndNoneFollows)
{
    WriteEvery(10, 100);
    ASSERT_TRUE(m_reader.Open(m_path.c_str()));
    qv::CEvent entered(true), release(true);
    std::atomic<bool> pauseReturned{false};
    std::atomic<int> late{0};
    m_collector.onRecord = [&](std::uint16_t) {
        if (pauseReturned)
            ++late;
        entered.Set();
        release.Wait();
    };
    ASSERT_TRUE(m_reader.Play());
    Advance(100000);  // every record is due
    ASSERT_TRUE(entered.Wait(20000));
    auto paused = std::async(std::launch::async, [&] {
        const bool ok = m_reader.Pause();
        pauseReturned = true;
        return ok;
    });
    // Once Pause has stopped playing, it must wait for the callback that runs.
    ASSERT_TRUE(qv::test::WaitUntil([&] { return !m_reader.IsPlaying(); }));
    EXPECT_EQ(paused.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release.Set();
    ASSERT_TRUE(paused.get());
    // Every record is due: a reader that went on after Pause would deliver the next one now.
    m_reader.Close();
    EXPECT_EQ(late, 0);
    EXPECT_EQ(m_collector.Count(), 1u);
}

TEST_F(RecFilePlayback, PauseFromInsideTheCallbackStopsDeliveryWithoutDeadlock)
{
    WriteEvery(10, 50);
    ASSERT_TRUE(m_reader.Open(m_path.c_str()));
    std::atomic<int> seen{0};
    m_collector.onRecord = [&](std::uint16_t) {
        if (++seen == 2) {
            EXPECT_TRUE(m_reader.Pause());
        }
    };
    ASSERT_TRUE(m_reader.Play());
    Advance(100000);
    ASSERT_TRUE(m_collector.WaitForCount(2));
    ASSERT_TRUE(m_reader.Pause());  // returns once the callback has
    EXPECT_EQ(m_collector.Count(), 2u);
    ASSERT_TRUE(m_reader.Play());
    ASSERT_TRUE(m_collector.WaitForEnds());
    EXPECT_EQ(m_collector.Count(), 6u);
}

namespace {

struct CloseInside {
    QRecReaderHandle handle = 0;
    std::atomic<int> calls{0};
    qv::CEvent closed{true};
};

int CloseFromCallback(void* context, std::uint16_t, std::uint16_t, const void*, std::uint16_t, std::uint32_t)
{
    auto* self = static_cast<CloseInside*>(context);
    ++self->calls;
    QRecReader_Close(self->handle);
    self->closed.Set();
    return 1;
}

}  // namespace

TEST_F(RecFilePlayback, CloseFromInsideTheCallbackEndsPlaying)
{
    WriteEvery(10, 50);
    CloseInside inside;
    inside.handle = QRecReader_Open(m_path.c_str(), &CloseFromCallback, &inside);
    ASSERT_NE(inside.handle, 0u);
    ASSERT_EQ(QRecReader_Play(inside.handle), 1);
    // The handle dies inside the first callback; the thread ends by itself.
    ASSERT_TRUE(inside.closed.Wait(20000));
    EXPECT_EQ(QRecReader_Play(inside.handle), 0);
    EXPECT_EQ(QRecReader_Pause(inside.handle), 0);
    EXPECT_EQ(inside.calls, 1);
}
