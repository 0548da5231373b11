#pragma once
// A media clip made at test time with libavformat: MPEG-4 pictures that carry their own
// frame number as a row of black and white blocks, and stereo sound that is silent but
// for a 1 kHz beep of 100 ms at the start of every second. The frame number read back
// from a decoded picture and the beeps found in the played sound tell how far sound and
// picture are apart.

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

struct TestClipSpec {
    int width = 320;
    int height = 240;
    int fps = 30;
    int seconds = 6;
    int sampleRate = 44100;
    bool audio = true;
    bool video = true;
};

bool WriteTestClip(const std::string& path, const TestClipSpec& spec);

// The frame number of a picture of the clip (RGB32 rows, top row first at rgb32, stride
// bytes apart, possibly negative), or -1 when the blocks cannot be read.
int ReadFrameNumber(const BYTE* rgb32, int width, int height, int stride);

constexpr int kClipBits = 12;
