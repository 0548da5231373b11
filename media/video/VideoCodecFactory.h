#pragma once
// The video encoder table and the factories that make codec wrappers by codec type.
// Called from the capture path and the render-decode threads; the table is constant.

#include "media/imgfx/BitmapInfo.h"
#include "media/video/VideoCodeFrame.h"
#include "media/video/VideoDecoder.h"
#include "media/video/VideoEncoder.h"

struct VIDEO_ENCODER_ROW {
    int nCodecType;
    char szName[64];
};

// The rows: "MPEG4 VBR", "MPEG4 CBR", "H264 VBR", "H264 CBR"; odd rows are constant-rate.
const VIDEO_ENCODER_ROW* VideoEncoderTable();

int VIDEO_Encode_GetCount();
// The row's name into buffer; its length, or 0 when the index has no row or the name
// does not fit with its terminator.
int VIDEO_Encode_GetName(int index, char* buffer, int size);
// 1 and the row's codec type; 0 when the index has no row.
int VIDEO_Encode_GetType(int index, int* type);

// A started encoder of the codec type, or null (unknown type, format refused).
CVideoEncoder* VIDEO_Encode_StartCompress(int codecType, const BITMAPINFOHEADER* input,
                                          const VIDEO_ENCODE_PARAM* param);
BOOL VIDEO_Encode_Compress(CVideoEncoder* encoder, VIDEO_CODE_FRAME* frame);
void VIDEO_Encode_StopCompress(CVideoEncoder** encoder);

CVideoDecoder* VIDEO_Decode_StartDecompress(int codecType, const BITMAPINFOHEADER* output);
BOOL VIDEO_Decode_Decompress(CVideoDecoder* decoder, VIDEO_CODE_FRAME* frame);
void VIDEO_Decode_StopDecompress(CVideoDecoder** decoder);
