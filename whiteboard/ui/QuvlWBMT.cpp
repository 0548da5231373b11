// The library's exports: the whiteboard object is made and freed here, inside the library.

#include <new>

#include "common/TraceLog.h"
#include "platform/qtcpc/qtcpc.h"
#include "whiteboard/ui/QuvlDataCtr.h"

// Returns null both when allocation fails and when Init fails. Only a fully initialised object
// reaches the caller; a failed one is deleted here.
extern "C" QV_EXPORT IQuvlDataCtr* InitQuvlDataCtr(QWidget* parent)
{
    // With nothrow, an allocation failure yields null instead of throwing across the C boundary.
    CQuvlDataCtr* ctr = new (std::nothrow) CQuvlDataCtr;
    if (!ctr)
        return nullptr;
    if (!ctr->Init(parent)) {
        g_TraceLog.Write("InitQuvlDataCtr Failed \n");
        delete ctr;
        return nullptr;
    }
    g_TraceLog.Write("InitQuvlDataCtr Init Success \n");
    return ctr;
}

extern "C" QV_EXPORT int DestroyQuvlDataCtr(IQuvlDataCtr* ctr)
{
    if (!ctr)
        return 1;
    g_TraceLog.Write("DestroyQuvlDataCtr  \n");
    // Deleted through the concrete class that InitQuvlDataCtr created.
    delete static_cast<CQuvlDataCtr*>(ctr);
    // The qtcpc cleanup runs after the object is gone.
    qtcpc_Cleanup();
    // Returns 1 both for a destroyed object and for a null pointer.
    return 1;
}
