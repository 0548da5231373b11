#include "media/audio/AudioProcesser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/audio/tests/Signals.h"
#include "media/fec/FecSymbolHeader.h"

using namespace audiotest;

namespace {

struct Sender {
    CAudioProcesser proc;
    std::vector<BYTE> buffer = std::vector<BYTE>(1896);
    ST_AUDIO_FRAME out{};
    explicit Sender(qv::IClock* clock = nullptr) : proc(clock) {}
    int Send(const short* pcm, DWORD capacity = 1896)
    {
        ST_AUDIO_FRAME in{};
        in.kind = 1;
        in.codecId = 1;
        in.length = 640;
        in.timeMs = 4242;
        in.data = reinterpret_cast<BYTE*>(const_cast<short*>(pcm));
        out = ST_AUDIO_FRAME{};
        out.length = capacity;
        out.data = buffer.data();
        return proc.Process(&in, &out);
    }
};

void Report(CAudioProcesser& p, int lossPercent, int run = 0)
{
    BYTE block[32] = {};
    block[24] = static_cast<BYTE>(lossPercent);
    block[25] = static_cast<BYTE>(run);
    p.OnReport(block);
}

}  // namespace

TEST(AudioProcesser, CodecSelection)
{
    Sender s;
    std::vector<short> frame(320, 100);
    EXPECT_EQ(s.proc.CodecId(), 15);
    EXPECT_EQ(s.Send(frame.data()), 0);  // no codec yet
    EXPECT_EQ(s.out.length, 0u);
    EXPECT_FALSE(s.proc.SetCodec(10));
    EXPECT_TRUE(s.proc.SetCodec(1));
    EXPECT_TRUE(s.proc.SetCodec(1));
    EXPECT_EQ(s.Send(frame.data()), 1);
    EXPECT_EQ(s.out.length, 640u);
    EXPECT_EQ(s.out.sequence, 1u);
    EXPECT_EQ(s.out.codecId, 1u);
    EXPECT_EQ(s.out.timeMs, 4242u);
    EXPECT_EQ(std::memcmp(s.buffer.data(), frame.data(), 640), 0);
    EXPECT_EQ(s.Send(frame.data(), 639), 0);  // the frame does not fit
    EXPECT_EQ(s.out.length, 0u);
    EXPECT_EQ(s.Send(frame.data()), 1);
    EXPECT_EQ(s.out.sequence, 2u);
}

TEST(AudioProcesser, SilenceIsSentForThirtyFramesThenSuppressed)
{
    Sender s;
    ASSERT_TRUE(s.proc.SetCodec(9));
    s.proc.SetSilenceSuppression(true);
    auto voice = Voiced(320 * 50, FromDbfs(-20.0));
    std::vector<short> signal = voice;
    signal.resize(320 * 150, 0);  // then a long pause
    signal.insert(signal.end(), voice.begin(), voice.begin() + 320 * 10);
    // The detector's own verdicts, frame by frame.
    CVoiceDetector vad;
    std::vector<int> verdict;
    for (std::size_t f = 0; f * 320 < signal.size(); ++f)
        verdict.push_back(vad.Detect(&signal[320 * f], 320));
    int quiet = 0, suppressed = 0;
    for (std::size_t f = 0; f < verdict.size(); ++f) {
        ASSERT_EQ(s.Send(&signal[320 * f]), 1);
        const bool sent = s.out.length > 0;
        if (verdict[f] != 0) {
            quiet = 0;
            EXPECT_TRUE(sent) << f;
        } else {
            ++quiet;
            EXPECT_EQ(sent, quiet <= 30) << f << " quiet " << quiet;
        }
        suppressed += sent ? 0 : 1;
    }
    EXPECT_GT(suppressed, 50);
    EXPECT_NE(verdict.back(), 0);  // the pause ended with speech, which was sent
}

TEST(AudioProcesser, FecLevelTableAndBounds)
{
    const int expected[7][3] = {{0, 0, 0}, {1, 6, 12}, {2, 6, 12}, {2, 8, 24}, {2, 12, 24}, {2, 16, 48}, {3, 32, 64}};
    for (int l = 0; l < 7; ++l) {
        EXPECT_EQ(CAudioProcesser::kFecTable[l].framesPerGroup, expected[l][0]);
        EXPECT_EQ(CAudioProcesser::kFecTable[l].k, expected[l][1]);
        EXPECT_EQ(CAudioProcesser::kFecTable[l].n, expected[l][2]);
    }
    CAudioProcesser p;
    ASSERT_TRUE(p.SetCodec(1));  // raw: 640-byte frames
    EXPECT_FALSE(p.SetFecLevel(7));
    EXPECT_FALSE(p.SetFecLevel(6));  // 1,920 group bytes > 512
    EXPECT_EQ(p.FecLevel(), 6);
    EXPECT_FALSE(p.FecActive());
    struct Case {
        int k, n, frames;
        bool ok;
    };
    const Case cases[] = {
        {33, 40, 2, false}, {8, 7, 2, false}, {8, 65, 2, false}, {8, 24, 6, false},
        {-1, 0, 0, false},  {0, 0, 0, true},  {8, 24, 0, false},  // no frames, no group
    };
    ASSERT_TRUE(p.SetCodec(9));
    for (const auto& c : cases)
        EXPECT_EQ(p.ConfigureFec(c.k, c.n, c.frames), c.ok) << c.k << " " << c.n << " " << c.frames;
    EXPECT_TRUE(p.ConfigureFec(8, 24, 2));
    EXPECT_TRUE(p.FecActive());
    EXPECT_FALSE(p.ConfigureFec(8, 8, 2));  // no parity: the code refuses
    EXPECT_FALSE(p.FecActive());
}

