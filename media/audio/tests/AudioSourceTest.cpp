#include "media/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "media/audio/AudioProcesser.h"
#include "media/audio/tests/Signals.h"
#include "media/codecs/AudioCodecFactory.h"
#include "media/packets/ByteOrder.h"

using namespace audiotest;

namespace {

constexpr BYTE kRaw = 1;

// A raw 16 kHz packet whose samples all carry `value`.
struct RawPacket {
    std::vector<short> pcm;
    ST_AUDIO_FRAME frame{};
    RawPacket(DWORD seq, short value, DWORD codec = kRaw) : pcm(320, value)
    {
        frame.codecId = codec;
        frame.sequence = seq;
        frame.length = 640;
        frame.data = reinterpret_cast<BYTE*>(pcm.data());
    }
};

int InsertRaw(AudioSource& src, DWORD seq, short value = -1)
{
    RawPacket p(seq, value < 0 ? static_cast<short>(seq & 0x3FFF) : value);
    return src.Insert(&p.frame);
}

// Reads one 20 ms frame and returns its first sample.
short ReadFrame(AudioSource& src)
{
    std::vector<short> out(320, 777);
    EXPECT_EQ(src.Read(out.data(), 640), 640u);
    return out[0];
}

}  // namespace

TEST(AudioSource, ReordersAndCountsLossesAsTheyArrive)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    EXPECT_EQ(InsertRaw(src, 9), 1);  // the stream's first packet is played too
    for (DWORD s : {10u, 12u, 11u, 13u})
        EXPECT_EQ(InsertRaw(src, s), 1) << s;
    EXPECT_TRUE(src.Playing());  // 3 of 60 packets reach the 5 % threshold
    for (short expected : {9, 10, 11, 12, 13})
        EXPECT_EQ(ReadFrame(src), expected);
    EXPECT_EQ(ReadFrame(src), 0);  // underrun: silence, buffering again
    EXPECT_FALSE(src.Playing());

    BYTE block[32];
    std::memset(block, 0xAA, sizeof block);
    ASSERT_EQ(src.GetStats(block), 1);
    // 12 lost one, 11 took it back, 13 (compared with 11) lost one again.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(GetLe32(block + 16), 13u);
    EXPECT_EQ(GetLe32(block + 20), 0u);
    EXPECT_EQ(block[24], 16);  // 1 lost of 5 received + 1 lost
    EXPECT_EQ(block[25], 1);
    for (int i = 26; i < 32; ++i)
        EXPECT_EQ(block[i], 0) << i;
}

TEST(AudioSource, SequenceWrapIsOrderedAndNotTakenForReordering)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    InsertRaw(src, 65533, 1);
    EXPECT_EQ(InsertRaw(src, 0, 4), 1);
    EXPECT_EQ(InsertRaw(src, 65535, 3), 1);
    EXPECT_EQ(InsertRaw(src, 65534, 2), 1);
    EXPECT_EQ(InsertRaw(src, 1, 5), 1);
    for (short expected : {1, 2, 3, 4, 5})
        EXPECT_EQ(ReadFrame(src), expected);
    clock.Advance(5001);
    InsertRaw(src, 2, 6);
    EXPECT_EQ(src.Threshold(), 5);  // largest reordering 2 -> 5 % (not 65,535)
}

TEST(AudioSource, DuplicatesAndLatePacketsAreRefused)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    EXPECT_EQ(InsertRaw(src, 100), 1);
    EXPECT_EQ(InsertRaw(src, 100), 0);  // same as the last received
    EXPECT_EQ(InsertRaw(src, 101), 1);
    EXPECT_EQ(InsertRaw(src, 101), 0);  // same as the last received
    EXPECT_EQ(InsertRaw(src, 102), 1);
    EXPECT_EQ(InsertRaw(src, 101), 0);  // already queued
    EXPECT_EQ(InsertRaw(src, 103), 1);
    EXPECT_EQ(src.BusyCount(), 4);
    EXPECT_EQ(ReadFrame(src), 100);
    EXPECT_EQ(ReadFrame(src), 101);
    EXPECT_EQ(ReadFrame(src), 102);
    // 101 arrives again after it was played: too late, dropped.
    EXPECT_EQ(InsertRaw(src, 101), 0);
    EXPECT_EQ(InsertRaw(src, 104), 1);
    EXPECT_EQ(ReadFrame(src), 103);
    EXPECT_EQ(ReadFrame(src), 104);
}

