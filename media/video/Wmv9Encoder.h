#pragma once
// The type-1 encoder object behind WMV9_CreateEncoder/WMV9_Encode: x264 through
// libavcodec set up from the WMV9 settings block (zero latency, no B-frames, parameter
// sets kept apart as the private data put in front of every key frame).

#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/video/AvVideoEncoder.h"
#include "media/video/Wmv9Codec.h"

class CWmv9Encoder {
public:
    static constexpr int kMinOutputBuffer = 32768;

    // Null on failure, with the set-up result in *result when given.
    static CWmv9Encoder* Create(const ST_WMV9_ENC_PARAM& param, HRESULT* result);

    int Encode(const BYTE* frame, int length, BYTE* out, unsigned* outLength, int cleanPoint);

    // The settings after the defaults were applied.
    const ST_WMV9_ENC_PARAM& Settings() const { return m_param; }
    // The encoder's own output buffer: width and height rounded up to 16, times 3, at
    // least 32,768 bytes. A picture that does not fit is a failed frame.
    size_t OutputBufferSize() const { return m_outputSize; }
    const std::vector<BYTE>& PrivateData() const { return m_private; }
    // The x264 settings the block was mapped onto.
    const AvEncodeSettings& EncodeSettings() const { return m_settings; }

    // The mapping itself, for the encoder and for comparisons against libavcodec alone.
    static HRESULT MapSettings(const ST_WMV9_ENC_PARAM& param, AvEncodeSettings* settings);

private:
    CWmv9Encoder() = default;
    HRESULT Setup(const ST_WMV9_ENC_PARAM& param);

    ST_WMV9_ENC_PARAM m_param{};
    BITMAPINFOHEADER m_input{};
    AvEncodeSettings m_settings;
    CAvVideoEncoder m_encoder;
    std::vector<BYTE> m_private;
    size_t m_outputSize = 0;
};

// Applies the settings block's defaults to the fields that are <= 0.
void ApplyWmv9Defaults(ST_WMV9_ENC_PARAM* param);
