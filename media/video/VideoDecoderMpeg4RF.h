#pragma once
// Codec type 2 behind the decoder shape: MPEG-4 Visual through libavcodec. The frame's
// first byte is the sender's input kind; when it differs from the output's kind (RGB
// against YUV) the picture is written bottom-up.

#include "media/video/AvVideoDecoder.h"
#include "media/video/VideoDecoder.h"

class CVideoDecoderMpeg4RF : public CVideoDecoder {
public:
    BOOL Decompress(VIDEO_CODE_FRAME& frame) override;
    void Stop() override;
    BOOL StartDecompress(const BITMAPINFOHEADER* output) override;

private:
    CAvVideoDecoder m_decoder;
    BITMAPINFOHEADER m_output{};
    bool m_draws = false;  // false for RGB depths without a converter: decoded, not drawn
    BYTE m_outputKind = 0;
};
