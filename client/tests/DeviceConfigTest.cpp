// The device configuration without devices or widgets: the record's bytes as they travel,
// the ini defaults and ranges, the bit-rate levels, the rules that pick encode modes and
// picture sizes, and the engine's size changes carried by value until their delay passed.

#include <gtest/gtest.h>

#include <cstring>

#include "client/devices/DeviceConfigIni.h"
#include "client/devices/VideoSizeChanges.h"
#include "client/tests/DeviceTestSupport.h"
#include "platform/IniFile.h"
#include "platform/tests/TempDir.h"

using namespace devicetest;

namespace {

// Two capture and two play devices, three formats and one video device; the other limits keep
// whatever ST_DEVICE_LIMITS starts with.
ST_DEVICE_LIMITS TwoOfEach()
{
    ST_DEVICE_LIMITS limits;
    limits.audioCaptureCount = 2;
    limits.audioPlayCount = 2;
    limits.audioFormatCount = 3;
    limits.videoDeviceCount = 1;
    return limits;
}

class DeviceIni : public ::testing::Test {
protected:
    // Text is written only when non-empty, then the ini is loaded with the given limits and TCP
    // default.
    ST_DEVICE_CONFIG Load(const std::string& text, ST_DEVICE_LIMITS limits = TwoOfEach(), BYTE useTcp = 0)
    {
        if (!text.empty())
            WriteIni(path, text);
        return ini.Load(limits, useTcp);
    }
    qv::test::TempDir dir;
    std::string path = dir / "Quvelan.ini";
    CDeviceConfigIni ini{path};
};

}  // namespace

// The record goes on the wire as it lies in memory: fields at their offsets, u16 little-endian.
TEST(DeviceRecord, BytesLieAtTheirOffsets)
{
    ST_DEVICE_CONFIG c;
    // Zeroing first makes every byte not set here 0, so only the listed offsets carry values.
    std::memset(&c, 0, sizeof(c));
    c.bAudioFormatID = 6;
    c.bVideoCount = 2;
    c.bCapture = 1;
    c.bUseTCP = 1;
    c.camera[1].bFrameRate = 25;
    c.camera[1].wSecondBitRate = 0x0102;
    c.camera[1].wFirstBitRate = 0x0304;
    c.camera[1].wMaxBitrate = 0x0506;
    c.camera[3].bNetStatus = 3;
    const auto* bytes = reinterpret_cast<const BYTE*>(&c);
    // camera[1] starts at offset 33, and each u16 puts its low byte first: 0x0102 lies as 2 then 1
    // at 33+7 and 33+8, 0x0304's bytes 4 and 3 at 33+10 and 33+11, and 0x0506's bytes 6 and 5 at
    // 33+13 and 33+14.
    const std::pair<int, BYTE> expected[] = {{3, 6},       {11, 2},      {13, 1},      {14, 1},
                                             {33 + 4, 25}, {33 + 7, 2},  {33 + 8, 1},  {33 + 10, 4},
                                             {33 + 11, 3}, {33 + 13, 6}, {33 + 14, 5}, {86, 3}};
    for (const auto& [offset, value] : expected)
        EXPECT_EQ(bytes[offset], value) << "offset " << offset;
}

