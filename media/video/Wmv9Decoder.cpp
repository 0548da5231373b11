/*
 * Splits each incoming frame by its first byte. Delta frames go straight to the open decoder. Key
 * frames carry length-prefixed private data that decides whether the FFmpeg decoder is reused or
 * re-created before the picture is decoded. The output format is fixed at construction, and an
 * unusable one makes every key frame fail set-up.
 */
#include "media/video/Wmv9Decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "media/imgfx/FramePlanes.h"
#include "media/video/PixelFormatCode.h"

namespace {

constexpr int kDefaultOutputFormat = WMV9_FMT_RGB24;

}  // namespace

CWmv9Decoder::CWmv9Decoder(const ST_WMV9_DEC_PARAM& param) : m_param(param)
{
    // 0 selects RGB 24.
    if (m_param.nOutputFormat == 0)
        m_param.nOutputFormat = kDefaultOutputFormat;
    DWORD compression = 0;
    int bits = 0;
    // An unknown code or a non-positive size leaves m_outputKnown false, so each key frame later
    // fails with WMV9_E_OUTPUT_FORMAT.
    if (Wmv9FormatOfCode(m_param.nOutputFormat, &compression, &bits) && m_param.nWidth > 0 && m_param.nHeight > 0) {
        m_output = MakeFormat(m_param.nWidth, m_param.nHeight, compression, bits);
        m_outputKnown = PixelFormatOf(m_output) != AV_PIX_FMT_NONE;
    }
}

bool CWmv9Decoder::CreateDecoder(const BYTE* privateData, std::uint32_t length)
{
    // The decoder is closed first. A failed set-up therefore leaves it closed, and delta frames
    // return WMV9_NOTHING until a key frame succeeds.
    m_decoder.Close();
    m_private.assign(privateData, privateData + length);
    if (!m_outputKnown) {
        m_setup = static_cast<HRESULT>(WMV9_E_OUTPUT_FORMAT);
        return false;
    }
    if (!m_decoder.Open("h264", m_private.data(), static_cast<int>(m_private.size()))) {
        m_setup = static_cast<HRESULT>(WMV9_E_DECODER_TYPE);
        return false;
    }
    ++m_created;
    m_setup = WMV9_S_OK;
    return true;
}

int CWmv9Decoder::Decode(const BYTE* in, int length, BYTE* out, unsigned* outLength)
{
    if (!in || length < 1 || !out || !outLength)
        return WMV9_NOTHING;
    if (in[0] == kWmv9DeltaMark) {
        if (!m_decoder.IsOpen())
            return WMV9_NOTHING;  // no key frame yet
        return DecodePicture(in + 1, length - 1, WMV9_DELTA_FRAME, out, outLength);
    }
    if (in[0] != kWmv9KeyMark || length < kWmv9KeyHeader)
        return WMV9_NOTHING;
    // in[4] is widened before the 24-bit shift so a byte above 0x7F does not land in an int's sign
    // bit.
    const std::uint32_t L = in[1] | in[2] << 8 | in[3] << 16 | static_cast<std::uint32_t>(in[4]) << 24;
    // A peer's L must lie inside the frame, and a picture must follow it.
    const std::uint32_t room = static_cast<std::uint32_t>(length - kWmv9KeyHeader);
    // Example: length 40 gives room 35, so L may be at most 34, leaving at least one picture byte.
    if (L >= room)
        return WMV9_NOTHING;
    const BYTE* privateData = in + kWmv9KeyHeader;
    const size_t compared = std::min<size_t>(L, m_private.size());
    // The open decoder is kept when the stored private data matches over their common length.
    // Otherwise it is re-created.
    const bool same = m_decoder.IsOpen() && std::memcmp(privateData, m_private.data(), compared) == 0;
    if (!same && !CreateDecoder(privateData, L))
        return WMV9_NOTHING;
    return DecodePicture(privateData + L, static_cast<int>(room - L), WMV9_KEY_FRAME, out, outLength);
}

int CWmv9Decoder::DecodePicture(const BYTE* picture, int length, int result, BYTE* out, unsigned* outLength)
{
    const AVFrame* frame = m_decoder.Decode(picture, length);
    if (!frame)
        return WMV9_NOTHING;
    // On failure *outLength is left as the caller's capacity.
    const int written = m_decoder.Write(frame, m_output, true, false, out, *outLength);
    if (written <= 0)
        return WMV9_NOTHING;
    *outLength = static_cast<unsigned>(written);
    return result;
}
