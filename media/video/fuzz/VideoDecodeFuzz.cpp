// Fuzz target for the video decoders as a receiver drives them with frames from peers.
// Byte 0: bit 0 picks codec type 1 (else 2), bits 1-2 the output format (I420, RGB 24,
// YUY2, RGB 32). Then frames, each a u16 little-endian length and that many bytes (a
// length past the end takes what is left). Every frame goes to the codec type's decoder
// wrapper at 64 x 48; type-1 frames also go to the type-1 codec's own decoder.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/video/VideoCodecFactory.h"
#include "media/video/Wmv9Codec.h"
#include "media/video/fuzz/FrameRecords.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    av_log_set_level(AV_LOG_QUIET);
    const int codec = (data[0] & 1) ? VIDEO_CODEC_WMV9 : VIDEO_CODEC_MPEG4;
    static const BITMAPINFOHEADER kOutputs[] = {MakeFormat(64, 48, kFourCC_I420, 12), MakeFormat(64, 48, BI_RGB, 24),
                                                MakeFormat(64, 48, kFourCC_YUY2, 16), MakeFormat(64, 48, BI_RGB, 32)};
    const BITMAPINFOHEADER& out = kOutputs[(data[0] >> 1) & 3];
    CVideoDecoder* decoder = VIDEO_Decode_StartDecompress(codec, &out);
    ST_WMV9_DEC_PARAM param{64, 48, 15.0, 2, 0};
    CWmv9Decoder* raw = codec == VIDEO_CODEC_WMV9 ? WMV9_CreateDecoder(&param) : nullptr;
    std::vector<BYTE> picture(out.biSizeImage);
    fuzzframes::ForEachFrame(data, size, [&](const std::vector<BYTE>& frameBytes) {
        VIDEO_CODE_FRAME frame;
        frame.pIn = frameBytes.empty() ? nullptr : frameBytes.data();
        frame.unInLen = static_cast<UINT>(frameBytes.size());
        frame.pOut = picture.data();
        frame.unOutLen = static_cast<UINT>(picture.size());
        VIDEO_Decode_Decompress(decoder, &frame);
        if (raw) {
            unsigned outLength = 64 * 48 * 3 / 2;
            WMV9_Decode(raw, frameBytes.data(), static_cast<int>(frameBytes.size()), picture.data(), &outLength);
        }
        return true;
    });
    VIDEO_Decode_StopDecompress(&decoder);
    WMV9_DestroyDecoder(raw);
    return 0;
}
