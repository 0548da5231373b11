// A program that installs the crash handler and then dies the way its argument says.
#include "common/CrashReport.h"

#include <sys/resource.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

int* volatile g_null = nullptr;
volatile int g_zero = 0;
volatile int g_depthLimit = INT_MAX;

__attribute__((noinline)) int Fault(const char* how)
{
    if (std::strcmp(how, "null") == 0) {
        *g_null = 1;
        return 0;
    }
    if (std::strcmp(how, "div") == 0)
        return 100 / g_zero;
    if (std::strcmp(how, "ill") == 0)
        __builtin_trap();
    if (std::strcmp(how, "throw") == 0)
        throw std::runtime_error("nobody catches this");
    if (std::strcmp(how, "abort") == 0)
        std::abort();
#if defined(__x86_64__)
    if (std::strcmp(how, "downward") == 0) {
        // A frame whose saved frame pointer points below itself, then a fault in it.
        volatile std::uintptr_t frame[2];
        frame[0] = reinterpret_cast<std::uintptr_t>(&frame[0]) - 256;
        frame[1] = 0;
        asm volatile("movq %0, %%rbp\n\tmovl $1, 0" : : "r"(&frame[0]) : "memory");
    }
#endif
    return -1;
}

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth == g_depthLimit)
        return 0;
    return Recurse(depth + 1) + pad[0];
}

__attribute__((noinline)) int Outer(const char* how)
{
    if (std::strcmp(how, "stack") == 0)
        return Recurse(0);
    if (std::strcmp(how, "thread-stack") == 0) {
        // A thread of its own runs out of stack.
        std::thread([] { Recurse(0); }).join();
        return 0;
    }
    return Fault(how) + 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // The test wants the report, not a core file.
    struct rlimit noCore {
        0, 0
    };
    setrlimit(RLIMIT_CORE, &noCore);
    InstallCrashHandler();
    if (argc < 2)
        return 2;
    return Outer(argv[1]);
}