TEST(AudioSource, ThresholdFollowsTheReorderingOfTheLastFiveSeconds)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    InsertRaw(src, 100);
    InsertRaw(src, 109);
    InsertRaw(src, 101);  // 8 late
    InsertRaw(src, 110);
    EXPECT_TRUE(src.Playing());
    clock.Advance(4999);
    InsertRaw(src, 111);
    EXPECT_EQ(src.Threshold(), 5);
    clock.Advance(1);
    InsertRaw(src, 112);
    EXPECT_EQ(src.Threshold(), 20);  // 8 x 2.5
    // Drain, then playback waits for 12 packets (12 x 100 / 60 = 20 %).
    for (int i = 0; i < 7; ++i)
        ReadFrame(src);
    ASSERT_FALSE(src.Playing());
    for (DWORD s = 113; s < 124; ++s) {
        InsertRaw(src, s);
        EXPECT_FALSE(src.Playing()) << s;
    }
    InsertRaw(src, 124);
    EXPECT_TRUE(src.Playing());
    EXPECT_EQ(src.BusyCount(), 12);
}

TEST(AudioSource, StatisticsGiveTheLossPercentageOfTheLastTenSeconds)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    BYTE block[32];
    std::memset(block, 0x55, sizeof block);
    EXPECT_EQ(src.GetStats(block), 0);
    EXPECT_EQ(block[0], 0x55);  // untouched
    for (DWORD s = 1; s <= 100; ++s)
        if (s % 10 != 5)
            InsertRaw(src, s);
    ASSERT_EQ(src.GetStats(block), 1);
    EXPECT_EQ(block[24], 10);  // 90 received, 10 lost
    EXPECT_EQ(block[25], 1);
    EXPECT_EQ(GetLe32(block + 16), 100u);
}

TEST(AudioSource, PerSecondCountersSaturate)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    InsertRaw(src, 0);
    InsertRaw(src, 1001);  // 1,000 lost in one go
    BYTE block[32];
    ASSERT_EQ(src.GetStats(block), 1);
    EXPECT_EQ(block[25], 255);
    EXPECT_EQ(block[24], 99);  // 255 of 256
}

TEST(AudioSource, CodecChangeRestartsTheStream)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    InsertRaw(src, 1);
    InsertRaw(src, 2);
    InsertRaw(src, 3);
    EXPECT_EQ(src.BusyCount(), 3);
    RawPacket amr(4, 0, 9);
    amr.frame.length = 33;
    EXPECT_EQ(src.Insert(&amr.frame), 1);  // the old stream's packets go, the new one starts
    EXPECT_EQ(src.BusyCount(), 1);
    RawPacket unknown(5, 0, 10);
    EXPECT_EQ(src.Insert(&unknown.frame), 0);  // not in the codec table
    EXPECT_EQ(src.Insert(nullptr), 0);
}

// The packet that starts a stream, or restarts it with another codec, sets the baseline of
// the arrival tracking (no loss is counted before it) and is played like any other.
TEST(AudioSource, FirstPacketAfterACodecChangeIsPlayed)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    std::vector<BYTE> amr(33, 0);
    amr[0] = 0x14;  // mode 2, quality bit
    for (DWORD s = 500; s < 503; ++s) {
        ST_AUDIO_FRAME f{};
        f.codecId = 9;
        f.sequence = s;
        f.length = 33;
        f.data = amr.data();
        EXPECT_EQ(src.Insert(&f), 1);
    }
    EXPECT_EQ(InsertRaw(src, 7, 70), 1);  // the sender changed codec and started over
    EXPECT_EQ(InsertRaw(src, 8, 80), 1);
    EXPECT_EQ(InsertRaw(src, 9, 90), 1);
    for (short expected : {70, 80, 90})
        EXPECT_EQ(ReadFrame(src), expected);
    BYTE block[32];
    ASSERT_EQ(src.GetStats(block), 1);
    EXPECT_EQ(block[24], 0);
    EXPECT_EQ(block[25], 0);
}

TEST(AudioSource, VolumeScalesAndSaturates)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    InsertRaw(src, 1, 1000);
    InsertRaw(src, 2, 30000);
    InsertRaw(src, 3, 1000);
    src.SetVolume(40);
    EXPECT_EQ(src.GetVolume(), 40);
    EXPECT_EQ(ReadFrame(src), 500);
    src.SetVolume(160);
    EXPECT_EQ(ReadFrame(src), 32767);
    EXPECT_EQ(src.GetLevel(), 0);  // first call switches the meter on
}

TEST(AudioSource, OversizedPayloadIsBoundedByThePcmBuffer)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    // 105 AMR-WB frames of 18 bytes would decode to 67,200 bytes.
    std::vector<BYTE> payload(1890, 0);
    for (std::size_t i = 0; i < payload.size(); i += 18)
        payload[i] = 0x04;  // mode 0, quality bit
    for (DWORD s = 1; s <= 5; ++s) {
        ST_AUDIO_FRAME f{};
        f.codecId = 8;
        f.sequence = s;
        f.length = static_cast<DWORD>(payload.size());
        f.data = payload.data();
        src.Insert(&f);
    }
    std::vector<short> out(320);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(src.Read(out.data(), 640), 640u);
}

