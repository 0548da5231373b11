#include "recorder/QVLiveRec.h"

#include <new>

#include "common/TraceLog.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"
#include "recorder/LiveRecorder.h"

namespace {

// The library's log beside it: <library folder>/log/QVLiveRec.log. A static object
// (made after the log, gone before it) writes the load and unload lines.
struct LibraryLife {
    LibraryLife()
    {
        std::string folder = qv::GetModuleDir(reinterpret_cast<const void*>(&QVLiveRec_CreateRecorder));
        // An installed library writes into the user's folder, not beside itself.
        // Without a data folder the program says why; the library keeps no log then.
        if (qv::FileExists(folder + "installed"))
            folder = qv::FoundDataDir();
        if (folder.empty())
            return;
        qv::MakeDataDirs(folder + "log", 0700);
        OpenModuleTraceLog(folder, "QVLiveRec");
        WriteTraceLevel(TRACE_LEVEL_ERROR, "QVLiveRec Attach Successed ! \n");
    }
    ~LibraryLife() { WriteTraceLevel(TRACE_LEVEL_ERROR, "QVLiveRec Detach Successed ! \n"); }
};
const LibraryLife g_libraryLife;

}  // namespace

QVLIVEREC_HANDLE QVLiveRec_CreateRecorder(const ST_WMV_RECORD_PARAM* param)
{
    if (param == nullptr)
        return nullptr;
    auto* recorder = new (std::nothrow) CLiveRecorder;
    if (recorder == nullptr)
        return nullptr;
    if (Failed(recorder->Open(param))) {
        delete recorder;
        return nullptr;
    }
    return recorder;
}

int QVLiveRec_WriteSample(QVLIVEREC_HANDLE handle, DWORD type, const void* data, DWORD length)
{
    if (handle == nullptr)
        return 0;
    return static_cast<CLiveRecorder*>(handle)->PutSample(type, data, length);
}

int QVLiveRec_DestroyRecorder(QVLIVEREC_HANDLE* handle)
{
    if (handle == nullptr || *handle == nullptr)
        return 0;
    auto* recorder = static_cast<CLiveRecorder*>(*handle);
    recorder->Close();
    delete recorder;
    *handle = nullptr;
    return 1;
}
