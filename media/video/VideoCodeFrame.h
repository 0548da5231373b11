#pragma once
// The records every video codec wrapper takes: one frame in or out, and the encoder's
// output parameters. Codec types as the encoder table and the frame header carry them.

#include "platform/WinTypes.h"

enum VIDEO_CODEC_TYPE {
    VIDEO_CODEC_WMV9 = 1,   // H.264 in the type-1 framing (WMV9's place)
    VIDEO_CODEC_MPEG4 = 2,  // MPEG-4 Visual
    VIDEO_CODEC_UNSET = 255,
};

struct VIDEO_CODE_FRAME {
    const BYTE* pIn = nullptr;
    UINT unInLen = 0;
    BYTE* pOut = nullptr;
    // On entry the bytes available at pOut; on return the bytes written. A wrapper never
    // writes past the capacity it is given.
    UINT unOutLen = 0;
    BOOL bKeyFrame = FALSE;  // set by encoders
};

// The encoder's output parameters, 7 x 32 bits in this order.
struct VIDEO_ENCODE_PARAM {
    int EncodeMode = 0;  // 0 variable rate, 1 constant rate
    int nFrameRate = 0;
    int nKeyFrameInterval = 0;
    int nQuantQuality = 0;  // quality in percent for the MPEG-4 quantiser
    int nQuality = 0;
    int nBitRate = 0;     // bit/s
    int nComplexity = 0;  // 0-2, type 1 only
};
static_assert(sizeof(VIDEO_ENCODE_PARAM) == 28);

enum VIDEO_ENCODE_MODE {
    VIDEO_ENCODE_VBR = 0,
    VIDEO_ENCODE_CBR = 1,
};
