/*
 * Encodes PCM to Windows Media Audio through libavcodec's wmav2 encoder. Open checks the settings,
 * opens the encoder with planar float input at a rate ChooseBitrate picks, sets up the one frame
 * it fills and builds the WAVEFORMATEX that GetMediaType hands out. Encode converts each block's
 * samples into that frame and calls SendFrame whenever the frame is full. SendFrame sends the
 * frame and passes every packet to the sink with a time in ms. m_samplePos, m_pendingStartMs and
 * m_baseMs tie the encoder's sample counts to the caller's times.
 */
#include "streaming/DmoAudioEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
}  // namespace

BOOL CDmoAudioEncoder::Fail(HRESULT why)
{
    Close();
    m_lastError = why;
    return FALSE;
}

DWORD CDmoAudioEncoder::ChooseBitrate(DWORD target)
{
    // Every rate is offered at the input's sample rate, channels and bits, so each type of
    // the list is a candidate.
    DWORD lowest = 0;
    for (const DWORD rate : kBitrates) {
        if (lowest == 0 || rate < lowest)
            lowest = rate;
        // The first rate in list order within a fifth of the target wins. For 150,000 the fifth is
        // 30,000, so 160,000 is taken before 128,000. A target of 0 matches none and gives the
        // lowest, 24,000.
        if (std::llabs(static_cast<long long>(rate) - target) < target / 5)
            return rate;
    }
    return lowest;
}

BOOL CDmoAudioEncoder::Open(const ST_AUDIO_ENC_SETTINGS* settings)
{
    if (m_av.context != nullptr) {
        m_lastError = E_UNEXPECTED;
        return FALSE;
    }
    if (settings == nullptr)
        return Fail(E_INVALIDARG);
    m_input = settings->wfxInput;
    const WAVEFORMATEX& in = m_input;
    if (in.wFormatTag != WAVE_FORMAT_PCM)
        return Fail(kDmoTypeNotAccepted);
    if (settings->dwCodec != kAudioCodecWma)
        return Fail(kDmoAudioCodec);
    if (settings->dwVBR != 0)
        return Fail(kDmoAudioVbr);
    if (settings->dwPasses > 1)
        return Fail(kDmoAudioPasses);
    if (settings->dwPeakVBR != 0)
        return Fail(kDmoAudioPeakRate);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (codec == nullptr)
        return Fail(kDmoAudioCodec);
    if ((in.nChannels != 1 && in.nChannels != 2) || (in.wBitsPerSample != 8 && in.wBitsPerSample != 16) ||
        in.nSamplesPerSec < 8000 || in.nSamplesPerSec > 48000 || in.nBlockAlign != in.nChannels * in.wBitsPerSample / 8)
        return Fail(kDmoTypeNotAccepted);
    if (!m_av.Alloc(codec))
        return Fail(E_OUTOFMEMORY);
    m_av.context->sample_rate = static_cast<int>(in.nSamplesPerSec);
    av_channel_layout_default(&m_av.context->ch_layout, in.nChannels);
    m_av.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_av.context->bit_rate = ChooseBitrate(settings->dwBitrate);
    // A time base of one sample makes frame and packet stamps sample counts.
    m_av.context->time_base = AVRational{1, m_av.context->sample_rate};
    if (!m_av.Open(codec))
        return Fail(kDmoTypeNotAccepted);
    // The frame is set up only after Open, since frame_size is known only then.
    m_av.frame->format = m_av.context->sample_fmt;
    m_av.frame->nb_samples = m_av.context->frame_size;
    av_channel_layout_copy(&m_av.frame->ch_layout, &m_av.context->ch_layout);
    m_av.frame->sample_rate = m_av.context->sample_rate;
    if (av_frame_get_buffer(m_av.frame, 0) < 0)
        return Fail(E_OUTOFMEMORY);
    // WAVEFORMATEX of the output, with the codec's extra bytes.
    const int extra = std::max(0, m_av.context->extradata_size);
    m_format.assign(kWaveFormatBytes + static_cast<std::size_t>(extra), 0);
    BYTE* f = m_format.data();
    qv::PutLe16(f, WAVE_FORMAT_WMAUDIO2);
    qv::PutLe16(f + 2, in.nChannels);
    qv::PutLe32(f + 4, in.nSamplesPerSec);
    // Average bytes a second come from the chosen rate; for example, 128,000 bit/s gives 16,000.
    qv::PutLe32(f + 8, static_cast<DWORD>(m_av.context->bit_rate / 8));
    qv::PutLe16(f + 12, static_cast<WORD>(m_av.context->block_align));
    qv::PutLe16(f + 14, 16);
    qv::PutLe16(f + 16, static_cast<WORD>(extra));
    if (extra > 0)
        std::memcpy(f + kWaveFormatBytes, m_av.context->extradata, static_cast<std::size_t>(extra));
    m_filled = 0;
    // -1 makes the first Encode take its own time as the start.
    m_pendingStartMs = -1;
    m_samplePos = 0;
    m_lastError = S_OK;
    return TRUE;
}

