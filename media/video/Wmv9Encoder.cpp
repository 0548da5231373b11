/*
 * Turns the WMV9 settings block into x264 settings through libavcodec and wraps each encoded
 * picture in the codec's framing. Create runs Setup: defaults, input format, mapping, opening the
 * encoder, and copying its extradata as the private data. Encode then prefixes delta pictures with
 * 'P' and key pictures with 'I', the 32-bit length and that private data.
 */
#include "media/video/Wmv9Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "media/imgfx/FramePlanes.h"
#include "media/video/PixelFormatCode.h"

namespace {

// Complexity picks the x264 preset, from the cheapest up.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast"};
// Profiles by the block's profile field: "MP", "SP", "CP".
const char* const kProfiles[] = {"main", "baseline", "high"};

// Quality 0..100 onto x264's constant rate factor: 100 -> 18 (visually clean), 80 -> 24.6,
// 0 -> 51.
double QualityToCrf(int quality)
{
    // Example: quality 50 gives 18 + 50 × 0.33 = 34.5. Values outside 0..100 are clamped first.
    return 18.0 + (100 - std::clamp(quality, 0, 100)) * 33.0 / 100.0;
}

}  // namespace

void ApplyWmv9Defaults(ST_WMV9_ENC_PARAM* p)
{
    if (p->nBitRate <= 0)
        p->nBitRate = 300000;
    if (p->nKeyDistanceMs <= 0)
        p->nKeyDistanceMs = 8000;
    // Negative values become 0, and 0 stays 0.
    if (p->nCrisp <= 0)
        p->nCrisp = 0;
    if (p->nBufferWindowMs <= 0)
        p->nBufferWindowMs = 5000;
    if (p->nPeakBitRate <= 0)
        p->nPeakBitRate = 900000;
    if (p->nPeakWindowMs <= 0)
        p->nPeakWindowMs = 5000;
    if (p->nQuality <= 0)
        p->nQuality = 80;
}

HRESULT CWmv9Encoder::MapSettings(const ST_WMV9_ENC_PARAM& p, AvEncodeSettings* s)
{
    // The checks run in order and the first failure names the result. Profile 3 with interlacing
    // set reports WMV9_E_PROFILE.
    if (p.nProfile < 0 || p.nProfile > 2)
        return static_cast<HRESULT>(WMV9_E_PROFILE);
    if (p.bInterlaced)
        return static_cast<HRESULT>(WMV9_E_INTERLACED);
    // An out-of-range mode is reported as WMV9_E_VBRENABLED.
    if (p.nMode < WMV9_MODE_CBR_1PASS || p.nMode > WMV9_MODE_VBR_PEAK)
        return static_cast<HRESULT>(WMV9_E_VBRENABLED);
    if (p.nComplexity < 0 || p.nComplexity > 4)
        return static_cast<HRESULT>(WMV9_E_COMPLEXITY);
    // !(rate > 0) also rejects NaN. The OR of width and height has its low bit set when either is
    // odd, so 353x288 fails.
    if (!(p.dFrameRate > 0) || p.dFrameRate > 1000 || p.nWidth <= 0 || p.nHeight <= 0 || (p.nWidth | p.nHeight) & 1)
        return static_cast<HRESULT>(WMV9_E_INPUT_FORMAT);
    *s = AvEncodeSettings{};
    s->codec = "libx264";
    s->width = p.nWidth;
    s->height = p.nHeight;
    // One tick per frame; fractional rates as thousandths.
    const long rate = std::lround(p.dFrameRate * 1000);
    s->timeBaseNum = 1000;
    s->timeBaseDen = static_cast<int>(rate);
    // Example: 8,000 ms at 30 frames/s gives 240 frames. Very short distances still give at least
    // 1.
    s->gop = std::max(1, static_cast<int>(std::lround(p.nKeyDistanceMs * p.dFrameRate / 1000.0)));
    s->preset = kPresets[p.nComplexity];
    s->tune = "zerolatency";
    s->profile = kProfiles[p.nProfile];
    // Key frames exactly at the key distance: no extra ones at scene cuts.
    s->x264Params = "scenecut=0:keyint-min=" + std::to_string(s->gop);
    // Parameter sets go to extradata instead of each picture, which is what Setup copies as the
    // private data.
    s->globalHeader = true;
    switch (p.nMode) {
    case WMV9_MODE_CBR_1PASS:
    case WMV9_MODE_CBR_2PASS:  // one pass only: a live encoder sees each frame once
        s->bitRate = p.nBitRate;
        s->maxRate = p.nBitRate;
        // The product is taken in 64 bits and capped. Defaults give 300,000 × 5,000 / 1,000 =
        // 1,500,000 bits.
        s->bufferSize = static_cast<int>(
            std::min<long long>(static_cast<long long>(p.nBitRate) * p.nBufferWindowMs / 1000, INT32_MAX));
        break;
    // Only the rate factor is set: no bit-rate target or cap.
    case WMV9_MODE_VBR_QUALITY: s->crf = QualityToCrf(p.nQuality); break;
    // Average bit rate with no cap or buffer.
    case WMV9_MODE_VBR_2PASS: s->bitRate = p.nBitRate; break;
    case WMV9_MODE_VBR_PEAK:
        s->bitRate = p.nBitRate;
        s->maxRate = p.nPeakBitRate;
        // Defaults give a 900,000 bit/s cap over a 4,500,000-bit buffer.
        s->bufferSize = static_cast<int>(
            std::min<long long>(static_cast<long long>(p.nPeakBitRate) * p.nPeakWindowMs / 1000, INT32_MAX));
        break;
    }
    return WMV9_S_OK;
}

