// The library's exports: the manager object is made and freed here, inside the library.

#include <new>

#include "confmgr/ConfManager.h"

extern "C" QV_EXPORT IConfManager* QV_CreateConfManager()
{
    return new (std::nothrow) CConfManager;
}

extern "C" QV_EXPORT void QV_DestroyConfManager(IConfManager* manager)
{
    delete static_cast<CConfManager*>(manager);
}