TEST_F(DeviceIni, WithoutAFileEveryDefaultApplies)
{
    // With no file, UseTCP takes the useTcp argument, here 1, which is the last expected value.
    const ST_DEVICE_CONFIG c = Load("", TwoOfEach(), 1);
    const std::vector<std::pair<const char*, int>> rows = {{"Capture", c.bAudioCapture},
                                                           {"Player", c.bAudioPlayer},
                                                           {"Formate", c.bAudioFormat},
                                                           {"FormateID", c.bAudioFormatID},
                                                           {"AutoVol", c.bAutoVolume},
                                                           {"VAD", c.bVAD},
                                                           {"HighLost", c.bHighLost},
                                                           {"AEC", c.bAEC},
                                                           {"ANS", c.bANS},
                                                           {"AGC", c.bAGC},
                                                           {"LocalPlay", c.bLocalPlay},
                                                           {"VideoCount", c.bVideoCount},
                                                           {"FirstSel", c.bFirstSel},
                                                           {"VideoCapture", c.bCapture},
                                                           {"UseTCP", c.bUseTCP}};
    const std::vector<int> expected = {0, 0, 0, 6, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1};
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].second, expected[i]) << rows[i].first;
    for (const ST_CAMERA_CONFIG& cam : c.camera) {
        EXPECT_EQ(cam.bInput, 0);
        EXPECT_EQ(cam.bSize, 1);
        EXPECT_EQ(cam.bCodec, kEncoderMpeg4Vbr);
        EXPECT_EQ(cam.bEncodeMode, 1);
        EXPECT_EQ(cam.bFrameRate, 15);
        EXPECT_EQ(cam.bKeyInterval, 15);
        EXPECT_EQ(cam.bLevelSelect, 1);
        EXPECT_EQ(int(cam.wMaxBitrate), 0);
        EXPECT_EQ(cam.bCommPort, 0);  // -1: none
        EXPECT_EQ(cam.bCameraType, 0);
        EXPECT_EQ(cam.bNetStatus, 0);
        // "85,75,300,100": first quality, second quality, first bit rate, second bit rate.
        EXPECT_EQ(cam.bFirstQuality, 85);
        EXPECT_EQ(cam.bSecondQuality, 75);
        EXPECT_EQ(int(cam.wFirstBitRate), 300);
        EXPECT_EQ(int(cam.wSecondBitRate), 100);
    }
    // The FEC level defaults to 3 and one level exists when LevelNum is absent.
    EXPECT_EQ(ini.FecLevel(), 3);
    EXPECT_EQ(ini.LevelCount(), 1);
}

TEST_F(DeviceIni, ValuesOutOfRangeAreHeldToTheirRange)
{
    const ST_DEVICE_CONFIG c = Load(
        "[AudioConfig]\nCapture=2\nPlayer=7\nAEC=5\n"
        "[VideoParam]\nCapture=5\nVideoCount=9\nLevelNum=3\n"
        "[VideoConfig-1]\nFrameRate=0\nKeyInterval=0\nCodec=4\nMaxBitrate=30\n"
        "LevelSelect=9\nCommPort=5\nCameraType=8\nNetStatus=4\nSize=12\n"
        "[VideoConfig-2]\nFrameRate=51\nMaxBitrate=3\nLevelSelect=3\nCommPort=4\n"
        "CameraType=7\nNetStatus=3\n");
    EXPECT_EQ(c.bAudioCapture, 0) << "not below the device count";
    EXPECT_EQ(c.bAudioPlayer, 0);
    EXPECT_EQ(c.bAEC, 1);
    EXPECT_EQ(c.bCapture, 3) << "Capture 5 selects camera 3";
    EXPECT_EQ(c.bVideoCount, 4);
    const ST_CAMERA_CONFIG& a = c.camera[0];
    // Frame rate 0 and 51 both come back as the default 15, not as the nearest bound.
    EXPECT_EQ(a.bFrameRate, 15);
    EXPECT_EQ(a.bKeyInterval, 15);
    EXPECT_EQ(a.bCodec, 0);
    EXPECT_EQ(int(a.wMaxBitrate), 0) << "level 30 lies past the level table";
    EXPECT_EQ(a.bLevelSelect, 1);
    EXPECT_EQ(a.bCommPort, 0);
    EXPECT_EQ(a.bCameraType, 0);
    EXPECT_EQ(a.bNetStatus, 0);
    EXPECT_EQ(a.bSize, 1);
    const ST_CAMERA_CONFIG& b = c.camera[1];
    // Camera 1 sits at the top of each range (MaxBitrate 3 with LevelNum 3, CommPort 4, CameraType
    // 7, NetStatus 3) and is kept.
    EXPECT_EQ(b.bFrameRate, 15);
    EXPECT_EQ(int(b.wMaxBitrate), 3);
    EXPECT_EQ(b.bLevelSelect, 3);
    EXPECT_EQ(b.bCommPort, 4);
    EXPECT_EQ(b.bCameraType, 7);
    EXPECT_EQ(b.bNetStatus, 3);
}

TEST_F(DeviceIni, CameraCountIsTheLargerOfIniAndDevicesAtMostFour)
{
    struct Row {
        const char* ini;
        int devices;
        int expected;
    } rows[] = {{"", 1, 1},
                {"[VideoParam]\nVideoCount=3\n", 1, 3},
                {"[VideoParam]\nVideoCount=0\n", 2, 2},
                {"[VideoParam]\nVideoCount=6\n", 0, 4},
                {"", 0, 0}};
    for (const Row& row : rows) {
        WriteIni(path, row.ini);
        ST_DEVICE_LIMITS limits = TwoOfEach();
        limits.videoDeviceCount = row.devices;
        EXPECT_EQ(ini.Load(limits, 0).bVideoCount, row.expected) << row.ini << " devices " << row.devices;
    }
}

