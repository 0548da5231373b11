/*
 * Lists the four encoder rows and builds codec wrappers by type. The start functions make a
 * wrapper for type 1 or 2, record the type on it, start it and hand ownership to the caller. The
 * per-frame functions forward to that wrapper, and the stop functions stop it, delete it and null
 * the caller's pointer, so each wrapper from a start function is freed by the matching stop
 * function.
 */
#include "media/video/VideoCodecFactory.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "media/video/VideoDecoderMpeg4RF.h"
#include "media/video/VideoDecoderWMV9.h"
#include "media/video/VideoEncoderMpeg4RF.h"
#include "media/video/VideoEncoderWMV9.h"
#include "media/video/VideoLog.h"

namespace {

// Row order matters because ST_CAPENC_PARAM::nCodec picks a row by index, and each codec has its
// variable-rate row directly before its constant-rate row.
const VIDEO_ENCODER_ROW kEncoders[] = {
    {VIDEO_CODEC_MPEG4, "MPEG4 VBR"},
    {VIDEO_CODEC_MPEG4, "MPEG4 CBR"},
    {VIDEO_CODEC_WMV9, "H264 VBR"},
    {VIDEO_CODEC_WMV9, "H264 CBR"},
};
constexpr int kEncoderCount = static_cast<int>(std::size(kEncoders));

}  // namespace

const VIDEO_ENCODER_ROW* VideoEncoderTable()
{
    return kEncoders;
}

int VIDEO_Encode_GetCount()
{
    return kEncoderCount;
}

int VIDEO_Encode_GetName(int index, char* buffer, int size)
{
    if (index < 0 || index >= kEncoderCount || !buffer)
        return 0;
    const int length = static_cast<int>(std::strlen(kEncoders[index].szName));
    // The copy includes the terminator, so size must exceed the length: "MPEG4 VBR" has 9
    // characters and needs size 10, while size 9 returns 0 and leaves buffer untouched.
    if (length >= size)
        return 0;
    std::memcpy(buffer, kEncoders[index].szName, static_cast<size_t>(length) + 1);
    return length;
}

int VIDEO_Encode_GetType(int index, int* type)
{
    if (index < 0 || index >= kEncoderCount || !type)
        return 0;
    *type = kEncoders[index].nCodecType;
    return 1;
}

CVideoEncoder* VIDEO_Encode_StartCompress(int codecType, const BITMAPINFOHEADER* input, const VIDEO_ENCODE_PARAM* param)
{
    std::unique_ptr<CVideoEncoder> encoder;
    // Types other than 1 and 2 leave encoder empty and return null, and so does a failed
    // allocation, since nothrow new gives null.
    if (codecType == VIDEO_CODEC_WMV9)
        encoder.reset(new (std::nothrow) CVideoEncoderWMV9);
    if (codecType == VIDEO_CODEC_MPEG4)
        encoder.reset(new (std::nothrow) CVideoEncoderMpeg4RF);
    if (!encoder)
        return nullptr;
    encoder->SetType(codecType);
    // When the start is refused, the unique_ptr deletes the wrapper on return, so the caller gets
    // null and no half-started wrapper.
    if (!encoder->StartCompress(input, param)) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "Start Compress Failed \n");
        return nullptr;
    }
    return encoder.release();
}

BOOL VIDEO_Encode_Compress(CVideoEncoder* encoder, VIDEO_CODE_FRAME* frame)
{
    return encoder && frame ? encoder->Compress(*frame) : FALSE;
}

void VIDEO_Encode_StopCompress(CVideoEncoder** encoder)
{
    if (!encoder || !*encoder)
        return;
    (*encoder)->Stop();
    delete *encoder;
    *encoder = nullptr;
}

CVideoDecoder* VIDEO_Decode_StartDecompress(int codecType, const BITMAPINFOHEADER* output)
{
    std::unique_ptr<CVideoDecoder> decoder;
    if (codecType == VIDEO_CODEC_WMV9)
        decoder.reset(new (std::nothrow) CVideoDecoderWMV9);
    if (codecType == VIDEO_CODEC_MPEG4)
        decoder.reset(new (std::nothrow) CVideoDecoderMpeg4RF);
    if (!decoder)
        return nullptr;
    decoder->SetType(codecType);
    if (!decoder->StartDecompress(output)) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "Start Decompress Failed \n");
        return nullptr;
    }
    return decoder.release();
}

BOOL VIDEO_Decode_Decompress(CVideoDecoder* decoder, VIDEO_CODE_FRAME* frame)
{
    return decoder && frame ? decoder->Decompress(*frame) : FALSE;
}

void VIDEO_Decode_StopDecompress(CVideoDecoder** decoder)
{
    if (!decoder || !*decoder)
        return;
    (*decoder)->Stop();
    delete *decoder;
    *decoder = nullptr;
}