namespace {

// Encodes `frames` frames of a voiced signal (or of `signal`) with FEC and returns the
// packets.
std::vector<std::vector<BYTE>> FecPackets(int level, int frames, std::vector<DWORD>* sequences, BYTE codec = 9,
                                          std::vector<short> signal = {})
{
    CAudioProcesser proc;
    EXPECT_TRUE(proc.SetCodec(codec));
    EXPECT_TRUE(proc.SetFecLevel(static_cast<BYTE>(level)));
    const auto voice = signal.empty() ? Voiced(320 * frames, FromDbfs(-20.0)) : std::move(signal);
    std::vector<std::vector<BYTE>> packets;
    std::vector<BYTE> buffer(1896);
    for (int f = 0; f < frames; ++f) {
        ST_AUDIO_FRAME in{};
        in.kind = 1;
        in.codecId = 1;
        in.length = 640;
        in.data = reinterpret_cast<BYTE*>(const_cast<short*>(&voice[320 * f]));
        ST_AUDIO_FRAME out{};
        out.length = 1896;
        out.data = buffer.data();
        EXPECT_EQ(proc.Process(&in, &out), 1);
        if (out.length > 0) {
            packets.emplace_back(buffer.begin(), buffer.begin() + out.length);
            sequences->push_back(out.sequence);
        }
    }
    return packets;
}

// Packet i of FecPackets(level, ...) into the source.
int InsertFecPacket(AudioSource& src, const std::vector<std::vector<BYTE>>& packets, const std::vector<DWORD>& seqs,
                    int level, std::size_t i, BYTE codec = 9)
{
    ST_AUDIO_FRAME f{};
    f.codecId = codec;
    f.fecFrames = static_cast<DWORD>(CAudioProcesser::kFecTable[level].framesPerGroup);
    f.sequence = seqs[i];
    f.length = static_cast<DWORD>(packets[i].size());
    f.data = const_cast<BYTE*>(packets[i].data());
    return src.Insert(&f);
}

std::vector<short> Receive(const std::vector<std::vector<BYTE>>& packets, const std::vector<DWORD>& seqs, int level,
                           const std::vector<bool>& lost, int reads, BYTE* stats, BYTE codec = 9)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (!lost[i])
            InsertFecPacket(src, packets, seqs, level, i, codec);
    }
    std::vector<short> pcm(320 * reads);
    for (int r = 0; r < reads; ++r)
        src.Read(&pcm[320 * r], 640);
    src.GetStats(stats);
    return pcm;
}

}  // namespace

TEST(AudioSource, FecRecoversLostPacketsExactly)
{
    const int level = 2;  // 2 frames per group, k 6, n 12
    std::vector<DWORD> seqs;
    auto packets = FecPackets(level, 240, &seqs);
    ASSERT_EQ(packets.size(), 120u);
    // Block b is packets 6b ... 6b+5; its parity rides on packet 6b+6.
    std::vector<bool> none(packets.size(), false), some(packets.size(), false), heavy(packets.size(), false);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        some[i] = i % 6 == 3 || i % 6 == 4;
        heavy[i] = i >= 36 && i < 48 && i % 6 != 5;  // blocks 6 and 7 and the parity of 6
    }
    const int reads = 200;
    BYTE clean[32], lossy[32], broken[32];
    auto a = Receive(packets, seqs, level, none, reads, clean);
    auto b = Receive(packets, seqs, level, some, reads, lossy);
    auto c = Receive(packets, seqs, level, heavy, reads, broken);
    EXPECT_EQ(a, b);
    EXPECT_GT(Power(a.data(), a.size()), 1000.0);
    EXPECT_EQ(clean[24], 0);
    EXPECT_EQ(lossy[24], 0);   // every group came back
    EXPECT_GT(broken[24], 0);  // groups lost after FEC
    EXPECT_GT(broken[25], 0);
    EXPECT_NE(a, c);
}

