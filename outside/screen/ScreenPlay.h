#pragma once
// The screen play: decodes recorded screen data with CScreenDecoder and hands each changed
// picture to the window's target. The decoder belongs to the feeding thread; Close waits
// for a PlayData in progress (counted, not locked across the target call), so the target
// is never called after Close has returned.

#include <condition_variable>
#include <mutex>

#include "outside/screen/IScreenPlay.h"
#include "outside/screen/ScreenDecoder.h"

class IScreenPlayTarget;

class CScreenPlay final : public IScreenPlay {
public:
    CScreenPlay() = default;
    ~CScreenPlay();

    BOOL Create(IScreenPlayTarget* window, COLORREF background) override;
    void SetPlayArea(IScreenPlayTarget* window, RECT area) override;
    void Show(int command) override;
    void PlayData(WORD id, const void* data, WORD length) override;
    void Close() override;

private:
    CScreenDecoder m_decoder;  // feeding thread only
    std::mutex m_lock;         // guards the members below
    std::condition_variable m_idle;
    IScreenPlayTarget* m_target = nullptr;
    bool m_shown = true;
    int m_busy = 0;  // PlayData calls between their check and their return
};
