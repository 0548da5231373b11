#include "streaming/DmoVideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

BOOL CDmoVideoDecoder::Open(DWORD colour, const BYTE* format, std::size_t length)
{
    if (m_context != nullptr || format == nullptr || length < sizeof(VIDEOINFOHEADER))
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
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_packet) {
        Close();
        return FALSE;
    }
    m_context->width = bi.biWidth;
    m_context->height = bi.biHeight;
    m_context->thread_count = 1;
    const std::size_t extra = length - sizeof vih;
    if (extra > 0) {
        m_context->extradata = static_cast<std::uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        if (m_context->extradata == nullptr) {
            Close();
            return FALSE;
        }
        std::memcpy(m_context->extradata, format + sizeof vih, extra);
        m_context->extradata_size = static_cast<int>(extra);
    }
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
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
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    sws_freeContext(m_converter);
    m_converter = nullptr;
}

BOOL CDmoVideoDecoder::Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength)
{
    if (m_context == nullptr || input == nullptr || length == 0 || output == nullptr || outLength == nullptr)
        return FALSE;
    const DWORD need = m_output.bmiHeader.biSizeImage;
    if (*outLength < need || av_new_packet(m_packet, static_cast<int>(length)) < 0)
        return FALSE;
    std::memcpy(m_packet->data, input, length);
    const int sent = avcodec_send_packet(m_context, m_packet);
    av_packet_unref(m_packet);
    if (sent < 0 || avcodec_receive_frame(m_context, m_frame) < 0)
        return FALSE;
    const int width = m_output.bmiHeader.biWidth, height = m_output.bmiHeader.biHeight;
    // A stream whose pictures change size mid-way is not ours to scale: drop those.
    if (m_frame->width != width || m_frame->height != height) {
        av_frame_unref(m_frame);
        return FALSE;
    }
    m_converter = sws_getCachedContext(m_converter, width, height, static_cast<AVPixelFormat>(m_frame->format), width,
                                       height, static_cast<AVPixelFormat>(m_dstFormat), SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
    if (m_converter == nullptr) {
        av_frame_unref(m_frame);
        return FALSE;
    }
    // Bottom-up rows: the picture's top row goes last in memory.
    const int stride = static_cast<int>(need) / height;
    std::uint8_t* dst[4] = {output + static_cast<std::ptrdiff_t>(stride) * (height - 1)};
    int dstStride[4] = {-stride};
    sws_scale(m_converter, m_frame->data, m_frame->linesize, 0, height, dst, dstStride);
    av_frame_unref(m_frame);
    *outLength = need;
    return TRUE;
}
