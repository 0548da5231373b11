#pragma once
// The client's control of one window picture: another member's camera (the video
// receiver) or the own camera (the local preview). The slots keep their order. All run on
// the client's UI thread. StartPreview's window is drawn into and told of the first
// picture and, once a second, of the received rate.

#include <cstdint>

#include "media/video/VideoRender.h"
#include "platform/WinTypes.h"

class IVideoFrameSink;
class IVideoRenderTarget;

class IVideoView {
public:
    virtual BOOL StartPreview(IVideoRenderTarget* window) = 0;
    virtual void StopPreview() = 0;
    // 0 when the rectangle is the one already set.
    virtual int SetPreviewPos(const VIDEO_RECT* rect) = 0;
    virtual void Redraw() = 0;
    virtual BOOL Snapshot(const char* fileName) = 0;
    virtual void SetDrawTextAt(const char* text, int x, int y, BOOL bShow) = 0;
    virtual BOOL SetFrameSink(void* user, IVideoFrameSink* sink) = 0;
    virtual BOOL GetFrameFormat(BITMAPINFOHEADER* format) = 0;
    virtual void EnableRender(BOOL bRender) = 0;
    virtual void SetDrawText(const char* text, BOOL bShow) = 0;
    virtual BOOL AddLogo(const char* bmpFile, int x, int y, BOOL bShow) = 0;
    virtual BOOL SetLogo(const char* bmpFile, int placement, BOOL bShow) = 0;

protected:
    ~IVideoView() = default;
};
