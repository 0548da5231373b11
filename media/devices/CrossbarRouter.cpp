/*
 * Maps a V4L2 device's tuner and camera inputs to connector types and selects inputs through them.
 * The constructor enumerates the inputs once into m_routes, each pairing a V4L2 input number with
 * a type guessed from the input's name. The getters and SetInputIndex take indexes into m_routes,
 * not V4L2 input numbers. A device whose inputs all come out USB-typed gets no routes and a
 * failing result.
 */
#include "media/devices/CrossbarRouter.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr int kVideoTuner = 1, kVideoComposite = 2, kVideoSVideo = 3, kVideoRgb = 4, kVideoYRYBY = 5,
              kVideoSerialDigital = 6, kVideoParallelDigital = 7, kVideo1394 = 10, kVideoUsb = 11;

// Names are matched by substring after lowercasing, and the first hint in kHints wins, so a name
// such as "Composite/S-Video" counts as composite.
struct NameHint {
    const char* word;
    int type;
};
// Words of V4L2 input names, in the order they are looked for.
const NameHint kHints[] = {
    {"composite", kVideoComposite}, {"cvbs", kVideoComposite},    {"s-video", kVideoSVideo},
    {"svideo", kVideoSVideo},       {"s video", kVideoSVideo},    {"component", kVideoYRYBY},
    {"ypbpr", kVideoYRYBY},         {"sdi", kVideoSerialDigital}, {"hdmi", kVideoParallelDigital},
    {"dvi", kVideoParallelDigital}, {"vga", kVideoRgb},           {"rgb", kVideoRgb},
    {"1394", kVideo1394},           {"firewire", kVideo1394},     {"tuner", kVideoTuner},
    {"television", kVideoTuner},
};

}  // namespace

const char* CCrossbarRouter::ConnectorName(int type)
{
    // Video connector types run from 1 to 13 and audio types from 4096 to 4105; any other value, 0
    // included, names as Unknown.
    switch (type) {
    case 1: return "Video Tuner";
    case 2: return "Video Composite";
    case 3: return "Video SVideo";
    case 4: return "Video RGB";
    case 5: return "Video YRYBY";
    case 6: return "Video SerialDigital";
    case 7: return "Video ParallelDigital";
    case 8: return "Video SCSI";
    case 9: return "Video AUX";
    case 10: return "Video 1394";
    case 11: return "Video USB";
    case 12: return "Video Decoder";
    case 13: return "Video Encoder";
    case 4096: return "Audio Tuner";
    case 4097: return "Audio Line";
    case 4098: return "Audio Mic";
    case 4099: return "Audio AESDigital";
    case 4100: return "Audio SPDIFDigital";
    case 4101: return "Audio SCSI";
    case 4102: return "Audio AUX";
    case 4103: return "Audio 1394";
    case 4104: return "Audio USB";
    case 4105: return "Audio Decoder";
    default: return "Unknown";
    }
}

int CCrossbarRouter::ConnectorType(unsigned v4l2Type, const std::string& name)
{
    // A tuner input is a tuner whatever its name says.
    if (v4l2Type == V4L2_INPUT_TYPE_TUNER)
        return kVideoTuner;
    std::string lower = name;
    // "S-Video 1" becomes "s-video 1" and matches the s-video hint, giving type 3.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& hint : kHints)
        if (lower.find(hint.word) != std::string::npos)
            return hint.type;
    // A sensor input ("Camera 1"): what a USB camera offers.
    return kVideoUsb;
}

CCrossbarRouter::CCrossbarRouter(IV4l2Io& io, int fd, int* result) : m_io(io), m_fd(fd)
{
    bool analog = false;
    // Enumeration stops at the first index VIDIOC_ENUMINPUT rejects, or after 64. Inputs of other
    // types are skipped, so route indexes can differ from V4L2 input numbers.
    for (unsigned i = 0; i < 64; ++i) {
        v4l2_input input{};
        input.index = i;
        if (m_io.Ioctl(m_fd, VIDIOC_ENUMINPUT, &input) != 0)
            break;
        if (input.type != V4L2_INPUT_TYPE_TUNER && input.type != V4L2_INPUT_TYPE_CAMERA)
            continue;
        const std::string name(reinterpret_cast<const char*>(input.name),
                               strnlen(reinterpret_cast<const char*>(input.name), sizeof input.name));
        const int type = ConnectorType(input.type, name);
        m_routes.push_back(Route{i, type});
        // analog becomes true as soon as one input is typed as something other than USB.
        analog = analog || type != kVideoUsb;
    }
    // A device with only USB-typed inputs has nothing to route. Its routes are dropped, so the
    // count is 0 and every indexed call fails.
    if (!analog)
        m_routes.clear();
    if (result)
        *result = analog ? kOk : kFail;
}

int CCrossbarRouter::GetInputCount(int* count) const
{
    if (!count)
        return kPointer;
    *count = static_cast<int>(m_routes.size());
    return kOk;
}

int CCrossbarRouter::GetInputType(int index, int* type) const
{
    if (!type)
        return kPointer;
    if (index < 0 || index >= static_cast<int>(m_routes.size()))
        return kFail;
    *type = m_routes[static_cast<std::size_t>(index)].connectorType;
    return kOk;
}

int CCrossbarRouter::GetInputName(int index, char* buffer, int size) const
{
    if (index < 0 || index >= static_cast<int>(m_routes.size()) || !buffer || size <= 0)
        return kFail;
    const char* name = ConnectorName(m_routes[static_cast<std::size_t>(index)].connectorType);
    // The copy is cut to size - 1 bytes and always terminated: size 6 with "Video Composite" gives
    // "Video".
    const std::size_t n = std::min(std::strlen(name), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
    return kOk;
}

int CCrossbarRouter::SetInputIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_routes.size()))
        return kFail;
    // The route's V4L2 input number, not its index, is what VIDIOC_S_INPUT receives.
    int input = static_cast<int>(m_routes[static_cast<std::size_t>(index)].input);
    if (m_io.Ioctl(m_fd, VIDIOC_S_INPUT, &input) != 0)
        return kFail;
    // m_lastRouted changes only after the driver accepts the input.
    m_lastRouted = index;
    return kOk;
}
