#pragma once
// Where a screen recorder takes its pictures from: the X server's screen, or a picture a
// test paints. Called on the recorder's capture thread only (after construction).

#include "outside/screen/ScreenImage.h"

class IScreenSource {
public:
    virtual ~IScreenSource() = default;
    // The screen's size in pixels; false when it cannot be told (connection lost).
    virtual bool ScreenSize(int& width, int& height) = 0;
    // Copies the area (inside the screen, not empty) into out, resized to its size.
    virtual bool Grab(int left, int top, int width, int height, ScreenImage& out) = 0;
};
