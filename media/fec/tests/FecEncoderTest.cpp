/*
 * Checks the exact bytes CFecEncoder hands its sender. Each packet is a 5-byte header, then any
 * parity symbol, then one data symbol: 4 symbol-header bytes and a 512-byte block. A block opens
 * with a piece count and three little-endian piece sizes. Each piece that follows has a 6-byte
 * header (frame number, piece number with bit 7 marking the last piece, timestamp) and then frame
 * bytes. The fixture's fixed clock and seed make every timestamp and frame byte the same on each
 * run.
 */
#include <gtest/gtest.h>

#include "FecTestSupport.h"
#include "media/fec/FecPacket.h"
#include "media/fec/FecSymbolHeader.h"
#include "platform/Clock.h"

namespace {

class FecEncoderTest : public testing::Test {
protected:
    void SetUp() override
    {
        encoder.SetSender(&sender);
        encoder.SetMediaID(0x0104);
        ASSERT_TRUE(encoder.SetParams(12, 3));
    }
    // The copy kept in frames is what block contents are compared against later. key sets the
    // encoder's key flag for this frame only.
    void Add(int length, bool key = false)
    {
        frames.push_back(RandomFrame(rng, length));
        encoder.AddFrame(frames.back().data(), length, key);
    }
    // The block carried by a packet's data symbol.
    const BYTE* Block(size_t packet) const
    {
        // The data symbol comes after any parity symbol, so its block is the packet's last
        // FEC_BLOCK_SIZE bytes whether or not the packet carries parity.
        const Bytes& p = sender.packets[packet];
        return p.data() + p.size() - FEC_BLOCK_SIZE;
    }

    // This clock value shows up in every piece header as the timestamp bytes 04 03 02 01, lowest
    // byte first.
    qv::ManualClock clock{0x01020304};
    CapturingSender sender;
    CFecEncoder encoder{&clock};
    std::mt19937 rng{5};
    std::vector<Bytes> frames;
};

}  // namespace

