// The type-1 codec's C entry points over its encoder and decoder objects.

#include "media/video/Wmv9Codec.h"

#include <new>

#include "media/video/Wmv9Decoder.h"
#include "media/video/Wmv9Encoder.h"

CWmv9Encoder* WMV9_CreateEncoder(const ST_WMV9_ENC_PARAM* param)
{
    // A null block gives null, and the set-up result is dropped.
    return param ? CWmv9Encoder::Create(*param, nullptr) : nullptr;
}

int WMV9_Encode(CWmv9Encoder* encoder, const BYTE* frame, int length, BYTE* out, unsigned* outLength, int cleanPoint)
{
    // A null encoder yields WMV9_NOTHING and writes nothing.
    return encoder ? encoder->Encode(frame, length, out, outLength, cleanPoint) : WMV9_NOTHING;
}

CWmv9Decoder* WMV9_CreateDecoder(const ST_WMV9_DEC_PARAM* param)
{
    // With nothrow, a failed allocation returns null instead of throwing.
    return param ? new (std::nothrow) CWmv9Decoder(*param) : nullptr;
}

int WMV9_Decode(CWmv9Decoder* decoder, const BYTE* in, int length, BYTE* out, unsigned* outLength)
{
    return decoder ? decoder->Decode(in, length, out, outLength) : WMV9_NOTHING;
}

void WMV9_DestroyEncoder(CWmv9Encoder* encoder)
{
    // Deleting null does nothing, so a failed create can be passed here.
    delete encoder;
}

void WMV9_DestroyDecoder(CWmv9Decoder* decoder)
{
    delete decoder;
}
