/*
 * Turns raw pictures and PCM blocks into libavcodec WMV2 and WMA packets, handing each packet to a
 * sink the caller gives. OpenAudio and OpenVideo each set up one encoder, and any failure in
 * either calls Close, which frees both encoders. Sound is converted to float, held interleaved in
 * m_pending and cut into encoder-sized planar frames whose stamps count samples from
 * m_pendingStart. Pictures are converted to YUV420P and stamped in milliseconds. SendFrame reuses
 * one AVPacket for both encoders, and Flush pads and drains what is held at the end.
 */
#include "recorder/RecordEncoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "common/TraceLog.h"
#include "media/imgfx/FramePlanes.h"

namespace {

// Sound stamps further than this from the running sound start it again there.
constexpr int kAudioJumpMs = 500;
constexpr int kAudioQuality = 85;

}  // namespace

CRecordEncoder::~CRecordEncoder()
{
    Close();
}

HRESULT CRecordEncoder::OpenAudio(const ST_WMV_RECORD_PARAM& param)
{
    m_wfx = param.wfxAudio;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    // Only 8- or 16-bit PCM, mono or stereo, with a block size that matches is accepted (16-bit
    // stereo is 4 bytes), because EncodeAudio's sample conversion relies on exactly these layouts.
    const bool pcm = m_wfx.wFormatTag == WAVE_FORMAT_PCM && (m_wfx.wBitsPerSample == 8 || m_wfx.wBitsPerSample == 16) &&
                     (m_wfx.nChannels == 1 || m_wfx.nChannels == 2) &&
                     m_wfx.nBlockAlign == m_wfx.nChannels * m_wfx.wBitsPerSample / 8 && m_wfx.nSamplesPerSec > 0;
    // When the codec or the format is refused, m_audio stays null and the failure branch below
    // handles it.
    m_audio = codec && pcm ? avcodec_alloc_context3(codec) : nullptr;
    if (m_audio) {
        m_audio->sample_rate = static_cast<int>(m_wfx.nSamplesPerSec);
        av_channel_layout_default(&m_audio->ch_layout, m_wfx.nChannels);
        // The encoder takes planar float; EncodeAudioFrames splits the interleaved samples into
        // one plane per channel.
        m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_audio->bit_rate = std::max(param.dwAudioBitRate, kMinAudioBitRate);
        m_audio->global_quality = kAudioQuality;
        // A time base of one sample makes each pts a sample count.
        m_audio->time_base = AVRational{1, m_audio->sample_rate};
        m_audioFrame = av_frame_alloc();
    }
    if (!m_audio || !m_audioFrame || avcodec_open2(m_audio, codec, nullptr) < 0) {
        Close();
        WriteTraceLevel(TRACE_LEVEL_ERROR, "OpenWMVEncoder open audio failed bitrate=%d \n",
                        static_cast<int>(param.dwAudioBitRate));
        return E_FAIL;
    }
    m_audioFrame->format = m_audio->sample_fmt;
    // frame_size is known only after avcodec_open2, so the frame buffer is sized here and not
    // earlier.
    m_audioFrame->nb_samples = m_audio->frame_size;
    av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audio->ch_layout);
    m_audioFrame->sample_rate = m_audio->sample_rate;
    if (av_frame_get_buffer(m_audioFrame, 0) < 0) {
        Close();
        return E_OUTOFMEMORY;
    }
    m_pending.clear();
    m_nextAudioPts = 0;
    // -1 means no sound yet; the first EncodeAudio sets the start.
    m_pendingStart = -1;
    return S_OK;
}

bool CRecordEncoder::MakeConverter(const ST_WMV_RECORD_PARAM& param)
{
    // Raw pictures lie like bottom-up frames of the capture engine's formats.
    m_picture = BITMAPINFOHEADER{};
    m_picture.biWidth = m_width;
    m_picture.biHeight = m_height;
    m_picture.biBitCount = param.wBitCount;
    m_picture.biCompression = param.dwCompression;
    // A layout FramePlanesBytes does not know gives zero, and no converter is made.
    m_pictureBytes = FramePlanesBytes(m_picture);
    if (m_pictureBytes == 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "unknow video format =%d\n", static_cast<int>(param.dwCompression));
        return false;
    }
    return m_converter.Prepare(PixelFormatOf(m_picture), AV_PIX_FMT_YUV420P, m_width, m_height);
}

