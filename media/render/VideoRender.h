#pragma once
// Draws uncompressed bottom-up pictures into a window: the window is the client's
// IVideoRenderTarget (null is "not a window"). There
// is no hardware surface here, so the renderer always asks for 32-bit RGB and hands
// each picture to the window top row first, scaled there into the draw rectangle.
//
// No lock of its own: the owner serialises every call.

#include "media/imgfx/BitmapInfo.h"
#include "media/video/VideoRender.h"

class IVideoRenderTarget;

// A frame format with the three colour masks a bit-field format carries: 52 bytes.
struct VIDEO_BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    DWORD bmiMasks[3] = {0, 0, 0};
};
static_assert(sizeof(VIDEO_BITMAPINFO) == 52);

class CVideoRender {
public:
    CVideoRender() = default;
    virtual ~CVideoRender();
    CVideoRender(const CVideoRender&) = delete;
    CVideoRender& operator=(const CVideoRender&) = delete;

    // 1 when the window can be drawn into; the format held afterwards (GetFormat) is the
    // one frames given to Draw must have.
    BOOL Init(IVideoRenderTarget* target, const VIDEO_BITMAPINFO* format);
    void Release();
    void SetDrawRect(const VIDEO_RECT* rect);
    void GetFormat(VIDEO_BITMAPINFO* out) const;
    // One frame of the held format, bottom-up.
    void Draw(const BYTE* frame);

    bool IsReady() const { return m_target != nullptr; }
    const VIDEO_RECT& DrawRect() const { return m_drawRect; }

private:
    IVideoRenderTarget* m_target = nullptr;  // set while a draw path is chosen
    VIDEO_RECT m_srcRect{0, 0, 0, 0};
    VIDEO_RECT m_drawRect{0, 0, 1, 1};
    VIDEO_BITMAPINFO m_format;
};
