#pragma once
// The shape every video decoder wrapper has: start with the output frame format,
// decompress frames (VIDEO_CODE_FRAME), stop. Created by the decoder factory
// (VideoCodecFactory.h); used by one render-decode thread. Frames come from peers: any
// bytes give a result, never a crash.

#include "media/imgfx/BitmapInfo.h"
#include "media/video/CallRate.h"
#include "media/video/VideoCodeFrame.h"

class CVideoDecoder {
public:
    CVideoDecoder() = default;
    virtual ~CVideoDecoder() = default;
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // Decompresses frame.pIn (frame.unInLen bytes) into frame.pOut, which holds
    // frame.unOutLen bytes on entry; sets unOutLen to the picture's size. FALSE when no
    // picture came out.
    virtual BOOL Decompress(VIDEO_CODE_FRAME& frame) = 0;
    virtual void Stop() = 0;
    virtual BOOL StartDecompress(const BITMAPINFOHEADER* output) = 0;
    virtual int GetType() const { return m_type; }
    virtual void SetType(int type) { m_type = type; }

protected:
    int m_type = VIDEO_CODEC_UNSET;
    CCallRate m_rate;  // timing of the calls, for the rate log lines
};
