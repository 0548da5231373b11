#pragma once
// Replays recorded screen data (the records a screen recorder wrote) into a window.
// Made and freed by QV_CreateScreenPlay / QV_DestroyScreenPlay; Close before destroying.
//
// Create, SetPlayArea, Show and Close are called on the player's UI thread; PlayData on
// the one thread that feeds records, in the order they were written. The target is not
// called after Close has returned.

#include "platform/WinTypes.h"

class IScreenPlayTarget;

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

class IScreenPlay {
public:
    // window: what the picture is drawn into; null fails.
    virtual BOOL Create(IScreenPlayTarget* window, COLORREF background) = 0;
    // The area of the window the picture fills (the window's own placement).
    virtual void SetPlayArea(IScreenPlayTarget* window, RECT area) = 0;
    // 5 shows, 0 hides (nothing is drawn while hidden).
    virtual void Show(int command) = 0;
    virtual void PlayData(WORD id, const void* data, WORD length) = 0;
    virtual void Close() = 0;

protected:
    ~IScreenPlay() = default;
};
