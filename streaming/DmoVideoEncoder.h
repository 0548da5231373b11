#pragma once
// The stream's picture encoder: raw pictures of any colour code of the table to WMV
// (libavcodec's wmv1 or wmv2), one frame in and one frame out. Its output format is a
// VIDEOINFOHEADER with the codec's private data behind it. A refused Open leaves the
// encoder closed and says why in LastError; nothing is logged here (the callers log).
// Used by one thread at a time.

#include <cstdint>
#include <vector>

#include "common/AvBuffer.h"
#include "platform/WinTypes.h"
#include "streaming/AvCodecSession.h"
#include "streaming/DmoPicture.h"
#include "streaming/DmoTypes.h"

struct SwsContext;

class CDmoVideoEncoder {
public:
    CDmoVideoEncoder() = default;
    ~CDmoVideoEncoder() { Close(); }
    CDmoVideoEncoder(const CDmoVideoEncoder&) = delete;
    CDmoVideoEncoder& operator=(const CDmoVideoEncoder&) = delete;

    // Refuses (0) an open encoder, a colour code outside the table (kDmoColour),
    // interlaced coding (kDmoInterlaced: the WMV encoders here code whole pictures),
    // a profile above 2 (kDmoProfile) and a size or rate it cannot code.
    BOOL Open(const ST_VIDEO_ENC_SETTINGS* settings);
    void Close();
    bool IsOpen() const { return m_av.context != nullptr; }
    // 1 key frame, 2 other frame, 0 failure; also 0 for an output longer than *outLength,
    // whose length is then put in *outLength.
    int Encode(const BYTE* input, DWORD inputLength, BYTE* output, DWORD* outLength, BOOL forceKey);
    // Why the last Open or Encode failed; S_OK after a success.
    HRESULT LastError() const { return m_lastError; }

    // The output format (VIDEOINFOHEADER and the private data); E_FAIL before Open.
    HRESULT GetMediaType(std::vector<BYTE>* format) const;
    // The codec's private data. With dst nullptr only its length goes to *length;
    // E_OUTOFMEMORY when *length is shorter than the data; E_FAIL before Open.
    HRESULT GetPrivateData(BYTE* dst, DWORD* length) const;
    // The output format; empty before Open.
    const std::vector<BYTE>& Format() const { return m_format; }
    // The input pictures' format: its image size is the size of one input sample.
    const VIDEOINFOHEADER& InputType() const { return m_input; }
    // The most one encoded frame may take.
    DWORD OutputArea() const { return m_outputArea; }
    // The finest quantiser (2 to 31) of the pictures encoded from now on, for a picture
    // that must come out smaller; 0 goes back to what the quality allows.
    void SetQuantiserFloor(int quantiser);

private:
    BOOL Fail(HRESULT why);

    CAvCodecSession m_av;
    SwsContext* m_converter = nullptr;
    CAvBuffer m_sourceEnd;  // the last rows of the caller's picture, with slack behind
    ST_VIDEO_ENC_SETTINGS m_settings;
    CDmoPicture m_picture;
    VIDEOINFOHEADER m_input;
    DWORD m_outputArea = 0;
    int m_qualityFloor = 2;  // the finest quantiser the quality allows
    std::int64_t m_pts = 0;
    std::vector<BYTE> m_format;
    std::vector<BYTE> m_privateData;
    HRESULT m_lastError = S_OK;
};
