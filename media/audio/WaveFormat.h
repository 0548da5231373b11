#pragma once
// PCM format description with the fields the engine and the devices exchange.

#include "platform/WinTypes.h"

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag = WAVE_FORMAT_PCM;
    WORD nChannels = 1;
    DWORD nSamplesPerSec = 16000;
    DWORD nAvgBytesPerSec = 32000;
    WORD nBlockAlign = 2;
    WORD wBitsPerSample = 16;
    WORD cbSize = 0;
};
