/*
 * CAvVideoDecoder wraps one libavcodec decoder. Open looks up the decoder by name, allocates the
 * context, frame and packet, attaches any extradata and opens the codec, closing everything again
 * on any failure. Decode hands one padded packet to the decoder and takes out at most one picture
 * into the reused m_frame, which stays valid until the next Decode or Close. Write converts that
 * picture through CFrameScaler into the caller's buffer. Close frees through libav's free
 * functions, which null the pointers, so it can be called repeatedly, and Open calls it first.
 */
#include "media/video/AvVideoDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/imgfx/FramePlanes.h"
#include "media/video/AvLog.h"

CAvVideoDecoder::~CAvVideoDecoder()
{
    Close();
}

void CAvVideoDecoder::Close()
{
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

bool CAvVideoDecoder::Open(const std::string& name, const BYTE* extradata, int extradataSize)
{
    RouteAvLogToVideoLog();
    Close();
    const AVCodec* codec = avcodec_find_decoder_by_name(name.c_str());
    if (!codec)
        return false;
    m_ctx = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet)
        return Close(), false;
    // One thread: frame threads would hold pictures back, and a window's pictures are
    // small enough for one core.
    m_ctx->thread_count = 1;
    m_ctx->thread_type = FF_THREAD_SLICE;
    m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (extradata && extradataSize > 0) {
        // libavcodec requires extradata to be followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes.
        // The context owns this buffer, and avcodec_free_context releases it.
        m_ctx->extradata = static_cast<uint8_t*>(av_mallocz(extradataSize + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!m_ctx->extradata)
            return Close(), false;
        std::memcpy(m_ctx->extradata, extradata, extradataSize);
        m_ctx->extradata_size = extradataSize;
    }
    if (avcodec_open2(m_ctx, codec, nullptr) < 0)
        return Close(), false;
    return true;
}

const AVFrame* CAvVideoDecoder::Decode(const BYTE* data, int size)
{
    if (!m_ctx || !data || size <= 0)
        return nullptr;
    m_input.assign(data, data + size);
    // The copy gets zeroed padding behind it, since libavcodec may read past the packet's end.
    m_input.resize(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    m_packet->data = m_input.data();
    m_packet->size = size;
    const int sent = avcodec_send_packet(m_ctx, m_packet);
    // The packet is not reference-counted, so libavcodec copies what it keeps during send.
    // Clearing it leaves no pointer into m_input.
    m_packet->data = nullptr;
    m_packet->size = 0;
    // EAGAIN means output is still waiting to be taken, so a picture is still asked for.
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return nullptr;
    // This drops the reference to the previous picture before m_frame is reused.
    av_frame_unref(m_frame);
    // Only one picture is taken per call; any others stay inside the decoder.
    if (avcodec_receive_frame(m_ctx, m_frame) < 0)
        return nullptr;
    return m_frame;
}

int CAvVideoDecoder::Write(const AVFrame* picture, const BITMAPINFOHEADER& format, bool upright, bool flip, BYTE* dst,
                           std::int64_t capacity)
{
    BITMAPINFOHEADER out = format;
    // Negative height marks the RGB frame as top-down, so rows are written in memory order.
    if (!upright && IsRgbFormat(out))
        out.biHeight = -AbsHeight(out);
    // The size is taken after the height sign is set, on the format actually written.
    const std::int64_t bytes = FramePlanesBytes(out);
    if (!picture || !dst || bytes <= 0 || capacity < bytes || picture->width != out.biWidth ||
        picture->height != AbsHeight(out))
        return 0;
    FramePlanes planes;
    if (!FramePlanesOf(out, dst, &planes))
        return 0;
    // The plane pointers and strides are set to walk the rows in reverse.
    if (flip)
        FlipPlanes(&planes, AbsHeight(out));
    FramePlanes decoded;
    decoded.format = static_cast<AVPixelFormat>(picture->format);
    // Only the pointers and strides of the decoded planes are copied, not the pixels.
    for (int p = 0; p < 4; ++p) {
        decoded.data[p] = picture->data[p];
        decoded.linesize[p] = picture->linesize[p];
    }
    return m_scaler.Scale(decoded, planes, picture->width, picture->height) ? static_cast<int>(bytes) : 0;
}
