#pragma once
// Codec type 1 behind the decoder shape: pictures come out in the output format given
// at start (Wmv9Codec.h).

#include "media/video/VideoDecoder.h"
#include "media/video/Wmv9Codec.h"

class CVideoDecoderWMV9 : public CVideoDecoder {
public:
    ~CVideoDecoderWMV9() override;
    BOOL Decompress(VIDEO_CODE_FRAME& frame) override;
    void Stop() override;
    BOOL StartDecompress(const BITMAPINFOHEADER* output) override;

private:
    CWmv9Decoder* m_decoder = nullptr;
};
