#include "media/video/QuvelanV.h"

#include <mutex>

#include "media/devices/DSCapture.h"
#include "media/video/VideoLog.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {

struct Engine {
    std::mutex lock;
    int users = 0;
    bool folderSet = false;
    std::string folder;
    BOOL showDec = FALSE;
    BOOL showLocal = FALSE;
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

std::string FolderLocked(Engine& e)
{
    return e.folderSet ? e.folder : qv::GetExeDir();
}

// The operations that belong to the capture-and-encode object itself (start, reset,
// encoding on/off, previews) are not in this build: they say so and fail.
int NoCapEnc(const void* handle, const char* call)
{
    if (handle) WriteVideoLog(TRACE_LEVEL_ERROR, "%s: no capture-and-encode object\n", call);
    return 0;
}

}  // namespace

BOOL QuvelanVInitialize()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    ++e.users;
    const std::string logFolder = FolderLocked(e) + "log/";
    // Only the first user opens the log: a second media-control object must not empty
    // the file the first one is writing.
    if (!VideoEngineLog().IsFileOpen() && OpenVideoEngineLog(logFolder + "QuvlV.log"))
        WriteVideoLog(TRACE_LEVEL_ERROR, "print use version 2.8.0418.1100\n");
    const std::string ini = logFolder + "test.ini";
    e.showDec = qv::IniFile::GetInt("test", "showdec", 0, ini);
    e.showLocal = qv::IniFile::GetInt("test", "showlocal", 0, ini);
    // The codecs are linked in: nothing to copy out or load.
    return TRUE;
}

BOOL QuvelanVUninitialize()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    if (e.users > 0 && --e.users == 0) CloseVideoEngineLog();
    return TRUE;
}

int QuvelanVUserCount()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.users;
}

void QuvelanVSetHostFolder(const std::string& folder)
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    e.folderSet = true;
    e.folder = folder;
}

std::string QuvelanVHostFolder()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return FolderLocked(e);
}

BOOL QuvelanVShowDec()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.showDec;
}

BOOL QuvelanVShowLocal()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.showLocal;
}

CDSCapture* QuvelanVCapCreate(const ST_CAPENC_PARAM*, void*, QuvelanVFrameCallback)
{
    NoCapEnc("", "QuvelanVCapCreate");
    return nullptr;
}

int QuvelanVCapDestroy(CDSCapture** handle)
{
    if (!handle || !*handle) return 0;
    (*handle)->StopCapture();
    delete *handle;
    *handle = nullptr;
    return 1;
}

int QuvelanVCapReset(CDSCapture* handle, const ST_CAPENC_PARAM*)
{
    return NoCapEnc(handle, "QuvelanVCapReset");
}

int QuvelanVCapSetActive(CDSCapture* handle, BOOL)
{
    return NoCapEnc(handle, "QuvelanVCapSetActive");
}

int QuvelanVCapShowPropertyPage(CDSCapture* handle, void* owner)
{
    return handle ? handle->ShowPropertyPage(owner) : 0;
}

int QuvelanVCapGetInputCount(CDSCapture* handle)
{
    return handle ? handle->GetInputCount() : 0;
}

int QuvelanVCapGetInputName(CDSCapture* handle, unsigned index, char* buffer, int size)
{
    return handle ? handle->GetInputName(index, buffer, size) : 0;
}

int QuvelanVCapSelectInput(CDSCapture* handle, unsigned index)
{
    return handle ? handle->SelectInput(index) : 0;
}

int QuvelanVCapGetSizeCount(CDSCapture* handle)
{
    return handle ? handle->GetSizeCount() : 0;
}

int QuvelanVCapGetSize(CDSCapture* handle, int index, int size[2])
{
    return handle && size ? handle->GetSize(index, size) : 0;
}

int QuvelanVCapGetVideoColor(CDSCapture* handle, int type, int* value)
{
    return handle ? handle->GetVideoColor(type, value) : 0;
}

int QuvelanVCapSetVideoColor(CDSCapture* handle, int type, int value)
{
    return handle ? handle->SetVideoColor(type, value) : 0;
}

int QuvelanVCapGetTVFormat(CDSCapture* handle, int* family)
{
    return handle ? handle->GetTVFormat(family) : 0;
}

int QuvelanVCapSetTVFormat(CDSCapture* handle, int family)
{
    return handle ? handle->SetTVFormat(family) : 0;
}

int QuvelanVCapAddPreview(CDSCapture* handle, void*)
{
    return NoCapEnc(handle, "QuvelanVCapAddPreview");
}

int QuvelanVCapRemovePreview(CDSCapture* handle, int)
{
    return NoCapEnc(handle, "QuvelanVCapRemovePreview");
}

int QuvelanVCapEnablePreview(CDSCapture* handle, int, BOOL)
{
    return NoCapEnc(handle, "QuvelanVCapEnablePreview");
}

int QuvelanVCapSetPreviewRect(CDSCapture* handle, int, const VIDEO_RECT*)
{
    return NoCapEnc(handle, "QuvelanVCapSetPreviewRect");
}

int QuvelanVCapSetPreviewText(CDSCapture* handle, int, const char*)
{
    return NoCapEnc(handle, "QuvelanVCapSetPreviewText");
}

int QuvelanVCapAddPreviewText(CDSCapture* handle, int, const char*, int, int)
{
    return NoCapEnc(handle, "QuvelanVCapAddPreviewText");
}

int QuvelanVCapSetPreviewLogo(CDSCapture* handle, int, const char*, int)
{
    return NoCapEnc(handle, "QuvelanVCapSetPreviewLogo");
}

int QuvelanVCapAddPreviewLogo(CDSCapture* handle, int, const char*, int, int)
{
    return NoCapEnc(handle, "QuvelanVCapAddPreviewLogo");
}

int QuvelanVCapSnapshotPreview(CDSCapture* handle, int, const char*)
{
    return NoCapEnc(handle, "QuvelanVCapSnapshotPreview");
}

int QuvelanVCapSetPreviewSink(CDSCapture* handle, int, void*, IVideoFrameSink*)
{
    return NoCapEnc(handle, "QuvelanVCapSetPreviewSink");
}

int QuvelanVCapGetPreviewFormat(CDSCapture* handle, int, BITMAPINFOHEADER*)
{
    return NoCapEnc(handle, "QuvelanVCapGetPreviewFormat");
}