// Packets arrive at the sender's pace (one FEC group of 2 frames every 40 ms) while
// playback reads a frame every 20 ms. A lost packet that carries the first group of a
// code block can only be rebuilt when the next block's first packet brings the parity:
// the stream must start deep enough that this comes before the group's turn to play.
TEST(AudioSource, FecStreamStartsDeepEnoughToRebuildALostGroupInTime)
{
    const int level = 2;  // k = 6, 2 frames per group
    std::vector<DWORD> seqs;
    auto packets = FecPackets(level, 240, &seqs);
    ASSERT_EQ(packets.size(), 120u);
    auto paced = [&](const std::set<std::size_t>& lost, int* underruns) {
        qv::ManualClock clock(1000);
        AudioSource src(&clock);
        std::vector<short> played(320 * 300);
        bool started = false;
        *underruns = 0;
        for (int step = 0; step < 300; ++step) {
            const std::size_t i = static_cast<std::size_t>(step / 2);
            if (step % 2 == 0 && i < packets.size() && !lost.count(i)) {
                EXPECT_EQ(InsertFecPacket(src, packets, seqs, level, i), 1) << i;
            }
            src.Read(&played[320 * step], 640);
            started = started || src.Playing();
            if (started && !src.Playing() && i < packets.size())
                ++*underruns;
            clock.Advance(20);
        }
        return played;
    };
    int cleanUnderruns = 0, lossyUnderruns = 0;
    const auto clean = paced({}, &cleanUnderruns);
    // Packets 12 and 48 open blocks 2 and 8; 31 is the second group of block 5.
    const auto lossy = paced({12, 31, 48}, &lossyUnderruns);
    EXPECT_EQ(cleanUnderruns, 0);
    EXPECT_EQ(lossyUnderruns, 0);
    EXPECT_EQ(clean, lossy);  // every lost group was rebuilt before its turn
    EXPECT_GT(Power(clean.data(), clean.size()), 1000.0);
}

TEST(AudioSource, StayingTooDeepForHalfAMinuteTrimsToFivePackets)
{
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    DWORD seq = 0;
    InsertRaw(src, seq++);
    for (int i = 0; i < 20; ++i)
        InsertRaw(src, seq++);
    int least = 60;
    // One packet in, one frame out, and the sender's clock a little fast: an extra
    // packet every 2 s, so the depth creeps up from 20 packets (400 ms).
    // The records start empty (minimum 0), so deep checks begin once all ten have
    // turned over; six of them in a row then trim.
    for (int step = 0; step < 50 * 50; ++step) {
        clock.Advance(20);
        InsertRaw(src, seq++);
        if (step % 100 == 99)
            InsertRaw(src, seq++);
        ReadFrame(src);
        least = std::min(least, src.BusyCount());
        if (step == 50 * 30) {
            EXPECT_GE(src.BusyCount(), 19);  // not yet six deep checks
        }
    }
    EXPECT_LE(least, 5);
}

// The same with FEC: a group in every 40 ms and an extra one every 2 s, one frame out every
// 20 ms, from a depth of 20 groups (800 ms); after half a minute too deep the trim takes it
// down to five groups.
TEST(AudioSource, FecStreamThatStaysTooDeepForHalfAMinuteIsTrimmed)
{
    const int level = 2;  // k = 6, n = 12, 2 frames per group
    std::vector<DWORD> seqs;
    auto packets = FecPackets(level, 2 * 1200, &seqs);
    ASSERT_EQ(packets.size(), 1200u);
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    std::size_t next = 0;
    for (; next < 20; ++next)
        InsertFecPacket(src, packets, seqs, level, next);
    std::vector<short> out(320);
    int least = 1000, worstLoss = 0;
    BYTE block[32];
    for (int step = 0; next < packets.size(); ++step) {
        clock.Advance(20);
        if (step % 2 == 0)
            InsertFecPacket(src, packets, seqs, level, next++);
        if (step % 100 == 99 && next < packets.size())
            InsertFecPacket(src, packets, seqs, level, next++);
        src.Read(out.data(), 640);
        least = std::min(least, src.ReadyGroups());
        if (step == 50 * 30) {
            EXPECT_GE(src.ReadyGroups(), 15);  // not yet six deep checks
        }
        if (src.GetStats(block))
            worstLoss = std::max<int>(worstLoss, block[24]);
    }
    EXPECT_LE(least, 5);
    EXPECT_EQ(worstLoss, 0);  // the groups trimmed were not lost: the report says so
}

TEST(AudioSource, MalformedPacketsAreSurvived)
{
    // Random codec ids, FEC settings, lengths, headers and sequence jumps, with reads
    // and reports in between: nothing may read or write out of bounds.
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    std::mt19937 rng(99);
    std::vector<BYTE> payload(1896);
    std::vector<short> out(1024);
    BYTE block[32];
    const DWORD codecs[] = {1, 6, 7, 8, 9, 10, 255};
    DWORD seq = 0;
    for (int i = 0; i < 4000; ++i) {
        for (auto& b : payload)
            b = static_cast<BYTE>(rng());
        ST_AUDIO_FRAME f{};
        f.codecId = codecs[(i / 200) % 7];
        f.fecFrames = (i / 400) % 4 == 3 ? rng() % 8 : (i / 400) % 4;
        seq += rng() % 5 == 0 ? rng() % 300 : 1;
        f.sequence = seq & 0xFFFF;
        f.length = rng() % 1897;
        f.data = payload.data();
        src.Insert(&f);
        if (i % 3 == 0)
            src.Read(out.data(), 2 * (1 + rng() % 1024));
        if (i % 50 == 0)
            src.GetStats(block);
        clock.Advance(rng() % 40);
    }
}

