#pragma once
// The render calls of the video engine: each render-decode object is known by a small
// integer handle from a process-wide registry (handles count up from 1 and are never
// reused; 11 buckets by handle modulo 11). An unknown handle makes a call return 0 and do
// nothing. Callers: the client's UI thread, the stream and session threads and the
// playout-cache threads, at the same time: the registry's lock only finds the renderer,
// which takes the call itself, and a renderer is freed only once no call runs on it.
// Implemented by the renderer library (media/render, RenderRegistry.h for the rest).

#include <cstdint>

#include "media/imgfx/BitmapInfo.h"
#include "platform/WinTypes.h"

class IVideoFrameSink;
class IVideoRenderTarget;

// A drawing rectangle in window coordinates.
struct VIDEO_RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

using HRENDER = unsigned long;

// A new renderer drawing into the window; 0 when it cannot be made.
HRENDER VIDEORenderCreate(IVideoRenderTarget* window);
// Stops and frees the renderer once no other call runs on it; 1, also for an unknown
// handle. The window is not drawn into or told anything after it returns.
int VIDEORenderDestroy(HRENDER hRender);
int VIDEORenderWrite(HRENDER hRender, const BYTE* frame, int length);
int VIDEORenderSetPos(HRENDER hRender, const VIDEO_RECT* rect);
int VIDEORenderEnable(HRENDER hRender, BOOL bEnable);
int VIDEORenderRedraw(HRENDER hRender);
// The window told of first pictures and rates (IVideoRenderTarget); null: none.
int VIDEORenderSetNotify(HRENDER hRender, IVideoRenderTarget* window);
int VIDEORenderSetText(HRENDER hRender, const char* text);
int VIDEORenderAddLogo(HRENDER hRender, const char* bmpFile, int x, int y);
// placement 254: no logo.
int VIDEORenderSetLogo(HRENDER hRender, const char* bmpFile, int placement);
int VIDEORenderSnapshot(HRENDER hRender, const char* fileName);
int VIDEORenderSetFrameSink(HRENDER hRender, void* user, IVideoFrameSink* sink);
int VIDEORenderGetFrameFormat(HRENDER hRender, BITMAPINFOHEADER* format);
// VIDEORenderEnablePostProc is an export of the shared library (media/control/QVMedia.h);
// it calls VIDEORenderSetPostProc (media/render/RenderRegistry.h).
