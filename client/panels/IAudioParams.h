#pragma once
// The audio values the audio panel reads and writes by id: the audio stream's
// parameters (5 speaker volume, 6 microphone volume, 7 speaker mute, 8 microphone mute,
// 101 capture level, 102 playback level), each an int passed by address.

#include "platform/WinTypes.h"

class IAudioParams {
public:
    virtual ~IAudioParams() = default;
    virtual int GetParam(DWORD id, int* value) = 0;
    virtual int SetParam(DWORD id, int* value) = 0;
};
