#pragma once
// Encoder settings and short encoded clips of the moving test picture, for the codec
// tests and the fuzz seeds.

#include <vector>

#include "media/video/VideoCodecFactory.h"
#include "media/video/tests/TestPattern.h"

namespace testpattern {

// Variable rate at `quality` for both the MPEG-4 quantiser and type 1.
inline VIDEO_ENCODE_PARAM ClipParam(int frameRate, int keyInterval, int quality, int bitRate = 100000)
{
    VIDEO_ENCODE_PARAM p;
    p.EncodeMode = VIDEO_ENCODE_VBR;
    p.nFrameRate = frameRate;
    p.nKeyFrameInterval = keyInterval;
    p.nQuantQuality = quality;
    p.nQuality = quality;
    p.nBitRate = bitRate;
    return p;
}

// Frames 0 .. count-1 of the test picture (I420) through the codec type's encoder wrapper.
inline std::vector<std::vector<BYTE>> EncodeClip(int codec, int w, int h, int count, const VIDEO_ENCODE_PARAM& p)
{
    const BITMAPINFOHEADER in = MakeFormat(w, h, kFourCC_I420, 12);
    CVideoEncoder* e = VIDEO_Encode_StartCompress(codec, &in, &p);
    std::vector<std::vector<BYTE>> frames;
    std::vector<BYTE> out(static_cast<size_t>(w) * h * 3 + 1024);
    for (int n = 0; e && n < count; ++n) {
        const std::vector<BYTE> pic = MakeI420(w, h, n);
        VIDEO_CODE_FRAME f;
        f.pIn = pic.data();
        f.unInLen = static_cast<UINT>(pic.size());
        f.pOut = out.data();
        f.unOutLen = static_cast<UINT>(out.size());
        if (VIDEO_Encode_Compress(e, &f))
            frames.emplace_back(out.begin(), out.begin() + f.unOutLen);
    }
    VIDEO_Encode_StopCompress(&e);
    return frames;
}

}  // namespace testpattern
