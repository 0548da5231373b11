#include <gtest/gtest.h>

#include <algorithm>

#include "FecTestSupport.h"
#include "media/fec/FecKitDecoder.h"
#include "media/fec/FecKitEncoder.h"
#include "media/fec/FecSymbolHeader.h"
#include "platform/Clock.h"

namespace {

struct CodeStep {
    int k;
    int m;
    int frames;  // frames sent under this code
};

struct StreamCase {
    const char* name;
    std::vector<CodeStep> steps;
    WORD firstGroup;
};

// Sends random frames (about one in ten a key frame) under the given codes in turn.
struct Stream {
    Stream(const StreamCase& c, unsigned seed) : rng(seed)
    {
        encoder.SetSender(&sender);
        encoder.SetMediaID(0x0208);
        encoder.SetFirstGroup(c.firstGroup);
        for (const CodeStep& step : c.steps) {
            EXPECT_TRUE(encoder.SetParams(step.k, step.m));
            for (int i = 0; i < step.frames; ++i) {
                const int length =
                    rng() % 8 == 0 ? 2000 + static_cast<int>(rng() % 9000) : 1 + static_cast<int>(rng() % 1200);
                frames.push_back(RandomFrame(rng, length));
                clock.Advance(33);
                encoder.AddFrame(frames.back().data(), length, rng() % 10 == 0);
            }
        }
        // One more group to carry the last parity; a key frame closes its last block and
        // stays behind in a block of its own that never leaves.
        const int k = c.steps.back().k;
        for (int i = 0; i < k + 1; ++i) {
            frames.push_back(RandomFrame(rng, 499));
            encoder.AddFrame(frames.back().data(), 499, FALSE);
        }
        const BYTE closing[1] = {0};
        encoder.AddFrame(closing, 1, TRUE);
        symbols = SplitSymbols(sender.packets);
    }

    // Up to `perGroup` more than the parity that was sent for it, chosen at random among
    // each group's symbols; the last group is spared (its parity never leaves).
    std::set<size_t> Losses(int extra)
    {
        std::map<WORD, std::vector<size_t>> byGroup;
        std::map<WORD, int> parity;
        for (size_t i = 0; i < symbols.size(); ++i) {
            byGroup[symbols[i].group].push_back(i);
            if (symbols[i].index >= symbols[i].k)
                ++parity[symbols[i].group];
        }
        const WORD last = symbols.back().group;
        std::set<size_t> dropped;
        for (auto& [group, list] : byGroup) {
            if (group == last)
                continue;
            std::shuffle(list.begin(), list.end(), rng);
            const int n = std::min<int>(static_cast<int>(list.size()), parity[group] + extra);
            for (int i = 0; i < n; ++i)
                dropped.insert(list[i]);
        }
        return dropped;
    }

    std::mt19937 rng;
    qv::ManualClock clock{1000};
    CapturingSender sender;
    CFecEncoder encoder{&clock};
    std::vector<Bytes> frames;
    std::vector<SentSymbol> symbols;
};

class FecStreamTest : public testing::TestWithParam<StreamCase> {};

}  // namespace

TEST_P(FecStreamTest, LossesWithinTheParityCostNothing)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Stream stream(GetParam(), seed);
        const std::set<size_t> dropped = stream.Losses(0);
        ASSERT_FALSE(dropped.empty());
        const std::vector<Bytes> out = DecodeAll(DropSymbols(stream.sender.packets, stream.symbols, dropped));
        ASSERT_EQ(out.size(), stream.frames.size()) << "seed " << seed;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], stream.frames[i]) << "seed " << seed << " frame " << i;
    }
}

