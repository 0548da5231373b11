// The receiver against a member who sends what it cannot play, or faster than it plays:
// frames of tracks that are not open are dropped and counted, its queues stay within
// their limits, and the pool gives the memory back once the stream closes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "common/testing/TraceCapture.h"
#include "media/sound/SoundBackends.h"
#include "media/sound/tests/FakeSoundBackend.h"
#include "platform/Clock.h"
#include "streaming/DmoAudioEncoder.h"
#include "streaming/NSSBufferAllocator.h"
#include "streaming/QVAVCptWith.h"
#include "streaming/QVStreamMaker.h"
#include "streaming/StreamFormats.h"
#include "streaming/tests/StreamTestKit.h"
#include "streaming/tests/VoiceTrack.h"

using namespace qvstream;

namespace {

constexpr std::size_t kMB = 1u << 20;
constexpr BYTE kVersion = 1;
// What one member sent in the reproduction: 10 KB frames for 20 s, 2,000 a second.
constexpr int kFrames = 40000;
constexpr std::size_t kFramePayload = 10240;

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A Windows Media Audio format block and one packet of a tone, as a sender makes them.
struct WmaTrack {
    FormatBlock format;
    Bytes packet;
};

WmaTrack MakeWmaTrack()
{
    WmaTrack track;
    ST_AUDIO_ENC_SETTINGS settings;
    settings.wfxInput.nChannels = 2;
    settings.wfxInput.nSamplesPerSec = 44100;
    settings.wfxInput.nBlockAlign = 4;
    settings.wfxInput.nAvgBytesPerSec = 44100 * 4;
    settings.dwBitrate = settings.dwPeakBitrate = 64000;
    CDmoAudioEncoder encoder;
    if (!encoder.Open(&settings))
        return track;
    std::vector<short> pcm(44100 * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<short>(8000 * std::sin(static_cast<double>(i / 2) * 0.06));
    encoder.Encode(reinterpret_cast<const BYTE*>(pcm.data()), static_cast<DWORD>(pcm.size() * 2), 0,
                   [&](const BYTE* data, DWORD length, DWORD, DWORD) {
                       if (track.packet.empty())
                           track.packet.assign(data, data + length);
                   });
    track.format = {2, encoder.Format()};
    return track;
}

// Frames of one kind, each cut into pieces as the sender cuts them and fed to the receiver.
class FrameFeeder {
public:
    FrameFeeder(BYTE kind, const Bytes& payload) : m_kind(kind), m_payload(payload) {}
    void Feed(CQVAVCptWith& receiver, int frames)
    {
        const std::size_t head = m_kind == STREAM_KIND_AUDIO ? kAudioHead : kVideoHead;
        Bytes area(kMinHeadroom + head + m_payload.size());
        BYTE* frame = area.data() + kMinHeadroom;
        for (int i = 0; i < frames; ++i, ++m_count) {
            // Cutting writes piece heads into the frame: it is written afresh each time.
            if (m_kind == STREAM_KIND_AUDIO)
                WriteAudioHead(frame, AudioHead{kVersion, static_cast<BYTE>(m_count), m_count * 10u, 10});
            else
                WriteVideoHead(frame, VideoHead{true, kVersion, static_cast<BYTE>(m_count), 0, m_count * 10u});
            std::copy(m_payload.begin(), m_payload.end(), frame + head);
            CutFrame(frame, head + m_payload.size(), static_cast<BYTE>(m_count), kMaxSendPackSize,
                     [&](const BYTE* piece, std::size_t length, bool, bool) { receiver.OnData(piece, length); });
        }
    }

private:
    const BYTE m_kind;
    const Bytes m_payload;
    DWORD m_count = 0;
};

struct BoundCase {
    const char* name;
    Bytes header;
    BYTE kind;
    Bytes payload;
    bool window;
    // Kept and played (bounded by the queue limit) rather than dropped on arrival.
    bool playable;
};

}  // namespace

TEST(StreamReceiverBounds, WhatCannotBePlayedIsDroppedAndQueuesStayBounded)
{
    const WmaTrack wma = MakeWmaTrack();
    ASSERT_FALSE(wma.packet.empty());
    const FormatBlock brokenSound{2, Bytes(kWaveFormatBytes, 0)};
    const FormatBlock anyPicture{12, Bytes(88, 7)};
    const Bytes tenKilobytes(kFramePayload, 0x5A);
    const BoundCase cases[] = {
        {"a header with no tracks", {kVersion << 2, 0, 0, 0}, STREAM_KIND_AUDIO, tenKilobytes, true, false},
        {"sound whose decoder does not open", MakeStreamHeader(kVersion, &brokenSound, nullptr), STREAM_KIND_AUDIO,
         tenKilobytes, true, false},
        {"pictures with no window", MakeStreamHeader(kVersion, nullptr, &anyPicture), STREAM_KIND_VIDEO_KEY,
         tenKilobytes, false, false},
        {"sound faster than the device plays it", MakeStreamHeader(kVersion, &wma.format, nullptr), STREAM_KIND_AUDIO,
         wma.packet, true, true},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A playback device that takes the first block and never finishes it: the
        // receiver's sound queue fills and nothing drains it.
        FakeSoundBackend stalled(&qv::DefaultClock());
        stalled.StallAfter(0);
        SetDefaultSoundBackend(&stalled);
        TestWindow window;
        CQVAVCptWith receiver;
        receiver.SetPlayer(c.window ? static_cast<HWND>(static_cast<IVideoRenderTarget*>(&window)) : nullptr, 0);
        const std::size_t pool = CNSSBufferAllocator::Library().Bytes();
        const std::size_t resident = ResidentBytes();
        ASSERT_GE(receiver.Open(c.header.data(), c.header.size()), 0);
        FrameFeeder(c.kind, c.payload).Feed(receiver, kFrames);
        const double poolGrowth =
            (static_cast<double>(CNSSBufferAllocator::Library().Bytes()) - static_cast<double>(pool)) / kMB;
        const double residentGrowth = (static_cast<double>(ResidentBytes()) - static_cast<double>(resident)) / kMB;
        std::printf("%s: %d frames of %zu bytes, pool grew %.1f MB, process %.1f MB\n", c.name, kFrames,
                    c.payload.size(), poolGrowth, residentGrowth);
        EXPECT_LT(poolGrowth, 64.0);
        EXPECT_LT(residentGrowth, 64.0);
        EXPECT_EQ(receiver.Frames(), kFrames);
        if (c.playable) {
            EXPECT_GT(receiver.QueueDrops(), kFrames / 2);
            EXPECT_EQ(receiver.FramesRefused(), 0);
        } else {
            EXPECT_EQ(receiver.FramesRefused(), kFrames);
        }
        // Closed, the stream's frames are back in the pool and the pool's memory goes.
        receiver.Close();
        EXPECT_LE(CNSSBufferAllocator::Library().Bytes(), pool);
    }
    SetDefaultSoundBackend(nullptr);
}

// A stream or recording whose sound is Windows Media Audio Voice (id 1) is heard; a
// sound id no decoder here reads, and a sender asked for the Voice encoder that does not
// exist here, each log the refusal's code.
TEST(StreamVoiceSound, VoiceSoundIsHeardAndRefusalsAreLoggedWithTheirCode)
{
    FakeSoundBackend speaker(&qv::DefaultClock());
    SetDefaultSoundBackend(&speaker);
    qv::test::TraceCapture trace;
    {
        const FormatBlock voice{1, VoiceFormat()};
        const Bytes header = MakeStreamHeader(kVersion, &voice, nullptr);
        CQVAVCptWith receiver;
        receiver.SetPlayer(nullptr, 0);
        ASSERT_GE(receiver.Open(header.data(), header.size()), 0);
        FrameFeeder(STREAM_KIND_AUDIO, VoicePacket(160)).Feed(receiver, 50);
        EXPECT_TRUE(WaitUntil([&] { return Rms(speaker.Written()) > 1000; }));
        EXPECT_EQ(receiver.FramesRefused(), 0);
        receiver.Close();
    }
    EXPECT_FALSE(trace.Contains("OpenAudioDecoder Failed"));

    const FormatBlock unknown{3, VoiceFormat()};
    const Bytes header = MakeStreamHeader(kVersion, &unknown, nullptr);
    CQVAVCptWith receiver;
    receiver.SetPlayer(nullptr, 0);
    receiver.Open(header.data(), header.size());
    EXPECT_TRUE(WaitUntil([&] { return trace.Contains("the audio decoder refused id 3: 0xC0046062"); }));
    receiver.Close();
    SetDefaultSoundBackend(nullptr);

    CQVStreamMaker sender(nullptr);
    ST_STREAM_OPEN_PARAM open;
    open.dwMode = STREAM_OPEN_RAW;
    open.pfnSend = [](BYTE, const BYTE*, DWORD, BOOL, BOOL, void*) {};
    open.bHasAudio = TRUE;
    open.wAudioCodec = 1;
    open.dwAudioBitrate = 16000;
    open.wfxAudio.nChannels = 1;
    open.wfxAudio.nSamplesPerSec = 16000;
    open.wfxAudio.nBlockAlign = 2;
    open.wfxAudio.nAvgBytesPerSec = 32000;
    EXPECT_EQ(sender.Open(&open), E_FAIL);
    EXPECT_TRUE(trace.Contains("the audio encoder refused codec 1: 0xC0046062"));
}
