/*
 * Runs the window timers on a manual clock for as long as a ManualTimers object lives, with
 * Advance moving them on, and sends a key press and release to a window's focused control, or to
 * the window itself when nothing in it has focus.
 */
#include "client/tests/BarsTestSupport.h"

#include <QCoreApplication>

#include "common/ui/TimerSet.h"

namespace barstest {

// The clock starts at the given time and becomes the one every window timer runs on.
ManualTimers::ManualTimers(std::uint32_t start) : m_clock(start)
{
    CTimerSet::UseManualClock(&m_clock);
}

ManualTimers::~ManualTimers()
{
    // The timers go back to the real clock once the object is gone.
    CTimerSet::UseManualClock(nullptr);
}

void ManualTimers::Advance(std::uint32_t ms)
{
    CTimerSet::AdvanceManual(ms);
}

void PressKey(QWidget* window, int key)
{
    // With nothing focused, the key goes to the window itself.
    QWidget* to = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &release);
}

}  // namespace barstest