TEST(AudioSource, FecPlaybackResumesWithWhateverGroupsAreReady)
{
    const int level = 2;  // 2 frames per group
    std::vector<DWORD> seqs;
    auto packets = FecPackets(level, 20, &seqs);
    ASSERT_EQ(packets.size(), 10u);
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    auto insert = [&](std::size_t i) { return InsertFecPacket(src, packets, seqs, level, i); };
    // The stream starts once a code block of 6 groups and two more are there.
    for (std::size_t i = 0; i <= 7; ++i)
        insert(i);
    std::vector<short> out(320);
    int frames = 0;
    while (src.Read(out.data(), 640) == 640 && src.Playing())
        ++frames;
    EXPECT_EQ(frames, 16);  // 8 groups of 2 frames, then the underrun
    EXPECT_FALSE(src.Playing());
    // One more group (40 ms) plays at once instead of waiting for 100 ms.
    EXPECT_EQ(insert(8), 1);
    src.Read(out.data(), 640);
    EXPECT_GT(Power(out.data(), out.size()), 1000.0);
    src.Read(out.data(), 640);
    EXPECT_GT(Power(out.data(), out.size()), 1000.0);
    src.Read(out.data(), 640);
    EXPECT_EQ(Power(out.data(), out.size()), 0.0);
    EXPECT_FALSE(src.Playing());
}

namespace {

constexpr BYTE kG7221 = 6;   // 24 kbit/s, 60-byte frames
constexpr int kFrame = 320;  // samples of 20 ms
constexpr int kFrameBytes = 2 * kFrame;

// A signal coded with G.722.1 through the codec table, one frame a packet.
struct G7221Stream {
    std::vector<std::vector<BYTE>> payloads;

    explicit G7221Stream(const std::vector<short>& pcm)
    {
        auto codec = CreateAudioCodec(kG7221, 1);
        const int size = codec->EncodedFrameSize();
        payloads.assign(pcm.size() / kFrame, std::vector<BYTE>(static_cast<std::size_t>(size)));
        for (std::size_t i = 0; i < payloads.size(); ++i)
            EXPECT_EQ(codec->EncodeFrame(&pcm[kFrame * i], kFrameBytes, payloads[i].data(), size), size);
    }
    int Packets() const { return static_cast<int>(payloads.size()); }
    int Arrive(AudioSource& src, int i, DWORD sequence) const
    {
        ST_AUDIO_FRAME f{};
        f.codecId = kG7221;
        f.sequence = sequence;
        f.length = static_cast<DWORD>(payloads[i].size());
        f.data = const_cast<BYTE*>(payloads[i].data());
        return src.Insert(&f);
    }
    int Arrive(AudioSource& src, int i) const { return Arrive(src, i, static_cast<DWORD>(1000 + i)); }
    // What the coder plays for the packets in `order` (-1: a frame reported lost).
    std::vector<short> Decode(const std::vector<int>& order) const
    {
        auto codec = CreateAudioCodec(kG7221, 16);
        std::vector<short> pcm(kFrame * order.size());
        for (std::size_t f = 0; f < order.size(); ++f) {
            short* out = &pcm[kFrame * f];
            const int i = order[f];
            const int n =
                i < 0 ? codec->ConcealFrame(out, kFrameBytes)
                      : codec->DecodeFrame(payloads[i].data(), static_cast<int>(payloads[i].size()), out, kFrameBytes);
            EXPECT_EQ(n, kFrameBytes) << f;
        }
        return pcm;
    }
    // The packets in turn, those in `missing` reported lost.
    std::vector<short> Decode(const std::set<int>& missing) const
    {
        std::vector<int> order(payloads.size());
        for (int i = 0; i < Packets(); ++i)
            order[i] = missing.count(i) ? -1 : i;
        return Decode(order);
    }
};

std::set<int> RandomLoss(int packets, double share, unsigned seed)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution drop(share);
    std::set<int> lost;
    for (int i = 1; i < packets - 1; ++i)  // the first and last arrive
        if (drop(rng))
            lost.insert(i);
    return lost;
}

struct LossCase {
    const char* name;
    std::set<int> lost;  // packets (one frame each) that never arrive
    int late = -1;       // a packet that arrives only after its turn to play
    int ahead = 10;      // frames a packet arrives before its turn; 0: just in time
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioSourceLoss : public testing::TestWithParam<LossCase> {};

}  // namespace