TEST(AudioProcesser, FecGroupsTwoFramesAndReleasesParityWithTheNextBlock)
{
    Sender s;
    ASSERT_TRUE(s.proc.SetCodec(9));     // 33-byte frames
    ASSERT_TRUE(s.proc.SetFecLevel(3));  // 2 frames, k 8, n 24
    auto voice = Voiced(320 * 40, FromDbfs(-20.0));
    std::vector<DWORD> lengths;
    DWORD lastSeq = 0;
    for (int f = 0; f < 40; ++f) {
        ASSERT_EQ(s.Send(&voice[320 * f]), 1);
        if (f % 2 == 0) {
            EXPECT_EQ(s.out.length, 0u) << f;
            continue;
        }
        lengths.push_back(s.out.length);
        EXPECT_EQ(s.out.fecFrames, 2u);
        EXPECT_EQ(s.out.codecId, 9u);
        EXPECT_EQ(s.out.sequence, lastSeq + 1);
        lastSeq = s.out.sequence;
        FecSymbolHeader h;
        ASSERT_TRUE(h.Read(s.buffer.data()));
        EXPECT_EQ(h.k, 8);
        EXPECT_EQ(h.m, 16);
        EXPECT_EQ(h.index, static_cast<int>(lengths.size() - 1) % 8);
    }
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(lengths[i], (i % 8 == 0 && i > 0) ? 70u * 17 : 70u) << i;
}

TEST(AudioProcesser, ParityThatDoesNotFitFollowsWithoutLosingData)
{
    Sender s;
    ASSERT_TRUE(s.proc.SetCodec(9));
    ASSERT_TRUE(s.proc.SetFecLevel(5));  // 2 frames, k 16, n 48: 32 parity of 70 bytes
    auto voice = Voiced(320 * 70, FromDbfs(-20.0));
    std::vector<DWORD> lengths;
    for (int f = 0; f < 70; ++f) {
        ASSERT_EQ(s.Send(&voice[320 * f]), 1);
        if (s.out.length > 0)
            lengths.push_back(s.out.length);
    }
    ASSERT_EQ(lengths.size(), 35u);
    EXPECT_EQ(lengths[15], 70u);
    EXPECT_EQ(lengths[16], 70u * 27);  // data + 26 parity fill 1,890 of 1,896 bytes
    EXPECT_EQ(lengths[17], 70u * 7);   // data + the 6 parity left
    EXPECT_EQ(lengths[18], 70u);
}

TEST(AudioProcesser, LossReportsRaiseAndLowerTheLevelByWindows)
{
    qv::ManualClock clock(0);
    CAudioProcesser p(&clock);
    ASSERT_TRUE(p.SetCodec(9));
    ASSERT_TRUE(p.SetFecLevel(1));
    Report(p, 40);  // ignored: adaptive FEC is off
    p.SetAdaptiveFec(true);
    // One window per report, 5 s apart; the first adapts at once.
    auto window = [&](int loss) {
        Report(p, loss);
        clock.Advance(5001);
    };
    window(10);
    window(10);
    EXPECT_EQ(p.FecLevel(), 1);
    window(10);  // third lossy window: one level up (average 10 %)
    EXPECT_EQ(p.FecLevel(), 2);
    window(30);
    window(30);
    window(30);  // average above 20 % below level 4: two up
    EXPECT_EQ(p.FecLevel(), 4);
    for (int i = 0; i < 6; ++i)
        window(30);
    EXPECT_EQ(p.FecLevel(), 5);  // never beyond 5 by adaptation
    // The lossy windows at the top left three pending raises; each six calm windows
    // take one back, then 31 calm windows lower the level: 18 + 31 windows in all.
    for (int i = 0; i < 48; ++i)
        window(0);
    EXPECT_EQ(p.FecLevel(), 5);
    window(0);
    EXPECT_EQ(p.FecLevel(), 4);
}

TEST(AudioProcesser, LossFigureIsWhatTenPercentOfReportsSaw)
{
    qv::ManualClock clock(0);
    CAudioProcesser p(&clock);
    ASSERT_TRUE(p.SetCodec(9));
    ASSERT_TRUE(p.SetFecLevel(1));
    p.SetAdaptiveFec(true);
    Report(p, 0);  // opens the first window
    // Windows of ten reports where one saw 30 %: three in a row raise the level.
    for (int w = 0; w < 3; ++w) {
        for (int i = 0; i < 9; ++i)
            Report(p, 0);
        clock.Advance(5001);
        Report(p, 30);
    }
    EXPECT_EQ(p.FecLevel(), 3);  // average 30 %: two up
    // Windows of five clean reports are calm, not 49 % loss.
    CAudioProcesser q(&clock);
    ASSERT_TRUE(q.SetCodec(9));
    ASSERT_TRUE(q.SetFecLevel(1));
    q.SetAdaptiveFec(true);
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 5; ++i)
            Report(q, 0);
        clock.Advance(5001);
    }
    Report(q, 0);
    EXPECT_EQ(q.FecLevel(), 1);
}
