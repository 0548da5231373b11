/*
 * Names the calling thread, first cutting the name to 15 bytes, because pthread_setname_np refuses
 * longer names.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace qv {

void SetCurrentThreadName(const char* name)
{
    if (!name || !*name)
        return;
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

}  // namespace qv
