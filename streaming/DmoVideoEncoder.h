#pragma once
// The stream's picture encoder: raw pictures of one colour code to WMV (libavcodec's
// wmv2), one frame in and one frame out. Its output format is a VIDEOINFOHEADER with the
// codec's private data behind it. Used by one thread at a time.

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"
#include "streaming/AvCodecSession.h"
#include "streaming/DmoTypes.h"

struct SwsContext;

class CDmoVideoEncoder {
public:
    CDmoVideoEncoder() = default;
    ~CDmoVideoEncoder() { Close(); }
    CDmoVideoEncoder(const CDmoVideoEncoder&) = delete;
    CDmoVideoEncoder& operator=(const CDmoVideoEncoder&) = delete;

    BOOL Open(const ST_VIDEO_ENC_SETTINGS* settings);
    void Close();
    bool IsOpen() const { return m_av.context != nullptr; }
    // 1 key frame, 2 other frame, 0 failure; also 0 for an output longer than *outLength,
    // whose length is then put in *outLength.
    int Encode(const BYTE* input, DWORD inputLength, BYTE* output, DWORD* outLength, BOOL forceKey);
    // The output format: VIDEOINFOHEADER and the private data; empty before Open.
    const std::vector<BYTE>& Format() const { return m_format; }
    // The finest quantiser (2 to 31) of the pictures encoded from now on, for a picture
    // that must come out smaller; 0 goes back to what the quality allows.
    void SetQuantiserFloor(int quantiser);

private:
    CAvCodecSession m_av;
    SwsContext* m_converter = nullptr;
    ST_VIDEO_ENC_SETTINGS m_settings;
    DWORD m_pictureBytes = 0;
    int m_srcFormat = 0;
    int m_qualityFloor = 2;  // the finest quantiser the quality allows
    std::int64_t m_pts = 0;
    std::vector<BYTE> m_format;
};
