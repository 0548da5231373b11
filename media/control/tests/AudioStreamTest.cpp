// The audio stream between the engine and the wire: which captured frames become packets
// and how they look, what the recorder gets, the list of received members, and which
// received packets reach a member's jitter buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "media/control/AudioStream.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/MediaPlayControl.h"
#include "media/control/tests/HeldSoundBackend.h"
#include "media/engine/AudioEngine.h"
#include "media/fec/tests/FecTestSupport.h"
#include "media/packets/MediaPacket.h"
#include "platform/Clock.h"

namespace {

constexpr WORD kOwn = 0x104;
constexpr int kFrameBytes = 640;
constexpr DWORD kParamSendCodec = 107;

// The recorder's audio side: each packet with its flag. The test's own thread drives
// the engine, so the sink is called on it.
class RecordedAudio : public IRecordAVSink {
public:
    void WriteVideo(BOOL, const BYTE*, int) override {}
    void WriteAudio(BOOL bFlag, const BYTE* packet, int length) override
    {
        flags.push_back(bFlag);
        packets.emplace_back(packet, packet + length);
    }
    std::vector<BOOL> flags;
    std::vector<Bytes> packets;
};

WORD Word(const Bytes& b, int at)
{
    return static_cast<WORD>(b[at] | (b[at + 1] << 8));
}

// A stream with its own engine on devices that never deliver: the test feeds the capture
// chain and pulls the played mix itself.
class AudioStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stream.Init());
        m_stream.SetSender(kOwn, &m_sender);
    }
    void TearDown() override
    {
        m_stream.StopCapture();
        m_stream.StopPlay();
        m_stream.Uninit();
    }

    // Frames of a loud 440 Hz tone through the capture chain, each followed by one
    // played frame, 20 ms of the test's clock apart.
    void Talk(int frames)
    {
        std::vector<short> pcm(kFrameBytes / 2);
        for (int f = 0; f < frames; ++f) {
            for (std::size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = static_cast<short>(12000 * std::sin(2 * M_PI * 440 * (m_samples + i) / 16000.0));
            m_samples += pcm.size();
            m_stream.Engine()->OnCaptureFrame(pcm.data(), kFrameBytes);
            std::vector<short> played(kFrameBytes / 2);
            m_stream.Engine()->FillPlayFrame(played.data(), kFrameBytes);
            m_held.clock.Advance(20);
        }
    }

    HeldAudioStream m_held;
    CAudioStream& m_stream = m_held.stream;
    CapturingSender m_sender;
    RecordedAudio m_recorder;
    std::size_t m_samples = 0;
};

// Each send codec of the table: nothing goes out before the server's start answer, the
// recorder gets the record mix all the same, and the recorded packets are member 0's
// in codec 7 whatever is sent.
class AudioStreamSendTest : public AudioStreamTest, public ::testing::WithParamInterface<int> {};

