#pragma once
// The test pattern's frame number read back from what a video window paints.

class Qdlgbase;

// The frame number in the window's picture area, -1 when the window shows no picture or
// the number cannot be read.
int ShownFrameNumber(Qdlgbase& window);
