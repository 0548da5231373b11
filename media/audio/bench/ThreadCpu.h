#pragma once
// CPU time of the calling thread, for benchmarks on a busy machine: other work does not
// count.

#include <time.h>

inline double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
