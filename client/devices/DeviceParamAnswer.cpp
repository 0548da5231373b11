/*
 * Lays out and reads the fixed-size device answer: the raw configuration bytes at offset 0, then
 * fixed areas of NUL-separated names. BuildDeviceParamAnswer zero-fills the whole body, copies the
 * record in and fills each area through PutNames. ParseDeviceParamAnswer copies the record back
 * and splits each area with GetNames. Both sides use the one offset table below, so moving an area
 * changes writer and reader alike.
 */
#include "client/devices/DeviceParamAnswer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct Area {
    int offset;
    int size;
};

// The areas sit end to end: 87..487 and 487..587, then four 250-byte input areas up to 1587 and
// four 128-byte size areas up to 2099. Three 250-byte audio areas follow and end at 2849, the
// body's size.
constexpr Area kVideoDevices{87, 400};
constexpr Area kEncoders{487, 100};
constexpr int kInputsOffset = 587;
constexpr int kInputsSize = 250;
constexpr int kSizesOffset = 1587;
constexpr int kSizesSize = 128;
constexpr Area kAudioCapture{2099, 250};
constexpr Area kAudioPlay{2349, 250};
constexpr Area kAudioFormats{2599, 250};

Area InputsOf(int camera)
{
    return {kInputsOffset + camera * kInputsSize, kInputsSize};
}

Area SizesOf(int camera)
{
    return {kSizesOffset + camera * kSizesSize, kSizesSize};
}

// Writes names while used + length + extra <= limit; empty names are skipped.
void PutNames(std::vector<BYTE>& body, Area area, const std::vector<std::string>& names, int extra, int limit)
{
    int used = 0;
    for (const std::string& name : names) {
        const int length = static_cast<int>(name.size());
        // An empty name would leave a zero byte where the next name should start, and the reader
        // takes that as the end of the list.
        if (length == 0)
            continue;
        // Stops at the first name that does not fit, so shorter names after it are never tried.
        if (used + length + extra > limit)
            break;
        std::memcpy(body.data() + area.offset + used, name.data(), name.size());
        // The +1 leaves a zero byte of the pre-zeroed body after each name as its terminator. With
        // limit 398 and extra 2, a 5-character name at used 0 passes (7 <= 398), and the next name
        // starts at 6.
        used += length + 1;
    }
}

std::vector<std::string> GetNames(const BYTE* data, Area area, std::size_t most)
{
    std::vector<std::string> names;
    const char* at = reinterpret_cast<const char*>(data + area.offset);
    std::size_t left = static_cast<std::size_t>(area.size);
    // A zero byte where a name would start ends the list, as do the area's end and reaching `most`
    // names.
    while (left > 0 && *at != '\0' && names.size() < most) {
        // A name the sender did not end inside its area ends with the area.
        const std::size_t length = strnlen(at, left);
        names.emplace_back(at, length);
        // A 10-byte area holding ten letters and no NUL gives length 10 and step min(11, 10) = 10,
        // which leaves 0, so the loop ends with one name.
        const std::size_t step = std::min(length + 1, left);
        at += step;
        left -= step;
    }
    return names;
}

// Used as `most` for lists that have no count limit of their own.
constexpr std::size_t kAny = 0x7FFFFFFF;

}  // namespace

std::vector<BYTE> BuildDeviceParamAnswer(const ST_DEVICE_CONFIG& config, const ST_DEVICE_NAMES& names, int cameras)
{
    std::vector<BYTE> body(kDeviceParamAnswerSize, 0);
    std::memcpy(body.data(), &config, sizeof(config));
    PutNames(body, kVideoDevices, names.videoDevices, 2, 398);
    PutNames(body, kEncoders, names.encoders, 2, 98);
    // Only the areas of cameras below `cameras`, capped at kMaxCameras, get names. The rest stay
    // zero and read back as empty lists.
    for (int i = 0; i < std::min(cameras, kMaxCameras); ++i) {
        PutNames(body, InputsOf(i), names.inputs[static_cast<std::size_t>(i)], 2, 248);
        PutNames(body, SizesOf(i), names.sizes[static_cast<std::size_t>(i)], 2, 126);
    }
    PutNames(body, kAudioCapture, names.audioCapture, 0, 248);
    PutNames(body, kAudioPlay, names.audioPlay, 2, 248);
    std::vector<std::string> formats;
    for (const auto& [id, name] : names.audioFormats) {
        char digits[8];
        // A BYTE id always prints as exactly three digits: id 6 with name "X" becomes "006X".
        std::snprintf(digits, sizeof(digits), "%03d", id);
        formats.push_back(digits + name);
    }
    // The three digits are counted apart from the name.
    int used = 0;
    for (const std::string& entry : formats) {
        const int length = static_cast<int>(entry.size()) - 3;
        // This check equals used + entry.size() > 248, the same room rule as PutNames with extra
        // 0.
        if (used + length + 3 > 248)
            break;
        std::memcpy(body.data() + kAudioFormats.offset + used, entry.data(), entry.size());
        used += static_cast<int>(entry.size()) + 1;
    }
    return body;
}

bool ParseDeviceParamAnswer(const BYTE* data, int size, ST_DEVICE_PARAM_ANSWER* answer)
{
    if (data == nullptr || size != kDeviceParamAnswerSize)
        return false;
    ST_DEVICE_PARAM_ANSWER parsed;
    std::memcpy(&parsed.config, data, sizeof(parsed.config));
    ST_DEVICE_NAMES& n = parsed.names;
    n.videoDevices = GetNames(data, kVideoDevices, kAny);
    n.encoders = GetNames(data, kEncoders, kAny);
    // Areas of cameras the member does not have are empty.
    for (std::size_t i = 0; i < kMaxCameras; ++i) {
        n.inputs[i] = GetNames(data, InputsOf(static_cast<int>(i)), kAnswerMaxInputs);
        n.sizes[i] = GetNames(data, SizesOf(static_cast<int>(i)), kAnswerMaxSizes);
    }
    n.audioCapture = GetNames(data, kAudioCapture, kAny);
    n.audioPlay = GetNames(data, kAudioPlay, kAny);
    for (const std::string& entry : GetNames(data, kAudioFormats, kAny)) {
        // Only the digits the entry has; its name starts after them.
        const std::size_t digits = std::min<std::size_t>(entry.size(), 3);
        int id = 0;
        // Reading stops at the first non-digit, but the name still starts after the first
        // min(size, 3) characters. "006X" gives id 6 and "X"; "12" gives id 12 and an empty name.
        for (std::size_t k = 0; k < digits && entry[k] >= '0' && entry[k] <= '9'; ++k)
            id = id * 10 + (entry[k] - '0');
        n.audioFormats.emplace_back(static_cast<BYTE>(id), entry.substr(digits));
    }
    *answer = std::move(parsed);
    return true;
}
