#pragma once
// The settings and format blocks of the stream's codec objects (libavcodec stands in
// for the Windows Media codecs): the 88-byte VIDEOINFOHEADER that the video format block
// carries with the codec's private data behind it, the colour codes of raw pictures, the
// two encoders' settings blocks and the result codes the codec objects fail with.

#include <cstddef>
#include <cstdint>

#include "media/audio/WaveFormat.h"
#include "media/imgfx/BitmapInfo.h"
#include "platform/WinTypes.h"
#include "streaming/StreamResult.h"

struct VIDEOINFOHEADER {
    LONG rcSource[4] = {};
    LONG rcTarget[4] = {};
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    std::int64_t AvgTimePerFrame = 0;  // 100 ns units
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

constexpr std::size_t kWaveFormatBytes = 18;  // WAVEFORMATEX without its extra bytes

// Picture colour codes (encoder input, decoder output).
constexpr DWORD kColourIYUV = 1;
constexpr DWORD kColourI420 = 2;
constexpr DWORD kColourYV12 = 3;
constexpr DWORD kColourYUY2 = 4;
constexpr DWORD kColourYUYV = 5;
constexpr DWORD kColourUYVY = 6;
constexpr DWORD kColourYVU9 = 8;
constexpr DWORD kColourRGB8 = 9;
constexpr DWORD kColourRGB555 = 10;
constexpr DWORD kColourRGB565 = 11;
constexpr DWORD kColourRGB24 = 12;
constexpr DWORD kColourRGB32 = 13;

// One row of the colour table: the picture's FourCC (0 for RGB), bits per pixel and the
// BITMAPINFOHEADER compression of the encoder's input. The decoder describes its 16-bit
// RGB output as BI_BITFIELDS.
struct ColourType {
    DWORD code;
    DWORD fourCC;
    WORD bits;
    DWORD compression;
};

constexpr ColourType kColourTable[] = {
    {kColourIYUV, kFourCC_IYUV, 12, kFourCC_IYUV},
    {kColourI420, kFourCC_I420, 12, kFourCC_I420},
    {kColourYV12, kFourCC_YV12, 12, kFourCC_YV12},
    {kColourYUY2, kFourCC_YUY2, 16, kFourCC_YUY2},
    {kColourYUYV, kFourCC_YUYV, 16, kFourCC_YUYV},
    {kColourUYVY, kFourCC_UYVY, 16, kFourCC_UYVY},
    {kColourYVU9, kFourCC_YVU9, 9, kFourCC_YVU9},
    {kColourRGB8, 0, 8, BI_RGB},
    {kColourRGB555, 0, 16, BI_RGB},
    {kColourRGB565, 0, 16, BI_RGB},
    {kColourRGB24, 0, 24, BI_RGB},
    {kColourRGB32, 0, 32, BI_RGB},
};

// The row of a colour code; nullptr for a code outside the table (7, YVYU, among them).
constexpr const ColourType* FindColour(DWORD code)
{
    for (const ColourType& row : kColourTable)
        if (row.code == code)
            return &row;
    return nullptr;
}

// The compression the video decoder gives a picture of this colour.
constexpr DWORD DecoderCompression(const ColourType& colour)
{
    return colour.code == kColourRGB555 || colour.code == kColourRGB565 ? BI_BITFIELDS : colour.compression;
}

constexpr DWORD kFourCC_WMV1 = MakeFourCC('W', 'M', 'V', '1');
constexpr DWORD kFourCC_WMV2 = MakeFourCC('W', 'M', 'V', '2');
constexpr DWORD kFourCC_WMV3 = MakeFourCC('W', 'M', 'V', '3');

constexpr WORD WAVE_FORMAT_WMAVOICE9 = 0x000A;
constexpr WORD WAVE_FORMAT_WMAUDIO1 = 0x160;
constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x161;

// Audio codecs of the encoder settings and audio decoder ids of the format block.
constexpr DWORD kAudioCodecVoice = 1;
constexpr DWORD kAudioCodecWma = 2;

// Why a codec object refused. The family's own codes (facility 4) name each refusal;
// the Windows codes stand for what the platform's codec answers.
constexpr HRESULT kDmoNoInputNow = static_cast<HRESULT>(0xC0046051u);       // the codec takes no input now
constexpr HRESULT kDmoAudioCodec = static_cast<HRESULT>(0xC0046062u);       // audio codec or id without a codec here
constexpr HRESULT kDmoAudioVbr = static_cast<HRESULT>(0xC0046063u);         // variable bit rate asked (audio)
constexpr HRESULT kDmoAudioPasses = static_cast<HRESULT>(0xC0046064u);      // more than one pass asked (audio)
constexpr HRESULT kDmoAudioPeakRate = static_cast<HRESULT>(0xC0046065u);    // peak-constrained rate asked (audio)
constexpr HRESULT kDmoInterlaced = static_cast<HRESULT>(0xC0046080u);       // interlaced coding asked
constexpr HRESULT kDmoProfile = static_cast<HRESULT>(0xC0046081u);          // decoder profile above 2
constexpr HRESULT kDmoColour = static_cast<HRESULT>(0xC0046085u);           // colour code outside the table
constexpr HRESULT kDmoTypeNotAccepted = static_cast<HRESULT>(0x80040204u);  // a format the codec cannot take
constexpr HRESULT kDmoOutputTooLong = static_cast<HRESULT>(0x8007007Au);    // output longer than the space for it

struct ST_VIDEO_ENC_SETTINGS {
    DWORD dwSubtype = kFourCC_WMV2;  // WMV1, WMV2 or WMV3 (WMV3 is made with the WMV2 encoder)
    DWORD dwRateMode = 0;
    DWORD dwProfile = 0;  // 0 "MP", 1 "SP", 2 "CP"
    DWORD dwComplexity = 0;
    DWORD dwColour = kColourRGB24;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    double dFrameRate = 15;
    DWORD dwBitrate = 0;      // 0: 300,000
    DWORD dwKeyDistance = 0;  // ms; 0: 8,000
    DWORD dwCrisp = 0;
    DWORD dwVideoWindow = 0;  // ms; 0: 5,000
    DWORD dwPeakBitrate = 0;  // 0: 900,000
    DWORD dwPeakWindow = 0;   // ms; 0: 5,000
    DWORD dwVBRQuality = 0;   // 0: 80
    DWORD dwInterlaced = 0;
};

struct ST_AUDIO_ENC_SETTINGS {
    WAVEFORMATEX wfxInput;
    DWORD dwBitrate = 0;
    DWORD dwQuality = 0;
    DWORD dwPeakWindow = 0;
    DWORD dwPeakBitrate = 0;
    DWORD dwPacketCheck = 0;
    DWORD dwSpeechOverride = 0;
    DWORD dwVBR = 0;
    DWORD dwPeakVBR = 0;
    DWORD dwPasses = 1;
    DWORD dwCodec = kAudioCodecWma;  // 1 Voice (no encoder here), 2 Windows Media Audio
};