TEST_P(AudioStreamSendTest, SendsOnlyWhenEnabledAndRecordsAsMemberZeroCodec7)
{
    const int codec = GetParam();
    int value = codec;
    ASSERT_TRUE(m_stream.SetParam(kParamSendCodec, &value));
    m_stream.EnableSpeak(TRUE);
    m_stream.SetRecordSink(TRUE, &m_recorder);
    ASSERT_TRUE(m_stream.StartCapture(0));

    Talk(25);
    EXPECT_TRUE(m_sender.packets.empty()) << "before the start answer nothing is sent";
    const auto recorded = m_recorder.packets;
    ASSERT_FALSE(recorded.empty()) << "the record mix is recorded before sending starts";
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const Bytes& p = recorded[i];
        ASSERT_GT(p.size(), static_cast<std::size_t>(MD_AUDIO_HEADER_SIZE)) << i;
        EXPECT_EQ(p[0], MD_PACKET_AUDIO) << i;
        EXPECT_EQ(Word(p, 1), 0) << i;
        EXPECT_EQ(p[3], CAudioStream::kRecordCodecId) << i;
        EXPECT_EQ(Word(p, 4), static_cast<WORD>(i)) << i;
        EXPECT_EQ(m_recorder.flags[i], 1) << i;
    }

    m_stream.EnableSend(TRUE);
    Talk(25);
    const auto sent = m_sender.packets;
    ASSERT_FALSE(sent.empty());
    for (const Bytes& p : sent) {
        ASSERT_GT(p.size(), static_cast<std::size_t>(MD_AUDIO_HEADER_SIZE));
        EXPECT_EQ(p[0], MD_PACKET_AUDIO);
        EXPECT_EQ(Word(p, 1), kOwn);
        EXPECT_EQ(p[3] & 0x1F, codec);
    }
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(Word(sent[i], 4), static_cast<WORD>(Word(sent[i - 1], 4) + 1)) << i;

    m_stream.EnableSend(FALSE);
    const std::size_t before = m_sender.packets.size();
    Talk(10);
    EXPECT_EQ(m_sender.packets.size(), before) << "a stop answer stops sending";

    m_stream.SetRecordSink(FALSE, nullptr);
    const std::size_t recordedBefore = m_recorder.packets.size();
    Talk(5);
    EXPECT_EQ(m_recorder.packets.size(), recordedBefore) << "recording ended";
}

INSTANTIATE_TEST_SUITE_P(SendCodecs, AudioStreamSendTest, ::testing::Values(6, 7, 8, 9));

TEST_F(AudioStreamTest, AddRecvAudioReplacesTheValueButTheEngineRefusesTheDuplicate)
{
    EXPECT_TRUE(m_stream.AddRecvAudio(0x108, 10));
    EXPECT_FALSE(m_stream.AddRecvAudio(0x108, 20));
    EXPECT_TRUE(m_stream.HasRecvAudio(0x108));
    ST_RECV_AUDIO* list = nullptr;
    ASSERT_EQ(m_stream.GetRecvList(&list), 1);
    EXPECT_EQ(list[0].wMediaID, 0x108);
    EXPECT_EQ(list[0].dwSrcParam, 20u);
    delete[] list;
    EXPECT_TRUE(m_stream.RemoveRecvAudio(0x108));
    EXPECT_FALSE(m_stream.HasRecvAudio(0x108));
    EXPECT_FALSE(m_stream.RemoveRecvAudio(0x108));
}

TEST_F(AudioStreamTest, RecvListIsInAscendingIdOrder)
{
    EXPECT_EQ(m_stream.GetRecvList(nullptr), -1);
    ST_RECV_AUDIO untouched{};
    ST_RECV_AUDIO* list = &untouched;
    EXPECT_EQ(m_stream.GetRecvList(&list), 0);
    EXPECT_EQ(list, nullptr);

    struct Member {
        WORD id;
        DWORD param;
    };
    const Member added[] = {{0x10C, 3}, {0x104, 1}, {0x108, 2}};
    for (const Member& m : added)
        m_stream.AddRecvAudio(m.id, m.param);
    ASSERT_EQ(m_stream.GetRecvList(&list), 3);
    const Member expected[] = {{0x104, 1}, {0x108, 2}, {0x10C, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].wMediaID, expected[i].id) << i;
        EXPECT_EQ(list[i].dwSrcParam, expected[i].param) << i;
    }
    delete[] list;
}

