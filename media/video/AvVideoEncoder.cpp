/*
 * CAvVideoEncoder feeds one libavcodec encoder with engine frames. OpenContext turns
 * AvEncodeSettings into an opened 4:2:0 context. Open checks that the input format matches the
 * coded size, keeps that format (with bottom-up RGB marked top-down unless upright), allocates a
 * reusable YUV420P frame, and prepares the scaler only for input that is not already YUV420P.
 * Encode fills that frame by scaling or a plane copy, numbers it with m_pts, and returns at most
 * one packet. The packet stays valid until the next Encode, because m_packet is reused.
 */
#include "media/video/AvVideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "media/imgfx/FramePlanes.h"
#include "media/video/AvLog.h"

CAvVideoEncoder::~CAvVideoEncoder()
{
    Close();
}

void CAvVideoEncoder::Close()
{
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_pts = 0;
}

AVCodecContext* CAvVideoEncoder::OpenContext(const AvEncodeSettings& s)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(s.codec.c_str());
    if (!codec)
        return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return nullptr;
    ctx->width = s.width;
    ctx->height = s.height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{s.timeBaseNum, s.timeBaseDen};
    // The frame rate is the inverse of the time base: 1/15 gives 15 frames/s, one tick per frame.
    ctx->framerate = AVRational{s.timeBaseDen, s.timeBaseNum};
    ctx->gop_size = s.gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = s.threads;
    if (s.globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (s.bitRate > 0)
        ctx->bit_rate = s.bitRate;
    if (s.maxRate > 0)
        ctx->rc_max_rate = s.maxRate;
    if (s.bufferSize > 0)
        ctx->rc_buffer_size = s.bufferSize;
    if (s.fixedQuant > 0) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        // global_quality is in lambda units, so the quantiser is scaled by FF_QP2LAMBDA.
        ctx->global_quality = FF_QP2LAMBDA * s.fixedQuant;
    }
    AVDictionary* options = nullptr;
    if (!s.preset.empty())
        av_dict_set(&options, "preset", s.preset.c_str(), 0);
    if (!s.tune.empty())
        av_dict_set(&options, "tune", s.tune.c_str(), 0);
    if (!s.profile.empty())
        av_dict_set(&options, "profile", s.profile.c_str(), 0);
    if (!s.x264Params.empty())
        av_dict_set(&options, "x264-params", s.x264Params.c_str(), 0);
    if (s.crf >= 0)
        av_dict_set(&options, "crf", std::to_string(s.crf).c_str(), 0);
    const int opened = avcodec_open2(ctx, codec, &options);
    // Options the codec did not take are left in the dictionary and freed with it.
    av_dict_free(&options);
    if (opened < 0)
        avcodec_free_context(&ctx);
    return ctx;
}

bool CAvVideoEncoder::Open(const AvEncodeSettings& s, const BITMAPINFOHEADER& input, bool upright)
{
    RouteAvLogToVideoLog();
    Close();
    m_input = input;
    // In memory order a bottom-up frame is read as if it were top-down.
    if (!upright && IsRgbFormat(input))
        m_input.biHeight = -AbsHeight(input);
    const AVPixelFormat inFormat = PixelFormatOf(m_input);
    // The encoder does not resize: the input must already have the coded width and height.
    if (inFormat == AV_PIX_FMT_NONE || s.width <= 0 || s.height <= 0 || input.biWidth != s.width ||
        AbsHeight(input) != s.height)
        return false;
    m_ctx = OpenContext(s);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet)
        return Close(), false;

    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = s.width;
    m_frame->height = s.height;
    if (av_frame_get_buffer(m_frame, 0) < 0)
        return Close(), false;
    // The scaler is prepared only for input that is not YUV420P; that input is copied as it is in
    // Encode.
    if (inFormat != AV_PIX_FMT_YUV420P && !m_scaler.Prepare(inFormat, AV_PIX_FMT_YUV420P, s.width, s.height))
        return Close(), false;
    return true;
}

int CAvVideoEncoder::Encode(const BYTE* frame, int length, bool forceKey, const BYTE** data, bool* key)
{
    if (!m_ctx || !frame || length < FramePlanesBytes(m_input))
        return -1;
    // The encoder may still hold a reference to the frame's buffer from the last call. This gives
    // m_frame its own buffer before it is written.
    if (av_frame_make_writable(m_frame) < 0)
        return -1;
    FramePlanes in;
    if (!FramePlanesOf(m_input, frame, &in))
        return -1;
    if (in.format != AV_PIX_FMT_YUV420P) {
        if (!m_scaler.Scale(in, FramePlanesOfFrame(*m_frame), m_ctx->width, m_ctx->height))
            return -1;
    } else {
        const uint8_t* src[4] = {in.data[0], in.data[1], in.data[2], nullptr};
        av_image_copy(m_frame->data, m_frame->linesize, src, in.linesize, AV_PIX_FMT_YUV420P, m_ctx->width,
                      m_ctx->height);
    }
    // pts counts frames given in, and it advances even if sending then fails.
    m_frame->pts = m_pts++;
    // AV_PICTURE_TYPE_I forces a key frame; NONE leaves the choice to the encoder.
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // A constant quantiser is taken from each frame; without it MPEG-4 falls to the finest.
    m_frame->quality = m_ctx->global_quality;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return -1;
    // This releases the previous packet, whose data the last caller may have held until now.
    av_packet_unref(m_packet);
    const int got = avcodec_receive_packet(m_ctx, m_packet);
    // EAGAIN: the encoder needs more frames before a packet comes out, which is reported as 0.
    if (got == AVERROR(EAGAIN))
        return 0;
    if (got < 0)
        return -1;
    *data = m_packet->data;
    *key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
    return m_packet->size;
}

const BYTE* CAvVideoEncoder::Extradata() const
{
    // Null while no encoder is open.
    return m_ctx ? m_ctx->extradata : nullptr;
}

int CAvVideoEncoder::ExtradataSize() const
{
    return m_ctx ? m_ctx->extradata_size : 0;
}
