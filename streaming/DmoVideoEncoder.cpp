#include "streaming/DmoVideoEncoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// The raw layout of a colour code: its pixel format, bits per pixel and whether its rows
// lie bottom-up (RGB) or top-down (YUV).
bool RawLayout(DWORD colour, AVPixelFormat& format, int& bits)
{
    switch (colour) {
    case kColourRGB24:
        format = AV_PIX_FMT_BGR24;
        bits = 24;
        return true;
    case kColourRGB32:
        format = AV_PIX_FMT_BGRA;
        bits = 32;
        return true;
    case kColourI420:
        format = AV_PIX_FMT_YUV420P;
        bits = 12;
        return true;
    default: return false;
    }
}

}  // namespace

BOOL CDmoVideoEncoder::Open(const ST_VIDEO_ENC_SETTINGS* settings)
{
    if (m_av.context != nullptr || settings == nullptr)
        return FALSE;
    m_settings = *settings;
    ST_VIDEO_ENC_SETTINGS& s = m_settings;
    if (s.dwBitrate == 0)
        s.dwBitrate = 300000;
    if (s.dwKeyDistance == 0)
        s.dwKeyDistance = 8000;
    AVPixelFormat source{};
    int bits = 0;
    const bool wmv1 = s.dwSubtype == kFourCC_WMV1;
    const AVCodec* codec = avcodec_find_encoder(wmv1 ? AV_CODEC_ID_WMV1 : AV_CODEC_ID_WMV2);
    const int width = static_cast<int>(s.dwWidth), height = static_cast<int>(s.dwHeight);
    if (codec == nullptr || !RawLayout(s.dwColour, source, bits) || width < 16 || height < 16 || width > 4096 ||
        height > 4096 || s.dFrameRate <= 0)
        return FALSE;
    m_srcFormat = source;
    const int stride = ((width * bits + 31) & ~31) / 8;
    m_pictureBytes = static_cast<DWORD>(s.dwColour == kColourI420 ? width * height * 3 / 2 : stride * height);
    if (!m_av.Alloc(codec))
        return FALSE;
    // The encoder works on whole macroblocks of even size; odd sizes lose their last line.
    m_av.context->width = width & ~1;
    m_av.context->height = height & ~1;
    m_av.context->pix_fmt = AV_PIX_FMT_YUV420P;
    const int fps = std::max(1, static_cast<int>(s.dFrameRate + 0.5));
    m_av.context->time_base = AVRational{1, fps};
    m_av.context->framerate = AVRational{fps, 1};
    m_av.context->bit_rate = s.dwBitrate;
    m_av.context->gop_size = std::max(1, static_cast<int>(static_cast<std::int64_t>(s.dwKeyDistance) * fps / 1000));
    m_av.context->max_b_frames = 0;
    // Crispness bounds the quantiser from below: the rate is a ceiling the encoder need not
    // reach, so without a floor a picture that is cheap to code comes out the same at every
    // quality. 100 leaves the finest quantiser (2), 0 allows only the coarsest (31).
    if (s.dwCrisp > 0) {
        const int crisp = static_cast<int>(std::min<DWORD>(s.dwCrisp, 100));
        m_av.context->qmin = 2 + (100 - crisp) * 29 / 100;
        m_av.context->qmax = std::max(m_av.context->qmax, m_av.context->qmin);
    }
    if (!m_av.Open(codec)) {
        Close();
        return FALSE;
    }
    m_qualityFloor = m_av.context->qmin;
    m_av.frame->format = AV_PIX_FMT_YUV420P;
    m_av.frame->width = width & ~1;
    m_av.frame->height = height & ~1;
    m_converter = sws_getContext(m_av.frame->width, m_av.frame->height, source, m_av.frame->width, m_av.frame->height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (av_frame_get_buffer(m_av.frame, 0) < 0 || m_converter == nullptr) {
        Close();
        return FALSE;
    }
    // The format block: VIDEOINFOHEADER with the private data behind it.
    VIDEOINFOHEADER vih;
    vih.rcSource[2] = vih.rcTarget[2] = m_av.context->width;
    vih.rcSource[3] = vih.rcTarget[3] = m_av.context->height;
    vih.dwBitRate = s.dwBitrate;
    vih.AvgTimePerFrame = static_cast<std::int64_t>(10000000.0 / s.dFrameRate);
    const int extra = std::max(0, m_av.context->extradata_size);
    vih.bmiHeader.biSize = 40 + static_cast<DWORD>(extra);
    vih.bmiHeader.biWidth = m_av.context->width;
    vih.bmiHeader.biHeight = m_av.context->height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = wmv1 ? kFourCC_WMV1 : kFourCC_WMV2;
    m_format.resize(sizeof vih + static_cast<std::size_t>(extra));
    std::memcpy(m_format.data(), &vih, sizeof vih);
    if (extra > 0)
        std::memcpy(m_format.data() + sizeof vih, m_av.context->extradata, static_cast<std::size_t>(extra));
    m_pts = 0;
    return TRUE;
}

void CDmoVideoEncoder::SetQuantiserFloor(int quantiser)
{
    // The encoder clips every picture's quantiser to the context's bounds as it starts it.
    if (m_av.context == nullptr)
        return;
    m_av.context->qmin = std::max(m_qualityFloor, std::min(quantiser, 31));
    m_av.context->qmax = std::max(m_av.context->qmax, m_av.context->qmin);
}

void CDmoVideoEncoder::Close()
{
    m_av.Free();
    sws_freeContext(m_converter);
    m_converter = nullptr;
    m_format.clear();
}

int CDmoVideoEncoder::Encode(const BYTE* input, DWORD inputLength, BYTE* output, DWORD* outLength, BOOL forceKey)
{
    if (m_av.context == nullptr || input == nullptr || output == nullptr || outLength == nullptr ||
        inputLength < m_pictureBytes || av_frame_make_writable(m_av.frame) < 0)
        return 0;
    const int width = static_cast<int>(m_settings.dwWidth), height = static_cast<int>(m_settings.dwHeight);
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    if (m_settings.dwColour == kColourI420) {
        // The encoder's own layout: copied, not converted.
        av_image_fill_arrays(const_cast<std::uint8_t**>(planes), strides, input, AV_PIX_FMT_YUV420P, width, height, 1);
        av_image_copy(m_av.frame->data, m_av.frame->linesize, planes, strides, AV_PIX_FMT_YUV420P, m_av.context->width,
                      m_av.context->height);
    } else {
        // Bottom-up rows: start at the last row in memory and walk back.
        const int bits = m_settings.dwColour == kColourRGB32 ? 32 : 24;
        const int stride = ((width * bits + 31) & ~31) / 8;
        planes[0] = input + static_cast<std::ptrdiff_t>(stride) * (height - 1);
        strides[0] = -stride;
        sws_scale(m_converter, planes, strides, 0, m_av.context->height, m_av.frame->data, m_av.frame->linesize);
    }
    m_av.frame->pts = m_pts++;
    m_av.frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_av.context, m_av.frame) < 0 || avcodec_receive_packet(m_av.context, m_av.packet) < 0)
        return 0;
    const bool fits = static_cast<DWORD>(m_av.packet->size) <= *outLength && m_av.packet->size > 0;
    const bool key = (m_av.packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (fits || m_av.packet->size > 0)
        *outLength = static_cast<DWORD>(m_av.packet->size);
    if (fits)
        std::memcpy(output, m_av.packet->data, static_cast<std::size_t>(m_av.packet->size));
    av_packet_unref(m_av.packet);
    return fits ? (key ? 1 : 2) : 0;
}
