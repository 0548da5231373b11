#pragma once
// What a renderer of the video engine draws into and posts to: the client's video window.
// The engine passes it where a window handle goes (VIDEORenderCreate, VIDEORenderSetNotify,
// StartRecvVideo); a null pointer is "not a window", so nothing is drawn or posted.
//
// Both calls come from the renderer's own thread. The window copies or queues what it is
// given and does its painting and message handling on its UI thread. The window outlives
// every renderer drawing into it: it stops them (StopPreview, StopRecvVideo) before it
// goes away.

#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

class IVideoRenderTarget {
public:
    // The area pictures are drawn into, in the window's own pixels.
    virtual void GetClientRect(LONG* width, LONG* height) = 0;
    // One finished picture: RGB32 (B, G, R, unused per pixel). rgb32 points at the top row
    // and stride is the distance in bytes from one row to the one below it: negative when
    // the rows lie bottom-up in memory, as decoders give them, so nobody turns the picture
    // over only to hand it on (PictureRow). It is shown scaled into the destination
    // rectangle (left, top, right, bottom in window pixels). The data is valid only during
    // the call.
    virtual void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top,
                                LONG right, LONG bottom) = 0;
    // A message for the window's UI thread (first picture, per-second statistics).
    virtual void PostNotify(UINT uMsg, std::uintptr_t wParam, std::intptr_t lParam) = 0;

protected:
    ~IVideoRenderTarget() = default;
};

// Row y (0 = top) of a picture handed to PresentPicture.
inline const BYTE* PictureRow(const BYTE* rgb32, int stride, int y)
{
    return rgb32 + static_cast<std::ptrdiff_t>(stride) * y;
}
