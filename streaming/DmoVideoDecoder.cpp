/*
 * Turns WMV1, WMV2 and WMV3 frames into pictures of one colour code. Open reads the
 * VIDEOINFOHEADER, hands the bytes behind it to the libavcodec decoder as private data, and fixes
 * the output type in m_output. Each Decode sends one frame, takes one decoded frame and converts
 * it with libswscale. The raw-output overload converts into m_converted first and then copies its
 * rows into the caller's memory through m_picture. Every failure leaves its reason in m_lastError.
 */
#include "streaming/DmoVideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

// Any FourCC other than the three WMV codes gives AV_CODEC_ID_NONE, which Open refuses without
// looking for a decoder.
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
    // A second Open on an open decoder is refused without Fail, so the running session stays as it
    // was.
    if (m_av.context != nullptr) {
        m_lastError = E_UNEXPECTED;
        return FALSE;
    }
    if (format == nullptr || length < sizeof(VIDEOINFOHEADER))
        return Fail(E_INVALIDARG);
    VIDEOINFOHEADER vih;
    // Copied out instead of read in place, since the caller's bytes need not be aligned for the
    // struct.
    std::memcpy(&vih, format, sizeof vih);
    const BITMAPINFOHEADER& bi = vih.bmiHeader;
    const AVCodecID id = VideoCodecOf(bi.biCompression);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    // Both sides must lie in 16..4096. A negative biHeight fails the lower bound too.
    if (codec == nullptr || bi.biWidth < 16 || bi.biWidth > 4096 || bi.biHeight < 16 || bi.biHeight > 4096)
        return Fail(kDmoTypeNotAccepted);
    if (!m_picture.Set(colour, bi.biWidth, bi.biHeight))
        return Fail(kDmoColour);
    if (!m_av.Alloc(codec))
        return Fail(E_OUTOFMEMORY);
    m_av.context->width = bi.biWidth;
    m_av.context->height = bi.biHeight;
    // Everything behind the header becomes the decoder's private data; when length equals the
    // header's size, that is zero bytes.
    if (!m_av.SetExtraData(format + sizeof vih, length - sizeof vih))
        return Fail(E_OUTOFMEMORY);
    if (!m_av.Open(codec))
        return Fail(kDmoTypeNotAccepted);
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
    // Open set biSizeImage from m_picture, so it is one output picture's byte count. A short
    // *outLength is refused before any input is sent, and *outLength is left as it was.
    const DWORD need = m_output.bmiHeader.biSizeImage;
    m_lastError = kDmoOutputTooLong;
    if (*outLength < need)
        return FALSE;
    // The caller's rows have no room for what libswscale writes past them: copied out.
    if (!Decode(input, length, &m_converted))
        return FALSE;
    m_picture.CopyFrom(m_converted.Planes(), m_converted.Strides(), output);
    *outLength = need;
    return TRUE;
}

BOOL CDmoVideoDecoder::Decode(const BYTE* input, DWORD length, CAvBuffer* picture)
{
    m_lastError = E_UNEXPECTED;
    if (m_av.context == nullptr)
        return FALSE;
    m_lastError = E_INVALIDARG;
    if (input == nullptr || length == 0 || picture == nullptr)
        return FALSE;
    const int sent = m_av.SendBytes(input, length);
    // Set before the check: an EAGAIN send gives kDmoNoInputNow. Any other failure, including a
    // receive that yields no frame, gives E_FAIL.
    m_lastError = sent == AVERROR(EAGAIN) ? kDmoNoInputNow : E_FAIL;
    if (sent < 0 || avcodec_receive_frame(m_av.context, m_av.frame) < 0)
        return FALSE;
    const int width = m_output.bmiHeader.biWidth, height = m_output.bmiHeader.biHeight;
    const auto format = static_cast<AVPixelFormat>(m_picture.PixelFormat());
    // A stream whose pictures change size mid-way is not ours to scale: drop those.
    bool ok = m_av.frame->width == width && m_av.frame->height == height;
    if (ok) {
        // The cached context is reused while the decoder's pixel format stays the same; only a
        // change builds a new one.
        m_converter = sws_getCachedContext(m_converter, width, height, static_cast<AVPixelFormat>(m_av.frame->format),
                                           width, height, format, SWS_BILINEAR, nullptr, nullptr, nullptr);
        ok = m_converter != nullptr && picture->Picture(format, width, height);
    }
    if (ok) {
        sws_scale(m_converter, m_av.frame->data, m_av.frame->linesize, 0, height, picture->Planes(),
                  picture->Strides());
        m_lastError = S_OK;
    }
    // Reached on every path after a frame was received, so the frame is freed even when the
    // picture is dropped.
    av_frame_unref(m_av.frame);
    return ok ? TRUE : FALSE;
}