TEST_F(DeviceIni, LevelsGiveNamesValuesAndEachEncodersDerivedValues)
{
    std::string text = "[VideoParam]\nLevelNum=25\n";
    // Level n is named "n*64K bit rate level name", and only level 2 gets encoder values, four
    // parts for H264VBR and two for MPEG4CBR.
    for (int level = 1; level <= 25; ++level)
        text += "[VideoLevel-" + std::to_string(level) + "]\nLevelName=" + std::to_string(level * 64) +
                "K bit rate level name\n" + (level == 2 ? "H264VBR=90,70,512,256\nMPEG4CBR=80,60\n" : "");
    text +=
        "[VideoConfig-1]\nLevelSelect=2\nCodec=2\nMaxBitrate=20\n"
        "[VideoConfig-2]\nLevelSelect=2\nCodec=1\n";
    const ST_DEVICE_CONFIG c = Load(text);
    ASSERT_EQ(ini.LevelCount(), 20) << "LevelNum 25 reads levels 1 to 20";
    // The 23-character name "64K bit rate level name" is cut to its first 19 characters.
    EXPECT_EQ(ini.LevelNames()[0], "64K bit rate level ") << "19 characters at most";
    EXPECT_EQ(ini.LevelValue(0), 0);
    // Levels are numbered from 1, and a level's value is the number its name starts with: level 2
    // is "128K..." and gives 128, level 20 gives 1280; 0 and anything past 20 give 0.
    EXPECT_EQ(ini.LevelValue(2), 128);
    EXPECT_EQ(ini.LevelValue(20), 1280);
    EXPECT_EQ(ini.LevelValue(21), 0);
    EXPECT_EQ(ini.LevelValue(0xFFFF), 0);
    EXPECT_EQ(int(c.camera[0].wMaxBitrate), 20);
    // Camera 0 uses Codec 2 at level 2 and takes the four H264VBR parts as first quality 90,
    // second 70, first rate 512, second 256.
    EXPECT_EQ(c.camera[0].bFirstQuality, 90);
    EXPECT_EQ(c.camera[0].bSecondQuality, 70);
    EXPECT_EQ(int(c.camera[0].wFirstBitRate), 512);
    EXPECT_EQ(int(c.camera[0].wSecondBitRate), 256);
    // Fewer than four parts leave the values as they were (zero after the reset).
    EXPECT_EQ(c.camera[1].bFirstQuality, 0);
    EXPECT_EQ(int(c.camera[1].wFirstBitRate), 0);
}

TEST_F(DeviceIni, SaveWritesEveryKeyOfTheCamerasInUseAndLoadReadsThemBack)
{
    ST_DEVICE_CONFIG c = Load("[VideoParam]\nLevelNum=5\n");
    c.bAudioPlayer = 1;
    c.bAGC = 1;
    c.bVideoCount = 2;
    c.bCapture = 1;
    c.camera[1].bFrameRate = 25;
    c.camera[1].wMaxBitrate = 4;
    c.camera[1].bCommPort = 2;
    c.camera[1].bCameraType = 6;
    c.camera[2].bFrameRate = 30;
    // Two cameras are in use, so camera 2's frame rate of 30 must not reach the file.
    ini.Save(c);
    EXPECT_EQ(qv::IniFile::GetString("VideoConfig-2", "FrameRate", "", path), "25");
    EXPECT_EQ(qv::IniFile::GetString("VideoParam", "FirstSel", "", path), "0");
    EXPECT_EQ(qv::IniFile::GetString("VideoConfig-3", "FrameRate", "none", path), "none") << "camera 3 not in use";
    // Qualities and bit rates come from the level, so they are not written per camera.
    EXPECT_EQ(qv::IniFile::GetString("VideoConfig-2", "FirstBitRate", "none", path), "none") << "derived";
    // Camera 2 is not saved, so c takes whatever a reload gives for it before the whole record is
    // compared byte for byte.
    c.camera[2] = ini.Load(TwoOfEach(), 0).camera[2];
    const ST_DEVICE_CONFIG back = ini.Load(TwoOfEach(), 0);
    EXPECT_EQ(std::memcmp(&back, &c, sizeof(c)), 0);
}

