#include "streaming/DmoAudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/LittleEndian.h"

BOOL CDmoAudioDecoder::Open(BYTE id, const BYTE* format, std::size_t length)
{
    if (m_av.context != nullptr || format == nullptr || length < kWaveFormatBytes || (id != 1 && id != 2))
        return FALSE;
    const WORD tag = qv::GetLe16(format);
    const WORD channels = qv::GetLe16(format + 2);
    const DWORD rate = qv::GetLe32(format + 4);
    const DWORD avgBytes = qv::GetLe32(format + 8);
    const WORD blockAlign = qv::GetLe16(format + 12);
    const std::size_t extra = std::min<std::size_t>(qv::GetLe16(format + 16), length - kWaveFormatBytes);
    const AVCodec* codec = tag == WAVE_FORMAT_WMAUDIO2   ? avcodec_find_decoder(AV_CODEC_ID_WMAV2)
                           : tag == WAVE_FORMAT_WMAUDIO1 ? avcodec_find_decoder(AV_CODEC_ID_WMAV1)
                                                         : nullptr;
    if (codec == nullptr || (channels != 1 && channels != 2) || rate < 8000 || rate > 48000 || blockAlign == 0)
        return FALSE;
    if (!m_av.Alloc(codec))
        return FALSE;
    m_av.context->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&m_av.context->ch_layout, channels);
    m_av.context->block_align = blockAlign;
    m_av.context->bit_rate = static_cast<std::int64_t>(avgBytes) * 8;
    if (!m_av.SetExtraData(format + kWaveFormatBytes, extra) || !m_av.Open(codec)) {
        Close();
        return FALSE;
    }
    m_output = WAVEFORMATEX{};
    m_output.nChannels = channels;
    m_output.nSamplesPerSec = rate;
    m_output.wBitsPerSample = 16;
    m_output.nBlockAlign = static_cast<WORD>(channels * 2);
    m_output.nAvgBytesPerSec = rate * m_output.nBlockAlign;
    return TRUE;
}

void CDmoAudioDecoder::Close()
{
    m_av.Free();
}

BOOL CDmoAudioDecoder::Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength)
{
    if (m_av.context == nullptr || input == nullptr || length == 0 || output == nullptr || outLength == nullptr)
        return FALSE;
    const DWORD room = *outLength;
    *outLength = 0;
    if (!m_av.SendBytes(input, length))
        return FALSE;
    const int channels = m_output.nChannels;
    DWORD written = 0;
    while (avcodec_receive_frame(m_av.context, m_av.frame) >= 0) {
        const int planes = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(m_av.frame->format)) ? channels : 1;
        const bool isFloat = m_av.frame->format == AV_SAMPLE_FMT_FLTP || m_av.frame->format == AV_SAMPLE_FMT_FLT;
        for (int i = 0; i < m_av.frame->nb_samples && written + 2u * channels <= room; ++i) {
            for (int c = 0; c < channels; ++c) {
                float v = 0;
                if (isFloat) {
                    const float* src = reinterpret_cast<const float*>(m_av.frame->data[planes > 1 ? c : 0]);
                    v = src[planes > 1 ? i : i * channels + c];
                }
                const long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
                qv::PutLe16(output + written, static_cast<WORD>(static_cast<std::int16_t>(s)));
                written += 2;
            }
        }
        av_frame_unref(m_av.frame);
    }
    *outLength = written;
    return TRUE;
}