// G.722.1 packets, one frame each, arrive every 20 ms (the injected clock) about 200 ms
// ahead of playback, some lost or late. Each lost or late frame is handed to the
// coder's erasure rule in its place: what plays is exactly what the coder gives for the
// received frames with those frames reported lost, and playback keeps its timing.
TEST_P(AudioSourceLoss, LostAndLateFramesAreConcealedInPlace)
{
    const LossCase c = GetParam();
    constexpr int kPackets = 300;  // 6 s
    const G7221Stream stream(Voiced(kFrame * kPackets, FromDbfs(-20.0)));
    std::set<int> missing = c.lost;
    if (c.late >= 0)
        missing.insert(c.late);
    const std::vector<short> expected = stream.Decode(missing);

    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    auto arrive = [&](int i) { return stream.Arrive(src, i); };
    std::vector<short> played(kFrame * kPackets);
    int sent = 0;
    for (int step = 0; step < kPackets + c.ahead; ++step) {
        for (; sent < std::min(step + c.ahead, kPackets); ++sent)
            if (!missing.count(sent)) {
                EXPECT_EQ(arrive(sent), 1) << sent;
            }
        if (step >= c.ahead) {
            const int frame = step - c.ahead;
            EXPECT_EQ(src.Read(&played[kFrame * frame], kFrameBytes), DWORD(kFrameBytes));
            if (c.late >= 0 && frame == c.late + 1) {
                EXPECT_EQ(arrive(c.late), 0);  // its turn has passed: refused
            }
        }
        clock.Advance(20);
    }
    int differing = 0;
    for (int i = 0; i < kPackets; ++i)
        differing += !std::equal(&played[kFrame * i], &played[kFrame * (i + 1)], &expected[kFrame * i]);
    EXPECT_EQ(differing, 0) << "frames that differ from the coder's concealment";

    // The erasure rule itself: the first lost frame of a run sounds like the frame it
    // replaces; from the third on only silence is left.
    const std::vector<short> clean = stream.Decode(std::set<int>{});
    for (int i : c.lost) {
        const bool first = !c.lost.count(i - 1);
        const bool third = c.lost.count(i - 1) && c.lost.count(i - 2);
        if (first) {
            EXPECT_GT(Power(&played[kFrame * i], kFrame), Power(&clean[kFrame * i], kFrame) / 10) << i;
        }
        if (third) {
            EXPECT_EQ(Power(&played[kFrame * i], kFrame), 0.0) << i;
        }
    }
    std::cout << c.name << ": " << c.lost.size() << " of " << kPackets << " packets lost"
              << (c.late >= 0 ? ", one late" : "") << ", " << differing << " frames off the coder's concealment\n";
}

INSTANTIATE_TEST_SUITE_P(G7221, AudioSourceLoss,
                         testing::Values(LossCase{"random5", RandomLoss(300, 0.05, 5)},
                                         LossCase{"random20", RandomLoss(300, 0.20, 20)},
                                         LossCase{"burst5", {60, 61, 62, 63, 64}}, LossCase{"late", {}, 70}),
                         [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// An outage of 100 packets is not played out: the packets after it follow the last good
// frame's repeat and the fade after it, as the coder gives them with two frames lost.
TEST(AudioSource, AnOutageGetsOnlyTheRepeatAndTheFade)
{
    const G7221Stream stream(Voiced(kFrame * 120, FromDbfs(-20.0)));
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(stream.Arrive(src, i), 1);
    for (int i = 110; i < 120; ++i)
        ASSERT_EQ(stream.Arrive(src, i), 1);

    std::vector<int> order;
    for (int f = 0; f < 22; ++f)
        order.push_back(f < 10 ? f : f < 12 ? -1 : f + 98);
    const std::vector<short> expected = stream.Decode(order);
    std::vector<short> played(kFrame * 22);
    for (int f = 0; f < 22; ++f) {
        EXPECT_EQ(src.Read(&played[kFrame * f], kFrameBytes), DWORD(kFrameBytes));
        clock.Advance(20);
    }
    EXPECT_EQ(played, expected);
    EXPECT_GT(Power(&played[kFrame * 10], kFrame), 0.0);  // the repeat
}

namespace {

constexpr double kToneHz[] = {500.0, 1000.0, 1500.0, 2000.0};
constexpr int kToneSegment = 10;  // frames of one pitch

// A tone at -12 dBFS that changes pitch every 200 ms, so that a frame played out of its
// turn shows.
std::vector<short> SteppedTone(int frames)
{
    std::vector<short> v(static_cast<std::size_t>(kFrame) * frames);
    const double amplitude = FromDbfs(-12.0) * std::sqrt(2.0);
    double phase = 0.0;
    for (std::size_t n = 0; n < v.size(); ++n) {
        v[n] = static_cast<short>(std::lrint(amplitude * std::sin(phase)));
        phase += 2 * kPi * kToneHz[(n / kFrame / kToneSegment) % 4] / 16000.0;
    }
    return v;
}

// Share of a frame's power at `hz` (1 for a pure tone of that pitch).
double ToneShare(const short* x, double hz)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < kFrame; ++n) {
        re += x[n] * std::cos(2 * kPi * hz * n / 16000.0);
        im += x[n] * std::sin(2 * kPi * hz * n / 16000.0);
    }
    const double power = Power(x, kFrame);
    return power > 0.0 ? 2.0 * (re * re + im * im) / (double(kFrame) * kFrame) / power : 0.0;
}

// The frame's pitch (index into kToneHz), or -1 when no pitch holds most of its power.
int Pitch(const short* x)
{
    for (int k = 0; k < 4; ++k)
        if (ToneShare(x, kToneHz[k]) > 0.5)
            return k;
    return -1;
}

double Level(const short* x)
{
    return Dbfs(x, kFrame);
}

int Peak(const short* x)
{
    int peak = 0;
    for (int n = 0; n < kFrame; ++n)
        peak = std::max(peak, std::abs(static_cast<int>(x[n])));
    return peak;
}

class AudioSourcePacedLoss : public testing::TestWithParam<LossCase> {};

}  // namespace

