#pragma once
// The body of TD_RESP_PARAM (2,849 bytes): a member's device configuration followed by
// the names of its devices, each list an area of NUL-terminated texts one after another
// that an empty text or the area's end closes. Building takes each list's names in order
// and stops at the first that no longer fits its area; reading never reads past an area,
// however the body was made.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "client/devices/DeviceConfig.h"

// The device names a member's answer carries.
struct ST_DEVICE_NAMES {
    std::vector<std::string> videoDevices;
    std::vector<std::string> encoders;
    std::vector<std::string> audioCapture;
    std::vector<std::string> audioPlay;
    std::vector<std::pair<BYTE, std::string>> audioFormats;  // codec id, name
    // Per camera: capture inputs (at most 6) and picture sizes as "%d x %d" (at most 7).
    std::array<std::vector<std::string>, kMaxCameras> inputs;
    std::array<std::vector<std::string>, kMaxCameras> sizes;
};

struct ST_DEVICE_PARAM_ANSWER {
    ST_DEVICE_CONFIG config{};
    ST_DEVICE_NAMES names;
};

constexpr int kDeviceParamAnswerSize = 2849;
constexpr int kAnswerMaxInputs = 6;
constexpr int kAnswerMaxSizes = 7;

// The body for our configuration and names; camera areas for cameras 0..cameras-1 (at
// most four). Always kDeviceParamAnswerSize bytes.
std::vector<BYTE> BuildDeviceParamAnswer(const ST_DEVICE_CONFIG& config, const ST_DEVICE_NAMES& names, int cameras);

// False unless the body is exactly kDeviceParamAnswerSize bytes. A format entry is its
// codec id as three digits and its name; an entry shorter than that keeps the digits it
// has and an empty name.
bool ParseDeviceParamAnswer(const BYTE* data, int size, ST_DEVICE_PARAM_ANSWER* answer);
