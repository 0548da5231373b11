// The conference recorder: which record each producer's write becomes, the size limit
// told once, writes outside an open file dropped, and a file never closed under a write.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/panels/ConfRecorder.h"
#include "outside/recfile/RecFormat.h"
#include "platform/Clock.h"

namespace {

struct Call {
    std::string what;
    std::uint32_t type = 0, flag = 0, length = 0;
    bool operator==(const Call&) const = default;
};

// What the writer was asked to do, in order. One writer at a time per test.
struct FakeWriter {
    // Guards `calls` and the hold flags; the write lambda also locks it directly to wait on
    // `changed`.
    std::mutex lock;
    std::vector<Call> calls;
    // The first successful open returns 7, which is why tests expect {"close", 7}; a failed open
    // returns 0 and does not advance the counter.
    std::uint32_t nextHandle = 7;
    bool failOpen = false;
    // While set, a write waits here until released.
    bool holdWrites = false;
    // Set by a parked write, so the test knows the producer is inside the write before it starts a
    // close.
    bool writeHeld = false;
    std::condition_variable changed;

    void Add(Call call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(std::move(call));
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
};

// The call-table lambdas capture nothing, so they reach the fixture's writer through this pointer,
// set in SetUp and cleared in TearDown.
FakeWriter* g_writer = nullptr;

// Entries in positional order: open, header, stream, write, close; header logs the handle and
// stream logs the first 16-bit value of the stream data in the `type` slot.
const RecWriterCalls kFakeCalls = {
    [](const char* path) -> QRecWriterHandle {
        g_writer->Add({std::string("open ") + path});
        // Returning 0 is how a failed open reaches the recorder, whose Open then reports false.
        return g_writer->failOpen ? 0 : g_writer->nextHandle++;
    },
    [](QRecWriterHandle handle, const void*) {
        g_writer->Add({"header", static_cast<std::uint32_t>(handle)});
        return 1;
    },
    [](QRecWriterHandle, const void* stream) {
        g_writer->Add({"stream", *static_cast<const std::uint16_t*>(stream)});
        return 1;
    },
    [](QRecWriterHandle, std::uint32_t type, std::uint32_t flag, const void*, std::uint32_t length) {
        // Logged through Add before taking the lock below; std::mutex is not recursive, so calling
        // Add while holding it would deadlock.
        g_writer->Add({"write", type, flag, length});
        std::unique_lock<std::mutex> guard(g_writer->lock);
        if (g_writer->holdWrites) {
            g_writer->writeHeld = true;
            g_writer->changed.notify_all();
            g_writer->changed.wait(guard, [] { return !g_writer->holdWrites; });
            // Appended while still under the lock after release, so it is logged before any close
            // that the recorder issues once the write returns.
            g_writer->calls.push_back({"write returns"});
        }
        return 1;
    },
    [](QRecWriterHandle handle) {
        g_writer->Add({"close", static_cast<std::uint32_t>(handle)});
    },
};

class ConfRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { g_writer = &writer; }
    void TearDown() override { g_writer = nullptr; }

