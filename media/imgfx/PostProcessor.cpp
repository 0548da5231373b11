/*
 * Converts each frame to planar 4:2:0 with one converter and filters the planes with libpostproc,
 * a luminance lookup table and a hue/saturation rotation of the chroma. A second converter then
 * writes the result back into the frame. SetLevel and SetParams recompute which filters are on and
 * rebuild the lookup table. Init sizes the buffers and the libpostproc context, and Process does
 * nothing until it has succeeded. The libpostproc mode is cached and rebuilt only when the set of
 * switches changes.
 */
#include "media/imgfx/PostProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

extern "C" {
#include <libpostproc/postprocess.h>
}

#include "media/imgfx/FramePlanes.h"

namespace {

// Neutral values of the two filter groups.
constexpr int kNeutralHue = 0, kNeutralSaturation = 64;
constexpr int kNeutralGain = 128, kNeutralOffset = 0, kNeutralGamma = 100;

// Sine and cosine of the angles -180..180 degrees, scaled by 128.
struct HueTables {
    // Indexed by angle + 180.
    int sine[361];
    int cosine[361];
    HueTables()
    {
        for (int a = -180; a <= 180; ++a) {
            sine[a + 180] = static_cast<int>(std::lround(std::sin(a * M_PI / 180.0) * 128));
            cosine[a + 180] = static_cast<int>(std::lround(std::cos(a * M_PI / 180.0) * 128));
        }
    }
};
const HueTables& Hue()
{
    // Built once, on first use.
    static const HueTables tables;
    return tables;
}

BYTE Clip(int v)
{
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}

}  // namespace

CPostProcessor::CPostProcessor()
{
    ImgFx_DefaultPostProcessParams(&m_params);
    // The level starts at 0, so nothing runs until SetLevel reaches the active threshold.
    Recompute();
}

CPostProcessor::~CPostProcessor()
{
    FreeFilters();
}

void CPostProcessor::FreeFilters()
{
    if (m_ppMode)
        pp_free_mode(static_cast<pp_mode*>(m_ppMode));
    if (m_ppContext)
        pp_free_context(static_cast<pp_context*>(m_ppContext));
    m_ppMode = nullptr;
    m_ppContext = nullptr;
    // -1 matches no switch combination, so the next Process builds a fresh mode.
    m_ppModeKey = -1;
}

void CPostProcessor::Recompute()
{
    m_pictureOn = m_params.nHue != kNeutralHue || m_params.nSaturation != kNeutralSaturation;
    m_lumaOn = m_params.nGain != kNeutralGain || m_params.nOffset != kNeutralOffset || m_params.nGamma != kNeutralGamma;
    m_deblockOn = m_params.bSwitch3 && m_level >= kMinDeblockLevel;
    m_switch1 = m_params.bSwitch1 != 0;
    m_switch2 = m_params.bSwitch2 != 0;
    m_active = (m_pictureOn || m_lumaOn || m_deblockOn || m_switch1 || m_switch2) && m_level >= kMinActiveLevel;
    BuildTables();
}

void CPostProcessor::BuildTables()
{
    // The exponent is 100 / nGamma. An nGamma of 200 gives 0.5, and with neutral gain and offset v
    // = 64 maps to 255 x (64 / 255)^0.5, about 128. A gamma of zero or less uses exponent 1.
    const double gamma = m_params.nGamma > 0 ? 100.0 / m_params.nGamma : 1.0;
    for (int v = 0; v < 256; ++v) {
        // Gain is scaled by 128, so 256 doubles the value; the sum is clamped before the power is
        // taken.
        const int lin = v * m_params.nGain / 128 + m_params.nOffset;
        const double g = 255.0 * std::pow(std::clamp(lin, 0, 255) / 255.0, gamma);
        m_lumaTable[v] = Clip(static_cast<int>(std::lround(g)));
    }
}

void CPostProcessor::SetLevel(int level)
{
    m_level = level;
    Recompute();
}

void CPostProcessor::SetParams(const ST_POSTPROC_PARAM& params)
{
    // The trailing spare values are not taken.
    std::memcpy(&m_params, &params, offsetof(ST_POSTPROC_PARAM, nSpare));
    Recompute();
}

