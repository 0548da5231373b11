/*
 * Checks CMediaBuffer's growth rules. A request within capacity keeps the storage and its
 * contents, while a larger one reallocates to exactly the requested size and resets the length.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/buffers/MediaBuffer.h"

TEST(MediaBuffer, SmallerRequestsKeepTheContentsLargerOnesLoseThem)
{
    CMediaBuffer buffer(8);
    EXPECT_EQ(buffer.GetLength(), 0u);
    ASSERT_TRUE(buffer.SetData("abcdefgh", 8));
    BYTE* same = buffer.GetBuffer(4);
    ASSERT_EQ(same, buffer.GetData());
    EXPECT_EQ(std::memcmp(same, "abcdefgh", 8), 0);
    EXPECT_EQ(buffer.GetLength(), 8u);

    ASSERT_NE(buffer.GetBuffer(100), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 100u);  // exactly the new size
    EXPECT_EQ(buffer.GetLength(), 0u);
}

TEST(MediaBuffer, EmptyBufferGrowsAndLengthStaysWithinCapacity)
{
    CMediaBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    ASSERT_TRUE(buffer.SetData("xyz", 3));
    EXPECT_EQ(buffer.GetLength(), 3u);
    // A length past capacity is clamped to the capacity.
    buffer.SetLength(1000);
    EXPECT_EQ(buffer.GetLength(), buffer.GetCapacity());
    // A null pointer with zero bytes succeeds and empties the buffer.
    ASSERT_TRUE(buffer.SetData(nullptr, 0));
    EXPECT_EQ(buffer.GetLength(), 0u);
}
