#pragma once
// The receiver's picture decoder: WMV1, WMV2 or WMV3 frames (FFmpeg's decoders) to raw
// pictures of the colour code asked for (any of the table), one frame in, one picture
// out. Opened from a stream header's video format block. A refused Open leaves the
// decoder closed and says why in LastError; nothing is logged here (the callers log).
// Used by one thread at a time.

#include <cstddef>
#include <vector>

#include "common/AvBuffer.h"
#include "platform/WinTypes.h"
#include "streaming/AvCodecSession.h"
#include "streaming/DmoPicture.h"
#include "streaming/DmoTypes.h"

struct SwsContext;

class CDmoVideoDecoder {
public:
    CDmoVideoDecoder() = default;
    ~CDmoVideoDecoder() { Close(); }
    CDmoVideoDecoder(const CDmoVideoDecoder&) = delete;
    CDmoVideoDecoder& operator=(const CDmoVideoDecoder&) = delete;

    // colour: the colour code of the pictures wanted (kDmoColour outside the table);
    // format: a VIDEOINFOHEADER with the private data behind it (kDmoTypeNotAccepted when
    // it is no WMV the decoders here read).
    BOOL Open(DWORD colour, const BYTE* format, std::size_t length);
    void Close();
    bool IsOpen() const { return m_av.context != nullptr; }
    // 1 with a picture of OutputType's image size in output, else 0.
    BOOL Decode(const BYTE* input, DWORD length, BYTE* output, DWORD* outLength);
    // 1 with the picture in `picture`, in OutputType's pixel format and size but laid out
    // as CAvBuffer lays it (rows top-down, FFmpeg's strides): libswscale writes it there
    // itself, with no copy behind it. Else 0.
    BOOL Decode(const BYTE* input, DWORD length, CAvBuffer* picture);
    // Why the last Open or Decode failed; S_OK after a success.
    HRESULT LastError() const { return m_lastError; }
    // The decoded pictures' format (valid after Open).
    const VIDEOINFOHEADER& OutputType() const { return m_output; }

private:
    BOOL Fail(HRESULT why);

    CAvCodecSession m_av;
    SwsContext* m_converter = nullptr;
    CAvBuffer m_converted;  // the picture for Decode into the caller's layout
    CDmoPicture m_picture;
    VIDEOINFOHEADER m_output;
    HRESULT m_lastError = S_OK;
};