bool CPostProcessor::Init(const BITMAPINFOHEADER& format, bool flipOnWrite)
{
    m_format = format;
    m_flip = flipOnWrite;
    // A context made for an earlier size is released before the new one is made.
    FreeFilters();
    m_width = format.biWidth;
    m_height = AbsHeight(format);
    if (m_width <= 0 || m_height <= 0 || PixelFormatOf(format) == AV_PIX_FMT_NONE) {
        // A zero width makes Process refuse every frame.
        m_width = m_height = 0;
        return false;
    }
    const BITMAPINFOHEADER yuv = MakeFormat(m_width, m_height, kFourCC_I420, 12);
    BITMAPINFOHEADER back = format;
    // Written back upside down: the bottom-up reading of the format.
    if (m_flip)
        back.biHeight = -back.biHeight;
    m_toYuv.Init(format, yuv);
    m_fromYuv.Init(yuv, back);
    // libpostproc works in 8 x 8 blocks: room below the last plane for a partial block.
    const size_t slack = static_cast<size_t>(m_width + 16) * 16;
    m_yuv.assign(static_cast<size_t>(FramePlanesBytes(yuv)) + slack, 0);
    // Same size as m_yuv, so the two buffers can be swapped after filtering.
    m_filtered.assign(m_yuv.size(), 0);
    m_ppContext = pp_get_context(m_width, m_height, PP_FORMAT_420 | PP_CPU_CAPS_AUTO);
    return m_ppContext != nullptr;
}

int CPostProcessor::Process(BYTE* frame, int length)
{
    if (!m_active || !frame || m_width == 0 || length < FramePlanesBytes(m_format))
        return 0;
    const BITMAPINFOHEADER yuvFormat = MakeFormat(m_width, m_height, kFourCC_I420, 12);
    if (!m_toYuv.Convert(frame, length, m_yuv.data()))
        return 0;
    FramePlanes planes;
    FramePlanesOf(yuvFormat, m_yuv.data(), &planes);
    bool changed = false;

    // Bit 4 is deblocking, bit 2 deringing and bit 1 temporal denoising; each combination gets its
    // own mode string.
    const int key = (m_deblockOn ? 4 : 0) | (m_switch2 ? 2 : 0) | (m_switch1 ? 1 : 0);
    if (key && m_ppContext) {
        if (key != m_ppModeKey) {
            if (m_ppMode)
                pp_free_mode(static_cast<pp_mode*>(m_ppMode));
            std::string mode;
            if (m_deblockOn)
                mode += "hb:a/vb:a/";
            if (m_switch2)
                mode += "dr:a/";
            if (m_switch1)
                mode += "tn:64:128:256/";
            // Drops the trailing slash. A nonzero key guarantees at least one piece.
            mode.pop_back();
            m_ppMode = pp_get_mode_by_name_and_quality(mode.c_str(), PP_QUALITY_MAX);
            // The key is stored even when no mode came back, so that combination is not requested
            // again and the libpostproc stage is skipped.
            m_ppModeKey = key;
        }
        if (m_ppMode) {
            FramePlanes out;
            FramePlanesOf(yuvFormat, m_filtered.data(), &out);
            const uint8_t* src[3] = {planes.data[0], planes.data[1], planes.data[2]};
            pp_postprocess(src, planes.linesize, out.data, out.linesize, m_width, m_height, nullptr, 0,
                           static_cast<pp_mode*>(m_ppMode), static_cast<pp_context*>(m_ppContext), 0);
            // The filtered planes become the working buffer for the later filters and the
            // write-back.
            std::swap(m_yuv, m_filtered);
            FramePlanesOf(yuvFormat, m_yuv.data(), &planes);
            changed = true;
        }
    }
    if (m_lumaOn) {
        for (int y = 0; y < m_height; ++y) {
            BYTE* row = planes.data[0] + static_cast<std::ptrdiff_t>(y) * planes.linesize[0];
            for (int x = 0; x < m_width; ++x)
                row[x] = m_lumaTable[row[x]];
        }
        changed = true;
    }
    if (m_pictureOn) {
        const int angle = std::clamp(m_params.nHue, -180, 180) + 180;
        const int c = Hue().cosine[angle], s = Hue().sine[angle];
        const int sat = m_params.nSaturation;
        // Chroma planes are half size, rounded up: a 641-pixel width gives 321.
        const int cw = (m_width + 1) / 2, ch = (m_height + 1) / 2;
        for (int y = 0; y < ch; ++y) {
            BYTE* u = planes.data[1] + static_cast<std::ptrdiff_t>(y) * planes.linesize[1];
            BYTE* v = planes.data[2] + static_cast<std::ptrdiff_t>(y) * planes.linesize[2];
            for (int x = 0; x < cw; ++x) {
                const int cu = u[x] - 128, cv = v[x] - 128;
                // The rotation is scaled by 128, then the saturation by 64. At hue 0 (c = 128, s =
                // 0) and saturation 128, cu = 20 becomes 20 x 2 = 40, so U = 168.
                u[x] = Clip((cu * c + cv * s) / 128 * sat / 64 + 128);
                v[x] = Clip((cv * c - cu * s) / 128 * sat / 64 + 128);
            }
        }
        changed = true;
    }
    // Nothing rewrote the planes, so the frame is left as it was.
    if (!changed)
        return 0;
    return m_fromYuv.Convert(m_yuv.data(), static_cast<int>(FramePlanesBytes(yuvFormat)), frame) ? 1 : 0;
}
