#pragma once
// For paired benchmarks whose sides run on different threads: keeps the calling thread,
// and the threads it starts while this lives (they inherit the mask), on the CPU it runs
// on, so both sides see the same core, caches and clock. The old set comes back at the end.

#include <pthread.h>
#include <sched.h>

class OneCpu {
public:
    explicit OneCpu(bool on = true)
    {
        if (!on)
            return;
        m_saved = pthread_getaffinity_np(pthread_self(), sizeof m_old, &m_old) == 0;
        const int cpu = sched_getcpu();
        if (!m_saved || cpu < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }
    ~OneCpu()
    {
        if (m_pinned)
            pthread_setaffinity_np(pthread_self(), sizeof m_old, &m_old);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;
    bool Pinned() const { return m_pinned; }

private:
    cpu_set_t m_old{};
    bool m_saved = false;
    bool m_pinned = false;
};
