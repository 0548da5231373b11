#pragma once
// Codec type 2 behind the encoder shape: MPEG-4 Visual through libavcodec. Every output
// frame starts with the input-kind byte (1: the sender's frames were YUV, 0: RGB); RGB
// frames are coded in memory row order, and the receiver turns them upright by that byte.

#include "media/video/AvVideoEncoder.h"
#include "media/video/VideoEncoder.h"

class CVideoEncoderMpeg4RF : public CVideoEncoder {
public:
    static constexpr int kDefaultFrameRate = 15;

    BOOL Compress(VIDEO_CODE_FRAME& frame) override;
    void Stop() override;
    BOOL StartCompress(const BITMAPINFOHEADER* input, const VIDEO_ENCODE_PARAM* param) override;

    const VIDEO_ENCODE_PARAM& Param() const { return m_param; }
    // The libavcodec settings the last start built.
    const AvEncodeSettings& EncodeSettings() const { return m_settings; }
    // The encoder settings for a start; false for an input format the codec takes not.
    static bool BuildSettings(const BITMAPINFOHEADER& input, VIDEO_ENCODE_PARAM* param, AvEncodeSettings* settings);
    // The quantiser of a quality in percent: 31 - quality * 29 / 100.
    static int QuantiserOf(int quality);

private:
    CAvVideoEncoder m_encoder;
    VIDEO_ENCODE_PARAM m_param{};
    AvEncodeSettings m_settings;
    BITMAPINFOHEADER m_input{};
    BYTE m_inputKind = 0;
    int m_frameNumber = 0;
};
