// The pooled frame buffers: size classes, batches, the size limit, reuse, and memory
// given back once a batch's blocks are all free (on request and after a quiet spell).

#include "streaming/NSSBufferAllocator.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Clock.h"

namespace {

constexpr std::size_t kBatchBytes(std::size_t classSize)
{
    return classSize * CNSSBufferAllocator::kBatch;
}

}  // namespace

TEST(NSSBufferAllocator, SizesRoundUpToTheirClassAndTheLimitHolds)
{
    CNSSBufferAllocator pool;
    struct {
        DWORD asked;
        DWORD capacity;
    } const classes[] = {{1, 4096}, {4096, 4096}, {4097, 8192}, {20480, 20480}, {20481, 24576}, {262144, 262144}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.asked);
        CNSSBuffer* buffer = nullptr;
        ASSERT_EQ(pool.GetBuffer(c.asked, &buffer), S_OK);
        EXPECT_EQ(buffer->GetMaxLength(), c.capacity);
        EXPECT_EQ(buffer->GetLength(), 0u);
        EXPECT_EQ(buffer->SetLength(c.capacity), S_OK);
        EXPECT_EQ(buffer->SetLength(c.capacity + 1), E_INVALIDARG);
        buffer->Release();
    }
    for (DWORD refused : {0u, 262145u}) {
        CNSSBuffer* buffer = reinterpret_cast<CNSSBuffer*>(1);
        EXPECT_EQ(pool.GetBuffer(refused, &buffer), E_OUTOFMEMORY);
        EXPECT_EQ(buffer, nullptr);
    }
}

TEST(NSSBufferAllocator, AClassGrowsTenBlocksAtATimeAndReleasedBuffersComeBack)
{
    CNSSBufferAllocator pool;
    // A new pool holds one batch of the smallest class.
    EXPECT_EQ(pool.Blocks(), 10);
    EXPECT_EQ(pool.Bytes(), kBatchBytes(4096));
    std::vector<NSSBufferPtr> held;
    for (int i = 0; i < 10; ++i)
        held.push_back(pool.Get(8192));
    EXPECT_EQ(pool.Blocks(), 20);
    EXPECT_EQ(pool.Bytes(), kBatchBytes(4096) + kBatchBytes(8192));
    held.push_back(pool.Get(8000));  // the eleventh of the class: a second batch
    EXPECT_EQ(pool.Blocks(), 30);
    for (const auto& b : held)
        EXPECT_NE(b.get(), nullptr);

    // The last released comes back first: the same wrapper and the same block.
    CNSSBuffer* buffer = held.back().get();
    BYTE* data = buffer->GetBuffer();
    held.pop_back();
    NSSBufferPtr again = pool.Get(5000);
    EXPECT_EQ(again.get(), buffer);
    EXPECT_EQ(again->GetBuffer(), data);
    EXPECT_EQ(pool.Blocks(), 30);
    // A reference taken elsewhere keeps the buffer out of the pool.
    again->AddRef();
    again.reset();
    NSSBufferPtr other = pool.Get(5000);
    EXPECT_NE(other.get(), buffer);
    buffer->Release();
}

TEST(NSSBufferAllocator, OnlyBatchesWithEveryBlockBackAreGivenBack)
{
    CNSSBufferAllocator pool;
    std::vector<NSSBufferPtr> first, second;
    for (int i = 0; i < 10; ++i)
        first.push_back(pool.Get(12000));
    for (int i = 0; i < 10; ++i)
        second.push_back(pool.Get(12000));
    const std::size_t full = pool.Bytes();
    EXPECT_EQ(full, kBatchBytes(4096) + 2 * kBatchBytes(12288));
    first.clear();
    second.pop_back();  // one block of the second batch is back, nine are still out
    pool.Trim();
    EXPECT_EQ(pool.Bytes(), kBatchBytes(12288));
    EXPECT_EQ(pool.Blocks(), 10);
    // What is still out is untouched and goes back as usual.
    for (auto& b : second) {
        ASSERT_EQ(b->GetMaxLength(), 12288u);
        b->GetBuffer()[12287] = 1;
    }
    second.clear();
    pool.Trim();
    EXPECT_EQ(pool.Bytes(), 0u);
    // An emptied pool serves again.
    NSSBufferPtr fresh = pool.Get(100);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(pool.Bytes(), kBatchBytes(4096));
}

TEST(NSSBufferAllocator, AQuietPoolGivesItsMemoryBack)
{
    qv::ManualClock clock(5000);
    qv::SetDefaultClock(&clock);
    {
        CNSSBufferAllocator pool;
        std::vector<NSSBufferPtr> burst;
        for (int i = 0; i < 40; ++i)
            burst.push_back(pool.Get(16384));
        burst.clear();
        const std::size_t afterBurst = pool.Bytes();
        EXPECT_EQ(afterBurst, kBatchBytes(4096) + 4 * kBatchBytes(16384));
        clock.Advance(CNSSBufferAllocator::kIdleMs - 1);
        EXPECT_FALSE(pool.TrimIfIdle());
        EXPECT_EQ(pool.Bytes(), afterBurst);
        clock.Advance(1);
        EXPECT_TRUE(pool.TrimIfIdle());
        EXPECT_EQ(pool.Bytes(), 0u);
        // Once per quiet spell; a request starts a new one.
        clock.Advance(CNSSBufferAllocator::kIdleMs);
        EXPECT_FALSE(pool.TrimIfIdle());
        NSSBufferPtr one = pool.Get(16384);
        clock.Advance(CNSSBufferAllocator::kIdleMs);
        EXPECT_TRUE(pool.TrimIfIdle());
        EXPECT_EQ(pool.Bytes(), kBatchBytes(16384));  // its batch has a block out
    }
    qv::SetDefaultClock(nullptr);
}
