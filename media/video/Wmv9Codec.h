#pragma once
// The type-1 video codec: H.264 (libx264 through libavcodec; FFmpeg's decoder) in WMV9's
// frame framing. A compressed frame is
//   key frame:   'I', u32 L (little-endian), L bytes of private data (the H.264 sequence
//                and picture parameter sets, Annex B), the picture (Annex B NAL units);
//   delta frame: 'P', the picture.
// The settings blocks keep their WMV9 layout and are mapped onto x264.
// An encoder or decoder object is used by one thread at a time.

#include <cstddef>

#include "platform/WinTypes.h"

using HRESULT = std::int32_t;

// Encoder settings block, 848 bytes, little-endian; the rest is zero.
struct ST_WMV9_ENC_PARAM {
    std::int32_t nMode;         // 0..4, WMV9_MODE
    std::int32_t nProfile;      // 0 "MP", 1 "SP", 2 "CP"
    std::int32_t nComplexity;   // 0..4: the x264 preset, faster to slower
    std::int32_t nInputFormat;  // pixel format code (PixelFormatCode.h)
    std::int32_t nWidth;
    std::int32_t nHeight;
    double dFrameRate;
    std::int32_t nBitRate;         // average bit/s; 300,000 when <= 0
    std::int32_t nKeyDistanceMs;   // 8,000 when <= 0
    std::int32_t nCrisp;           // 0 when <= 0; x264 has no counterpart
    std::int32_t nBufferWindowMs;  // 5,000 when <= 0
    std::int32_t nPeakBitRate;     // 900,000 when <= 0
    std::int32_t nPeakWindowMs;    // 5,000 when <= 0
    std::int32_t nQuality;         // 0..100, 80 when <= 0
    std::int32_t bInterlaced;      // must be 0
    BYTE reserved[848 - 64];
};
static_assert(sizeof(ST_WMV9_ENC_PARAM) == 848);
static_assert(offsetof(ST_WMV9_ENC_PARAM, dFrameRate) == 24);
static_assert(offsetof(ST_WMV9_ENC_PARAM, nQuality) == 56);
static_assert(offsetof(ST_WMV9_ENC_PARAM, bInterlaced) == 60);

// Decoder settings block, 24 bytes.
struct ST_WMV9_DEC_PARAM {
    std::int32_t nWidth;
    std::int32_t nHeight;
    double dFrameRate;           // informative; the decoder takes the stream's timing
    std::int32_t nOutputFormat;  // pixel format code; 12 (RGB 24) when 0
    std::int32_t reserved2;
};
static_assert(sizeof(ST_WMV9_DEC_PARAM) == 24);
static_assert(offsetof(ST_WMV9_DEC_PARAM, nOutputFormat) == 16);

enum WMV9_MODE {
    WMV9_MODE_CBR_1PASS = 0,
    WMV9_MODE_CBR_2PASS = 1,
    WMV9_MODE_VBR_QUALITY = 2,
    WMV9_MODE_VBR_2PASS = 3,
    WMV9_MODE_VBR_PEAK = 4,
};

// Set-up results (the creation functions fail with them).
enum WMV9_RESULT : std::uint32_t {
    WMV9_S_OK = 0,
    WMV9_E_NOT_ACCEPTING = 0xC0046051,
    WMV9_E_INPUT_FORMAT = 0xC0046071,
    WMV9_E_NO_PRIVATE_DATA = 0xC0046072,
    WMV9_E_OUTPUT_TYPE = 0xC0046073,
    WMV9_E_PRIVATE_SIZE = 0xC0046074,
    WMV9_E_PRIVATE_READ = 0xC0046075,
    WMV9_E_VBRENABLED = 0xC0046076,
    WMV9_E_VBRQUALITY = 0xC0046077,
    WMV9_E_PASSESUSED = 0xC0046078,
    WMV9_E_RAVG = 0xC0046079,
    WMV9_E_VIDEOWINDOW = 0xC004607A,
    WMV9_E_RMAX = 0xC004607B,
    WMV9_E_BMAX = 0xC004607C,
    WMV9_E_COMPLEXITY = 0xC004607D,
    WMV9_E_KEYDIST = 0xC004607E,
    WMV9_E_CRISP = 0xC004607F,
    WMV9_E_INTERLACED = 0xC0046080,
    WMV9_E_PROFILE = 0xC0046081,
    WMV9_E_OUTPUT_SIZE = 0xC0046083,
    WMV9_E_DECODER_TYPE = 0xC0046084,
    WMV9_E_OUTPUT_FORMAT = 0xC0046085,
};

// Results of WMV9_Encode and WMV9_Decode.
enum WMV9_FRAME_RESULT {
    WMV9_NOTHING = 0,
    WMV9_KEY_FRAME = 1,
    WMV9_DELTA_FRAME = 2,
};

constexpr BYTE kWmv9KeyMark = 'I';
constexpr BYTE kWmv9DeltaMark = 'P';
constexpr int kWmv9KeyHeader = 5;  // 'I' and L

class CWmv9Encoder;
class CWmv9Decoder;

// Null for a null block or any set-up failure.
CWmv9Encoder* WMV9_CreateEncoder(const ST_WMV9_ENC_PARAM* param);
// *outLength: capacity on entry, bytes written on return. cleanPoint asks for a key frame.
int WMV9_Encode(CWmv9Encoder* encoder, const BYTE* frame, int length, BYTE* out, unsigned* outLength, int cleanPoint);
CWmv9Decoder* WMV9_CreateDecoder(const ST_WMV9_DEC_PARAM* param);
// *outLength: capacity on entry, bytes written on return.
int WMV9_Decode(CWmv9Decoder* decoder, const BYTE* in, int length, BYTE* out, unsigned* outLength);
void WMV9_DestroyEncoder(CWmv9Encoder* encoder);
void WMV9_DestroyDecoder(CWmv9Decoder* decoder);
