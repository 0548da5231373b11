// The start's audio message: when the configured microphone cannot be started the client
// says so once, naming the device and the sound system's reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "client/tests/MainTestEnv.h"

using namespace maintest;

TEST(StartAudioMessage, NamesTheMicrophoneThatFailedAndWhyOnce)
{
    ClientDir dir;
    // The sound system is a WAV file whose file is missing: listed, but it does not open.
    // Chosen before the media library first picks its sound system in this process.
    const std::string missing = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                "/qv-no-such-microphone-" + std::to_string(::getpid()) + ".wav";
    setenv("QV_SOUND", "wav", 1);
    setenv("QV_SOUND_CAPTURE_WAV", missing.c_str(), 1);
    logintest::MessageCapture messages;
    TraceCapture trace;
    Servers servers{{"alice", "secret1"}};
    auto frame = LoginFrame(servers, "alice", "secret1");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return trace.Find("QMainFrame::MediaInit 11") >= 0; }));
    int audioErrors = 0;
    for (const std::string& text : messages.texts) {
        if (text.find("音频设备启动失败") == std::string::npos) continue;
        ++audioErrors;
        EXPECT_EQ(text.rfind("错误|音频设备启动失败: WAV file " + missing + " (", 0), 0u) << text;
        EXPECT_EQ(text.back(), ')') << text;
    }
    EXPECT_EQ(audioErrors, 1);
}