HRESULT CDmoAudioEncoder::GetMediaType(std::vector<BYTE>* format) const
{
    if (format == nullptr)
        return E_INVALIDARG;
    if (m_av.context == nullptr)
        return E_FAIL;
    *format = m_format;
    return S_OK;
}

void CDmoAudioEncoder::Close()
{
    m_av.Free();
    m_filled = 0;
    m_format.clear();
}

int CDmoAudioEncoder::SendFrame(const PacketSink& sink)
{
    // For example, a frame of 2,048 samples at 44,100 a second lasts about 46.4 ms, which is
    // passed on as 46.
    const double frameMs = 1000.0 * m_av.context->frame_size / m_av.context->sample_rate;
    m_av.frame->pts = m_samplePos;
    m_samplePos += m_av.context->frame_size;
    m_pendingStartMs += frameMs;
    // The counters move on before the send, so a frame the encoder refuses is dropped, not
    // retried.
    m_filled = 0;
    if (avcodec_send_frame(m_av.context, m_av.frame) < 0)
        return E_FAIL;
    // The packet's time takes the codec's delay into account: its decoded sound begins
    // that much before the frame that made it.
    int result = 0;
    while (avcodec_receive_packet(m_av.context, m_av.packet) >= 0) {
        // The packet's sample count is turned into ms from m_baseMs, and a negative time is
        // stamped 0.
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
        return m_lastError = E_UNEXPECTED;
    m_lastError = S_OK;
    const int channels = m_input.nChannels;
    const int frameSize = m_av.context->frame_size;
    const double rate = m_av.context->sample_rate;
    // This is where the held samples end: a start of 1,000 ms with 441 samples held at 44,100
    // gives 1,010 ms.
    const double runningEnd = m_pendingStartMs + 1000.0 * m_filled / rate;
    if (m_pendingStartMs < 0 || std::fabs(static_cast<double>(timeMs) - runningEnd) > kJumpMs) {
        // First sound, or sound after a pause or a seek: what is held is let go.
        m_filled = 0;
        m_pendingStartMs = timeMs;
        // m_samplePos is kept, so encoder stamps keep rising; m_baseMs moves so that sample
        // m_samplePos maps to timeMs.
        m_baseMs = timeMs - 1000.0 * static_cast<double>(m_samplePos) / rate;
    }
    const bool wide = m_input.wBitsPerSample == 16;
    // A trailing partial block is ignored.
    const std::size_t samples = length / m_input.nBlockAlign;
    int result = 0;
    // The samples go straight into the encoder's frame, a channel a plane.
    for (std::size_t done = 0; done < samples;) {
        // A new frame's buffer is made writable before it is overwritten, since the encoder may
        // still hold a reference to it.
        if (m_filled == 0 && av_frame_make_writable(m_av.frame) < 0)
            return m_lastError = E_OUTOFMEMORY;
        const std::size_t n = std::min(samples - done, static_cast<std::size_t>(frameSize - m_filled));
        for (int c = 0; c < channels; ++c) {
            float* out = reinterpret_cast<float*>(m_av.frame->data[c]) + m_filled;
            if (wide) {
                // 16-bit input is signed and interleaved, with each sample of a channel 2 *
                // channels bytes after the last; dividing by 32768 gives [-1, 1).
                const BYTE* in = pcm + (done * channels + c) * 2;
                for (std::size_t i = 0; i < n; ++i, in += 2 * channels)
                    out[i] = static_cast<float>(static_cast<std::int16_t>(qv::GetLe16(in))) / 32768.0f;
            } else {
                // 8-bit input is unsigned around 128; for example, 0 gives -1 and 192 gives 0.5.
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
                return m_lastError = sent;
            // The result stays 1 once any frame has produced packets.
            result = std::max(result, sent);
        }
    }
    return result;
}
