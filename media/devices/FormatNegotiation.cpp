/*
 * Picks a capture format for a requested size and rate by trying candidate formats, in a fixed
 * order, against a device. Negotiation holds the request, the device and one result. Run tries the
 * YUV passes, then the RGB24 passes, then the rewrite chain. Every candidate goes through Try,
 * which asks the device's accepts callback or, when there is none, CapsAccept over the listed
 * capabilities. The first accepted candidate is stored with its step and ends the search. Each
 * pass that fails adds its fixed text to the result's log.
 */
#include "media/devices/FormatNegotiation.h"

#include <cstdio>

// Rewrite tries these in table order, after its I420/YV12 attempt for narrow requests. The two
// BI_RGB entries differ only in bit count.
const FallbackFormat g_FallbackFormats[8] = {
    {16, kFourCC_YUY2}, {16, kFourCC_UYVY}, {12, kFourCC_I420},
    {12, kFourCC_YV12}, {16, kFourCC_IYUV},  // 16 bits, as the table has always said
    {16, kFourCC_YUYV}, {24, BI_RGB},       {32, BI_RGB},
};

namespace {

// The three 4:2:0 FourCCs. PreferredFamily favours these for requests narrower than 640.
bool IsSmallFamily(DWORD c)
{
    return c == kFourCC_I420 || c == kFourCC_YV12 || c == kFourCC_IYUV;
}
// The three packed 4:2:2 FourCCs. PreferredFamily favours these for requests 640 or wider.
bool IsLargeFamily(DWORD c)
{
    return c == kFourCC_YUY2 || c == kFourCC_YUYV || c == kFourCC_UYVY;
}
bool IsSixYuv(DWORD c)
{
    return IsSmallFamily(c) || IsLargeFamily(c);
}

class Negotiation {
public:
    // A rate below 1 becomes 15 before the frame time is derived, so every candidate carries a
    // frame time for at least 1 fps.
    Negotiation(const FormatRequest& request, const DeviceCaps& device) : m_request(request), m_device(device)
    {
        m_rate = request.frameRate < 1 ? 15 : request.frameRate;
        m_frameTime = FrameTimeFromRate(m_rate);
    }

    // An unlisted device goes straight to Rewrite. A listed device falls through to Rewrite when
    // both chains fail. Rewrite builds its candidates from the request alone.
    NegotiationResult Run()
    {
        if (m_device.listed) {
            if (YuvChain() || RgbChain())
                return m_result;
        }
        Rewrite();
        return m_result;
    }

private:
    // m_result is written only on acceptance. Each chain returns on the first true, so the stored
    // format is the first candidate accepted.
    bool Try(const VideoFormat& f, NegotiationStep step)
    {
        const bool ok = m_device.accepts ? m_device.accepts(f) : CapsAccept(m_device.caps, f);
        if (ok) {
            m_result.ok = true;
            m_result.format = f;
            m_result.step = step;
        }
        return ok;
    }

    // The capability's format forced to the wanted size and rate.
    VideoFormat Forced(const CaptureCap& cap) const
    {
        VideoFormat f;
        f.compression = cap.compression;
        f.bitCount = cap.bitCount;
        f.width = m_request.width;
        f.height = m_request.height;
        f.imageSize = ImageSize(cap.bitCount);
        f.frameTime = m_frameTime;
        return f;
    }

    // Widened to long long before multiplying so that large sizes do not overflow int. For
    // example, 12 bits at 640x480 gives 460800 bytes.
    DWORD ImageSize(int bits) const
    {
        return static_cast<DWORD>(static_cast<long long>(bits) * m_request.width * m_request.height / 8);
    }

    bool Exact(const CaptureCap& cap) const { return cap.width == m_request.width && cap.height == m_request.height; }

    bool PreferredFamily(DWORD c) const { return m_request.width < 640 ? IsSmallFamily(c) : IsLargeFamily(c); }

    void Log(const char* text) { m_result.log.emplace_back(text); }