TEST_F(AudioStreamTest, ReceivedPacketsReachOnlyAReceivedMembersBuffer)
{
    constexpr WORD kMember = 0x108;
    ASSERT_TRUE(m_stream.AddRecvAudio(kMember, 1));
    struct Case {
        const char* name;
        WORD id;
        int length;  // whole packet, header included
        bool reaches;
    };
    const Case cases[] = {
        {"shorter than the header", kMember, MD_AUDIO_HEADER_SIZE - 1, false},
        {"a member not received", 0x10C, MD_AUDIO_HEADER_SIZE + kFrameBytes, false},
        {"a received member's raw frame", kMember, MD_AUDIO_HEADER_SIZE + kFrameBytes, true},
    };
    WORD sequence = 0;
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {  // a stream's first packet only sets the buffer up
            Bytes packet(MD_AUDIO_HEADER_SIZE + kFrameBytes, 0x11);
            BuildAudioHeader(packet.data(), c.id, 1, 0, sequence++);
            m_stream.PlayAudioData(packet.data(), c.length);
        }
        BYTE stats[CAudioEngine::kReportBytes];
        EXPECT_EQ(m_stream.Engine()->GetRecvStats(kMember, stats) == 1, c.reaches) << c.name;
        EXPECT_EQ(m_stream.Engine()->GetRecvStats(0x10C, stats), 0) << c.name;
    }
}

// The recording player plays member 0's audio, the recorded local mix, and no one else's.
TEST(PlayControlAudio, PlaysRecordedAudioOfMediaIdZeroOnly)
{
    setenv("QV_SOUND", "null", 1);  // before the process's sound system is first chosen
    CMediaPlayControl player;
    ASSERT_TRUE(player.Init(0));
    CAudioEngine* engine = GetAudioEngine();
    ASSERT_NE(engine, nullptr);
    BYTE stats[CAudioEngine::kReportBytes];
    struct Case {
        WORD id;
        bool played;
    };
    const Case cases[] = {{0x104, false}, {0, true}};
    WORD sequence = 0;
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            Bytes packet(MD_AUDIO_HEADER_SIZE + kFrameBytes, 0x22);
            BuildAudioHeader(packet.data(), c.id, 1, 0, sequence++);
            player.PlayAudioStream(0, packet.data(), static_cast<WORD>(packet.size()));
        }
        EXPECT_EQ(engine->GetRecvStats(c.id, stats) == 1, c.played) << c.id;
    }
    player.Uninit();
    EXPECT_EQ(GetAudioEngine(), nullptr) << "Uninit releases the player's engine";
}

// A sound system whose capture devices are busy.
class BusySound : public ISoundBackend {
public:
    const char* Name() const override { return "busy"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override { return {{"mic", "Microphone"}}; }
    std::vector<SoundDeviceInfo> PlaybackDevices() override { return {{"out", "Speaker"}}; }
    std::unique_ptr<ISoundStream> OpenCapture(int, int, std::string& error) override
    {
        error = "device busy";
        return nullptr;
    }
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override
    {
        return m_held.OpenPlayback(device, rate, error);
    }

private:
    HeldSoundBackend m_held;
};

TEST(AudioStreamDevices, DeviceErrorGivesTheSoundSystemsReason)
{
    BusySound sound;
    AudioEngineEnv env;
    env.backend = &sound;
    CAudioStream stream;
    stream.SetEngineEnv(env);
    ASSERT_TRUE(stream.Init());
    EXPECT_EQ(stream.StartCapture(0), 0);
    EXPECT_EQ(stream.DeviceError(true, 0), "device busy");
    EXPECT_EQ(stream.DeviceError(false, 0), "") << "a device that opens has no error";
    stream.Uninit();
}

TEST_F(AudioStreamTest, OperationsWithoutAnEngineDoNothing)
{
    CAudioStream idle;
    int value = 1;
    EXPECT_EQ(idle.StartCapture(0), 0);
    EXPECT_EQ(idle.GetParam(105, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(idle.AddRecvAudio(0x108, 5));
    ST_RECV_AUDIO* list = nullptr;
    EXPECT_EQ(idle.GetRecvList(&list), 1) << "the list is the stream's own";
    delete[] list;
    const BYTE packet[8] = {MD_PACKET_AUDIO, 0x08, 0x01, 1, 0, 0, 0, 0};
    idle.PlayAudioData(packet, sizeof packet);
    idle.EnableSend(TRUE);
}

}  // namespace
