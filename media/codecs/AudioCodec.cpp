/*
 * Turns PCM of any length into whole codec frames, and payloads into whole PCM frames, around a
 * subclass's EncodeFrame and DecodeFrame. SetFraming fixes both frame sizes and sizes the pending
 * buffer. Encode passes full, aligned frames straight through and gathers the rest in m_pending
 * across calls, so Encode calls on one stream must come in order.
 */
#include "media/codecs/AudioCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

void CAudioCodec::SetFraming(int pcmFrameSize, int encodedFrameSize, int sampleRate)
{
    m_pcmFrameSize = pcmFrameSize;
    m_encodedFrameSize = encodedFrameSize;
    m_sampleRate = sampleRate;
    // A non-positive frame size leaves m_pending empty, and Encode and Decode then return 0.
    m_pending.assign(pcmFrameSize > 0 ? pcmFrameSize : 0, 0);
    m_pendingBytes = 0;
}

int CAudioCodec::Encode(const short* pcm, int bytes, BYTE* out, int capacity)
{
    if (!pcm || bytes <= 0 || m_pcmFrameSize <= 0 || m_encodedFrameSize <= 0)
        return 0;
    // Pending bytes count toward the bound. For example, with a 640-byte PCM frame, 33-byte
    // encoded frames, 200 pending and 1000 new bytes, the bound is 1200 × 33 / 640 = 61.
    const long long possible = static_cast<long long>(bytes + m_pendingBytes) * m_encodedFrameSize / m_pcmFrameSize;
    if (capacity < possible)
        return -1;

    const BYTE* in = reinterpret_cast<const BYTE*>(pcm);
    int written = 0;
    while (bytes > 0) {
        // The direct path needs an empty m_pending, a whole frame of input and short alignment.
        // Otherwise the bytes are copied so that EncodeFrame receives an aligned whole frame.
        if (m_pendingBytes == 0 && bytes >= m_pcmFrameSize && (reinterpret_cast<uintptr_t>(in) % alignof(short)) == 0) {
            // The std::max means a failed frame adds nothing instead of subtracting from written.
            written += std::max(
                0, EncodeFrame(reinterpret_cast<const short*>(in), m_pcmFrameSize, out + written, capacity - written));
            in += m_pcmFrameSize;
            bytes -= m_pcmFrameSize;
            continue;
        }
        // For example, with 200 pending, 1000 new bytes and a 640-byte frame, take is 440, which
        // completes one frame. The next pass then stores the remaining 560 bytes for the next
        // call.
        const int take = std::min(bytes, m_pcmFrameSize - m_pendingBytes);
        std::memcpy(m_pending.data() + m_pendingBytes, in, take);
        m_pendingBytes += take;
        in += take;
        bytes -= take;
        if (m_pendingBytes == m_pcmFrameSize) {
            written += std::max(0, EncodeFrame(reinterpret_cast<const short*>(m_pending.data()), m_pcmFrameSize,
                                               out + written, capacity - written));
            m_pendingBytes = 0;
        }
    }
    return written;
}

int CAudioCodec::Decode(const BYTE* bits, int bytes, short* out, int capacity)
{
    if (!bits || !out || bytes <= 0 || m_pcmFrameSize <= 0 || m_encodedFrameSize <= 0)
        return 0;
    // Trailing bytes short of a whole frame are ignored. For example, 70 bytes of 33-byte frames
    // give 2 frames and 1280 PCM bytes.
    const int frames = bytes / m_encodedFrameSize;
    const long long total = static_cast<long long>(frames) * m_pcmFrameSize;
    if (total == 0 || capacity < total)
        return 0;
    BYTE* pcm = reinterpret_cast<BYTE*>(out);
    for (int i = 0; i < frames; ++i) {
        BYTE* frameOut = pcm + static_cast<size_t>(i) * m_pcmFrameSize;
        const int got = DecodeFrame(bits + static_cast<size_t>(i) * m_encodedFrameSize, m_encodedFrameSize,
                                    reinterpret_cast<short*>(frameOut), m_pcmFrameSize);
        // Zero-filling keeps every later frame at its position even when one frame fails.
        if (got < m_pcmFrameSize)
            std::memset(frameOut + std::max(got, 0), 0, m_pcmFrameSize - std::max(got, 0));
    }
    return static_cast<int>(total);
}