    // Each pass rescans every capability in list order. A request of 320x240 against one YUY2
    // 320x240 capability is passed over by passes 1 and 2, which want I420/YV12/IYUV below 640,
    // and is taken in pass 3 as kYuvSixFormats.
    bool YuvChain()
    {
        const auto& caps = m_device.caps;
        for (const auto& cap : caps)
            if (Exact(cap) && cap.compression != 0 && PreferredFamily(cap.compression) &&
                Try(Forced(cap), NegotiationStep::kYuvExact))
                return true;
        Log("<CDSCapture::SetValidFormat2>,First setting format failed!\n");
        // Same as pass 1 without the size test, because Forced rewrites the size anyway.
        for (const auto& cap : caps)
            if (cap.compression != 0 && PreferredFamily(cap.compression) &&
                Try(Forced(cap), NegotiationStep::kYuvAnySize))
                return true;
        Log("<CDSCapture::SetValidFormat2>,Second setting format failed!\n");
        for (const auto& cap : caps)
            if (Exact(cap) && IsSixYuv(cap.compression) && Try(Forced(cap), NegotiationStep::kYuvSixFormats))
                return true;
        Log("<CDSCapture::SetValidFormat2>,thrid setting format failed!\n");
        // Any compression at the exact size, including BI_RGB (0), which the first two passes
        // exclude.
        for (const auto& cap : caps)
            if (Exact(cap) && Try(Forced(cap), NegotiationStep::kYuvAnyFormat))
                return true;
        Log("<CDSCapture::SetValidFormat2>,Second setting format failed!\n");
        // Last resort of this chain: every capability in turn, forced to the wanted size.
        for (const auto& cap : caps)
            if (Try(Forced(cap), NegotiationStep::kYuvForced))
                return true;
        Log("<CDSCapture::SetValidFormat2>,Third setting format failed!\n");
        return false;
    }

    bool RgbChain()
    {
        const auto& caps = m_device.caps;
        // Only 24-bit BI_RGB capabilities take part. Other RGB depths are reached only through the
        // YUV chain's last two passes or the fallback table.
        for (const auto& cap : caps)
            if (Exact(cap) && cap.bitCount == 24 && cap.compression == BI_RGB &&
                Try(Forced(cap), NegotiationStep::kRgbExact))
                return true;
        Log("<CDSCapture::SetValidFormat>,First setting format failed!\n");
        for (const auto& cap : caps)
            if (cap.bitCount == 24 && cap.compression == BI_RGB && Try(Forced(cap), NegotiationStep::kRgbForced))
                return true;
        Log("<CDSCapture::SetValidFormat>,Second setting format failed!\n");
        return false;
    }

    // One VideoFormat is reused for every attempt. The lambda overwrites bit count, compression
    // and image size, while size and frame time stay fixed.
    void Rewrite()
    {
        VideoFormat f;
        f.width = m_request.width;
        f.height = m_request.height;
        f.frameTime = m_frameTime;
        auto attempt = [&](WORD bits, DWORD compression) {
            f.bitCount = bits;
            f.compression = compression;
            f.imageSize = ImageSize(bits);
            return Try(f, NegotiationStep::kRewrite);
        };
        bool ok = false;
        // Narrow requests try 12-bit I420 and YV12 before the table. When either is accepted, the
        // loop below breaks at once and tried stays 0.
        if (m_request.width < 640)
            ok = attempt(12, kFourCC_I420) || attempt(12, kFourCC_YV12);
        int tried = 0;
        for (const auto& fb : g_FallbackFormats) {
            if (ok)
                break;
            // Counted before the attempt, so the entry that succeeds is included. A wide request
            // accepted at YUY2 gives tried = 1, and full failure gives 8.
            ++tried;
            ok = attempt(fb.bitCount, fb.compression);
        }
        m_result.fallbacksTried = tried;
        char line[96];
        // The total of 8 in the text is fixed and matches the table's size.
        std::snprintf(line, sizeof line, "CDSCapture::SetValidFormat3() total=8  try setfmt count=%d \n", tried);
        Log(line);
        if (!ok)
            Log("<CDSCapture::BuildPreviewGraph>,SetValidFormat failed!\n");
    }

    const FormatRequest& m_request;
    const DeviceCaps& m_device;
    int m_rate = 15;
    std::int64_t m_frameTime = 0;
    NegotiationResult m_result;
};

}  // namespace

// A capability matches when its compression equals the format's. For BI_RGB its bit count must
// also match. For YUV, bit count is ignored. Size is judged by the capability's own Supports.
bool CapsAccept(const std::vector<CaptureCap>& caps, const VideoFormat& format)
{
    for (const auto& cap : caps) {
        if (cap.compression != format.compression)
            continue;
        if (format.compression == BI_RGB && cap.bitCount != format.bitCount)
            continue;
        if (cap.Supports(format.width, format.height))
            return true;
    }
    return false;
}

NegotiationResult NegotiateFormat(const FormatRequest& request, const DeviceCaps& device)
{
    // A fresh Negotiation per call, so no result or log lines carry over between calls.
    return Negotiation(request, device).Run();
}
