#pragma once
// Codec type 1 behind the encoder shape: the output parameters become the type-1 codec's
// settings block (Wmv9Codec.h).

#include "media/video/VideoEncoder.h"
#include "media/video/Wmv9Codec.h"

class CVideoEncoderWMV9 : public CVideoEncoder {
public:
    ~CVideoEncoderWMV9() override;
    BOOL Compress(VIDEO_CODE_FRAME& frame) override;
    void Stop() override;
    BOOL StartCompress(const BITMAPINFOHEADER* input, const VIDEO_ENCODE_PARAM* param) override;

    // The settings block the last start built (for the tests and the benchmarks).
    const ST_WMV9_ENC_PARAM& Settings() const { return m_settings; }
    // Builds the settings block for a start; false for a format or mode the codec lacks.
    static bool BuildSettings(const BITMAPINFOHEADER& input, const VIDEO_ENCODE_PARAM& param,
                              ST_WMV9_ENC_PARAM* settings);

private:
    CWmv9Encoder* m_encoder = nullptr;
    ST_WMV9_ENC_PARAM m_settings{};
};
