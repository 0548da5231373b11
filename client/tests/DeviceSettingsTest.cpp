// The device settings that travel between members and the dialog's defaults, without
// widgets: the restore-defaults values, and the TD_RESP_PARAM body as it is built (each
// list stops at the first name that no longer fits its area) and read (never past an
// area).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/devices/DeviceParamAnswer.h"
#include "client/devices/DeviceRules.h"

namespace {

// The text at offset in a body, up to its NUL.
std::string TextAt(const std::vector<BYTE>& body, int offset)
{
    return std::string(reinterpret_cast<const char*>(body.data() + offset));
}

ST_DEVICE_CONFIG SampleConfig()
{
    ST_DEVICE_CONFIG config{};
    std::memset(&config, 0xEE, sizeof(config));
    config.bVideoCount = 2;
    config.bCapture = 1;
    config.bUseTCP = 1;
    return config;
}

}  // namespace

// Every value restore-defaults writes, for the cameras below the camera count only; the
// count, the selected camera and the TCP setting stay as they were.
TEST(DeviceSettings, RestoreDefaultsWritesTheDefaultsOfAudioAndOfEachCamera)
{
    ST_DEVICE_CONFIG config = SampleConfig();
    RestoreDefaultConfig(config);
    const struct {
        const char* field;
        int value, expected;
    } audio[] = {{"capture", config.bAudioCapture, 0},
                 {"player", config.bAudioPlayer, 0},
                 {"format", config.bAudioFormat, 2},
                 {"codec", config.bAudioFormatID, 6},
                 {"auto volume", config.bAutoVolume, 0},
                 {"silence", config.bVAD, 1},
                 {"packet loss", config.bHighLost, 0},
                 {"echo", config.bAEC, 1},
                 {"noise", config.bANS, 1},
                 {"gain", config.bAGC, 0},
                 {"local play", config.bLocalPlay, 0},
                 {"cameras", config.bVideoCount, 2},
                 {"selected", config.bCapture, 1},
                 {"tcp", config.bUseTCP, 1}};
    for (const auto& row : audio)
        EXPECT_EQ(row.value, row.expected) << row.field;
    for (int i = 0; i < 2; ++i) {
        const ST_CAMERA_CONFIG& c = config.camera[i];
        const struct {
            const char* field;
            int value, expected;
        } camera[] = {{"input", c.bInput, 255},
                      {"size", c.bSize, 1},
                      {"encoder", c.bCodec, 2},
                      {"encode mode", c.bEncodeMode, 1},
                      {"frame rate", c.bFrameRate, 15},
                      {"key interval", c.bKeyInterval, 15},
                      {"level", c.bLevelSelect, 5},
                      {"second rate", c.wSecondBitRate, 0},
                      {"second quality", c.bSecondQuality, 60},
                      {"first rate", c.wFirstBitRate, 0},
                      {"first quality", c.bFirstQuality, 81},
                      {"max level", c.wMaxBitrate, 5},
                      {"port", c.bCommPort, 0},
                      {"protocol", c.bCameraType, 0},
                      {"network", c.bNetStatus, 0}};
        for (const auto& row : camera)
            EXPECT_EQ(row.value, row.expected) << "camera " << i << " " << row.field;
    }
    for (int i = 2; i < kMaxCameras; ++i)
        EXPECT_EQ(config.camera[i].bFrameRate, 0xEE) << "camera " << i << " is beyond the count";
}

