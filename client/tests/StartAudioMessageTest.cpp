// The start's audio message: when the configured microphone cannot be started the client
// says so once, naming the device and the sound system's reason.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/tests/MainTestEnv.h"
#include "media/sound/WavFile.h"

using namespace maintest;

namespace {

// Logs alice in and returns the message boxes shown until the media start is through.
std::vector<std::string> StartMessages()
{
    logintest::MessageCapture messages;
    TraceCapture trace;
    Servers servers{{"alice", "secret1"}};
    auto frame = LoginFrame(servers, "alice", "secret1");
    EXPECT_NE(frame, nullptr);
    EXPECT_TRUE(frame && WaitUntil([&] { return trace.Find("QMainFrame::MediaInit 11") >= 0; }));
    return messages.texts;
}

}  // namespace

TEST(StartAudioMessage, NamesTheMicrophoneThatFailedAndWhyOnce)
{
    ClientDir dir;
    // The sound system is a WAV file whose file is missing: listed, but it does not open.
    // Chosen before the media library first picks its sound system in this process.
    const std::string missing = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                "/qv-no-such-microphone-" + std::to_string(::getpid()) + ".wav";
    setenv("QV_SOUND", "wav", 1);
    setenv("QV_SOUND_CAPTURE_WAV", missing.c_str(), 1);
    const std::vector<std::string> texts = StartMessages();
    int audioErrors = 0;
    for (const std::string& text : texts) {
        if (text.find("音频设备启动失败") == std::string::npos)
            continue;
        ++audioErrors;
        EXPECT_EQ(text.rfind("错误|音频设备启动失败: WAV file " + missing + " (", 0), 0u) << text;
        EXPECT_EQ(text.back(), ')') << text;
    }
    EXPECT_EQ(audioErrors, 1);
}

TEST(StartAudioMessage, WorkingDevicesStartWithoutAMessage)
{
    ClientDir dir;
    // A tone as the microphone and a file as the speaker; chosen before the media library
    // first picks its sound system in this process.
    const std::string mic = dir.Path() + "/mic.wav";
    const std::string speaker = dir.Path() + "/speaker.wav";
    {
        CWavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(mic, 16000, error)) << error;
        std::vector<short> tone(16000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 16000));
        ASSERT_TRUE(writer.Write(tone.data(), static_cast<int>(tone.size())));
    }
    setenv("QV_SOUND", "wav", 1);
    setenv("QV_SOUND_CAPTURE_WAV", mic.c_str(), 1);
    setenv("QV_SOUND_PLAYBACK_WAV", speaker.c_str(), 1);
    const std::vector<std::string> texts = StartMessages();
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("音频设备启动失败"), std::string::npos) << text;
    // The speaker was opened: its file exists.
    EXPECT_TRUE(std::filesystem::exists(speaker));
}
