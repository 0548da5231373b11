/*
 * Keeps the window, the started picture format and the window's client size under one lock. Each
 * method copies what it needs out of that lock and calls the window's render target without
 * holding it, so Draw on the paced thread never waits on a present in progress. Start records the
 * format and then measures the window: with no window set, the player stays stopped and Draw
 * refuses every picture.
 */
#include "streaming/QVVideoPlayer.h"

#include "common/TraceLog.h"
#include "media/video/IVideoRenderTarget.h"

void CQVVideoPlayer::SetWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_window = window;
}

BOOL CQVVideoPlayer::Start(const VIDEOINFOHEADER& format)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_format = format;
    }
    // ChangePlayerSize takes m_lock itself, so the lock must be released before this call; Start
    // succeeds only when a window is already set.
    const BOOL started = ChangePlayerSize();
    std::lock_guard<std::mutex> lock(m_lock);
    m_started = started != FALSE;
    return started;
}

void CQVVideoPlayer::Stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_started = false;
}

BOOL CQVVideoPlayer::ChangePlayerSize()
{
    HWND window;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        window = m_window;
    }
    if (window == nullptr) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CQVVideoPlayer::ChangePlayerSize() Failed Because Window Handle is Null\n");
        return FALSE;
    }
    LONG width = 0, height = 0;
    // The client size read here is the area Draw later scales each picture into.
    static_cast<IVideoRenderTarget*>(window)->GetClientRect(&width, &height);
    std::lock_guard<std::mutex> lock(m_lock);
    m_width = width;
    m_height = height;
    return TRUE;
}

BOOL CQVVideoPlayer::Draw(const BYTE* top, int stride)
{
    HWND window;
    BITMAPINFOHEADER bi;
    LONG width, height;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_started || m_window == nullptr || top == nullptr)
            return FALSE;
        window = m_window;
        bi = m_format.bmiHeader;
        width = m_width;
        height = m_height;
    }
    // The picture keeps its own biWidth by biHeight and is stretched into the client area measured
    // last, from its top-left corner.
    static_cast<IVideoRenderTarget*>(window)->PresentPicture(top, bi.biWidth, bi.biHeight, stride, 0, 0, width, height);
    return TRUE;
}

DWORD CQVVideoPlayer::FrameSize()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_started)
        return 0;
    const BITMAPINFOHEADER& bi = m_format.bmiHeader;
    // For example, 32 bits at 320 by 240 gives 320*240*32/8 = 307200, plus 1024 spare bytes, so
    // 308224.
    return static_cast<DWORD>(bi.biBitCount * bi.biHeight * bi.biWidth / 8 + 1024);
}
