/*
 * Checks CBufferPool's free and filled queues, the stop and wake signals that end waits on them,
 * and CBlockList's order and count.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "media/buffers/BlockList.h"
#include "media/buffers/BufferPool.h"

TEST(BufferPool, HandsOutEachBufferOnceAndBlocksWhenAllAreOut)
{
    // The pool holds three buffers of 64 bytes each.
    CBufferPool pool(3, 64);
    CMediaBuffer* a = pool.GetFree(0);
    CMediaBuffer* b = pool.GetFree(0);
    CMediaBuffer* c = pool.GetFree(0);
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(a->GetCapacity(), 64u);
    // All three buffers are out, so a zero wait returns nullptr at once instead of blocking.
    EXPECT_EQ(pool.GetFree(0), nullptr);
    EXPECT_EQ(pool.GetFilled(0), nullptr);

    pool.PutFilled(b);
    pool.PutFilled(a);
    // A null buffer is not queued, as the third GetFilled returning nullptr shows.
    pool.PutFilled(nullptr);
    EXPECT_EQ(pool.GetFilled(0), b);  // first in, first out
    EXPECT_EQ(pool.GetFilled(0), a);
    EXPECT_EQ(pool.GetFilled(0), nullptr);
    pool.PutFree(c);
    EXPECT_EQ(pool.GetFree(0), c);
}

namespace {
// What a GetFilled without limit on another thread returns once `release` ends its wait;
// `release` is called until it does.
CMediaBuffer* FilledWaitEndedBy(CBufferPool& pool, const std::function<void()>& release)
{
    std::atomic<bool> returned{false};
    // got starts non-null, so a nullptr result can only have come from the waiter.
    CMediaBuffer* got = reinterpret_cast<CMediaBuffer*>(1);
    std::thread waiter([&] {
        got = pool.GetFilled(qv::kInfinite);
        returned = true;
    });
    // release is repeated because its first call may come before the waiter has begun to wait.
    while (!returned) {
        release();
        std::this_thread::yield();
    }
    waiter.join();
    return got;
}
}  // namespace

TEST(BufferPool, StopReleasesAWaiterWithoutLimitAndRefusesUntilReset)
{
    CBufferPool pool(2, 0);
    // SetStop ends the unlimited wait with nullptr instead of a buffer.
    EXPECT_EQ(FilledWaitEndedBy(pool, [&] { pool.SetStop(); }), nullptr);
    EXPECT_EQ(pool.GetFree(qv::kInfinite), nullptr);  // stopped: no wait, no buffer
    pool.ResetStop();
    EXPECT_NE(pool.GetFree(0), nullptr);
}

TEST(BufferPool, WakeEndsOneFilledWaitWithoutLimitEvenOneNotYetBegun)
{
    CBufferPool pool(2, 0);
    // A single wake ends the waiting GetFilled with nullptr.
    EXPECT_EQ(FilledWaitEndedBy(pool, [&] { pool.WakeFilled(); }), nullptr);
    pool.WakeFilled();  // taken by the next wait, however long its limit
    EXPECT_EQ(pool.GetFilled(qv::kInfinite), nullptr);
    // Filled buffers still come out after a wake, and the pool is not stopped.
    CMediaBuffer* buffer = pool.GetFree(0);
    ASSERT_NE(buffer, nullptr);
    pool.PutFilled(buffer);
    // A pending wake does not hide a filled buffer from a zero wait.
    pool.WakeFilled();
    EXPECT_EQ(pool.GetFilled(0), buffer);
    EXPECT_EQ(pool.GetFilled(0), nullptr);
}

TEST(BufferPool, ProducerAndConsumerPassEveryMessageInOrder)
{
    // With only four buffers for 2000 messages, the producer keeps blocking on GetFree, which
    // exercises wake-ups in both directions.
    CBufferPool pool(4, 0);
    constexpr int kMessages = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kMessages; ++i) {
            CMediaBuffer* buffer = pool.GetFree(qv::kInfinite);
            ASSERT_NE(buffer, nullptr);
            // The buffers have capacity 0, so SetData must grow the buffer to hold the four bytes.
            ASSERT_TRUE(buffer->SetData(&i, sizeof i));
            pool.PutFilled(buffer);
        }
    });
    for (int i = 0; i < kMessages; ++i) {
        CMediaBuffer* buffer = pool.GetFilled(qv::kInfinite);
        ASSERT_NE(buffer, nullptr);
        int value = -1;
        ASSERT_EQ(buffer->GetLength(), sizeof value);
        std::memcpy(&value, buffer->GetData(), sizeof value);
        EXPECT_EQ(value, i);
        pool.PutFree(buffer);
    }
    producer.join();
}

struct TestBlock : CListBlock {
    explicit TestBlock(int v) : value(v) {}
    int value;
};

TEST(BlockList, KeepsOrderAndCount)
{
    CBlockList list;
    TestBlock a(1), b(2), c(3);
    EXPECT_EQ(list.PopFront(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    list.PushBack(&a);
    list.PushBack(&b);
    // A null block is not linked, so the count stays at 2.
    list.PushBack(nullptr);
    EXPECT_EQ(list.Front(), &a);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.PopFront(), &a);
    list.PushBack(&c);
    // The cast holds because only TestBlock objects were pushed.
    EXPECT_EQ(static_cast<TestBlock*>(list.PopFront())->value, 2);
    EXPECT_EQ(static_cast<TestBlock*>(list.PopFront())->value, 3);
    EXPECT_EQ(list.PopFront(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Front(), nullptr);
}