// The areas at their offsets, each list cut where its limit says: nine 40-character
// capture names give six (6 x 41 = 246 bytes), empty names are left out, formats carry
// their id as three digits, and only the member's cameras have input and size areas.
TEST(DeviceSettings, AnswerListsEachAreaUpToItsLimit)
{
    const ST_DEVICE_CONFIG config = SampleConfig();
    ST_DEVICE_NAMES names;
    for (int i = 0; i < 9; ++i)
        names.audioCapture.push_back(std::string(39, 'a') + char('1' + i));
    names.audioPlay = {"", "Speakers", "Headset"};
    names.audioFormats = {{6, "Speex"}, {2, "G.711"}};
    names.videoDevices = {"USB Camera", "HD Webcam"};
    names.encoders = {"H.264"};
    names.inputs = {{{"Camera 1"}, {"Composite", "S-Video"}, {"Never sent"}, {}}};
    names.sizes = {{{"176 x 144", "1280 x 720"}, {"320 x 240"}, {"640 x 480"}, {}}};

    const std::vector<BYTE> body = BuildDeviceParamAnswer(config, names, 2);
    ASSERT_EQ(body.size(), 2849u);
    EXPECT_EQ(std::memcmp(body.data(), &config, 87), 0);
    const struct {
        int offset;
        const char* text;
    } texts[] = {{87, "USB Camera"},  {98, "HD Webcam"},    {108, ""},           {487, "H.264"},
                 {587, "Camera 1"},   {837, "Composite"},   {847, "S-Video"},    {1087, ""},
                 {1587, "176 x 144"}, {1597, "1280 x 720"}, {1715, "320 x 240"}, {1843, ""},
                 {2349, "Speakers"},  {2358, "Headset"},    {2599, "006Speex"},  {2608, "002G.711"}};
    for (const auto& row : texts)
        EXPECT_EQ(TextAt(body, row.offset), row.text) << row.offset;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(TextAt(body, 2099 + 41 * i), names.audioCapture[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(body[2099 + 246], 0) << "the seventh name would need 41 more bytes";

    // Sizes of ten characters: eleven would fit the 126 bytes, the reader keeps seven.
    ST_DEVICE_NAMES many;
    many.sizes[0].assign(20, "1280 x 720");
    many.inputs[0].assign(20, "Input");
    ST_DEVICE_PARAM_ANSWER read;
    const std::vector<BYTE> full = BuildDeviceParamAnswer(config, many, 1);
    EXPECT_EQ(TextAt(full, 1587 + 11 * 10), "1280 x 720");
    EXPECT_EQ(full[1587 + 11 * 11], 0);
    ASSERT_TRUE(ParseDeviceParamAnswer(full.data(), 2849, &read));
    EXPECT_EQ(read.names.sizes[0].size(), 7u);
    EXPECT_EQ(read.names.inputs[0].size(), 6u);
}

TEST(DeviceSettings, AnswerReadsBackWhatWasBuilt)
{
    ST_DEVICE_NAMES names;
    names.audioCapture = {"Microphone"};
    names.audioPlay = {"Speakers"};
    names.audioFormats = {{6, "Speex"}, {9, "G.722"}};
    names.videoDevices = {"USB Camera", "HD Webcam"};
    names.encoders = {"MPEG-4", "H.264"};
    names.inputs[0] = {"Camera 1"};
    names.inputs[1] = {"Composite", "S-Video"};
    names.sizes[1] = {"1280 x 720"};
    const ST_DEVICE_CONFIG config = SampleConfig();
    ST_DEVICE_PARAM_ANSWER read;
    ASSERT_TRUE(ParseDeviceParamAnswer(BuildDeviceParamAnswer(config, names, 2).data(), 2849, &read));
    EXPECT_EQ(std::memcmp(&read.config, &config, 87), 0);
    EXPECT_EQ(read.names.audioCapture, names.audioCapture);
    EXPECT_EQ(read.names.audioPlay, names.audioPlay);
    EXPECT_EQ(read.names.audioFormats, names.audioFormats);
    EXPECT_EQ(read.names.videoDevices, names.videoDevices);
    EXPECT_EQ(read.names.encoders, names.encoders);
    EXPECT_EQ(read.names.inputs, names.inputs);
    EXPECT_EQ(read.names.sizes, names.sizes);
}

// Only whole answers; format entries too short for their three digits keep the digits
// they have and no name; names that fill their area end with it.
TEST(DeviceSettings, AnswerReaderStaysInsideEachArea)
{
    std::vector<BYTE> body(2849, 0);
    ST_DEVICE_PARAM_ANSWER read;
    EXPECT_FALSE(ParseDeviceParamAnswer(body.data(), 2848, &read));
    EXPECT_FALSE(ParseDeviceParamAnswer(nullptr, 2849, &read));
    body.push_back(0);
    EXPECT_FALSE(ParseDeviceParamAnswer(body.data(), 2850, &read));
    body.pop_back();

    const char formats[] =
        "006Speex\0"
        "0\0"
        "06\0"
        "x12\0"
        "009";
    std::memcpy(body.data() + 2599, formats, sizeof(formats));
    std::memset(body.data() + 87, 'V', 400);    // video names without an end
    std::memset(body.data() + 2349, 'P', 250);  // playback names without an end
    ASSERT_TRUE(ParseDeviceParamAnswer(body.data(), 2849, &read));
    const std::vector<std::pair<BYTE, std::string>> expected = {{6, "Speex"}, {0, ""}, {6, ""}, {0, ""}, {9, ""}};
    EXPECT_EQ(read.names.audioFormats, expected);
    ASSERT_EQ(read.names.videoDevices.size(), 1u);
    EXPECT_EQ(read.names.videoDevices[0], std::string(400, 'V'));
    EXPECT_TRUE(read.names.encoders.empty()) << "the encoder area is its own";
    ASSERT_EQ(read.names.audioPlay.size(), 1u);
    EXPECT_EQ(read.names.audioPlay[0].size(), 250u);
}
