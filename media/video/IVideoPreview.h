#pragma once
// A local preview window of the capture-and-encode path, as that path drives it: started
// with the capture format, fed every captured frame, given overlays and a frame sink. The
// raw-frame renderer implements it; the creator of a CVideoCapEncDS supplies a factory.
//
// Threads: WriteData runs on the capture worker, everything else on the owner's thread;
// the preview locks itself.

#include "media/imgfx/BitmapInfo.h"

class IVideoFrameSink;
class IVideoRenderTarget;

struct VideoRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class IVideoPreview {
public:
    virtual ~IVideoPreview() = default;
    virtual int Start(const BITMAPINFOHEADER& format) = 0;
    virtual void Stop() = 0;
    virtual int WriteData(const BYTE* frame, int length) = 0;
    virtual int EnableRender(int enable) = 0;
    virtual int SetDrawRect(const VideoRect* rect) = 0;
    virtual int SetText(const char* text) = 0;
    virtual int SetLogo(const char* bmpFile, int placement) = 0;
    virtual int AddText(const char* text, int x, int y) = 0;
    virtual int AddLogo(const char* bmpFile, int x, int y) = 0;
    virtual int Snapshot(const char* file) = 0;
    virtual void SetSink(void* user, IVideoFrameSink* sink) = 0;
    virtual int GetFormat(BITMAPINFOHEADER* format) = 0;
};
