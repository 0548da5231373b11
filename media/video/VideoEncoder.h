#pragma once
// The shape every video encoder wrapper has: start with an input frame format and the
// output parameters, compress frames (VIDEO_CODE_FRAME), stop. Created by the encoder
// factory (VideoCodecFactory.h); used by one capture thread.

#include "media/imgfx/BitmapInfo.h"
#include "media/video/CallRate.h"
#include "media/video/VideoCodeFrame.h"

class CVideoEncoder {
public:
    CVideoEncoder() = default;
    virtual ~CVideoEncoder() = default;
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    // Compresses frame.pIn (frame.unInLen bytes) into frame.pOut, which holds
    // frame.unOutLen bytes on entry; sets unOutLen and bKeyFrame. FALSE on failure.
    virtual BOOL Compress(VIDEO_CODE_FRAME& frame) = 0;
    virtual void Stop() = 0;
    virtual BOOL StartCompress(const BITMAPINFOHEADER* input, const VIDEO_ENCODE_PARAM* param) = 0;
    virtual int GetType() const { return m_type; }
    virtual void SetType(int type) { m_type = type; }

protected:
    int m_type = VIDEO_CODEC_UNSET;
    CCallRate m_rate;  // timing of the calls, for the rate log lines
};
