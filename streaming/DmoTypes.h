#pragma once
// The settings and format blocks of the stream's codec objects (libavcodec stands in
// for the Windows Media codecs): the 88-byte VIDEOINFOHEADER that the video format block
// carries with the codec's private data behind it, the colour codes of raw pictures, and
// the two encoders' settings blocks.

#include <cstdint>

#include "media/audio/WaveFormat.h"
#include "media/imgfx/BitmapInfo.h"
#include "platform/WinTypes.h"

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
constexpr DWORD kColourI420 = 2;
constexpr DWORD kColourRGB24 = 12;
constexpr DWORD kColourRGB32 = 13;

constexpr DWORD kFourCC_WMV1 = MakeFourCC('W', 'M', 'V', '1');
constexpr DWORD kFourCC_WMV2 = MakeFourCC('W', 'M', 'V', '2');
constexpr DWORD kFourCC_WMV3 = MakeFourCC('W', 'M', 'V', '3');

constexpr WORD WAVE_FORMAT_WMAUDIO1 = 0x160;
constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x161;

struct ST_VIDEO_ENC_SETTINGS {
    DWORD dwSubtype = kFourCC_WMV2;  // WMV1, WMV2 or WMV3 (WMV3 is made with the WMV2 encoder)
    DWORD dwRateMode = 0;
    DWORD dwProfile = 0;
    DWORD dwComplexity = 0;
    DWORD dwColour = kColourRGB24;
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    double dFrameRate = 15;
    DWORD dwBitrate = 0;      // 0: 300,000
    DWORD dwKeyDistance = 0;  // ms; 0: 8,000
    DWORD dwCrisp = 0;
    DWORD dwVideoWindow = 0;
    DWORD dwPeakBitrate = 0;
    DWORD dwPeakWindow = 0;
    DWORD dwVBRQuality = 0;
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
    DWORD dwCodec = 2;  // 1 Voice (made with the WMA encoder), 2 Windows Media Audio
};
