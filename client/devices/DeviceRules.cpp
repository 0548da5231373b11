/*
 * Holds a device record to its valid ranges and supplies small rules that need no engine.
 * ClampDeviceConfig checks the audio fields against the engine's counts and codec ids and turns
 * each switch into 0 or 1. It then runs ClampCameraConfig over every camera slot. The remaining
 * functions map a network status to FEC counts, count cameras, convert picture sizes to and from
 * list text, and reset an edit copy to defaults.
 */
#include "client/devices/DeviceRules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

BYTE Switch(BYTE value)
{
    // Any nonzero value becomes 1, so 7 reads as on.
    return value ? 1 : 0;
}

BYTE IndexBelow(BYTE value, int count)
{
    // A count of 0 sends every index to 0.
    return value < count ? value : 0;
}

BYTE InRange(BYTE value, int low, int high, BYTE fallback)
{
    return value >= low && value <= high ? value : fallback;
}

}  // namespace

void ClampCameraConfig(ST_CAMERA_CONFIG& camera, int levelCount)
{
    // The count is first brought into 0..kMaxLevels, so the checks below never allow a level
    // beyond the value table.
    levelCount = std::clamp(levelCount, 0, kMaxLevels);
    camera.bSize = InRange(camera.bSize, 0, 6, 1);
    camera.bCodec = InRange(camera.bCodec, kEncoderMpeg4Vbr, kEncoderH264Cbr, kEncoderMpeg4Vbr);
    camera.bEncodeMode = InRange(camera.bEncodeMode, 0, 1, 1);
    camera.bFrameRate = InRange(camera.bFrameRate, 1, 50, 15);
    camera.bKeyInterval = InRange(camera.bKeyInterval, 1, 255, 15);
    // With no levels the range is still 1..1, so the selection falls back to 1.
    camera.bLevelSelect = InRange(camera.bLevelSelect, 1, std::max(levelCount, 1), 1);
    // The maximum level indexes the level value table.
    if (camera.wMaxBitrate > levelCount)
        camera.wMaxBitrate = 0;
    camera.bCommPort = InRange(camera.bCommPort, 0, 4, 0);
    camera.bCameraType = InRange(camera.bCameraType, 0, 7, 0);
    camera.bNetStatus = InRange(camera.bNetStatus, kNetNone, kNetMuchLoss, kNetNone);
}

void ClampDeviceConfig(ST_DEVICE_CONFIG& config, const ST_DEVICE_LIMITS& limits)
{
    config.bAudioCapture = IndexBelow(config.bAudioCapture, limits.audioCaptureCount);
    config.bAudioPlayer = IndexBelow(config.bAudioPlayer, limits.audioPlayCount);
    config.bAudioFormat = IndexBelow(config.bAudioFormat, limits.audioFormatCount);
    const auto& ids = limits.audioCodecIds;
    // An empty id list accepts any id. Otherwise an id the engine does not offer becomes 6.
    if (!ids.empty() && std::find(ids.begin(), ids.end(), config.bAudioFormatID) == ids.end())
        config.bAudioFormatID = 6;
    for (BYTE* flag : {&config.bAutoVolume, &config.bVAD, &config.bHighLost, &config.bAEC, &config.bANS, &config.bAGC,
                       &config.bLocalPlay, &config.bUseTCP})
        *flag = Switch(*flag);
    // The result never exceeds kMaxCameras.
    config.bVideoCount =
        static_cast<BYTE>(std::min(std::max<int>(config.bVideoCount, limits.videoDeviceCount), kMaxCameras));
    // The first selection is always reset, whether it was stored or received.
    config.bFirstSel = 0;
    if (config.bCapture > kMaxCameras - 1)
        config.bCapture = kMaxCameras - 1;
    // Every slot in the array is clamped, including those at or above bVideoCount.
    for (ST_CAMERA_CONFIG& camera : config.camera)
        ClampCameraConfig(camera, limits.levelCount);
}

ST_ENCODE_MODE EncodeModeFor(BYTE netStatus)
{
    switch (netStatus) {
    // Some loss gives FEC on with 12 data and 6 repair packets. Any status not listed, kNetNone
    // included, gives FEC off.
    case kNetLittleLoss: return {TRUE, 12, 3};
    case kNetSomeLoss: return {TRUE, 12, 6};
    case kNetMuchLoss: return {TRUE, 12, 12};
    default: return {FALSE, 0, 0};
    }
}

int CameraDeviceCount(int listedDevices)
{
    if (listedDevices <= 0)
        return 0;
    // The last listed device is the test pattern. So 3 listed give 2 cameras, 1 listed gives 1
    // (the test pattern alone), and 0 or a negative count gives 0.
    return listedDevices > 1 ? listedDevices - 1 : 1;
}

std::string SizeText(int width, int height)
{
    char text[36];
    std::snprintf(text, sizeof(text), "%d x %d", width, height);
    return text;
}

void SizeFromList(const std::vector<std::string>& sizes, int index, int* width, int* height)
{
    // An index outside the list, negative included, yields 352 x 288.
    if (index < 0 || index >= static_cast<int>(sizes.size())) {
        *width = 352;
        *height = 288;
        return;
    }
    const std::string& item = sizes[static_cast<std::size_t>(index)];
    if (item.empty()) {
        *width = 320;
        *height = 240;
        return;
    }
    // Sizes of four digits are common ("1280 x 720"): read both numbers whole.
    int w = 0, h = 0;
    // "1280 x 720" yields 1280 and 720. Text that does not give two positive numbers, such as
    // "abc" or "0 x 480", yields 320 x 240.
    if (std::sscanf(item.c_str(), "%d x %d", &w, &h) != 2 || w <= 0 || h <= 0) {
        w = 320;
        h = 240;
    }
    *width = w;
    *height = h;
}

void RestoreDefaultConfig(ST_DEVICE_CONFIG& config)
{
    config.bAudioCapture = 0;
    config.bAudioPlayer = 0;
    config.bAudioFormat = 2;
    config.bAudioFormatID = 6;
    config.bAutoVolume = 0;
    config.bVAD = 1;
    config.bHighLost = 0;
    config.bAEC = 1;
    config.bANS = 1;
    config.bAGC = 0;
    config.bLocalPlay = 0;
    // Only cameras below bVideoCount, and never beyond kMaxCameras, are reset. bUseTCP,
    // bVideoCount, bCapture and bFirstSel keep their values.
    for (int i = 0; i < config.bVideoCount && i < kMaxCameras; ++i) {
        ST_CAMERA_CONFIG& c = config.camera[i];
        c.bInput = kNoInput;
        c.bSize = 1;
        c.bCodec = kEncoderH264Vbr;
        c.bEncodeMode = 1;
        c.bFrameRate = 15;
        c.bKeyInterval = 15;
        c.bLevelSelect = 5;
        c.wSecondBitRate = 0;
        c.bSecondQuality = 60;
        c.wFirstBitRate = 0;
        c.bFirstQuality = 81;
        c.wMaxBitrate = 5;
        c.bCommPort = 0;
        c.bCameraType = 0;
        c.bNetStatus = kNetNone;
    }
}
