#pragma once
// The numbered timers of one window (SetTimer/KillTimer). Normally each runs on a QTimer;
// tests switch every timer set to a manual clock and move time by hand, so auto-repeat
// and auto-close are exercised without waiting.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>

namespace qv {
class ManualClock;
}
class QTimer;

class CTimerSet : public QObject {
public:
    using Handler = std::function<void(int id)>;

    explicit CTimerSet(Handler handler, QObject* parent = nullptr);
    ~CTimerSet() override;

    // Starts (or restarts) timer id firing every ms milliseconds.
    void Set(int id, std::uint32_t ms);
    void Kill(int id);
    bool IsRunning(int id) const;

    // Every timer set created afterwards, and every one already running, follows clock
    // instead of real time; nullptr returns to real timers.
    static void UseManualClock(qv::ManualClock* clock);
    // Moves the manual clock forward by ms, firing every due timer in time order.
    static void AdvanceManual(std::uint32_t ms);

private:
    struct Entry {
        std::uint32_t period = 0;
        std::uint32_t due = 0;    // manual mode
        QTimer* timer = nullptr;  // real mode
    };
    void Fire(int id);

    Handler m_handler;
    std::map<int, Entry> m_entries;
};
