// Every thread of a program that reports crashes gets the crash handler's alternate signal
// stack, so a thread whose own stack runs out is reported as the main thread is. The
// threads are started by our code, Qt and the sound and video libraries alike, so the
// program's own pthread_create stands in front of the C library's and wraps each start.
// Linked into such programs only (as an object library), never into a library.

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <new>

#include "common/CrashReport.h"

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

CreateFunction NextCreate()
{
    static const CreateFunction next = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

// Freed when the thread ends, by return, pthread_exit or cancellation alike.
class ThreadAltStack {
public:
    ThreadAltStack() : m_stack(AddCrashAltStack()) {}
    ~ThreadAltStack() { RemoveCrashAltStack(m_stack); }
    ThreadAltStack(const ThreadAltStack&) = delete;
    ThreadAltStack& operator=(const ThreadAltStack&) = delete;

private:
    void* m_stack;
};

void* RunThread(void* start)
{
    const ThreadStart what = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    ThreadAltStack stack;
    return what.routine(what.argument);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                                     void* (*routine)(void*), void* argument)
{
    const CreateFunction next = NextCreate();
    if (next == nullptr)
        return EAGAIN;
    auto* start = new (std::nothrow) ThreadStart{routine, argument};
    if (start == nullptr)
        return next(thread, attr, routine, argument);
    const int result = next(thread, attr, RunThread, start);
    if (result != 0)
        delete start;
    return result;
}
