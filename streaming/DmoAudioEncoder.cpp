#include "streaming/DmoAudioEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/LittleEndian.h"
#include "streaming/StreamResult.h"

namespace {
// Stamps further than this from where the running sound has got start it again there.
constexpr double kJumpMs = 300;
// The WMA encoder takes these rates only.
constexpr int kLowestBitrate = 24000;
}  // namespace

BOOL CDmoAudioEncoder::Open(const ST_AUDIO_ENC_SETTINGS* settings)
{
    if (m_av.context != nullptr || settings == nullptr)
        return FALSE;
    m_input = settings->wfxInput;
    const WAVEFORMATEX& in = m_input;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (codec == nullptr || in.wFormatTag != WAVE_FORMAT_PCM || (in.nChannels != 1 && in.nChannels != 2) ||
        (in.wBitsPerSample != 8 && in.wBitsPerSample != 16) || in.nSamplesPerSec < 8000 || in.nSamplesPerSec > 48000 ||
        in.nBlockAlign != in.nChannels * in.wBitsPerSample / 8)
        return FALSE;
    if (!m_av.Alloc(codec))
        return FALSE;
    m_av.context->sample_rate = static_cast<int>(in.nSamplesPerSec);
    av_channel_layout_default(&m_av.context->ch_layout, in.nChannels);
    m_av.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The asked rate where the encoder takes it, else the nearest it does.
    const int perChannelMax = m_av.context->sample_rate * 3 / 2;  // what the encoder's block size allows
    m_av.context->bit_rate = std::clamp<int>(static_cast<int>(settings->dwBitrate), kLowestBitrate,
                                             std::max(kLowestBitrate, perChannelMax * in.nChannels));
    m_av.context->time_base = AVRational{1, m_av.context->sample_rate};
    if (!m_av.Open(codec)) {
        Close();
        return FALSE;
    }
    m_av.frame->format = m_av.context->sample_fmt;
    m_av.frame->nb_samples = m_av.context->frame_size;
    av_channel_layout_copy(&m_av.frame->ch_layout, &m_av.context->ch_layout);
    m_av.frame->sample_rate = m_av.context->sample_rate;
    if (av_frame_get_buffer(m_av.frame, 0) < 0) {
        Close();
        return FALSE;
    }
    // WAVEFORMATEX of the output, with the codec's extra bytes.
    const int extra = std::max(0, m_av.context->extradata_size);
    m_format.assign(kWaveFormatBytes + static_cast<std::size_t>(extra), 0);
    BYTE* f = m_format.data();
    qv::PutLe16(f, WAVE_FORMAT_WMAUDIO2);
    qv::PutLe16(f + 2, in.nChannels);
    qv::PutLe32(f + 4, in.nSamplesPerSec);
    qv::PutLe32(f + 8, static_cast<DWORD>(m_av.context->bit_rate / 8));
    qv::PutLe16(f + 12, static_cast<WORD>(m_av.context->block_align));
    qv::PutLe16(f + 14, 16);
    qv::PutLe16(f + 16, static_cast<WORD>(extra));
    if (extra > 0)
        std::memcpy(f + kWaveFormatBytes, m_av.context->extradata, static_cast<std::size_t>(extra));
    m_filled = 0;
    m_pendingStartMs = -1;
    m_samplePos = 0;
    return TRUE;
}

void CDmoAudioEncoder::Close()
{
    m_av.Free();
    m_filled = 0;
    m_format.clear();
}

int CDmoAudioEncoder::SendFrame(const PacketSink& sink)
{
    const double frameMs = 1000.0 * m_av.context->frame_size / m_av.context->sample_rate;
    m_av.frame->pts = m_samplePos;
    m_samplePos += m_av.context->frame_size;
    m_pendingStartMs += frameMs;
    m_filled = 0;
    if (avcodec_send_frame(m_av.context, m_av.frame) < 0)
        return E_FAIL;
    // The packet's time takes the codec's delay into account: its decoded sound begins
    // that much before the frame that made it.
    int result = 0;
    while (avcodec_receive_packet(m_av.context, m_av.packet) >= 0) {
        const double at = m_baseMs + 1000.0 * static_cast<double>(m_av.packet->pts) / m_av.context->sample_rate;
        sink(m_av.packet->data, static_cast<DWORD>(m_av.packet->size),
             static_cast<DWORD>(std::llround(std::max(0.0, at))), static_cast<DWORD>(std::llround(frameMs)));
        av_packet_unref(m_av.packet);
        result = 1;
    }
    return result;
}

int CDmoAudioEncoder::Encode(const BYTE* pcm, DWORD length, DWORD timeMs, const PacketSink& sink)
{
    if (m_av.context == nullptr || pcm == nullptr)
        return E_UNEXPECTED;
    const int channels = m_input.nChannels;
    const int frameSize = m_av.context->frame_size;
    const double rate = m_av.context->sample_rate;
    const double runningEnd = m_pendingStartMs + 1000.0 * m_filled / rate;
    if (m_pendingStartMs < 0 || std::fabs(static_cast<double>(timeMs) - runningEnd) > kJumpMs) {
        // First sound, or sound after a pause or a seek: what is held is let go.
        m_filled = 0;
        m_pendingStartMs = timeMs;
        m_baseMs = timeMs - 1000.0 * static_cast<double>(m_samplePos) / rate;
    }
    const bool wide = m_input.wBitsPerSample == 16;
    const std::size_t samples = length / m_input.nBlockAlign;
    int result = 0;
    // The samples go straight into the encoder's frame, a channel a plane.
    for (std::size_t done = 0; done < samples;) {
        if (m_filled == 0 && av_frame_make_writable(m_av.frame) < 0)
            return E_OUTOFMEMORY;
        const std::size_t n = std::min(samples - done, static_cast<std::size_t>(frameSize - m_filled));
        for (int c = 0; c < channels; ++c) {
            float* out = reinterpret_cast<float*>(m_av.frame->data[c]) + m_filled;
            if (wide) {
                const BYTE* in = pcm + (done * channels + c) * 2;
                for (std::size_t i = 0; i < n; ++i, in += 2 * channels)
                    out[i] = static_cast<float>(static_cast<std::int16_t>(qv::GetLe16(in))) / 32768.0f;
            } else {
                const BYTE* in = pcm + done * channels + c;
                for (std::size_t i = 0; i < n; ++i, in += channels)
                    out[i] = (static_cast<float>(*in) - 128.0f) / 128.0f;
            }
        }
        m_filled += static_cast<int>(n);
        done += n;
        if (m_filled == frameSize) {
            const int sent = SendFrame(sink);
            if (sent < 0)
                return sent;
            result = std::max(result, sent);
        }
    }
    return result;
}
