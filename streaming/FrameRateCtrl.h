#pragma once
// Thins the sent pictures out: to the target rate measured over 5-second windows, and
// further by a drop modulus that rises while the send queue is long and falls after calm
// spells. Time comes from the default clock. AcceptFrame runs on the picture thread,
// OnQueueLength on the send thread; the two share only plain counters.

#include <atomic>
#include <cstdint>

#include "platform/WinTypes.h"

class CFrameRateCtrl {
public:
    CFrameRateCtrl() { Reset(15); }
    void Reset(DWORD target);
    bool AcceptFrame();
    void OnQueueLength(DWORD n);
    DWORD Modulus() const { return m_modulus.load(); }

private:
    double m_target = 15;
    std::uint32_t m_lastStep = 0;
    bool m_stepped = false;
    std::uint32_t m_calmTick = 0;
    bool m_calm = false;
    DWORD m_passed = 0;
    std::atomic<DWORD> m_modulus{1};
    std::atomic<DWORD> m_countdown{0};
    std::uint32_t m_windowStart = 0;
    bool m_windowBegun = false;
    DWORD m_offered = 0;
    DWORD m_measured = 25;
    double m_accumulator = 0;
    double m_ratio = 1;
};
