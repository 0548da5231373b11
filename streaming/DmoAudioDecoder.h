#pragma once
// The receiver's sound decoder: Windows Media Audio and Windows Media Audio Voice frames
// (FFmpeg's decoders) to interleaved 16-bit PCM. Opened from a stream header's audio
// format block. A refused Open leaves the decoder closed and says why in LastError;
// nothing is logged here (the callers log). Used by one thread at a time.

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

    // id: 1 Voice (format tag 0x000A), 2 Windows Media Audio (tags 0x160 and 0x161), any
    // other kDmoAudioCodec; format: WAVEFORMATEX with its extra bytes (kDmoTypeNotAccepted
    // when the id's decoder cannot read it).
    BOOL Open(BYTE id, const BYTE* format, std::size_t length);
    void Close();
    bool IsOpen() const { return m_av.context != nullptr; }
    // All PCM the frame gives, up to *outLength bytes; 1, or 0 on failure.
    BOOL Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength);
    // Why the last Open or Decode failed; S_OK after a success.
    HRESULT LastError() const { return m_lastError; }
    // The PCM format (valid after Open).
    const WAVEFORMATEX& OutputType() const { return m_output; }

private:
    BOOL Fail(HRESULT why);

    CAvCodecSession m_av;
    WAVEFORMATEX m_output;
    HRESULT m_lastError = S_OK;
};
