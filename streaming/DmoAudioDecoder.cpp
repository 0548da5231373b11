/*
 * Turns Windows Media Audio and Voice frames into interleaved 16-bit PCM through the libavcodec
 * decoder held in m_av. Open reads the 18-byte wave format header and its extra bytes, picks the
 * decoder by id and tag, opens it and records the PCM format in m_output. Decode sends one input
 * block and drains every frame the decoder then gives into the caller's buffer. Fail closes the
 * session and records the reason in m_lastError.
 */
#include "streaming/DmoAudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/LittleEndian.h"

namespace {

// The decoder for this id and format tag; AV_CODEC_ID_NONE when the id's decoder does
// not read the tag.
AVCodecID AudioCodecOf(BYTE id, WORD tag)
{
    if (id == kAudioCodecVoice)
        return tag == WAVE_FORMAT_WMAVOICE9 ? AV_CODEC_ID_WMAVOICE : AV_CODEC_ID_NONE;
    if (tag == WAVE_FORMAT_WMAUDIO2)
        return AV_CODEC_ID_WMAV2;
    return tag == WAVE_FORMAT_WMAUDIO1 ? AV_CODEC_ID_WMAV1 : AV_CODEC_ID_NONE;
}

}  // namespace

BOOL CDmoAudioDecoder::Fail(HRESULT why)
{
    Close();
    m_lastError = why;
    return FALSE;
}

BOOL CDmoAudioDecoder::Open(BYTE id, const BYTE* format, std::size_t length)
{
    // An already open decoder is refused without Fail, so the open session stays as it was.
    if (m_av.context != nullptr) {
        m_lastError = E_UNEXPECTED;
        return FALSE;
    }
    if (format == nullptr || length < kWaveFormatBytes)
        return Fail(E_INVALIDARG);
    if (id != kAudioCodecVoice && id != kAudioCodecWma)
        return Fail(kDmoAudioCodec);
    const WORD tag = qv::GetLe16(format);
    const WORD channels = qv::GetLe16(format + 2);
    const DWORD rate = qv::GetLe32(format + 4);
    const DWORD avgBytes = qv::GetLe32(format + 8);
    const WORD blockAlign = qv::GetLe16(format + 12);
    // Offset 16 is the declared count of extra bytes, clamped to what the block holds: with length
    // 28 and a declared 22, only 10 are passed on.
    const std::size_t extra = std::min<std::size_t>(qv::GetLe16(format + 16), length - kWaveFormatBytes);
    const AVCodecID codecId = AudioCodecOf(id, tag);
    const AVCodec* codec = codecId == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(codecId);
    if (codec == nullptr || (channels != 1 && channels != 2) || rate < 8000 || rate > 48000 || blockAlign == 0)
        return Fail(kDmoTypeNotAccepted);
    if (!m_av.Alloc(codec))
        return Fail(E_OUTOFMEMORY);
    m_av.context->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&m_av.context->ch_layout, channels);
    m_av.context->block_align = blockAlign;
    // Average bytes a second become bits a second; for example, 16,000 gives 128,000.
    m_av.context->bit_rate = static_cast<std::int64_t>(avgBytes) * 8;
    if (!m_av.SetExtraData(format + kWaveFormatBytes, extra))
        return Fail(E_OUTOFMEMORY);
    if (!m_av.Open(codec))
        return Fail(kDmoTypeNotAccepted);
    // The decoder says what it gives: the Voice decoder gives one channel whatever the
    // format claims.
    const int outChannels = m_av.context->ch_layout.nb_channels;
    if (outChannels < 1 || outChannels > 2)
        return Fail(kDmoTypeNotAccepted);
    m_output = WAVEFORMATEX{};
    m_output.nChannels = static_cast<WORD>(outChannels);
    m_output.nSamplesPerSec = static_cast<DWORD>(m_av.context->sample_rate);
    m_output.wBitsPerSample = 16;
    m_output.nBlockAlign = static_cast<WORD>(outChannels * 2);
    // For example, 44,100 samples a second in stereo gives a block of 4 bytes and 176,400 bytes a
    // second.
    m_output.nAvgBytesPerSec = m_output.nSamplesPerSec * m_output.nBlockAlign;
    m_lastError = S_OK;
    return TRUE;
}

void CDmoAudioDecoder::Close()
{
    m_av.Free();
}

BOOL CDmoAudioDecoder::Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength)
{
    m_lastError = E_UNEXPECTED;
    if (m_av.context == nullptr)
        return FALSE;
    m_lastError = E_INVALIDARG;
    if (input == nullptr || length == 0 || output == nullptr || outLength == nullptr)
        return FALSE;
    const DWORD room = *outLength;
    *outLength = 0;
    // A decoder that takes no input now still gives what it holds.
    const int sent = m_av.SendBytes(input, length);
    // EAGAIN still returns TRUE after the held frames are drained, with LastError set to
    // kDmoNoInputNow.
    m_lastError = sent == AVERROR(EAGAIN) ? kDmoNoInputNow : sent < 0 ? E_FAIL : S_OK;
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return FALSE;
    const int channels = m_output.nChannels;
    DWORD written = 0;
    while (avcodec_receive_frame(m_av.context, m_av.frame) >= 0) {
        // Sound whose channels change mid-way is not ours to mix: dropped.
        if (m_av.frame->ch_layout.nb_channels != channels) {
            av_frame_unref(m_av.frame);
            continue;
        }
        const int planes = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(m_av.frame->format)) ? channels : 1;
        const bool isFloat = m_av.frame->format == AV_SAMPLE_FMT_FLTP || m_av.frame->format == AV_SAMPLE_FMT_FLT;
        // Only whole sample frames are written. With room 10 in stereo, two are written (8 bytes),
        // and the rest of that frame is dropped when it is unreferenced.
        for (int i = 0; i < m_av.frame->nb_samples && written + 2u * channels <= room; ++i) {
            for (int c = 0; c < channels; ++c) {
                float v = 0;
                if (isFloat) {
                    const float* src = reinterpret_cast<const float*>(m_av.frame->data[planes > 1 ? c : 0]);
                    // Planar data keeps each channel in its own plane; packed data interleaves the
                    // channels in plane 0.
                    v = src[planes > 1 ? i : i * channels + c];
                }
                // Clamped to [-1, 1] and scaled. For example, 0.5 gives 16,383.5, which rounds to
                // 16,384.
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
