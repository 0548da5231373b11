/*
 * Turns raw pictures into WMV1 or WMV2 frames. Open fills zero settings with defaults and checks
 * them, then builds the input type from m_picture. It opens the libavcodec encoder at the
 * even-rounded size in YUV420P, makes a libswscale converter from the caller's pixel format, and
 * stores the output format with the codec's private data. Encode converts one picture into the
 * encoder's frame, sends it and takes back one packet. The packet is copied out only when it fits
 * both OutputArea and the caller's buffer. SetQuantiserFloor may raise the quantiser floor between
 * Encode calls.
 */
#include "streaming/DmoVideoEncoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

// An encoded frame may always take this much, however small the picture.
constexpr DWORD kSmallestOutputArea = 32768;
constexpr DWORD kSmallOutputArea = 32512;

// Three bytes a pixel of the picture rounded up to whole macroblocks.
DWORD OutputAreaOf(DWORD width, DWORD height)
{
    // Each side is rounded up to a multiple of 16. For example, 100x100 gives 112*112*3 = 37,632
    // bytes. 64x48 gives 9,216, which is at most kSmallOutputArea, so it is raised to
    // kSmallestOutputArea.
    const DWORD area = ((height + 15) & ~15u) * ((width + 15) & ~15u) * 3;
    return area <= kSmallOutputArea ? kSmallestOutputArea : area;
}

}  // namespace

BOOL CDmoVideoEncoder::Fail(HRESULT why)
{
    Close();
    m_lastError = why;
    return FALSE;
}

