#pragma once
// Hand-offs ThreadSanitizer cannot see, marked for it: ordering made by a library built
// without it (its own locks and atomics). Empty in every other build.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace qv {

// What the thread that released `key` wrote before is seen by the one that acquires it.
inline void TsanRelease([[maybe_unused]] const void* key)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void TsanAcquire([[maybe_unused]] const void* key)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(key));
#endif
}

}  // namespace qv