    FakeWriter writer;
    std::atomic<int> limitPosts{0};
    // Declared after `writer` and `limitPosts`, so both exist when the recorder is built; each
    // size-limit report bumps `limitPosts`.
    CConfRecorder recorder{[this] { ++limitPosts; }, kFakeCalls};
    const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

}  // namespace

TEST_F(ConfRecorderTest, EachProducerWritesItsOwnStreamWithItsFlag)
{
    ASSERT_TRUE(recorder.Open("/rec/a.qrf"));
    recorder.WriteAudio(1, bytes, 6);
    recorder.WriteVideo(0, bytes, 8);
    recorder.WriteVideo(1, bytes, 5);
    recorder.WriteScreen(3, bytes, 4);
    recorder.WriteCommand(1, bytes, 8);
    recorder.WriteMedia(1, bytes, 7);
    recorder.WriteMedia(0, bytes, 2);
    recorder.WriteChat(4, bytes, 3);
    const std::vector<Call> expected = {
        {"open /rec/a.qrf"},
        {"write", REC_STREAM_AUDIO, 1, 6},
        {"write", REC_STREAM_VIDEO, 0, 8},
        {"write", REC_STREAM_VIDEO, 1, 5},
        {"write", REC_STREAM_DATA, 3, 4},
        {"write", REC_STREAM_COMMAND, 1, 8},
        {"write", REC_STREAM_MEDIA, 1, 7},
        {"write", REC_STREAM_MEDIA, 0, 2},
        {"write", REC_STREAM_CHAT, 4, 3},
    };
    EXPECT_EQ(writer.Calls(), expected);
    // Every write is counted: 6+8+5+4+8+7+2+3 = 43.
    EXPECT_EQ(recorder.BytesWritten(), 43u);
}

TEST_F(ConfRecorderTest, WritesOutsideAnOpenFileAreDroppedAndNotCounted)
{
    recorder.WriteAudio(1, bytes, 6);
    recorder.WriteHeader(bytes);
    EXPECT_EQ(recorder.AddStream(bytes), 0);
    ASSERT_TRUE(recorder.Open("/rec/a.qrf"));
    recorder.Close();
    recorder.WriteChat(3, bytes, 8);
    recorder.Close();
    // Only the open and the first close reach the writer; the write, header and stream sent before
    // Open, the chat after Close and the second Close all do nothing.
    EXPECT_EQ(writer.Calls(), (std::vector<Call>{{"open /rec/a.qrf"}, {"close", 7}}));
    EXPECT_EQ(recorder.BytesWritten(), 0u);

    writer.failOpen = true;
    EXPECT_FALSE(recorder.Open("/nowhere/b.qrf"));
    recorder.WriteAudio(1, bytes, 6);
    // The failed open still logs its "open" call, making 3; the write that follows adds none.
    EXPECT_EQ(writer.Calls().size(), 3u);
}

TEST_F(ConfRecorderTest, OpeningAgainClosesTheOpenFileFirst)
{
    ASSERT_TRUE(recorder.Open("/rec/a.qrf"));
    ASSERT_TRUE(recorder.Open("/rec/b.qrf"));
    recorder.WriteAudio(1, bytes, 6);
    EXPECT_EQ(
        writer.Calls(),
        (std::vector<Call>{{"open /rec/a.qrf"}, {"close", 7}, {"open /rec/b.qrf"}, {"write", REC_STREAM_AUDIO, 1, 6}}));
}

TEST_F(ConfRecorderTest, PassingTheSizeLimitIsToldOnceAndWritingGoesOn)
{
    ASSERT_TRUE(recorder.Open("/rec/a.qrf"));
    // The writer stand-in reads no data, so a large length costs nothing here.
    recorder.WriteMedia(0, bytes, CConfRecorder::kSizeLimit - 8);
    // These 8 bytes land exactly on kSizeLimit.
    recorder.WriteAudio(1, bytes, 8);
    EXPECT_EQ(recorder.BytesWritten(), CConfRecorder::kSizeLimit);
    EXPECT_EQ(limitPosts, 0) << "exactly the limit is not past it";
    // One byte past the limit is the first write that reports it.
    recorder.WriteVideo(1, bytes, 1);
    EXPECT_EQ(limitPosts, 1);
    recorder.WriteVideo(0, bytes, 8);
    recorder.WriteChat(4, bytes, 8);
    EXPECT_EQ(limitPosts, 1);
    EXPECT_EQ(writer.Calls().back(), (Call{"write", REC_STREAM_CHAT, 4, 8}));
}

TEST_F(ConfRecorderTest, CloseWaitsForAWriteInProgress)
{
    ASSERT_TRUE(recorder.Open("/rec/a.qrf"));
    writer.holdWrites = true;
    std::thread producer([&] { recorder.WriteVideo(1, bytes, 8); });
    {
        std::unique_lock<std::mutex> guard(writer.lock);
        // The 30 s bound keeps a broken recorder from hanging the test.
        ASSERT_TRUE(writer.changed.wait_for(guard, std::chrono::seconds(30), [&] { return writer.writeHeld; }));
    }
    std::atomic<bool> closing{false};
    std::thread owner([&] {
        closing = true;
        recorder.Close();
    });
    // Spin until the owner thread is about to call Close.
    while (!closing)
        std::this_thread::yield();
    // Give a close that ignored the write every chance to overtake it.
    qv::SleepMs(50);
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        writer.holdWrites = false;
    }
    writer.changed.notify_all();
    producer.join();
    owner.join();
    const std::vector<Call> calls = writer.Calls();
    // Expected order: open, write, write returns, close.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].what, "write returns");
    EXPECT_EQ(calls[3].what, "close");
}
