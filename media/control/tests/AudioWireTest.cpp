// Audio between two members through the reference audio/video server: the bytes a
// member's captured speech puts on the wire, when they start and stop, and that they end
// in the receiving member's jitter buffer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "common/testing/WaitUntil.h"
#include "media/control/MediaControl.h"
#include "media/control/tests/HeldSoundBackend.h"
#include "media/control/tests/MediaTestSupport.h"
#include "media/engine/AudioEngine.h"
#include "media/packets/MediaPacket.h"

namespace {

using Bytes = std::vector<BYTE>;
using qv::test::RecordingNotify;
using qv::test::WaitUntil;

// 640 bytes is 320 16-bit samples, which at the 16000 samples a second of Talk's tone is 20 ms of
// sound per frame.
constexpr int kFrameBytes = 640;
constexpr DWORD kParamCaptureMuted = 8;
constexpr DWORD kParamSendCodec = 107;
// The server's event id for a UDP audio packet: its UDP event base plus the audio packet type. The
// counts and the event scan below use it.
constexpr WORD kAudioEvent = CAVServer::kUdpEventBase + MD_PACKET_AUDIO;

// A member that keeps every audio packet the data link gives it.
class ListeningControl : public CMediaControl {
public:
    // Stores a copy under the lock before passing the packet on. Delivery may come from another
    // thread while the test polls Heard.
    void OnAudioPacket(const BYTE* packet, int length) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_heard.emplace_back(packet, packet + length);
        }
        CMediaControl::OnAudioPacket(packet, length);
    }
    // Returns a copy, so the caller can walk it while more packets keep arriving.
    std::vector<Bytes> Heard()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_heard;
    }

private:
    std::mutex m_lock;
    std::vector<Bytes> m_heard;
};

// A member that counts the audio packets it hands to its data link.
class SpeakingControl : public CMediaControl {
public:
    // Counts before passing on, so an audio packet the link then refuses is still counted.
    // MdPacketType picks out the audio ones.
    BOOL SendPacket(const BYTE* packet, int length) override
    {
        if (MdPacketType(packet, length) == MD_PACKET_AUDIO)
            ++m_sent;
        return CMediaControl::SendPacket(packet, length);
    }
    int Sent() const { return m_sent; }

private:
    // Atomic because SendPacket may run on another thread while the test reads Sent.
    std::atomic<int> m_sent{0};
};

class AudioWireTest : public qv::test::LoopbackRoomTest {
protected:
    // Each member's engine runs on devices that never deliver; Talk feeds A's capture.
    void StartEngine(CMediaControl& control, HeldSoundBackend& backend)
    {
        // Both members' engines share the fixture's clock, so the test decides when timed work
        // becomes due.
        AudioEngineEnv env;
        env.backend = &backend;
        env.clock = &m_clock;
        control.GetAudioStream()->SetEngineEnv(env);
        // The environment is set before Init, so the control starts its audio with the held
        // devices and the test clock.
        ASSERT_TRUE(control.Init());
    }
    void Talk(CMediaControl& control, int frames)
    {
        std::vector<short> pcm(kFrameBytes / 2);
        for (int f = 0; f < frames; ++f) {
            for (std::size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = static_cast<short>(12000 * std::sin(2 * M_PI * 440 * (m_samples + i) / 16000.0));
            // m_samples carries the phase across calls, so successive Talk calls continue one
            // unbroken 440 Hz tone.
            m_samples += pcm.size();
            control.GetAudioStream()->Engine()->OnCaptureFrame(pcm.data(), kFrameBytes);
        }
    }
    HeldSoundBackend m_backendA, m_backendB;
    std::size_t m_samples = 0;
};

TEST_F(AudioWireTest, SpeechGoesOutOnlyBetweenTheStartAnswerAndMuteAndReachesTheListener)
{
    RecordingNotify na, nb;
    SpeakingControl a;
    ListeningControl b;
    StartEngine(a, m_backendA);
    StartEngine(b, m_backendB);
    Login(a, na, kA);
    Login(b, nb, kB);
    CAudioStream* speaker = a.GetAudioStream();
    int codec = 6;
    ASSERT_TRUE(speaker->SetParam(kParamSendCodec, &codec));
    ASSERT_TRUE(speaker->StartCapture(0));

    Talk(a, 25);
    EXPECT_EQ(a.Sent(), 0) << "nothing before the start answer";
    // B asks for A's audio with value 55. The server's start answer to A is what lets A's captured
    // speech go out.
    ASSERT_TRUE(b.StartRecvAudio(kA, 55));
    EXPECT_TRUE(b.GetAudioStream()->HasRecvAudio(kA));
    // A's "startaudio 1" notice shows the start answer arrived before more speech is fed.
    ASSERT_TRUE(na.WaitFor("startaudio 1"));

    Talk(a, 25);
    // Delivery is asynchronous: first wait for any packet at B, then for B's engine to report
    // stats for A.
    ASSERT_TRUE(WaitUntil([&] { return !b.Heard().empty(); }));
    BYTE stats[CAudioEngine::kReportBytes];
    ASSERT_TRUE(WaitUntil([&] { return b.GetAudioStream()->Engine()->GetRecvStats(kA, stats) == 1; }))
        << "the packets reach the member's jitter buffer";
    for (const Bytes& p : b.Heard()) {
        ASSERT_GT(p.size(), static_cast<std::size_t>(MD_AUDIO_HEADER_SIZE));
        EXPECT_EQ(p[0], MD_PACKET_AUDIO);
        // Bytes 1 and 2 carry the sender's media id little-endian, and the low five bits of byte 3
        // the codec chosen above.
        EXPECT_EQ(p[1] | (p[2] << 8), kA);
        EXPECT_EQ(p[3] & 0x1F, codec);
    }

    // Every UDP audio event at the server must name the sending member as the media id.
    EXPECT_GT(m_server.CountEvents(kAudioEvent, kA), 0);
    for (const auto& e : m_server.Events())
        if (e.wCmdID == kAudioEvent) {
            EXPECT_EQ(e.wMediaID, e.wMember) << "a member sends its own audio only";
        }

    int muted = 1;
    // Parameter 8 mutes capture. A's sent count must then stay flat over 25 more frames.
    speaker->SetParam(kParamCaptureMuted, &muted);
    const int sentBeforeMute = a.Sent();
    Talk(a, 25);
    EXPECT_EQ(a.Sent(), sentBeforeMute) << "mute stops sending";

    b.Uninit();
    a.Uninit();
}

TEST_F(AudioWireTest, AudioResendListIsRebuiltFromTheStreamsReceiveList)
{
    RecordingNotify na, nb;
    CMediaControl a, b;
    StartEngine(b, m_backendB);
    Login(a, na, kA);
    Login(b, nb, kB);
    ASSERT_TRUE(b.StartRecvAudio(kA, 55));
    // A second id with its own value: the control's receive list keeps both with their values, and
    // the stop removes the id from the stream too.
    ASSERT_TRUE(b.StartRecvAudio(kA + 8, 66));
    EXPECT_EQ(b.AudioRecvList(), (std::map<WORD, DWORD>{{kA, 55}, {kA + 8, 66}}));
    ASSERT_TRUE(b.StopRecvAudio(kA + 8));
    EXPECT_EQ(b.AudioRecvList(), (std::map<WORD, DWORD>{{kA, 55}}));
    EXPECT_FALSE(b.GetAudioStream()->HasRecvAudio(kA + 8));
    b.Uninit();
    a.Uninit();
}

}  // namespace
