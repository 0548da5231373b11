#pragma once
// The device configuration's rules that need no devices: the ranges every field is held
// to (at ini load and for a chair's TD_SET_PARAM alike), the encode mode a network
// condition asks for, the picture size a size-list entry names, and which listed video
// devices count as cameras.

#include <string>
#include <vector>

#include "client/devices/DeviceConfig.h"

// What the fields are checked against: the engine's device lists and the ini's levels.
struct ST_DEVICE_LIMITS {
    int audioCaptureCount = 0;
    int audioPlayCount = 0;
    int audioFormatCount = 0;
    std::vector<BYTE> audioCodecIds;  // empty: any id is taken
    int videoDeviceCount = 0;         // cameras, as CameraDeviceCount gives them
    int levelCount = 1;               // bit-rate levels in the ini, 0..kMaxLevels
};

// Holds every field to its range; out-of-range values take the ini default.
void ClampDeviceConfig(ST_DEVICE_CONFIG& config, const ST_DEVICE_LIMITS& limits);
void ClampCameraConfig(ST_CAMERA_CONFIG& camera, int levelCount);

// The forward-error-correction setting for a network condition: none, or 12 data
// packets with 3, 6 or 12 repair packets.
struct ST_ENCODE_MODE {
    BOOL bFEC;
    int k;
    int m;
};
ST_ENCODE_MODE EncodeModeFor(BYTE netStatus);

// The engine lists the test-pattern camera last, after the real ones: it is a camera
// only when there is no real one.
int CameraDeviceCount(int listedDevices);

// A camera's picture-size list entry as "%d x %d".
std::string SizeText(int width, int height);
// Width and height of entry `index`, read as "%d x %d": no entry gives 352 x 288, an empty
// one or one that is not a size 320 x 240.
void SizeFromList(const std::vector<std::string>& sizes, int index, int* width, int* height);

// The settings the dialog's restore-defaults button puts into an edit copy: the audio
// devices and switches, and every camera below its number of cameras. The camera
// count, the selected camera and the TCP setting stay.
void RestoreDefaultConfig(ST_DEVICE_CONFIG& config);

// The sizes tried, in order, when a camera does not start with its own.
struct ST_FALLBACK_SIZE {
    int width;
    int height;
};
constexpr ST_FALLBACK_SIZE kFallbackSizes[] = {{176, 144}, {320, 240}, {352, 288}, {640, 480},
                                               {704, 576}, {720, 576}, {800, 600}};
constexpr int kFallbackWaitMs = 200;