CWmv9Encoder* CWmv9Encoder::Create(const ST_WMV9_ENC_PARAM& param, HRESULT* result)
{
    CWmv9Encoder* encoder = new (std::nothrow) CWmv9Encoder;
    // A failed allocation is reported as WMV9_E_OUTPUT_TYPE.
    HRESULT hr = encoder ? encoder->Setup(param) : static_cast<HRESULT>(WMV9_E_OUTPUT_TYPE);
    if (result)
        *result = hr;
    if (hr != WMV9_S_OK) {
        delete encoder;
        return nullptr;
    }
    return encoder;
}

HRESULT CWmv9Encoder::Setup(const ST_WMV9_ENC_PARAM& param)
{
    m_param = param;
    // Defaults are applied to the stored copy, so Settings() shows the values actually used.
    ApplyWmv9Defaults(&m_param);
    DWORD compression = 0;
    int bits = 0;
    if (!Wmv9FormatOfCode(m_param.nInputFormat, &compression, &bits))
        return static_cast<HRESULT>(WMV9_E_INPUT_FORMAT);
    if (m_param.bInterlaced && (compression == kFourCC_IYUV || compression == kFourCC_I420))
        return static_cast<HRESULT>(WMV9_E_INTERLACED);
    m_input = MakeFormat(m_param.nWidth, m_param.nHeight, compression, bits);
    // The code is known, but it has no libavcodec pixel format.
    if (PixelFormatOf(m_input) == AV_PIX_FMT_NONE)
        return static_cast<HRESULT>(WMV9_E_INPUT_FORMAT);
    const HRESULT mapped = MapSettings(m_param, &m_settings);
    if (mapped != WMV9_S_OK)
        return mapped;
    if (!m_encoder.Open(m_settings, m_input, true))
        return static_cast<HRESULT>(WMV9_E_OUTPUT_TYPE);
    // Without extradata there is nothing to put in front of key frames, so set-up fails.
    if (m_encoder.ExtradataSize() <= 0)
        return static_cast<HRESULT>(WMV9_E_PRIVATE_READ);
    m_private.assign(m_encoder.Extradata(), m_encoder.Extradata() + m_encoder.ExtradataSize());
    // Example: 352x288 gives 304,128 bytes. 100x100 rounds to 112x112 and gives 37,632.
    const size_t size = static_cast<size_t>((m_param.nWidth + 15) / 16 * 16) * ((m_param.nHeight + 15) / 16 * 16) * 3;
    // Small pictures still get 32,768. For example, 16x16 would otherwise be 768.
    m_outputSize = std::max<size_t>(size, kMinOutputBuffer);
    return WMV9_S_OK;
}

int CWmv9Encoder::Encode(const BYTE* frame, int length, BYTE* out, unsigned* outLength, int cleanPoint)
{
    if (!frame || !out || !outLength)
        return WMV9_NOTHING;
    const BYTE* data = nullptr;
    bool key = false;
    // data points into the encoder's own output, and key tells which framing to use.
    const int produced = m_encoder.Encode(frame, length, cleanPoint != 0, &data, &key);
    // An oversized picture counts as a failed frame, and *outLength is not touched.
    if (produced < 0 || static_cast<size_t>(produced) > m_outputSize)
        return WMV9_NOTHING;
    // The encoder may hold a frame back. The caller then sees length 0 and no frame.
    if (produced == 0) {
        *outLength = 0;
        return WMV9_NOTHING;
    }
    // Sums are taken in 64 bits so L + produced + 5 cannot wrap around.
    const std::uint64_t capacity = *outLength;
    if (!key) {
        if (capacity < static_cast<std::uint64_t>(produced) + 1)
            return WMV9_NOTHING;
        out[0] = kWmv9DeltaMark;
        std::memcpy(out + 1, data, static_cast<size_t>(produced));
        *outLength = static_cast<unsigned>(produced + 1);
        return WMV9_DELTA_FRAME;
    }
    const std::uint32_t L = static_cast<std::uint32_t>(m_private.size());
    // Example: 30 bytes of private data and a 1,000-byte picture need 1,035 bytes.
    if (capacity < static_cast<std::uint64_t>(L) + produced + kWmv9KeyHeader)
        return WMV9_NOTHING;
    out[0] = kWmv9KeyMark;
    // Little-endian, the byte order the decoder reads L back in.
    for (int i = 0; i < 4; ++i)
        out[1 + i] = static_cast<BYTE>(L >> (8 * i));
    std::memcpy(out + kWmv9KeyHeader, m_private.data(), L);
    std::memcpy(out + kWmv9KeyHeader + L, data, static_cast<size_t>(produced));
    *outLength = static_cast<unsigned>(L + produced + kWmv9KeyHeader);
    return WMV9_KEY_FRAME;
}
