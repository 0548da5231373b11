#pragma once
// A media clip made at test time with libavformat: MPEG-4 pictures that carry their own
// frame number as a row of black and white blocks, and stereo sound that is silent but
// for a 1 kHz beep of 100 ms at the start of every second. The frame number read back
// from a decoded picture and the beeps found in the played sound tell how far sound and
// picture are apart.

#include <cstdint>
#include <string>
#include <vector>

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

// One part of a joined clip: its pictures' size and its sound's rate and channels.
struct ClipPart {
    int width = 320;
    int height = 240;
    int sampleRate = 44100;
    int channels = 2;
    int seconds = 1;
};

// MPEG-2 pictures and AAC sound, the same frame numbers and beeps as WriteTestClip, in one
// MPEG transport stream per part, the streams put back to back in one file (as joined
// recordings are): where a part begins the sound's rate or channels or the pictures' size
// may change. The frame numbers and the time stamps run on across the parts.
bool WriteJoinedClip(const std::string& path, const std::vector<ClipPart>& parts, int fps = 25);

// The frame number of a picture of the clip (RGB32 rows, top row first at rgb32, stride
// bytes apart, possibly negative), or -1 when the blocks cannot be read.
int ReadFrameNumber(const BYTE* rgb32, int width, int height, int stride);

constexpr int kClipBits = 12;