TEST_F(FecEncoderTest, TwoSmallFramesShareABlockUntilAKeyFrameClosesIt)
{
    Add(200);
    Add(100);
    // 7 block-header bytes plus two pieces, each 6 header bytes longer than its frame.
    EXPECT_TRUE(sender.packets.empty());  // fill 7 + 206 + 106 = 319: still open
    // The key frame closes the open block before starting its own, so only the block holding the
    // first two frames is sent.
    Add(50, true);
    ASSERT_EQ(sender.packets.size(), 1u);
    const Bytes& p = sender.packets[0];
    // 5 packet-header bytes, 4 symbol-header bytes and the 512-byte block; the first group has no
    // parity to carry yet.
    ASSERT_EQ(p.size(), 521u);
    // Header: video, id, bFEC with the key flag of the latest frame, m; then the symbol
    // header of group 0, index 0, k 12, m 3.
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 9), (Bytes{0x03, 0x04, 0x01, 0x03, 0x03, 0x00, 0x00, 0x80, 0x58}));
    const BYTE* block = Block(0);
    EXPECT_EQ(Bytes(block, block + 13), (Bytes{0x02, 0xCE, 0x00, 0x6A, 0x00, 0x00, 0x00,  // two pieces: 206, 106
                                               0x01, 0x80, 0x04, 0x03, 0x02, 0x01}));     // frame 1, piece 0, last
    EXPECT_EQ(Bytes(block + 13, block + 213), frames[0]);
    EXPECT_EQ(Bytes(block + 213, block + 219), (Bytes{0x02, 0x80, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(Bytes(block + 219, block + 319), frames[1]);
    EXPECT_EQ(Bytes(block + 319, block + FEC_BLOCK_SIZE), Bytes(FEC_BLOCK_SIZE - 319, 0));
}

TEST_F(FecEncoderTest, KeyFrameStartsANewBlockAndThirdPieceClosesOne)
{
    Add(100);
    Add(100, true);
    ASSERT_EQ(sender.packets.size(), 1u);
    EXPECT_EQ(Block(0)[0], 1);
    Add(30);
    EXPECT_EQ(sender.packets.size(), 1u);
    Add(30);
    ASSERT_EQ(sender.packets.size(), 2u);  // the third piece closes the block at fill 185
    EXPECT_EQ(Block(1)[0], 3);
    // Piece sizes 106, 36 and 36: each frame plus its 6-byte piece header.
    EXPECT_EQ(Bytes(Block(1) + 1, Block(1) + 7), (Bytes{106, 0, 36, 0, 36, 0}));
    EXPECT_EQ(sender.packets[1][3], 0x01);  // the latest frame handed over was not a key frame
}

TEST_F(FecEncoderTest, LongFrameRunsOnIntoTheNextBlock)
{
    // 7 + 6 + 499 = 512, so the first block takes 499 bytes. The other 491 go into the second
    // block as piece 1, flagged last (0x81).
    Add(990);
    ASSERT_EQ(sender.packets.size(), 2u);
    const BYTE* first = Block(0);
    EXPECT_EQ(Bytes(first, first + 9), (Bytes{0x01, 0xF9, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}));  // 505
    const BYTE* second = Block(1);
    EXPECT_EQ(Bytes(second, second + 9), (Bytes{0x01, 0xF1, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x81}));  // 497
    Bytes joined(first + 13, first + 512);
    joined.insert(joined.end(), second + 13, second + 13 + 491);
    EXPECT_EQ(joined, frames[0]);
}

TEST_F(FecEncoderTest, ParityOfAGroupRidesOnTheFirstPacketsOfTheNext)
{
    // 7 + 6 + 499 fills a block exactly, so each frame is one packet and the 36 frames make three
    // groups of 12.
    for (int i = 0; i < 36; ++i)
        Add(499, i % 10 == 0);  // one block each
    ASSERT_EQ(sender.packets.size(), 36u);
    for (size_t i = 0; i < 36; ++i) {
        // With k 12 and m 3, the three parity symbols of group g ride on the first three packets
        // of group g + 1. Group 2's parity has no later packet to ride on.
        const bool carries = i >= 12 && i % 12 < 3;
        EXPECT_EQ(sender.packets[i].size(), carries ? 1037u : 521u) << i;
    }
    FecSymbolHeader parity, data;
    // The parity symbol header follows the 5-byte packet header, and the data symbol starts one
    // whole symbol later: 5 + 2 × 516 = 1037. Parity indices run on from k, so index 14 is group
    // 0's third parity symbol.
    ASSERT_TRUE(parity.Read(sender.packets[14].data() + 5));
    ASSERT_TRUE(data.Read(sender.packets[14].data() + 5 + FEC_SYMBOL_SIZE));
    EXPECT_EQ(parity.group, 0);
    EXPECT_EQ(parity.index, 14);
    EXPECT_EQ(data.group, 1);
    EXPECT_EQ(data.index, 2);
}

TEST_F(FecEncoderTest, NothingGoesOutWithoutACode)
{
    encoder.Close();
    Add(2000);
    EXPECT_TRUE(sender.packets.empty());
    // A k of 0 and an m above 32 are refused, and a refused call leaves the encoder sending
    // nothing.
    EXPECT_FALSE(encoder.SetParams(0, 3));
    EXPECT_FALSE(encoder.SetParams(12, 33));
    Add(2000);
    EXPECT_TRUE(sender.packets.empty());
    EXPECT_TRUE(encoder.SetParams(1, 1));
    // 2000 = 4 × 499 + 4: four full blocks go out, and the last 4 bytes wait in a fifth block.
    Add(2000);
    EXPECT_EQ(sender.packets.size(), 4u);
}

TEST_F(FecEncoderTest, FlushSendsTheOpenBlockAsItStands)
{
    encoder.Flush();
    EXPECT_TRUE(sender.packets.empty());  // no block open
    Add(200);
    EXPECT_TRUE(sender.packets.empty());
    encoder.Flush();
    ASSERT_EQ(sender.packets.size(), 1u);
    const BYTE* block = Block(0);
    EXPECT_EQ(Bytes(block, block + 9), (Bytes{0x01, 0xCE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80}));  // one piece
    EXPECT_EQ(Bytes(block + 13, block + 213), frames[0]);
    // A second Flush finds no block open and sends nothing.
    encoder.Flush();
    EXPECT_EQ(sender.packets.size(), 1u);
    Add(100);  // the next frame starts a block of its own
    encoder.Flush();
    ASSERT_EQ(sender.packets.size(), 2u);
    EXPECT_EQ(Block(1)[0], 1);
    EXPECT_EQ(Block(1)[7], 2);  // frame 2, piece 0
}
