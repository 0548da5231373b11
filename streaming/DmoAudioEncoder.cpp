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
    m_pending.clear();
    m_pendingStartMs = -1;
    m_samplePos = 0;
    return TRUE;
}

void CDmoAudioEncoder::Close()
{
    m_av.Free();
    m_pending.clear();
    m_format.clear();
}

int CDmoAudioEncoder::EncodeFrames(const PacketSink& sink)
{
    const int channels = m_input.nChannels;
    const std::size_t frameValues = static_cast<std::size_t>(m_av.context->frame_size) * channels;
    const double frameMs = 1000.0 * m_av.context->frame_size / m_av.context->sample_rate;
    std::size_t used = 0;
    int result = 0;
    while (m_pending.size() - used >= frameValues) {
        if (av_frame_make_writable(m_av.frame) < 0)
            return E_OUTOFMEMORY;
        for (int c = 0; c < channels; ++c) {
            float* out = reinterpret_cast<float*>(m_av.frame->data[c]);
            for (int i = 0; i < m_av.context->frame_size; ++i)
                out[i] = m_pending[used + static_cast<std::size_t>(i) * channels + c];
        }
        m_av.frame->pts = m_samplePos;
        m_samplePos += m_av.context->frame_size;
        m_pendingStartMs += frameMs;
        used += frameValues;
        if (avcodec_send_frame(m_av.context, m_av.frame) < 0) {
            result = E_FAIL;
            break;
        }
        // The packet's time takes the codec's delay into account: its decoded sound begins
        // that much before the frame that made it.
        while (avcodec_receive_packet(m_av.context, m_av.packet) >= 0) {
            const double at = m_baseMs + 1000.0 * static_cast<double>(m_av.packet->pts) / m_av.context->sample_rate;
            sink(m_av.packet->data, static_cast<DWORD>(m_av.packet->size),
                 static_cast<DWORD>(std::llround(std::max(0.0, at))), static_cast<DWORD>(std::llround(frameMs)));
            av_packet_unref(m_av.packet);
            result = 1;
        }
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
    return result;
}

int CDmoAudioEncoder::Encode(const BYTE* pcm, DWORD length, DWORD timeMs, const PacketSink& sink)
{
    if (m_av.context == nullptr || pcm == nullptr)
        return E_UNEXPECTED;
    const int channels = m_input.nChannels;
    const double rate = m_av.context->sample_rate;
    const double runningEnd = m_pendingStartMs + 1000.0 * static_cast<double>(m_pending.size() / channels) / rate;
    if (m_pendingStartMs < 0 || std::fabs(static_cast<double>(timeMs) - runningEnd) > kJumpMs) {
        // First sound, or sound after a pause or a seek: what is held is let go.
        m_pending.clear();
        m_pendingStartMs = timeMs;
        m_baseMs = timeMs - 1000.0 * static_cast<double>(m_samplePos) / rate;
    }
    const std::size_t count = length / m_input.nBlockAlign * static_cast<std::size_t>(channels);
    const std::size_t base = m_pending.size();
    m_pending.resize(base + count);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_input.wBitsPerSample == 16) {
            m_pending[base + i] = static_cast<float>(static_cast<std::int16_t>(qv::GetLe16(pcm + i * 2))) / 32768.0f;
        } else {
            m_pending[base + i] = (static_cast<float>(pcm[i]) - 128.0f) / 128.0f;
        }
    }
    return EncodeFrames(sink);
}
