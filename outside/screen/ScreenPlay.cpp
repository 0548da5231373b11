/*
 * Feeds recorded screen data to the decoder and shows each changed picture on the target; m_busy
 * counts PlayData calls running outside the lock, so Close can wait for them before it returns.
 */
#include "outside/screen/ScreenPlay.h"

#include "outside/screen/IScreenPlayTarget.h"

CScreenPlay::~CScreenPlay()
{
    Close();
}

BOOL CScreenPlay::Create(IScreenPlayTarget* window, COLORREF background)
{
    if (window == nullptr)
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_target = window;
    }
    window->ClearScreen(background);
    return TRUE;
}

// The target scales the picture into its own rectangle: the area is not needed here.
void CScreenPlay::SetPlayArea(IScreenPlayTarget*, RECT) {}

void CScreenPlay::Show(int command)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_shown = command != 0;
}

void CScreenPlay::PlayData(WORD id, const void* data, WORD length)
{
    IScreenPlayTarget* target = nullptr;
    bool shown = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_target == nullptr)
            return;
        target = m_target;
        shown = m_shown;
        // Counted while the lock is held, so a Close that comes after this waits for this call to
        // finish.
        ++m_busy;
    }
    // The decoder runs even while hidden, so the record sequence stays in sync.
    if (m_decoder.PlayData(id, data, length) && shown) {
        const ScreenImage& picture = m_decoder.Picture();
        if (!picture.Empty())
            target->PresentScreen(picture.bgrx.data(), picture.width, picture.height,
                                  static_cast<int>(picture.Stride()));
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (--m_busy == 0)
        m_idle.notify_all();
}

void CScreenPlay::Close()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_target = nullptr;
    m_idle.wait(guard, [this] { return m_busy == 0; });
}
