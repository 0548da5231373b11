#pragma once
// Format negotiation of the capture chain, as a pure function: given what a device lists
// (or, when it cannot list, what it accepts when asked) and the wanted size and rate, it
// walks the YUV chain, the RGB24 chain and the rewrite-with-fallbacks chain in that
// order and names the format to set. The failure texts of each pass come back as lines
// for the caller's log.

#include <functional>
#include <string>
#include <vector>

#include "media/devices/CaptureFormat.h"

struct FormatRequest {
    int width = 0;
    int height = 0;
    int frameRate = 15;  // below 1 counts as 15
};

// What the negotiation knows of a device.
struct DeviceCaps {
    // Whether the device could list its capabilities. A device that cannot skips the
    // YUV and RGB24 chains and is served by the rewrite chain.
    bool listed = true;
    std::vector<CaptureCap> caps;
    // Whether the device takes a format when it is set. Empty: it takes a format when
    // one of `caps` has its compression (and, for RGB, its bit count) and its size.
    std::function<bool(const VideoFormat&)> accepts;
};

enum class NegotiationStep {
    kNone,
    kYuvExact,       // YUV chain pass 1: wanted size, preferred family
    kYuvAnySize,     // pass 2: any capability forced to the wanted size, preferred family
    kYuvSixFormats,  // pass 3: wanted size, one of the six YUV formats
    kYuvAnyFormat,   // pass 4: wanted size, any format
    kYuvForced,      // pass 5: any capability forced to the wanted size
    kRgbExact,       // RGB24 chain pass 1
    kRgbForced,      // RGB24 chain pass 2
    kRewrite,        // the current format rewritten, I420/YV12 then the fallback table
};

struct NegotiationResult {
    bool ok = false;
    VideoFormat format;
    NegotiationStep step = NegotiationStep::kNone;
    int fallbacksTried = 0;  // entries of the fallback table the rewrite chain tried
    std::vector<std::string> log;
};

struct FallbackFormat {
    WORD bitCount;
    DWORD compression;
};
// The order the rewrite chain tries after I420 and YV12.
extern const FallbackFormat g_FallbackFormats[8];

NegotiationResult NegotiateFormat(const FormatRequest& request, const DeviceCaps& device);

// Whether `caps` take `format` (the default acceptance of DeviceCaps).
bool CapsAccept(const std::vector<CaptureCap>& caps, const VideoFormat& format);
