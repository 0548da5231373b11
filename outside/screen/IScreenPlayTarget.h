#pragma once
// What a screen play draws into: the player's screen host window. The play passes it
// where a window handle goes (IScreenPlay::Create, SetPlayArea).
//
// Both calls come from the thread that feeds the play (the recording reader's); the
// window copies what it is given and paints on its UI thread. No call arrives after
// IScreenPlay::Close has returned.

#include "platform/WinTypes.h"

class IScreenPlayTarget {
public:
    // No picture yet (or any more): show the background colour.
    virtual void ClearScreen(COLORREF background) = 0;
    // The whole recorded picture: rows top down, B, G, R, X per pixel, stride bytes apart;
    // valid only during the call. The window shows it scaled into its play area.
    virtual void PresentScreen(const BYTE* bgrx, int width, int height, int stride) = 0;

protected:
    ~IScreenPlayTarget() = default;
};