// A G.722.1 tone, one packet every 20 ms (the injected clock) and one frame read every
// 20 ms. Arriving just in time, a run of losses empties the buffer before the next packet
// shows that they were lost; arriving well ahead, the gap is seen first. Either way the
// first lost frame of a run sounds like the last good one, the second fades it out, the
// rest are silent, and every received packet plays in its own turn: no time is lost or
// gained, from the stream's first packet on.
TEST_P(AudioSourcePacedLoss, LostFramesAreConcealedAndTheTimingKept)
{
    const LossCase c = GetParam();
    constexpr int kPackets = 300;  // 6 s
    const G7221Stream stream(SteppedTone(kPackets));
    const std::vector<short> clean = stream.Decode(std::set<int>{});

    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    const int steps = kPackets + c.ahead + 10;
    std::vector<short> played(static_cast<std::size_t>(kFrame) * steps);
    int sent = 0, start = -1;
    for (int step = 0; step < steps; ++step) {
        for (; sent < std::min(step + c.ahead + 1, kPackets); ++sent)
            if (!c.lost.count(sent)) {
                EXPECT_EQ(stream.Arrive(src, sent), 1) << sent;
            }
        if (start < 0 && src.Playing())
            start = step;
        EXPECT_EQ(src.Read(&played[kFrame * step], kFrameBytes), DWORD(kFrameBytes));
        clock.Advance(20);
    }
    // Playback starts with the first packet once three are queued (5 % of the pool).
    ASSERT_EQ(start, c.ahead >= 2 ? 0 : 2 - c.ahead);
    EXPECT_EQ(src.BusyCount(), 0);
    auto at = [&](int p) { return &played[kFrame * (start + p)]; };
    auto ref = [&](int p) { return &clean[kFrame * p]; };

    int repeats = 0, fades = 0, silent = 0, checked = 0;
    double worstShift = 0.0, worstRepeat = 0.0;
    for (int p = 0; p < kPackets; ++p) {
        const bool lost = c.lost.count(p) > 0;
        const bool afterLoss = c.lost.count(p - 1) > 0;
        if (!lost && !afterLoss) {
            // Its own frame in its own turn (the coder's first frame is its delay: silent).
            if (Level(ref(p)) < -40.0)
                continue;
            if (Pitch(ref(p)) >= 0) {
                EXPECT_EQ(Pitch(at(p)), Pitch(ref(p))) << p;
            }
            EXPECT_NEAR(Level(at(p)), Level(ref(p)), 1.0) << p;
            worstShift = std::max(worstShift, std::abs(Level(at(p)) - Level(ref(p))));
            ++checked;
        } else if (lost && !afterLoss) {
            // The last good frame's coefficients again: its level (as a clean decode has it;
            // played, it may have faded in after an earlier loss), and its pitch where the
            // lost frame did not change it.
            EXPECT_NEAR(Level(at(p)), Level(ref(p - 1)), 3.0) << p;
            worstRepeat = std::max(worstRepeat, std::abs(Level(at(p)) - Level(ref(p - 1))));
            if (Pitch(ref(p - 1)) == Pitch(ref(p)) && Pitch(ref(p)) >= 0) {
                EXPECT_EQ(Pitch(at(p)), Pitch(ref(p - 1))) << p;
            }
            ++repeats;
        } else if (lost && !c.lost.count(p - 2)) {
            EXPECT_LT(Level(at(p)), Level(at(p - 1))) << p;  // the repeat's tail
            ++fades;
        } else if (lost) {
            EXPECT_LE(Peak(at(p)), 1) << p;
            ++silent;
        }
    }
    EXPECT_EQ(repeats + fades + silent, static_cast<int>(c.lost.size()));
    std::cout << c.name << ": " << c.lost.size() << " of " << kPackets << " lost; " << repeats << " repeated, " << fades
              << " faded, " << silent << " silent (repeats within " << worstRepeat << " dB of the last good frame); "
              << checked << " received frames in their turn, level within " << worstShift << " dB of a clean decode\n";
}

