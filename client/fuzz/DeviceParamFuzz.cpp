// A member's device-settings answer and a chair's settings record as they arrive: the
// answer is read whole (its input padded or cut to the answer's size), built again from
// what was read and read back; the record is held to its ranges.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/devices/DeviceParamAnswer.h"
#include "client/devices/DeviceRules.h"

namespace {

// Aborts on a failed check so the fuzzer records the input as a crash.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void ReadAnswer(const std::uint8_t* data, std::size_t size)
{
    // The body is always exactly kDeviceParamAnswerSize bytes, a short input padded with zeros and
    // a long one cut, so the parse must succeed on any input.
    std::vector<BYTE> body(kDeviceParamAnswerSize, 0);
    std::memcpy(body.data(), data, std::min<std::size_t>(size, body.size()));
    ST_DEVICE_PARAM_ANSWER answer;
    Check(ParseDeviceParamAnswer(body.data(), static_cast<int>(body.size()), &answer));
    // Each camera's input and size lists keep within the answer's limits, and each listed size
    // yields a positive width and height with an entry at most 128 long.
    for (std::size_t i = 0; i < kMaxCameras; ++i) {
        Check(answer.names.inputs[i].size() <= kAnswerMaxInputs);
        Check(answer.names.sizes[i].size() <= kAnswerMaxSizes);
        const auto& sizes = answer.names.sizes[i];
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            int width = 0, height = 0;
            SizeFromList(sizes, static_cast<int>(k), &width, &height);
            Check(width > 0 && height > 0 && sizes[k].size() <= 128);
        }
    }
    // Building again from the parsed config and names must give the fixed size, and parsing that
    // must return the same config byte for byte; the video device list may shrink but never grow.
    const std::vector<BYTE> again = BuildDeviceParamAnswer(answer.config, answer.names, kMaxCameras);
    Check(again.size() == static_cast<std::size_t>(kDeviceParamAnswerSize));
    ST_DEVICE_PARAM_ANSWER back;
    Check(ParseDeviceParamAnswer(again.data(), static_cast<int>(again.size()), &back));
    Check(std::memcmp(&back.config, &answer.config, sizeof(ST_DEVICE_CONFIG)) == 0);
    Check(back.names.videoDevices.size() <= answer.names.videoDevices.size());
    // Any other size is refused.
    Check(!ParseDeviceParamAnswer(data, static_cast<int>(std::min<std::size_t>(size, kDeviceParamAnswerSize - 1)),
                                  &back));
}

void ReadSettings(const std::uint8_t* data, std::size_t size)
{
    // Inputs shorter than one config record are skipped; longer ones use only its leading bytes.
    if (size < sizeof(ST_DEVICE_CONFIG))
        return;
    ST_DEVICE_CONFIG config;
    std::memcpy(&config, data, sizeof(config));
    // Small fixed limits make the clamping testable: each index must end below its count, e.g. two
    // audio capture devices leave bAudioCapture 0 or 1.
    ST_DEVICE_LIMITS limits;
    limits.audioCaptureCount = 2;
    limits.audioPlayCount = 1;
    limits.audioFormatCount = 3;
    limits.audioCodecIds = {2, 6, 9};
    limits.videoDeviceCount = 1;
    limits.levelCount = 5;
    ClampDeviceConfig(config, limits);
    Check(config.bAudioCapture < 2 && config.bAudioPlayer < 1 && config.bAudioFormat < 3);
    Check(config.bVideoCount <= kMaxCameras && config.bCapture < kMaxCameras);
    for (const ST_CAMERA_CONFIG& camera : config.camera) {
        Check(camera.bFrameRate >= 1 && camera.bFrameRate <= 50);
        Check(camera.bLevelSelect >= 1 && camera.bLevelSelect <= 5 && camera.wMaxBitrate <= 5);
        Check(camera.bCommPort <= 4 && camera.bCameraType <= 7 && camera.bNetStatus <= kNetMuchLoss);
    }
}

}  // namespace

// Each input is read both as an answer and as a settings record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReadAnswer(data, size);
    ReadSettings(data, size);
    return 0;
}
