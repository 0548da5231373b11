// The library's exports: the manager object is made and freed here, inside the library.

#include <new>

#include "confmgr/ChairRefusal.h"
#include "confmgr/ConfManager.h"
#include "confmgr/KickCause.h"

extern "C" QV_EXPORT IConfManager* QV_CreateConfManager()
{
    // The object's buffers are allocated with it; no exception leaves the library.
    try {
        return new CConfManager;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

extern "C" QV_EXPORT void QV_DestroyConfManager(IConfManager* manager)
{
    delete static_cast<CConfManager*>(manager);
}

extern "C" QV_EXPORT void QV_SetConfPollLimit(IConfManager* manager, int milliseconds)
{
    if (manager)
        static_cast<CConfManager*>(manager)->SetPollLimit(milliseconds);
}

namespace {
const CConfManager* OwnManager(IConfManager* manager)
{
    return dynamic_cast<const CConfManager*>(manager);
}
}  // namespace

extern "C" QV_EXPORT WORD QV_GetChairRefusal(IConfManager* manager)
{
    const CConfManager* own = OwnManager(manager);
    return own ? own->ChairRefusal() : 0;
}

extern "C" QV_EXPORT WORD QV_GetKickCause(IConfManager* manager)
{
    const CConfManager* own = OwnManager(manager);
    return own ? own->KickCause() : 0;
}
