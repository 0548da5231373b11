/*
 * Feeds CFecDecoder random, cut-short and altered packets, a hand-built block whose piece sizes
 * run past its end, frames beyond the size limit, and streams whose m changes. It checks that
 * nothing crashes and that every frame read has a length in bounds. Most tests build their input
 * with CFecEncoder and a CapturingSender, then decode the captured packets. DrainFrames is the
 * reader all of them share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "FecTestSupport.h"
#include "common/TraceLog.h"
#include "media/fec/FecKitEncoder.h"
#include "media/fec/FecPacket.h"
#include "media/packets/ByteOrder.h"

namespace {

// Pulls every frame the decoder has ready and checks each length is in 1..kMaxFrameSize. Returns
// how many frames it read, and copies them into out when out is given.
int DrainFrames(CFecDecoder& decoder, std::vector<Bytes>* out = nullptr)
{
    int count = 0;
    const BYTE* frame = nullptr;
    int length = 0;
    DWORD timestamp = 0;
    while (decoder.GetFrame(&frame, &length, &timestamp)) {
        EXPECT_GT(length, 0);
        EXPECT_LE(length, CFecDecoder::kMaxFrameSize);
        if (out)
            out->emplace_back(frame, frame + length);
        ++count;
    }
    return count;
}

// A packet carrying one data symbol (k = 1, m = 1) of a hand-made block.
Bytes PacketOfBlock(CFecKitEncoder& kit, const Bytes& block)
{
    // Room for the header and two symbols. The packet is cut down to a single symbol when the kit
    // has no parity ready.
    Bytes packet(FEC_PACKET_HEADER_SIZE + 2 * FEC_SYMBOL_SIZE);
    BuildFecPacketHeader(packet.data(), 1, false, 1);
    Bytes data(FEC_SYMBOL_SIZE);
    kit.Encode(block.data(), FEC_BLOCK_SIZE, data.data());
    int length = FEC_PACKET_HEADER_SIZE;
    // Any parity symbol the kit has ready goes in front of the data symbol, the order the
    // encoder's packets use.
    if (kit.TakeParity(packet.data() + length))
        length += FEC_SYMBOL_SIZE;
    std::copy(data.begin(), data.end(), packet.begin() + length);
    packet.resize(length + FEC_SYMBOL_SIZE);
    return packet;
}

}  // namespace

TEST(FecFuzz, RandomTruncatedAndCorruptedPacketsNeverCrash)
{
    std::mt19937 rng(99);
    qv::ManualClock clock(5);
    CapturingSender sender;
    CFecEncoder encoder(&clock);
    encoder.SetSender(&sender);
    // k 4, m 2 and 200 frames of up to 3000 bytes give a pool of real packets to cut and alter.
    // Every 20th frame is a key frame.
    encoder.SetParams(4, 2);
    for (int i = 0; i < 200; ++i) {
        const Bytes frame = RandomFrame(rng, 1 + static_cast<int>(rng() % 3000));
        encoder.AddFrame(frame.data(), static_cast<int>(frame.size()), i % 20 == 0);
    }

    CFecDecoder decoder;
    for (int round = 0; round < 4000; ++round) {
        Bytes packet;
        switch (round % 4) {
        case 0:  // random bytes
            packet.resize(rng() % 1200);
            for (BYTE& b : packet)
                b = static_cast<BYTE>(rng());
            // Byte 0 = 3 and bit 0 of byte 3 give the random packet the type byte and FEC flag the
            // encoder writes.
            if (packet.size() > 4)
                packet[0] = 3, packet[3] |= 1;
            break;
        case 1: {  // a real packet cut short
            const Bytes& real = sender.packets[rng() % sender.packets.size()];
            // The cut keeps anything from 0 bytes up to the whole packet.
            packet.assign(real.begin(), real.begin() + rng() % (real.size() + 1));
            break;
        }
        default: {  // a real packet with bytes flipped (headers, lengths, piece numbers)
            packet = sender.packets[rng() % sender.packets.size()];
            for (int f = 0; f < 4; ++f)
                packet[rng() % packet.size()] ^= static_cast<BYTE>(1 + rng() % 255);
            break;
        }
        }
        // The test passes when this never crashes and DrainFrames sees only in-bound lengths.
        decoder.OnRecvFecData(packet.data(), static_cast<int>(packet.size()));
        DrainFrames(decoder);
    }
    decoder.Flush();
    DrainFrames(decoder);
}

TEST(FecFuzz, BlockWhosePiecesRunPastItsEndIsDropped)
{
    // n 2 and k 1, with one FEC_BLOCK_SIZE block per symbol, matching the Create(k + m, k, size)
    // calls in the benchmark.
    auto kit = CFecKitEncoder::Create(2, 1, FEC_BLOCK_SIZE);
    Bytes good(FEC_BLOCK_SIZE, 0x55);
    good[0] = 1;
    // good holds one piece of 505 bytes (7 + 505 = 512): frame 1, timestamp 77, with 499 bytes of
    // 0x55 after the piece header.
    PutLe16(good.data() + 1, 505);  // 7 + 505: the whole block
    PutLe16(good.data() + 3, 0);
    PutLe16(good.data() + 5, 0);
    FecPieceHeader{1, 0, true, 77}.Write(good.data() + 7);
    Bytes bad = good;
    bad[0] = 2;
    // bad claims a second piece of 1 byte: 7 + 505 + 1 = 513, one byte past the block.
    PutLe16(bad.data() + 3, 1);  // one byte beyond the block
    FecPieceHeader{2, 0, true, 78}.Write(bad.data() + 7);

    CFecDecoder decoder;
    // bad goes in first, so the good block must still come out after a rejected one.
    for (const Bytes* block : {&bad, &good}) {
        const Bytes packet = PacketOfBlock(*kit, *block);
        decoder.OnRecvFecData(packet.data(), static_cast<int>(packet.size()));
    }
    std::string log;
    // The sink is set only after both packets went in, yet the error must appear, so the piece
    // sizes are checked while frames are drained.
    g_TraceLog.SetDebugSink([&](const char* text, std::size_t length) { log.append(text, length); });
    std::vector<Bytes> frames;
    EXPECT_EQ(DrainFrames(decoder, &frames), 1);
    g_TraceLog.SetDebugSink(nullptr);
    EXPECT_NE(log.find("CFecDecoder::ReadRemainData m_nReminPos Size(512) Error wPackSize1=505,wPackSize2=1,"
                       "wPackSize3=0 "),
              std::string::npos)
        << log;
    ASSERT_EQ(frames.size(), 1u);
    // 505 less the 6-byte piece header.
    EXPECT_EQ(frames[0], Bytes(499, 0x55));
}

TEST(FecFuzz, FramesBeyondTheLimitAreDroppedBeforeTheyGrowTheBuffer)
{
    std::mt19937 rng(3);
    CapturingSender sender;
    CFecEncoder encoder;
    encoder.SetSender(&sender);
    encoder.SetParams(8, 2);
    const Bytes huge = RandomFrame(rng, CFecDecoder::kMaxFrameSize + 1);
    // At up to 499 bytes per block, 200000 bytes need over 400 pieces, so the piece numbers wrap
    // more than once.
    const Bytes fits = RandomFrame(rng, 200000);  // more than 128 pieces: numbers wrap
    const Bytes small = RandomFrame(rng, 100);
    encoder.AddFrame(huge.data(), static_cast<int>(huge.size()), TRUE);
    encoder.AddFrame(fits.data(), static_cast<int>(fits.size()), TRUE);
    encoder.AddFrame(small.data(), static_cast<int>(small.size()), TRUE);
    // This one-byte key frame closes the block holding small, so small is sent. The one-byte frame
    // itself stays in the open block and is not expected back.
    encoder.AddFrame(small.data(), 1, TRUE);
    const std::vector<Bytes> frames = DecodeAll(sender.packets);
    // huge is dropped; only fits and small come out.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], fits);
    EXPECT_EQ(frames[1], small);
}

TEST(FecDecoder, ChangeOfMKeepsTheFramesAlreadyOnTheirWay)
{
    std::mt19937 rng(8);
    CapturingSender sender;
    CFecEncoder encoder;
    encoder.SetSender(&sender);
    std::vector<Bytes> frames;
    // Each SetParams switches m while earlier groups under the old m may still be waiting for
    // parity. All 90 frames must still come out in order.
    for (int m : {3, 6, 3}) {
        ASSERT_TRUE(encoder.SetParams(12, m));
        for (int i = 0; i < 30; ++i) {
            frames.push_back(RandomFrame(rng, 1 + static_cast<int>(rng() % 1500)));
            encoder.AddFrame(frames.back().data(), static_cast<int>(frames.back().size()), FALSE);
        }
    }
    // A last key frame closes the open block, so the 90th frame is sent.
    encoder.AddFrame(frames[0].data(), 1, TRUE);
    EXPECT_EQ(DecodeAll(sender.packets), frames);
}

TEST(FecDecoder, MChangingOnEveryPacketKeepsOnlyTheNewestBlocksWaiting)
{
    std::mt19937 rng(9);
    CapturingSender sender;
    CFecEncoder encoder;
    encoder.SetSender(&sender);
    std::vector<Bytes> frames;
    const int count = CFecKitDecoder::kMaxReadyBlocks + 1000;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(encoder.SetParams(1, 1 + i % 2));  // closes the last frame's block under the old m
        frames.push_back(RandomFrame(rng, 100));
        encoder.AddFrame(frames.back().data(), 100, TRUE);
    }
    ASSERT_TRUE(encoder.SetParams(1, 1));
    // Each 100-byte frame fills a block of its own, and with k 1 each block is one packet.
    ASSERT_EQ(static_cast<int>(sender.packets.size()), count);

    CFecDecoder decoder;
    // Every packet goes in before any draining, so the ready blocks pile up past kMaxReadyBlocks.
    for (const Bytes& packet : sender.packets)
        decoder.OnRecvFecData(packet.data(), static_cast<int>(packet.size()));
    std::vector<Bytes> got;
    DrainFrames(decoder, &got);
    // Only the newest kMaxReadyBlocks blocks, or one more, are kept; older ones are dropped.
    ASSERT_LE(got.size(), static_cast<size_t>(CFecKitDecoder::kMaxReadyBlocks) + 1);
    ASSERT_GE(got.size(), static_cast<size_t>(CFecKitDecoder::kMaxReadyBlocks));
    // The frames read must be the tail of what was sent, in order.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), frames.end() - static_cast<std::ptrdiff_t>(got.size())));
}
