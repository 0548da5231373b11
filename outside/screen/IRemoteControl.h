#pragma once
// A screen-sharing session with the room's screen server: sends the own screen (or an
// area of it), shows another member's screen, and lets a viewer steer the sharer's
// screen. Made and freed by QV_CreateRemoteControl / QV_DestroyRemoteControl; Logout
// before destroying. All calls come from the caller's one UI thread; results arrive
// through the IRemoteControlNotify on the session's threads.
//
// A view window is an IScreenPlayTarget: the session hands it every changed picture from
// its own thread, and never after StopView or Logout returned (until ResumeView takes a
// view StopView (FALSE) stopped up again).

#include "outside/screen/IScreenPlay.h"  // RECT
#include "platform/WinTypes.h"

#include <cstdint>

using WPARAM = std::uintptr_t;  // the same types the client's window messages use
using LPARAM = std::intptr_t;

class IRemoteControlNotify;
class IScreenPlayTarget;

class IRemoteControl {
public:
    virtual BOOL Login(const char* server, WORD port, WORD userId, DWORD password, IRemoteControlNotify* notify) = 0;
    virtual void Logout() = 0;
    // An empty area with whole TRUE sends the whole screen; else that area (screen
    // coordinates).
    virtual BOOL StartSend(RECT area, BOOL whole) = 0;
    virtual void StopSend() = 0;
    // 1 pauses, 0 resumes.
    virtual void PauseSend(BOOL pause) = 0;
    virtual void SetSendRect(RECT area) = 0;
    // Sending pace: at most bitsPerSecond on the link and a key picture at least every
    // keyIntervalMs.
    virtual void SetRate(DWORD bitsPerSecond, DWORD keyIntervalMs) = 0;
    virtual void Reserved7() {}
    virtual void Reserved8() {}
    virtual BOOL StartView(WORD userId, DWORD password, IScreenPlayTarget* window, COLORREF background,
                           BOOL control) = 0;
    // Subscribes again after the link came back: the view running, or the one StopView
    // (FALSE) stopped (the window lost its link); FALSE when there is none.
    virtual BOOL ResumeView() = 0;
    // TRUE also clears the window and ends the view for good.
    virtual void StopView(BOOL clear) = 0;
    // SW_SHOW (5) or 0.
    virtual void ShowView(int command) = 0;
    virtual void SetViewRect(IScreenPlayTarget* window, RECT area) = 0;
    // 1 lets this viewer steer the viewed screen (its SendInput calls travel; the sharer
    // plays them only when it allowed this viewer, AllowInput).
    virtual void EnableControl(BYTE enable) = 0;
    virtual void SendInput(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // TRUE full colour, FALSE 256 colours (the viewer's picture is reduced).
    virtual void SetColorMode(BOOL trueColor) = 0;
    // Only viewers that give this key (instead of the login password) see what is sent
    // and may steer; 0 lets every viewer with the login password in. A new key drops the
    // viewers of the old one.
    virtual void SetViewKey(DWORD key) = 0;
    // While sending: lets that viewer steer this screen (TRUE) or no longer (FALSE); input
    // from any other viewer is dropped. Nobody steers after a StartSend. The right belongs
    // to the viewer's session at the screen server: it stays across his dropped link when
    // his own client comes back in time, and ends when he logs out, stays away longer, or a
    // new login takes his id, when he had no session as it was given (with a view key set,
    // it waits instead for his view with the key), and when this session's link comes back
    // to a server that no longer knows it (a restart); the notify then reports
    // kControlRightEnded with the viewer. What a viewer holds pressed is let go when his
    // right ends, when he stops viewing and when sending stops.
    virtual void AllowInput(WORD viewer, BOOL allow) = 0;
    // Whether the right AllowInput gave that viewer still stands.
    virtual BOOL IsInputAllowed(WORD viewer) = 0;

protected:
    ~IRemoteControl() = default;
};