// A chair's TD_SET_PARAM is held to the same ranges as the ini: the maximum level cannot
// reach past the level table, nor a camera index past the four.
TEST(DeviceRules, AReceivedRecordIsHeldToTheIniRanges)
{
    ST_DEVICE_CONFIG c;
    std::memset(&c, 0xFF, sizeof(c));
    ST_DEVICE_LIMITS limits = TwoOfEach();
    // Five levels and two codec ids: a format id of 0xFF is not in the list and becomes the first
    // one, 6.
    limits.levelCount = 5;
    limits.audioCodecIds = {6, 9};
    ClampDeviceConfig(c, limits);
    EXPECT_EQ(c.bAudioCapture, 0);
    EXPECT_EQ(c.bAudioPlayer, 0);
    EXPECT_EQ(c.bAudioFormat, 0);
    EXPECT_EQ(c.bAudioFormatID, 6);
    // Each 0xFF flag comes out as 1.
    for (BYTE flag : {c.bAutoVolume, c.bVAD, c.bHighLost, c.bAEC, c.bANS, c.bAGC, c.bLocalPlay, c.bUseTCP})
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(c.bVideoCount, 4);
    EXPECT_EQ(c.bFirstSel, 0);
    EXPECT_EQ(c.bCapture, 3);
    for (const ST_CAMERA_CONFIG& cam : c.camera) {
        EXPECT_EQ(cam.bSize, 1);
        EXPECT_EQ(cam.bCodec, 0);
        EXPECT_EQ(cam.bEncodeMode, 1);
        EXPECT_EQ(cam.bFrameRate, 15);
        // Any key interval from 1 up is in range, so 255 is kept.
        EXPECT_EQ(cam.bKeyInterval, 255);
        EXPECT_EQ(cam.bLevelSelect, 1);
        EXPECT_EQ(int(cam.wMaxBitrate), 0);
        EXPECT_EQ(cam.bCommPort, 0);
        EXPECT_EQ(cam.bCameraType, 0);
        EXPECT_EQ(cam.bNetStatus, 0);
    }
}

// Every value of every byte of a received record, one at a time: what comes out of the
// clamp lies in every range, and clamping it again changes nothing.
TEST(DeviceRules, EveryByteValueAtEveryOffsetEndsInRange)
{
    ST_DEVICE_LIMITS limits = TwoOfEach();
    limits.levelCount = 4;
    ST_DEVICE_CONFIG base;
    std::memset(&base, 0, sizeof(base));
    // Each of the 256 values at each offset is tried alone on a zeroed record, so a range missed
    // for any single byte fails here.
    for (std::size_t offset = 0; offset < sizeof(ST_DEVICE_CONFIG); ++offset) {
        for (int value = 0; value < 256; ++value) {
            ST_DEVICE_CONFIG c = base;
            reinterpret_cast<BYTE*>(&c)[offset] = static_cast<BYTE>(value);
            ClampDeviceConfig(c, limits);
            ASSERT_LT(c.bAudioCapture, 2) << offset << " " << value;
            ASSERT_LT(c.bAudioPlayer, 2);
            ASSERT_LT(c.bAudioFormat, 3);
            ASSERT_LE(c.bVideoCount, kMaxCameras);
            ASSERT_LE(c.bCapture, kMaxCameras - 1);
            for (const ST_CAMERA_CONFIG& cam : c.camera) {
                ASSERT_LE(cam.bCodec, kEncoderH264Cbr);
                ASSERT_GE(cam.bFrameRate, 1);
                ASSERT_LE(cam.bFrameRate, 50);
                ASSERT_GE(cam.bKeyInterval, 1);
                ASSERT_GE(cam.bLevelSelect, 1);
                ASSERT_LE(cam.bLevelSelect, 4);
                ASSERT_LE(int(cam.wMaxBitrate), 4) << offset << " " << value;
                ASSERT_LE(cam.bCommPort, 4);
                ASSERT_LE(cam.bCameraType, 7);
                ASSERT_LE(cam.bNetStatus, kNetMuchLoss);
            }
            // Clamping must be idempotent: a clamped record clamped again stays byte-identical.
            ST_DEVICE_CONFIG again = c;
            ClampDeviceConfig(again, limits);
            ASSERT_EQ(std::memcmp(&again, &c, sizeof(c)), 0) << offset << " " << value;
        }
    }
}

