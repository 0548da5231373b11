/*
 * Pins the byte layout of the FEC wire formats against golden bytes: the 4-byte symbol header, the
 * 5-byte packet header (with the symbol count taken from the packet length), the block header that
 * lists piece lengths, and the 6-byte piece header. Each write is checked byte for byte and then
 * read back. The reads are also checked at the lengths where they must start or stop failing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/fec/FecPacket.h"
#include "media/fec/FecSymbolHeader.h"

using Bytes = std::vector<BYTE>;

TEST(FecLayout, SymbolHeaderGoldenBytes)
{
    struct Case {
        FecSymbolHeader header;
        Bytes golden;
    };
    const Case cases[] = {
        {{0x1234, 5, 12, 3}, {0x34, 0x12, 0x85, 0x58}},
        {{0x0000, 0, 1, 1}, {0x00, 0x00, 0x00, 0x00}},
        {{0xFFFF, 63, 32, 32}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x0102, 14, 12, 3}, {0x02, 0x01, 0x8E, 0x58}},  // the last parity symbol
    };
    // Each case is written, compared with its golden bytes, then read back. Read's result must be
    // true exactly when index < k + m, so the {0xFFFF, 63, 32, 32} case sits right on the edge, at
    // 63 < 64.
    for (const Case& c : cases) {
        BYTE out[4];
        c.header.Write(out);
        EXPECT_EQ(Bytes(out, out + 4), c.golden);
        FecSymbolHeader read;
        const bool valid = read.Read(out);
        EXPECT_EQ(read.group, c.header.group);
        EXPECT_EQ(read.k, c.header.k);
        EXPECT_EQ(read.m, c.header.m);
        EXPECT_EQ(read.index, c.header.index);
        EXPECT_EQ(valid, c.header.index < c.header.k + c.header.m);
    }
    // Index 15 with k = 12, m = 3 lies beyond the group.
    FecSymbolHeader read;
    // These bytes differ from the last case only in the third byte, which moves the index one past
    // k + m = 15.
    const BYTE beyond[4] = {0x00, 0x00, 0x8F, 0x58};
    EXPECT_FALSE(read.Read(beyond));
}

TEST(FecLayout, PacketHeaderGoldenBytesAndLengths)
{
    Bytes packet(1037, 0);
    BuildFecPacketHeader(packet.data(), 0x0104, true, 3);
    // Bytes 1-2 carry the media ID low byte first. Byte 3 is 0x03 for a key frame and 0x01
    // otherwise, and byte 4 is m.
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 5), (Bytes{0x03, 0x04, 0x01, 0x03, 0x03}));
    BuildFecPacketHeader(packet.data(), 0x0104, false, 32);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 5), (Bytes{0x03, 0x04, 0x01, 0x01, 0x20}));

    struct Case {
        int length;
        bool ok;
        int symbols;
    };
    // The cases imply a 5-byte header followed by whole 516-byte symbols, with a short remainder
    // ignored: 520 gives 0 symbols, 521 gives 1, 1036 still gives 1, and 1037 gives 2. Every parse
    // sees the header from the second build, hence m 32 and no key frame.
    for (const Case c : {Case{4, false, 0}, Case{5, true, 0}, Case{520, true, 0}, Case{521, true, 1},
                         Case{1036, true, 1}, Case{1037, true, 2}}) {
        FecVideoPacket parsed;
        EXPECT_EQ(ParseFecPacket(packet.data(), c.length, &parsed), c.ok) << c.length;
        if (c.ok) {
            EXPECT_EQ(parsed.symbolCount, c.symbols) << c.length;
            EXPECT_EQ(parsed.m, 32);
            EXPECT_EQ(parsed.wMediaID, 0x0104);
            EXPECT_FALSE(parsed.keyFrame);
        }
    }
    // Overwrites the key-frame byte with a value neither build writes, so the parse must fail even
    // with a full symbol present.
    packet[3] = 0x02;  // the plain form
    FecVideoPacket parsed;
    EXPECT_FALSE(ParseFecPacket(packet.data(), 521, &parsed));
}

TEST(FecLayout, BlockWalkChecksHeaderAndPieceLengths)
{
    Bytes block(FEC_BLOCK_SIZE, 0);
    // Writes the count into byte 0 and always writes three 16-bit lengths, low byte first, into
    // bytes 1-6, whatever the count.
    auto setLengths = [&](int count, int a, int b, int c) {
        block[0] = static_cast<BYTE>(count);
        block[1] = static_cast<BYTE>(a);
        block[2] = static_cast<BYTE>(a >> 8);
        block[3] = static_cast<BYTE>(b);
        block[4] = static_cast<BYTE>(b >> 8);
        block[5] = static_cast<BYTE>(c);
        block[6] = static_cast<BYTE>(c >> 8);
    };
    FecBlockLayout layout;
    setLengths(2, 206, 106, 0);
    ASSERT_TRUE(ReadFecBlockLayout(block.data(), FEC_BLOCK_SIZE, &layout));
    EXPECT_EQ(layout.pieceCount, 2);
    // The header takes 7 bytes whatever the count, so piece 0 starts at 7 and piece 1 at 7 + 206 =
    // 213.
    EXPECT_EQ(layout.pieceOffset[0], 7);
    EXPECT_EQ(layout.pieceOffset[1], 213);
    EXPECT_EQ(layout.pieceLength[1], 106);

    // 7 + 505 fills the block exactly; one byte more would be read past its end, even
    // though 506 alone is less than the block.
    setLengths(3, 500, 4, 1);
    EXPECT_TRUE(ReadFecBlockLayout(block.data(), FEC_BLOCK_SIZE, &layout));
    setLengths(3, 500, 4, 2);
    EXPECT_FALSE(ReadFecBlockLayout(block.data(), FEC_BLOCK_SIZE, &layout));
    setLengths(1, 505, 0, 0);
    EXPECT_TRUE(ReadFecBlockLayout(block.data(), FEC_BLOCK_SIZE, &layout));
    // Same layout as above, but the buffer is one byte short of the 7 + 505 bytes the pieces need.
    EXPECT_FALSE(ReadFecBlockLayout(block.data(), 511, &layout));
    // Bits 10-15 of a length are not part of it.
    setLengths(1, 0xFC00 | 100, 0, 0);
    ASSERT_TRUE(ReadFecBlockLayout(block.data(), FEC_BLOCK_SIZE, &layout));
    EXPECT_EQ(layout.pieceLength[0], 100);
    // Too short for the block header.
    setLengths(0, 0, 0, 0);
    EXPECT_FALSE(ReadFecBlockLayout(block.data(), 7, &layout));
    // With no pieces, a 7-byte buffer is refused and an 8-byte one is accepted.
    EXPECT_TRUE(ReadFecBlockLayout(block.data(), 8, &layout));
}

TEST(FecLayout, PieceHeaderGoldenBytes)
{
    FecPieceHeader header{0x2A, 5, true, 0x01020304};
    BYTE out[6];
    header.Write(out);
    // The piece number and the last flag share the second byte, and the timestamp follows low byte
    // first.
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x2A, 0x85, 0x04, 0x03, 0x02, 0x01}));
    FecPieceHeader read;
    ASSERT_TRUE(read.Read(out, 6));
    EXPECT_EQ(read.pieceNumber, 5);
    EXPECT_TRUE(read.last);
    EXPECT_EQ(read.timestamp, 0x01020304u);
    // A buffer one byte short of the 6-byte header is refused.
    EXPECT_FALSE(read.Read(out, 5));
}
