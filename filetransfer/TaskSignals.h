#pragma once
// The manual-reset events of one transfer task behind one lock, so a thread can wait for
// several of them at once and take the first signalled one in a fixed order.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TaskSignals {
public:
    // Lower bits win when several are signalled.
    enum : unsigned {
        Stop = 1u << 0,
        FileDone = 1u << 1,
        Request = 1u << 2,
        Reconnect = 1u << 3,
        NextPage = 1u << 4,
        Data = 1u << 5,
        Wake = 1u << 6,
    };
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    void Set(unsigned bits);
    void Reset(unsigned bits);
    bool IsSet(unsigned bit);
    // The first signalled event of `mask` (lowest bit), or 0 when none was signalled
    // within timeoutMs. Nothing is reset.
    unsigned WaitAny(unsigned mask, std::uint32_t timeoutMs = kInfinite);

    // The data pump's run: Begin marks it busy (false when a cancel is pending), End marks
    // it idle; Cancel asks a running pump to end and waits until it has.
    bool BeginPump();
    void EndPump();
    void CancelPump();
    bool PumpCancelled();

private:
    std::mutex m_lock;  // guards every member below
    std::condition_variable m_changed;
    unsigned m_bits = 0;
    bool m_pumpBusy = false;
    bool m_pumpCancel = false;
};