BOOL CDmoVideoEncoder::Open(const ST_VIDEO_ENC_SETTINGS* settings)
{
    if (m_av.context != nullptr) {
        m_lastError = E_UNEXPECTED;
        return FALSE;
    }
    if (settings == nullptr)
        return Fail(E_INVALIDARG);
    m_settings = *settings;
    ST_VIDEO_ENC_SETTINGS& s = m_settings;
    // Zero fields take defaults: bitrate 300,000, key distance 8,000 ms, video and peak windows
    // 5,000, peak 900,000, VBR quality 80. Only the copy in m_settings changes, not the caller's
    // struct.
    if (s.dwBitrate == 0)
        s.dwBitrate = 300000;
    if (s.dwKeyDistance == 0)
        s.dwKeyDistance = 8000;
    if (s.dwVideoWindow == 0)
        s.dwVideoWindow = 5000;
    if (s.dwPeakBitrate == 0)
        s.dwPeakBitrate = 900000;
    if (s.dwPeakWindow == 0)
        s.dwPeakWindow = 5000;
    if (s.dwVBRQuality == 0)
        s.dwVBRQuality = 80;
    const ColourType* colour = FindColour(s.dwColour);
    if (colour == nullptr)
        return Fail(kDmoColour);
    if (s.dwInterlaced != 0)
        return Fail(kDmoInterlaced);
    if (s.dwProfile > 2)
        return Fail(kDmoProfile);
    const int width = static_cast<int>(s.dwWidth), height = static_cast<int>(s.dwHeight);
    // The negated comparison also refuses a NaN frame rate, which a plain <= 0 test would let
    // through.
    if (width < 16 || height < 16 || width > 4096 || height > 4096 || !(s.dFrameRate > 0) ||
        !m_picture.Set(s.dwColour, width, height))
        return Fail(kDmoTypeNotAccepted);

    // The input type: fixed-size samples of one picture each.
    const DWORD image = m_picture.ImageBytes();
    m_input = VIDEOINFOHEADER{};
    m_input.rcSource[2] = m_input.rcTarget[2] = width;
    m_input.rcSource[3] = m_input.rcTarget[3] = height;
    // Bits per second of raw input, clamped to DWORD's maximum; for example, 230,400-byte pictures
    // at 15 fps give 27,648,000.
    m_input.dwBitRate = static_cast<DWORD>(
        std::min<double>(static_cast<double>(image) * 8 * s.dFrameRate, std::numeric_limits<DWORD>::max()));
    // In 100-ns units: 25 fps gives 400,000.
    m_input.AvgTimePerFrame = static_cast<std::int64_t>(10000000.0 / s.dFrameRate);
    m_input.bmiHeader.biWidth = width;
    m_input.bmiHeader.biHeight = height;
    m_input.bmiHeader.biBitCount = colour->bits;
    m_input.bmiHeader.biCompression = colour->compression;
    m_input.bmiHeader.biSizeImage = image;

    const bool wmv1 = s.dwSubtype == kFourCC_WMV1;
    // Any subtype other than WMV1 gets the WMV2 encoder, and the output FourCC below follows the
    // same choice.
    const AVCodec* codec = avcodec_find_encoder(wmv1 ? AV_CODEC_ID_WMV1 : AV_CODEC_ID_WMV2);
    if (codec == nullptr)
        return Fail(E_FAIL);
    if (!m_av.Alloc(codec))
        return Fail(E_OUTOFMEMORY);
    // The encoder works on whole macroblocks of even size; odd sizes lose their last line.
    m_av.context->width = width & ~1;
    m_av.context->height = height & ~1;
    m_av.context->pix_fmt = AV_PIX_FMT_YUV420P;
    // Rounded to whole frames per second and never below 1: 29.97 gives 30, and 0.3 gives 1.
    const int fps = std::max(1, static_cast<int>(s.dFrameRate + 0.5));
    m_av.context->time_base = AVRational{1, fps};
    m_av.context->framerate = AVRational{fps, 1};
    m_av.context->bit_rate = s.dwBitrate;
    // The key distance in milliseconds turned into a frame count: 8,000 ms at 15 fps gives 120
    // frames. The product is taken in 64 bits before dividing.
    m_av.context->gop_size = std::max(1, static_cast<int>(static_cast<std::int64_t>(s.dwKeyDistance) * fps / 1000));
    // With no B-frames, each sent frame can yield its packet at once, which matches Encode's
    // single send and receive.
    m_av.context->max_b_frames = 0;
    // Crispness bounds the quantiser from below: the rate is a ceiling the encoder need not
    // reach, so without a floor a picture that is cheap to code comes out the same at every
    // quality. 100 leaves the finest quantiser (2), 0 allows only the coarsest (31).
    if (s.dwCrisp > 0) {
        const int crisp = static_cast<int>(std::min<DWORD>(s.dwCrisp, 100));
        // For example, crisp 50 gives 2 + 50*29/100 = 16, and crisp 1 gives 30; values above 100
        // count as 100. qmax is raised when needed so the range is never empty.
        m_av.context->qmin = 2 + (100 - crisp) * 29 / 100;
        m_av.context->qmax = std::max(m_av.context->qmax, m_av.context->qmin);
    }
    if (!m_av.Open(codec))
        return Fail(E_FAIL);
    // Read back after opening, so it is the floor the opened context holds; SetQuantiserFloor
    // never goes below it.
    m_qualityFloor = m_av.context->qmin;
    m_av.frame->format = AV_PIX_FMT_YUV420P;
    m_av.frame->width = m_av.context->width;
    m_av.frame->height = m_av.context->height;
    m_converter = sws_getContext(m_av.frame->width, m_av.frame->height,
                                 static_cast<AVPixelFormat>(m_picture.PixelFormat()), m_av.frame->width,
                                 m_av.frame->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The frame's planes are allocated only after the codec is open, at the even size set on both
    // frame and context.
    if (m_converter == nullptr || av_frame_get_buffer(m_av.frame, 0) < 0)
        return Fail(E_OUTOFMEMORY);
    const int extra = std::max(0, m_av.context->extradata_size);
    m_privateData.assign(m_av.context->extradata, m_av.context->extradata + extra);

    // The output format: VIDEOINFOHEADER with the private data behind it.
    VIDEOINFOHEADER vih;
    vih.rcSource[2] = vih.rcTarget[2] = m_av.context->width;
    vih.rcSource[3] = vih.rcTarget[3] = m_av.context->height;
    vih.dwBitRate = s.dwBitrate;
    vih.AvgTimePerFrame = m_input.AvgTimePerFrame;
    // 40 is the size of a bare BITMAPINFOHEADER; the private data behind it is counted in biSize.
    vih.bmiHeader.biSize = 40 + static_cast<DWORD>(extra);
    vih.bmiHeader.biWidth = m_av.context->width;
    vih.bmiHeader.biHeight = m_av.context->height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = wmv1 ? kFourCC_WMV1 : kFourCC_WMV2;
    m_format.resize(sizeof vih);
    std::memcpy(m_format.data(), &vih, sizeof vih);
    m_format.insert(m_format.end(), m_privateData.begin(), m_privateData.end());
    // Uses the requested size, not the even-rounded one the encoder codes.
    m_outputArea = OutputAreaOf(s.dwWidth, s.dwHeight);
    m_pts = 0;
    m_lastError = S_OK;
    return TRUE;
}

void CDmoVideoEncoder::SetQuantiserFloor(int quantiser)
{
    // The encoder clips every picture's quantiser to the context's bounds as it starts it.
    if (m_av.context == nullptr)
        return;
    // Clamped to m_qualityFloor..31. With a floor of 16, 10 gives 16, 40 gives 31, and 0 gives 16,
    // which is what the quality allows.
    m_av.context->qmin = std::max(m_qualityFloor, std::min(quantiser, 31));
    m_av.context->qmax = std::max(m_av.context->qmax, m_av.context->qmin);
}

void CDmoVideoEncoder::Close()
{
    m_av.Free();
    sws_freeContext(m_converter);
    m_converter = nullptr;
    m_format.clear();
    m_privateData.clear();
    m_outputArea = 0;
}

HRESULT CDmoVideoEncoder::GetMediaType(std::vector<BYTE>* format) const
{
    if (format == nullptr)
        return E_INVALIDARG;
    if (m_av.context == nullptr)
        return E_FAIL;
    *format = m_format;
    return S_OK;
}

HRESULT CDmoVideoEncoder::GetPrivateData(BYTE* dst, DWORD* length) const
{
    if (length == nullptr)
        return E_INVALIDARG;
    if (m_av.context == nullptr)
        return E_FAIL;
    const auto size = static_cast<DWORD>(m_privateData.size());
    // A null dst is the size query: *length receives the size without its old value being checked.
    if (dst != nullptr) {
        if (*length < size)
            return E_OUTOFMEMORY;
        std::copy(m_privateData.begin(), m_privateData.end(), dst);
    }
    *length = size;
    return S_OK;
}

int CDmoVideoEncoder::Encode(const BYTE* input, DWORD inputLength, BYTE* output, DWORD* outLength, BOOL forceKey)
{
    m_lastError = E_UNEXPECTED;
    if (m_av.context == nullptr)
        return 0;
    m_lastError = E_INVALIDARG;
    if (input == nullptr || output == nullptr || outLength == nullptr || inputLength < m_picture.DataBytes())
        return 0;
    m_lastError = E_OUTOFMEMORY;
    // The encoder may still reference the frame's buffers from the last send; this gives the frame
    // buffers of its own before they are overwritten.
    if (av_frame_make_writable(m_av.frame) < 0)
        return 0;
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    m_picture.Planes(input, planes, strides);
    CAvBuffer::Slice slices[2];
    // m_sourceEnd splits the picture into up to two slices, each scaled at its own starting row y.
    // A count of 0 fails with E_OUTOFMEMORY.
    const int n = m_sourceEnd.Source(static_cast<AVPixelFormat>(m_picture.PixelFormat()), m_av.context->width,
                                     m_av.context->height, planes, strides, slices);
    if (n == 0)
        return 0;
    for (const CAvBuffer::Slice& s : std::span(slices, static_cast<std::size_t>(n)))
        sws_scale(m_converter, s.planes, s.strides, s.y, s.rows, m_av.frame->data, m_av.frame->linesize);
    m_av.frame->pts = m_pts++;
    // AV_PICTURE_TYPE_I asks the encoder for a key frame; NONE leaves the choice to the encoder
    // and its gop_size.
    m_av.frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_lastError = E_FAIL;
    if (avcodec_send_frame(m_av.context, m_av.frame) < 0 || avcodec_receive_packet(m_av.context, m_av.packet) < 0)
        return 0;
    const auto size = static_cast<DWORD>(m_av.packet->size);
    const bool key = (m_av.packet->flags & AV_PKT_FLAG_KEY) != 0;
    int result = 0;
    if (size == 0)
        m_lastError = E_FAIL;
    else if (size > m_outputArea || size > *outLength) {
        // The caller learns how much it would have taken.
        m_lastError = kDmoOutputTooLong;
        *outLength = size;
    } else {
        std::memcpy(output, m_av.packet->data, size);
        *outLength = size;
        m_lastError = S_OK;
        result = key ? 1 : 2;
    }
    av_packet_unref(m_av.packet);
    return result;
}