TEST_P(FecStreamTest, HeavierLossesCostOnlyTheFramesOfLostBlocks)
{
    for (unsigned seed = 11; seed <= 14; ++seed) {
        Stream stream(GetParam(), seed);
        const std::set<size_t> dropped = stream.Losses(1 + static_cast<int>(seed % 3));
        const std::vector<Bytes> expected =
            ExpectedFrames(stream.frames, stream.symbols, DeliveredData(stream.symbols, dropped));
        ASSERT_LT(expected.size(), stream.frames.size());
        const std::vector<Bytes> out = DecodeAll(DropSymbols(stream.sender.packets, stream.symbols, dropped));
        ASSERT_EQ(out.size(), expected.size()) << "seed " << seed;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], expected[i]) << "seed " << seed << " frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FecStreamTest,
    testing::Values(StreamCase{"k12m3", {{12, 3, 300}}, 0}, StreamCase{"k32m32", {{32, 32, 300}}, 0},
                    StreamCase{"k1m1", {{1, 1, 150}}, 0}, StreamCase{"AcrossTheGroupWrap", {{4, 2, 300}}, 65500},
                    StreamCase{"CodeChangesMidStream",
                               {{12, 3, 120}, {12, 6, 120}, {8, 6, 120}, {32, 32, 120}, {4, 1, 120}},
                               65520}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(FecKitDecoder, BlocksComeOutInOrderAcrossTheWrapWhateverTheArrivalOrder)
{
    // k = 3, m = 2, all parity given out with the first block of the next group.
    auto encoder = CFecKitEncoder::Create(5, 3, 16, 65534);
    ASSERT_NE(encoder, nullptr);
    std::vector<Bytes> blocks, symbols;
    for (int b = 0; b < 12; ++b) {
        Bytes block(16, static_cast<BYTE>(b + 1));
        blocks.push_back(block);
        Bytes data(20);
        encoder->Encode(block.data(), 16, data.data());
        Bytes parity(20);
        while (encoder->TakeParity(parity.data()))
            symbols.push_back(parity);
        symbols.push_back(data);
    }
    // Groups 65534, 65535, 0 and 1; drop data 1 of group 65535 and data 0 of group 0.
    CFecKitDecoder decoder(128, 16, true);
    std::vector<Bytes> out;
    Bytes block(16);
    for (size_t i = 0; i < symbols.size(); ++i) {
        FecSymbolHeader h;
        h.Read(symbols[i].data());
        if ((h.group == 65535 && h.index == 1) || (h.group == 0 && h.index == 0))
            continue;
        ASSERT_TRUE(decoder.AddSymbol(symbols[i].data(), 20));
        while (decoder.GetBlock(block.data()))
            out.push_back(block);
    }
    decoder.Flush();
    while (decoder.GetBlock(block.data()))
        out.push_back(block);
    // The last group's parity never went out, but it lost nothing; group 0 got its
    // parity from group 1's first symbols.
    ASSERT_EQ(out.size(), blocks.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], blocks[i]) << i;

    // Malformed symbols are refused.
    EXPECT_FALSE(decoder.AddSymbol(symbols[0].data(), 19));
    Bytes beyond = symbols[0];
    beyond[2] = 0x3F;  // index 63 with k 3, m 2
    EXPECT_FALSE(decoder.AddSymbol(beyond.data(), 20));
}

TEST(FecKitDecoder, SenderStartingOverOrJumpingFarAheadLosesNothingAlreadySent)
{
    // Three senders in turn: from group 5000, then from 0 (a restart), then from 1000
    // (far ahead of the window); every symbol sent twice.
    std::vector<Bytes> blocks, symbols;
    BYTE fill = 0;
    for (WORD first : {5000, 0, 1000}) {
        auto encoder = CFecKitEncoder::Create(3, 2, 8, first);
        for (int b = 0; b < 7; ++b) {
            Bytes block(8, ++fill);
            blocks.push_back(block);
            Bytes symbol(12);
            while (encoder->TakeParity(symbol.data()))
                symbols.push_back(symbol);
            encoder->Encode(block.data(), 8, symbol.data());
            symbols.push_back(symbol);
            symbols.push_back(symbol);
        }
    }
    CFecKitDecoder decoder(128, 8);
    std::vector<Bytes> out;
    Bytes block(8);
    for (const Bytes& s : symbols) {
        ASSERT_TRUE(decoder.AddSymbol(s.data(), 12));
        while (decoder.GetBlock(block.data()))
            out.push_back(block);
    }
    decoder.Flush();
    while (decoder.GetBlock(block.data()))
        out.push_back(block);
    EXPECT_EQ(out, blocks);
}
