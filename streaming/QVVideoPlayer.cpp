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
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_window == nullptr) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CQVVideoPlayer::ChangePlayerSize() Failed Because Window Handle is Null\n");
        return FALSE;
    }
    static_cast<IVideoRenderTarget*>(m_window)->GetClientRect(&m_width, &m_height);
    return TRUE;
}

BOOL CQVVideoPlayer::Draw(const BYTE* picture)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_started || m_window == nullptr || picture == nullptr)
        return FALSE;
    const BITMAPINFOHEADER& bi = m_format.bmiHeader;
    const int stride = ((bi.biWidth * bi.biBitCount + 31) & ~31) / 8;
    // Bottom-up rows: the top row is the last in memory.
    const BYTE* top = picture + static_cast<std::ptrdiff_t>(stride) * (bi.biHeight - 1);
    static_cast<IVideoRenderTarget*>(m_window)->PresentPicture(top, bi.biWidth, bi.biHeight, -stride, 0, 0, m_width,
                                                               m_height);
    ++m_drawn;
    return TRUE;
}

DWORD CQVVideoPlayer::FrameSize()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_started)
        return 0;
    const BITMAPINFOHEADER& bi = m_format.bmiHeader;
    return static_cast<DWORD>(bi.biBitCount * bi.biHeight * bi.biWidth / 8 + 1024);
}