INSTANTIATE_TEST_SUITE_P(G7221, AudioSourcePacedLoss,
                         testing::Values(LossCase{"random5_just_in_time", RandomLoss(300, 0.05, 5), -1, 0},
                                         LossCase{"random20_just_in_time", RandomLoss(300, 0.20, 20), -1, 0},
                                         LossCase{"burst5_just_in_time", {100, 101, 102, 103, 104}, -1, 0},
                                         LossCase{"random5_ahead", RandomLoss(300, 0.05, 5), -1, 10},
                                         LossCase{"random20_ahead", RandomLoss(300, 0.20, 20), -1, 10},
                                         LossCase{"burst5_ahead", {100, 101, 102, 103, 104}, -1, 10}),
                         [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// A stream that stays 12 packets deep is trimmed to five after half a minute. The packets
// dropped there were not lost: their time is not played out as concealment afterwards,
// or the buffer would be as deep again at once.
TEST(AudioSource, TrimmedPacketsAreNotConcealedBack)
{
    const G7221Stream stream(SteppedTone(50));
    qv::ManualClock clock(1000);
    AudioSource src(&clock);
    DWORD seq = 0;
    auto arrive = [&] {
        stream.Arrive(src, static_cast<int>(seq % 50), seq);
        ++seq;
    };
    for (int i = 0; i < 12; ++i)
        arrive();
    std::vector<short> out(kFrame);
    int trimmedAt = -1, deepestAfter = 0;
    // One packet in and one frame out every 20 ms; every 10th packet comes 20 ms late, so
    // the depth dips to 11 and stays above 10.
    for (int step = 0; step < 50 * 50; ++step) {
        clock.Advance(20);
        if (step % 10 != 0)
            arrive();
        if (step % 10 == 1)
            arrive();
        src.Read(out.data(), kFrameBytes);
        if (trimmedAt >= 0)
            deepestAfter = std::max(deepestAfter, src.BusyCount());
        else if (src.BusyCount() <= 5)
            trimmedAt = step;
    }
    ASSERT_GT(trimmedAt, 0);
    EXPECT_LE(deepestAfter, 6);
}

// G.722.1 with FEC: a group rebuilt from parity plays exactly as sent (it is not
// concealed), and the groups FEC could not rebuild are concealed in their place.
TEST(AudioSource, FecGroupsRebuiltPlayAsSentAndOnlyWhatStayedLostIsConcealed)
{
    const int level = 2;  // 2 frames per group, k 6, n 12; one group a packet
    constexpr int kFrames = 240;
    std::vector<DWORD> seqs;
    auto packets = FecPackets(level, kFrames, &seqs, kG7221, SteppedTone(kFrames));
    ASSERT_EQ(packets.size(), 120u);
    // Block b is packets 6b ... 6b+5; its parity rides on packet 6b+6.
    std::vector<bool> none(packets.size(), false), some(packets.size(), false), broken(packets.size(), false);
    for (std::size_t i = 0; i < packets.size(); ++i)
        some[i] = i % 6 == 3 || i % 6 == 4;
    // Block 6 loses groups 37 and 38 and its parity (with packet 42): they stay lost; 42
    // comes back from block 7's parity.
    for (std::size_t i : {37, 38, 42})
        broken[i] = true;
    const int reads = 200;
    BYTE cleanStats[32], someStats[32], brokenStats[32];
    const auto clean = Receive(packets, seqs, level, none, reads, cleanStats, kG7221);
    const auto rebuilt = Receive(packets, seqs, level, some, reads, someStats, kG7221);
    const auto lossy = Receive(packets, seqs, level, broken, reads, brokenStats, kG7221);
    EXPECT_EQ(rebuilt, clean);
    EXPECT_GT(Level(&clean[kFrame * 100]), -20.0);
    EXPECT_EQ(someStats[24], 0);
    EXPECT_GT(brokenStats[24], 0);
    EXPECT_EQ(brokenStats[25], 2);  // groups 37 and 38, no more

    // Frames 74-77 (groups 37 and 38) were lost: the repeat, the fade, then silence; every
    // other frame keeps its turn.
    auto frame = [](const std::vector<short>& pcm, int f) { return &pcm[kFrame * f]; };
    EXPECT_NEAR(Level(frame(lossy, 74)), Level(frame(clean, 73)), 3.0);
    EXPECT_LT(Level(frame(lossy, 75)), Level(frame(lossy, 74)));
    EXPECT_LE(Peak(frame(lossy, 76)), 1);
    EXPECT_LE(Peak(frame(lossy, 77)), 1);
    for (int f = 0; f < reads; ++f) {
        if (f >= 74 && f <= 78)
            continue;
        EXPECT_NEAR(Level(frame(lossy, f)), Level(frame(clean, f)), 1.0) << f;
        EXPECT_EQ(Pitch(frame(lossy, f)), Pitch(frame(clean, f))) << f;
    }
}
