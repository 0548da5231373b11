#pragma once
// The stream's sound encoder: 8- or 16-bit PCM to Windows Media Audio (libavcodec's
// wmav2). PCM blocks of any size go in; every whole encoder frame comes out as one
// packet stamped with the time of its first sample. Used by one thread at a time.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/WinTypes.h"
#include "streaming/AvCodecSession.h"
#include "streaming/DmoTypes.h"

class CDmoAudioEncoder {
public:
    // One encoded frame, its time stamp and duration in ms.
    using PacketSink = std::function<void(const BYTE* data, DWORD length, DWORD timeMs, DWORD durationMs)>;

    CDmoAudioEncoder() = default;
    ~CDmoAudioEncoder() { Close(); }
    CDmoAudioEncoder(const CDmoAudioEncoder&) = delete;
    CDmoAudioEncoder& operator=(const CDmoAudioEncoder&) = delete;

    // The input must be PCM (tag 1), 1 or 2 channels of 8 or 16 bits.
    BOOL Open(const ST_AUDIO_ENC_SETTINGS* settings);
    void Close();
    bool IsOpen() const { return m_av.context != nullptr; }
    // timeMs: the time of the block's first sample. Returns 1 when packets came out, 0
    // when none did yet, a negative error on failure.
    int Encode(const BYTE* pcm, DWORD length, DWORD timeMs, const PacketSink& sink);
    // The output format: WAVEFORMATEX (tag 0x161) with the codec's extra bytes.
    const std::vector<BYTE>& Format() const { return m_format; }

private:
    // Encodes the filled frame and hands on what comes out: 1 with packets, 0 without,
    // a negative error.
    int SendFrame(const PacketSink& sink);

    CAvCodecSession m_av;
    WAVEFORMATEX m_input;
    int m_filled = 0;              // samples in the encoder's frame, not yet encoded
    double m_pendingStartMs = -1;  // time of the frame's first sample
    std::int64_t m_samplePos = 0;  // the encoder's sample count of the frame's first sample
    double m_baseMs = 0;           // time of sample count 0
    std::vector<BYTE> m_format;
};
