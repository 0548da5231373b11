#pragma once
// The receiver's picture decoder: WMV1, WMV2 or WMV3 frames (FFmpeg's decoders) to
// bottom-up RGB pictures of the colour code asked for (12 RGB24, 13 RGB32), one frame in,
// one picture out. Opened from a stream header's video format block. Used by one thread
// at a time.

#include <cstddef>
#include <vector>

#include "platform/WinTypes.h"
#include "streaming/AvCodecSession.h"
#include "streaming/DmoTypes.h"

struct SwsContext;

class CDmoVideoDecoder {
public:
    CDmoVideoDecoder() = default;
    ~CDmoVideoDecoder() { Close(); }
    CDmoVideoDecoder(const CDmoVideoDecoder&) = delete;
    CDmoVideoDecoder& operator=(const CDmoVideoDecoder&) = delete;

    // format: a VIDEOINFOHEADER with the private data behind it.
    BOOL Open(DWORD colour, const BYTE* format, std::size_t length);
    void Close();
    bool IsOpen() const { return m_av.context != nullptr; }
    // 1 with a picture of OutputType's size in output, else 0.
    BOOL Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength);
    // The decoded pictures' format (valid after Open).
    const VIDEOINFOHEADER& OutputType() const { return m_output; }

private:
    CAvCodecSession m_av;
    SwsContext* m_converter = nullptr;
    VIDEOINFOHEADER m_output;
    int m_dstFormat = 0;
};