HRESULT CRecordEncoder::OpenVideo(const ST_WMV_RECORD_PARAM& param)
{
    m_width = param.wWidth;
    m_height = param.wHeight;
    // A frame rate of 0 is taken as 30.
    const int fps = param.wFrameRate ? param.wFrameRate : 30;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    // The converter is made only once the size and codec checks pass.
    bool ok = m_width >= 16 && m_height >= 16 && codec && MakeConverter(param);
    if (ok) {
        m_video = avcodec_alloc_context3(codec);
        m_videoFrame = av_frame_alloc();
        ok = m_video && m_videoFrame;
    }
    if (ok) {
        m_video->width = m_width;
        m_video->height = m_height;
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        // Pictures come when the window draws: stamps in milliseconds, the rate for the
        // rate control.
        m_video->time_base = AVRational{1, 1000};
        m_video->framerate = AVRational{fps, 1};
        m_video->bit_rate = param.dwVideoBitRate;
        // For example, a 2 s interval at 30 fps gives 60 frames; an interval of 0 gives 1, so
        // every frame is a key frame.
        m_video->gop_size = std::max(1, param.wKeyInterval * fps);
        m_video->max_b_frames = 0;
        ok = avcodec_open2(m_video, codec, nullptr) >= 0;
    }
    if (ok) {
        m_videoFrame->format = AV_PIX_FMT_YUV420P;
        m_videoFrame->width = m_width;
        m_videoFrame->height = m_height;
        ok = av_frame_get_buffer(m_videoFrame, 0) >= 0;
    }
    if (!ok) {
        Close();
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "OpenWMVEncoder open video failed  frmae=%d, bitrate=%d, height=%d, width=%d, quality=%d, "
                        "bitcount=%d\n",
                        param.wFrameRate, static_cast<int>(param.dwVideoBitRate), param.wHeight, param.wWidth,
                        param.wQuality, param.wBitCount);
        return E_FAIL;
    }
    m_lastVideoMs = -1;
    return S_OK;
}

HRESULT CRecordEncoder::SendFrame(AVCodecContext* context, AVFrame* frame, const PacketSink& sink)
{
    // The packet is allocated on first use and then shared by both encoders.
    if (m_packet == nullptr && (m_packet = av_packet_alloc()) == nullptr)
        return E_OUTOFMEMORY;
    if (avcodec_send_frame(context, frame) < 0)
        return E_FAIL;
    // Packets are drained until the encoder has none left. The sink sees each packet before it is
    // unreferenced, so it must take whatever it keeps.
    while (avcodec_receive_packet(context, m_packet) >= 0) {
        sink(m_packet);
        av_packet_unref(m_packet);
    }
    return S_OK;
}

HRESULT CRecordEncoder::EncodeVideo(const BYTE* picture, DWORD length, std::int64_t timeMs, const PacketSink& sink)
{
    if (!m_video || picture == nullptr)
        return E_UNEXPECTED;
    // A picture shorter than the format is refused before any byte is read.
    if (static_cast<std::int64_t>(length) < m_pictureBytes)
        return E_INVALIDARG;
    if (av_frame_make_writable(m_videoFrame) < 0)
        return E_OUTOFMEMORY;
    FramePlanes planes;
    if (!FramePlanesOf(m_picture, picture, &planes))
        return E_UNEXPECTED;
    if (!m_converter.Scale(planes, FramePlanesOfFrame(*m_videoFrame), m_width, m_height))
        return E_FAIL;
    // The encoder takes rising stamps only.
    m_lastVideoMs = std::max(timeMs, m_lastVideoMs + 1);
    m_videoFrame->pts = m_lastVideoMs;
    return SendFrame(m_video, m_videoFrame, sink);
}

