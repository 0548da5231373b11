#pragma once
// The receiver's sound decoder: Windows Media Audio frames (FFmpeg's decoders) to
// interleaved 16-bit PCM. Opened from a stream header's audio format block. Used by one
// thread at a time.

#include <cstddef>

#include "platform/WinTypes.h"
#include "streaming/AvCodecSession.h"
#include "streaming/DmoTypes.h"

class CDmoAudioDecoder {
public:
    CDmoAudioDecoder() = default;
    ~CDmoAudioDecoder() { Close(); }
    CDmoAudioDecoder(const CDmoAudioDecoder&) = delete;
    CDmoAudioDecoder& operator=(const CDmoAudioDecoder&) = delete;

    // id: 1 Voice, 2 Windows Media Audio; format: WAVEFORMATEX with its extra bytes.
    BOOL Open(BYTE id, const BYTE* format, std::size_t length);
    void Close();
    bool IsOpen() const { return m_av.context != nullptr; }
    // All PCM the frame gives, up to *outLength bytes; 1, or 0 on failure.
    BOOL Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength);
    // The PCM format (valid after Open).
    const WAVEFORMATEX& OutputType() const { return m_output; }

private:
    CAvCodecSession m_av;
    WAVEFORMATEX m_output;
};