TEST(DeviceRules, EncodeModeFollowsTheNetworkCondition)
{
    const struct {
        BYTE net;
        ST_ENCODE_MODE mode;
    } rows[] = {{0, {0, 0, 0}}, {1, {1, 12, 3}}, {2, {1, 12, 6}}, {3, {1, 12, 12}}, {4, {0, 0, 0}}};
    for (const auto& row : rows) {
        const ST_ENCODE_MODE mode = EncodeModeFor(row.net);
        EXPECT_EQ(mode.bFEC, row.mode.bFEC) << int(row.net);
        EXPECT_EQ(mode.k, row.mode.k) << int(row.net);
        EXPECT_EQ(mode.m, row.mode.m) << int(row.net);
    }
}

// The test-pattern camera, listed last, is a camera only when no real one is there.
TEST(DeviceRules, TestPatternCountsOnlyWithoutARealCamera)
{
    // One listed device is the test pattern alone and counts; from two up the last one is dropped,
    // so 3 gives 2 and 6 gives 5.
    const std::pair<int, int> rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 5}};
    for (const auto& [listed, cameras] : rows)
        EXPECT_EQ(CameraDeviceCount(listed), cameras) << listed;
}

// Sizes are read whole ("1280 x 720" is 1280 wide); an entry that is no size counts as an
// empty one.
TEST(DeviceRules, SizeFromListReadsTheEntrysNumbers)
{
    const std::vector<std::string> sizes = {"176 x 144", "",     "640 x 480", "1280 x 720", "1920 x 1080",
                                            "800x600",   "wide", "0 x 0",     "-5 x 10"};
    const struct {
        int index, width, height;
    } rows[] = {{0, 176, 144}, {1, 320, 240}, {2, 640, 480}, {3, 1280, 720}, {4, 1920, 1080}, {5, 800, 600},
                {6, 320, 240}, {7, 320, 240}, {8, 320, 240}, {9, 352, 288},  {-1, 352, 288},  {255, 352, 288}};
    for (const auto& row : rows) {
        int w = 0, h = 0;
        SizeFromList(sizes, row.index, &w, &h);
        EXPECT_EQ(w, row.width) << row.index;
        EXPECT_EQ(h, row.height) << row.index;
    }
    EXPECT_EQ(SizeText(704, 576), "704 x 576");
}

// Each change keeps its own media id and size; none applies before its 10 ms.
TEST(VideoSizeChanges, ChangesWaitTheirDelayAndKeepTheirOwnValues)
{
    // The first push at 1000 is due at 1010 and the second at 1004 is due at 1014, so at 1004 the
    // next is 6 ms away; -1 means nothing is queued.
    qv::ManualClock clock(1000);
    CVideoSizeChanges changes(clock);
    EXPECT_EQ(changes.NextDueIn(), -1);
    changes.Push(17, 1);
    clock.Advance(4);
    changes.Push(18, 0);
    EXPECT_EQ(changes.NextDueIn(), 6);
    EXPECT_TRUE(changes.TakeDue().empty());
    clock.Advance(6);
    auto due = changes.TakeDue();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].mediaId, 17);
    EXPECT_EQ(due[0].sizeType, 1);
    // Only the first change was taken; the second is 4 ms away at 1010.
    EXPECT_EQ(changes.NextDueIn(), 4);
    clock.Advance(4);
    due = changes.TakeDue();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].mediaId, 18);
    EXPECT_EQ(due[0].sizeType, 0);
    EXPECT_EQ(changes.NextDueIn(), -1);
}

// Across the tick's wrap the delay still counts.
TEST(VideoSizeChanges, DelayCountsAcrossTheTickWrap)
{
    // The push is due 10 ticks later, which wraps past 0xFFFFFFFF to 4; after 9 ticks the clock
    // reads 3 and nothing is due, after 10 it reads 4 and the change is due.
    qv::ManualClock clock(0xFFFFFFFAu);
    CVideoSizeChanges changes(clock);
    changes.Push(4, 1);
    clock.Advance(9);
    EXPECT_TRUE(changes.TakeDue().empty());
    clock.Advance(1);
    EXPECT_EQ(changes.TakeDue().size(), 1u);
}
