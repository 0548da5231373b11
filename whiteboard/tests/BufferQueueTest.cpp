// The buffer queue between threads and the growable buffer.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "whiteboard/BufferQueue.h"

namespace {

// Checks the growable data buffer and the queue that passes a fixed set of buffers between
// threads. Buffers are taken from a free list, filled, put on a data list, read back in the order
// they were put, and returned. A set stop event makes every wait return null until the event is
// reset, and it also wakes a thread already blocked in an infinite wait.
TEST(DataBuffer, SetDataGrowsExactlyOrKeepsCapacity)
{
    CDataBuffer b(16);
    const BYTE big[40] = {1};
    // Copying 40 bytes into a 16-byte buffer grows its capacity to exactly 40, not to some
    // rounded-up size.
    ASSERT_EQ(b.SetData(big, 40), 1);
    EXPECT_EQ(b.GetCapacity(), 40u);
    EXPECT_EQ(b.GetLength(), 40u);
    // A shorter copy keeps the 40-byte capacity; only the length drops.
    ASSERT_EQ(b.SetData(big, 4), 1);
    EXPECT_EQ(b.GetCapacity(), 40u);
    EXPECT_EQ(b.GetLength(), 4u);
    CDataBuffer none;
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(none.Reserve(8), 1);
}

TEST(BufferQueue, FifoStopAndTimeouts)
{
    CBufferQueue q(3, 8);
    EXPECT_EQ(q.BufferCount(), 3u);
    EXPECT_EQ(q.GetDataBuffer(1), nullptr) << "empty data list times out";
    CDataBuffer* a = q.GetFreeBuffer(0);
    CDataBuffer* b = q.GetFreeBuffer(0);
    q.PutDataBuffer(a);
    q.PutDataBuffer(b);
    EXPECT_EQ(q.GetDataBuffer(0), a);
    EXPECT_EQ(q.GetDataBuffer(0), b);
    q.PutFreeBuffer(a);
    q.PutFreeBuffer(b);
    q.PutFreeBuffer(nullptr);

    q.SetStopEvent();
    EXPECT_EQ(q.GetFreeBuffer(qv::kInfinite), nullptr) << "stop wins over free buffers";
    q.ResetStopEvent();
    EXPECT_NE(q.GetFreeBuffer(qv::kInfinite), nullptr);
}

TEST(BufferQueue, StopWakesAWaiter)
{
    CBufferQueue q(1, 8);
    std::thread waiter([&] { EXPECT_EQ(q.GetDataBuffer(qv::kInfinite), nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // lets it block; the test holds either way
    q.SetStopEvent();
    waiter.join();
}

TEST(BufferQueue, ProducerToConsumer)
{
    // With two buffers for 50 items, the producer must block on the free list until the consumer
    // returns a buffer, and the values must still arrive in order 0..49.
    CBufferQueue q(2, 4);
    std::thread producer([&] {
        for (BYTE i = 0; i < 50; ++i) {
            CDataBuffer* b = q.GetFreeBuffer(qv::kInfinite);
            b->SetData(&i, 1);
            q.PutDataBuffer(b);
        }
    });
    for (BYTE i = 0; i < 50; ++i) {
        CDataBuffer* b = q.GetDataBuffer(qv::kInfinite);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetData()[0], i);
        q.PutFreeBuffer(b);
    }
    producer.join();
}

}  // namespace
