#pragma once
// Draws decoded RGB32 pictures into the receiver's window: the window's
// IVideoRenderTarget, which shows them scaled into its client area.

#include <mutex>

#include "platform/WinTypes.h"
#include "streaming/DmoTypes.h"
#include "streaming/QVStream.h"

class CQVVideoPlayer {
public:
    void SetWindow(HWND window);
    BOOL Start(const VIDEOINFOHEADER& format);
    void Stop();
    BOOL ChangePlayerSize();
    // A picture of the started format's size, its top row at `top` and each next row
    // `stride` bytes on (negative for a bottom-up picture).
    BOOL Draw(const BYTE* top, int stride);
    DWORD FrameSize();

private:
    std::mutex m_lock;  // guards everything below (Draw on the paced thread, the rest on callers)
    VIDEOINFOHEADER m_format;
    HWND m_window = nullptr;
    LONG m_width = 0;
    LONG m_height = 0;
    bool m_started = false;
};
