#pragma once
// What a renderer of the video engine draws into and tells: the client's video window.
// The engine takes it where a window goes (VIDEORenderCreate, VIDEORenderSetNotify,
// StartRecvVideo, StartPreview); a null pointer is "not a window", so nothing is drawn or
// told.
//
// Every call comes from the renderer's own threads. The window copies or queues what it
// is given and does its painting and event handling on its UI thread. The window outlives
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
    virtual void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                                LONG bottom) = 0;
    // The renderer set itself up for a new picture format (its first picture follows); for
    // the own camera's preview, the preview started.
    virtual void OnFirstPicture() = 0;
    // Once a second while frames arrive: the frames received in that second and the rate in
    // kilobits per second, each kept to 16 bits.
    virtual void OnReceiveRate(int frames, int kbps) = 0;
    // A stream of the streaming library's lacks a track: told once per stream header that
    // has no picture or no sound. A window that shows no stream ignores it.
    virtual void OnStreamTracks(BOOL /*hasVideo*/, BOOL /*hasAudio*/) {}

protected:
    ~IVideoRenderTarget() = default;
};

// Row y (0 = top) of a picture handed to PresentPicture.
inline const BYTE* PictureRow(const BYTE* rgb32, int stride, int y)
{
    return rgb32 + static_cast<std::ptrdiff_t>(stride) * y;
}
