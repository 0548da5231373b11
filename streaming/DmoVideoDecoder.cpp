#include "streaming/DmoVideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

AVCodecID VideoCodecOf(DWORD compression)
{
    if (compression == kFourCC_WMV1)
        return AV_CODEC_ID_WMV1;
    if (compression == kFourCC_WMV2)
        return AV_CODEC_ID_WMV2;
    return compression == kFourCC_WMV3 ? AV_CODEC_ID_WMV3 : AV_CODEC_ID_NONE;
}

}  // namespace

BOOL CDmoVideoDecoder::Fail(HRESULT why)
{
    Close();
    m_lastError = why;
    return FALSE;
}

BOOL CDmoVideoDecoder::Open(DWORD colour, const BYTE* format, std::size_t length)
{
    if (m_av.context != nullptr) {
        m_lastError = E_UNEXPECTED;
        return FALSE;
    }
    if (format == nullptr || length < sizeof(VIDEOINFOHEADER))
        return Fail(E_INVALIDARG);
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, format, sizeof vih);
    const BITMAPINFOHEADER& bi = vih.bmiHeader;
    const AVCodecID id = VideoCodecOf(bi.biCompression);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (codec == nullptr || bi.biWidth < 16 || bi.biWidth > 4096 || bi.biHeight < 16 || bi.biHeight > 4096)
        return Fail(kDmoTypeNotAccepted);
    if (!m_picture.Set(colour, bi.biWidth, bi.biHeight))
        return Fail(kDmoColour);
    if (!m_av.Alloc(codec))
        return Fail(E_OUTOFMEMORY);
    m_av.context->width = bi.biWidth;
    m_av.context->height = bi.biHeight;
    if (!m_av.SetExtraData(format + sizeof vih, length - sizeof vih))
        return Fail(E_OUTOFMEMORY);
    if (!m_av.Open(codec))
        return Fail(kDmoTypeNotAccepted);
    // libswscale writes into memory of libavutil's making; the picture is copied out.
    m_converted = av_frame_alloc();
    if (m_converted == nullptr)
        return Fail(E_OUTOFMEMORY);
    m_converted->format = m_picture.PixelFormat();
    m_converted->width = bi.biWidth;
    m_converted->height = bi.biHeight;
    if (av_frame_get_buffer(m_converted, 0) < 0)
        return Fail(E_OUTOFMEMORY);
    const ColourType& type = m_picture.Colour();
    m_output = VIDEOINFOHEADER{};
    m_output.rcSource[2] = m_output.rcTarget[2] = bi.biWidth;
    m_output.rcSource[3] = m_output.rcTarget[3] = bi.biHeight;
    m_output.AvgTimePerFrame = vih.AvgTimePerFrame;
    m_output.bmiHeader.biWidth = bi.biWidth;
    m_output.bmiHeader.biHeight = bi.biHeight;
    m_output.bmiHeader.biBitCount = type.bits;
    m_output.bmiHeader.biCompression = DecoderCompression(type);
    m_output.bmiHeader.biSizeImage = m_picture.ImageBytes();
    m_lastError = S_OK;
    return TRUE;
}

void CDmoVideoDecoder::Close()
{
    m_av.Free();
    av_frame_free(&m_converted);
    sws_freeContext(m_converter);
    m_converter = nullptr;
}

BOOL CDmoVideoDecoder::Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength)
{
    m_lastError = E_UNEXPECTED;
    if (m_av.context == nullptr)
        return FALSE;
    m_lastError = E_INVALIDARG;
    if (input == nullptr || length == 0 || output == nullptr || outLength == nullptr)
        return FALSE;
    const DWORD need = m_output.bmiHeader.biSizeImage;
    m_lastError = kDmoOutputTooLong;
    if (*outLength < need)
        return FALSE;
    const int sent = m_av.SendBytes(input, length);
    m_lastError = sent == AVERROR(EAGAIN) ? kDmoNoInputNow : E_FAIL;
    if (sent < 0 || avcodec_receive_frame(m_av.context, m_av.frame) < 0)
        return FALSE;
    const int width = m_output.bmiHeader.biWidth, height = m_output.bmiHeader.biHeight;
    // A stream whose pictures change size mid-way is not ours to scale: drop those.
    bool ok = m_av.frame->width == width && m_av.frame->height == height;
    if (ok) {
        m_converter = sws_getCachedContext(m_converter, width, height, static_cast<AVPixelFormat>(m_av.frame->format),
                                           width, height, static_cast<AVPixelFormat>(m_picture.PixelFormat()),
                                           SWS_BILINEAR, nullptr, nullptr, nullptr);
        ok = m_converter != nullptr && av_frame_make_writable(m_converted) >= 0;
    }
    if (ok) {
        sws_scale(m_converter, m_av.frame->data, m_av.frame->linesize, 0, height, m_converted->data,
                  m_converted->linesize);
        m_picture.CopyFrom(*m_converted, output);
        *outLength = need;
        m_lastError = S_OK;
    }
    av_frame_unref(m_av.frame);
    return ok ? TRUE : FALSE;
}
