#include "streaming/DmoVideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

BOOL CDmoVideoDecoder::Open(DWORD colour, const BYTE* format, std::size_t length)
{
    if (m_av.context != nullptr || format == nullptr || length < sizeof(VIDEOINFOHEADER))
        return FALSE;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, format, sizeof vih);
    const BITMAPINFOHEADER& bi = vih.bmiHeader;
    AVCodecID id = AV_CODEC_ID_NONE;
    if (bi.biCompression == kFourCC_WMV1)
        id = AV_CODEC_ID_WMV1;
    else if (bi.biCompression == kFourCC_WMV2)
        id = AV_CODEC_ID_WMV2;
    else if (bi.biCompression == kFourCC_WMV3)
        id = AV_CODEC_ID_WMV3;
    const int bits = colour == kColourRGB24 ? 24 : colour == kColourRGB32 ? 32 : 0;
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (codec == nullptr || bits == 0 || bi.biWidth < 16 || bi.biWidth > 4096 || bi.biHeight < 16 || bi.biHeight > 4096)
        return FALSE;
    if (!m_av.Alloc(codec))
        return FALSE;
    m_av.context->width = bi.biWidth;
    m_av.context->height = bi.biHeight;
    if (!m_av.SetExtraData(format + sizeof vih, length - sizeof vih) || !m_av.Open(codec)) {
        Close();
        return FALSE;
    }
    m_dstFormat = bits == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    m_output = VIDEOINFOHEADER{};
    m_output.rcSource[2] = m_output.rcTarget[2] = bi.biWidth;
    m_output.rcSource[3] = m_output.rcTarget[3] = bi.biHeight;
    m_output.AvgTimePerFrame = vih.AvgTimePerFrame;
    m_output.bmiHeader.biWidth = bi.biWidth;
    m_output.bmiHeader.biHeight = bi.biHeight;
    m_output.bmiHeader.biBitCount = static_cast<WORD>(bits);
    m_output.bmiHeader.biCompression = BI_RGB;
    m_output.bmiHeader.biSizeImage = static_cast<DWORD>(((bi.biWidth * bits + 31) & ~31) / 8 * bi.biHeight);
    return TRUE;
}

void CDmoVideoDecoder::Close()
{
    m_av.Free();
    sws_freeContext(m_converter);
    m_converter = nullptr;
}

BOOL CDmoVideoDecoder::Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength)
{
    if (m_av.context == nullptr || input == nullptr || length == 0 || output == nullptr || outLength == nullptr)
        return FALSE;
    const DWORD need = m_output.bmiHeader.biSizeImage;
    if (*outLength < need || !m_av.SendBytes(input, length) || avcodec_receive_frame(m_av.context, m_av.frame) < 0)
        return FALSE;
    const int width = m_output.bmiHeader.biWidth, height = m_output.bmiHeader.biHeight;
    // A stream whose pictures change size mid-way is not ours to scale: drop those.
    if (m_av.frame->width != width || m_av.frame->height != height) {
        av_frame_unref(m_av.frame);
        return FALSE;
    }
    m_converter =
        sws_getCachedContext(m_converter, width, height, static_cast<AVPixelFormat>(m_av.frame->format), width, height,
                             static_cast<AVPixelFormat>(m_dstFormat), SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_converter == nullptr) {
        av_frame_unref(m_av.frame);
        return FALSE;
    }
    // Bottom-up rows: the picture's top row goes last in memory.
    const int stride = static_cast<int>(need) / height;
    std::uint8_t* dst[4] = {output + static_cast<std::ptrdiff_t>(stride) * (height - 1)};
    int dstStride[4] = {-stride};
    sws_scale(m_converter, m_av.frame->data, m_av.frame->linesize, 0, height, dst, dstStride);
    av_frame_unref(m_av.frame);
    *outLength = need;
    return TRUE;
}