HRESULT CRecordEncoder::EncodeAudioFrames(bool final, const PacketSink& sink)
{
    const int channels = m_wfx.nChannels;
    const size_t frameValues = static_cast<size_t>(m_audio->frame_size) * channels;
    if (final && !m_pending.empty())
        m_pending.resize((m_pending.size() + frameValues - 1) / frameValues * frameValues, 0.0f);
    HRESULT hr = S_OK;
    size_t used = 0;
    // Outside the final pass, a remainder smaller than a frame waits for the next block.
    while (m_pending.size() - used >= frameValues) {
        if (av_frame_make_writable(m_audioFrame) < 0)
            return E_OUTOFMEMORY;
        for (int c = 0; c < channels; ++c) {
            float* out = reinterpret_cast<float*>(m_audioFrame->data[c]);
            for (int i = 0; i < m_audio->frame_size; ++i)
                out[i] = m_pending[used + static_cast<size_t>(i) * channels + c];
        }
        // Each frame is stamped at m_pendingStart, which then moves on by one frame;
        // m_nextAudioPts follows it so that a restarted sound cannot overlap sound already
        // encoded.
        m_audioFrame->pts = m_pendingStart;
        m_pendingStart += m_audio->frame_size;
        m_nextAudioPts = m_pendingStart;
        used += frameValues;
        // hr keeps only the result of the last frame sent.
        hr = SendFrame(m_audio, m_audioFrame, sink);
    }
    // The consumed prefix is erased once, after the loop.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
    return hr;
}

HRESULT CRecordEncoder::EncodeAudio(const BYTE* pcm, DWORD length, std::int64_t timeMs, const PacketSink& sink)
{
    if (!m_audio || pcm == nullptr)
        return E_UNEXPECTED;
    const int channels = m_wfx.nChannels;
    const std::int64_t rate = m_audio->sample_rate;
    // For example, at 16000 Hz a stamp of 1000 ms is sample 16000; negative stamps are clamped to
    // 0.
    const std::int64_t start = std::max<std::int64_t>(0, timeMs) * rate / 1000;
    // The sample time just past the sound already held.
    const std::int64_t running = m_pendingStart + static_cast<std::int64_t>(m_pending.size() / channels);
    // At 16000 Hz the jump is 8000 samples. Only a forward gap restarts the sound; blocks stamped
    // early simply run on after the held sound.
    if (m_pendingStart < 0 || start - running > kAudioJumpMs * rate / 1000) {
        // First sound, or sound after lost blocks: what is held ends, the sound starts anew.
        if (m_pendingStart >= 0)
            EncodeAudioFrames(true, sink);
        // The max keeps the new start from falling before sound already encoded.
        m_pendingStart = std::max(start, m_nextAudioPts);
    }
    // Whole sample blocks only: 640 bytes of 16-bit mono give 320 values, and any trailing partial
    // block is ignored.
    const size_t count = length / m_wfx.nBlockAlign * channels;
    const size_t base = m_pending.size();
    m_pending.resize(base + count);
    for (size_t i = 0; i < count; ++i) {
        if (m_wfx.wBitsPerSample == 16) {
            std::int16_t v;
            std::memcpy(&v, pcm + i * 2, 2);
            // A signed 16-bit sample is scaled to -1..1.
            m_pending[base + i] = static_cast<float>(v) / 32768.0f;
        } else {
            // An 8-bit sample is unsigned, centred on 128.
            m_pending[base + i] = (static_cast<float>(pcm[i]) - 128.0f) / 128.0f;
        }
    }
    return EncodeAudioFrames(false, sink);
}

void CRecordEncoder::Flush(const PacketSink& audioSink, const PacketSink& videoSink)
{
    if (m_audio) {
        // Held sound is padded and sent only if sound has started.
        if (m_pendingStart >= 0)
            EncodeAudioFrames(true, audioSink);
        // A null frame puts the encoder into draining, which releases its delayed packets.
        SendFrame(m_audio, nullptr, audioSink);
    }
    if (m_video)
        SendFrame(m_video, nullptr, videoSink);
}

void CRecordEncoder::Close()
{
    // These free functions accept null and clear the pointers, so Close may run again, as it does
    // from the destructor.
    avcodec_free_context(&m_video);
    av_frame_free(&m_videoFrame);
    avcodec_free_context(&m_audio);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_packet);
    m_pending.clear();
    m_pendingStart = -1;
}
