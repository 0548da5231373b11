// The [QVStream] section of Quvelan.ini as the library reads it: no file, good values,
// and values that are junk, too small or too large, each of which keeps its default and
// is named in the log.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/TraceLog.h"
#include "platform/tests/TempDir.h"
#include "streaming/StreamSettings.h"

namespace {

// The settings read from an ini file holding `section`, and the log lines written.
struct Reading {
    StreamSettings settings;
    std::string log;
};

// Each reading gets a file of its own: the ini reader knows a file again by its size and time.
Reading Read(const qv::test::TempDir& dir, const std::string& section)
{
    static int files = 0;
    const std::string ini = dir / ("Quvelan" + std::to_string(++files) + ".ini");
    qv::test::WriteFile(ini, "[QVStream]\n" + section);
    Reading r;
    g_TraceLog.SetDebugSink([&](const char* text, std::size_t length) { r.log.append(text, length); });
    r.settings = StreamSettings::Read(ini);
    g_TraceLog.SetDebugSink(nullptr);
    return r;
}

}  // namespace

TEST(StreamSettings, WithoutAFileEveryKeyHasItsDefault)
{
    qv::test::TempDir dir;
    const StreamSettings s = StreamSettings::Read(dir / "missing.ini");
    const StreamSettings defaults;
    EXPECT_EQ(s.CapFrameNum, 15u);
    EXPECT_EQ(s.AudioSampleSize, 8192u);
    EXPECT_EQ(s.VideoSampleSize, 20480u);
    EXPECT_EQ(s.SendPackSize, 4000u);
    EXPECT_EQ(s.BufOffset, 32u);
    EXPECT_EQ(s.RecKeyInternal, 2000u);
    EXPECT_EQ(s.NetActiveTime, 20000u);
    EXPECT_EQ(std::memcmp(&s, &defaults, sizeof s), 0);
}

TEST(StreamSettings, GoodValuesAreTakenWithoutALogLine)
{
    qv::test::TempDir dir;
    const Reading r = Read(dir,
                           "CapFrameNum=25\nAudioSampleSize = 4096\nSendPackSize=1400\nBufOffset=6\n"
                           "RecKeyInternal=0\nTailSkip=0\nVideoQuality=100\n");
    EXPECT_EQ(r.settings.CapFrameNum, 25u);
    EXPECT_EQ(r.settings.AudioSampleSize, 4096u);
    EXPECT_EQ(r.settings.SendPackSize, 1400u);
    EXPECT_EQ(r.settings.BufOffset, 6u);
    EXPECT_EQ(r.settings.RecKeyInternal, 0u);
    EXPECT_EQ(r.settings.VideoQuality, 100u);
    EXPECT_EQ(r.log.find("QVStream setting"), std::string::npos) << r.log;
}

// A value that is not a plain unsigned number, or lies outside what its key allows, falls
// back to the default and the log says which key, what it held and what is used instead.
// An AudioSampleSize that was brought up to its smallest allowed value instead would take
// no sound frame at all.
TEST(StreamSettings, JunkTooSmallAndTooLargeValuesKeepTheirDefaultsWithALogLine)
{
    struct Row {
        const char* line;
        DWORD StreamSettings::*key;
        DWORD expected;
        const char* logged;
    };
    const Row rows[] = {
        {"AudioSampleSize=lots", &StreamSettings::AudioSampleSize, 8192,
         "QVStream setting AudioSampleSize=lots is not a number, the default 8192 is used"},
        {"AudioSampleSize=12abc", &StreamSettings::AudioSampleSize, 8192, "AudioSampleSize=12abc is not a number"},
        {"AudioSampleSize=-5", &StreamSettings::AudioSampleSize, 8192, "AudioSampleSize=-5 is not a number"},
        {"AudioSampleSize=0", &StreamSettings::AudioSampleSize, 8192,
         "QVStream setting AudioSampleSize=0 is outside 2048 to 65535, the default 8192 is used"},
        {"AudioSampleSize=70", &StreamSettings::AudioSampleSize, 8192, "AudioSampleSize=70 is outside"},
        {"AudioSampleSize=70000", &StreamSettings::AudioSampleSize, 8192, "AudioSampleSize=70000 is outside"},
        {"BufOffset=junk", &StreamSettings::BufOffset, 32, "BufOffset=junk is not a number"},
        {"BufOffset=2", &StreamSettings::BufOffset, 32, "BufOffset=2 is outside 6 to 1024"},
        {"SendPackSize=100000", &StreamSettings::SendPackSize, 4000, "SendPackSize=100000 is outside 400 to"},
        {"SendPackSize=99999999999", &StreamSettings::SendPackSize, 4000, "SendPackSize=99999999999 is not a number"},
        {"CapFrameNum=0", &StreamSettings::CapFrameNum, 15, "CapFrameNum=0 is outside 1 to 60"},
        {"VideoQuality=101", &StreamSettings::VideoQuality, 85, "VideoQuality=101 is outside 1 to 100"},
        {"DecInternal=0x10", &StreamSettings::DecInternal, 66, "DecInternal=0x10 is not a number"},
        {"NetActiveTime=5", &StreamSettings::NetActiveTime, 20000, "NetActiveTime=5 is outside"},
    };
    qv::test::TempDir dir;
    for (const Row& row : rows) {
        const Reading r = Read(dir, std::string(row.line) + "\n");
        EXPECT_EQ(r.settings.*row.key, row.expected) << row.line;
        EXPECT_NE(r.log.find(row.logged), std::string::npos) << row.line << "\n" << r.log;
    }

    // One bad key leaves the good ones beside it alone.
    const Reading r = Read(dir, "BufOffset=junk\nAudioSampleSize=oops\nCapFrameNum=20\n");
    EXPECT_EQ(r.settings.BufOffset, 32u);
    EXPECT_EQ(r.settings.AudioSampleSize, 8192u);
    EXPECT_EQ(r.settings.CapFrameNum, 20u);
}
