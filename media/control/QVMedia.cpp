/*
 * Implements the library's exported C functions: factories that create and destroy the
 * media-control and play-control objects, and thin wrappers over the audio and video device, codec
 * and render lists. A load-time constructor opens the library's trace log, and an unload-time
 * destructor writes to it. Audio device names come from one cached table per direction. The count
 * functions refill that table under its mutex, and the name functions only read it, so a count
 * call must come first.
 */
#include "media/control/QVMedia.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "common/TraceLog.h"
#include "media/control/MediaControl.h"
#include "media/control/MediaControlLite.h"
#include "media/control/MediaPlayControl.h"
#include "media/codecs/AudioCodecTable.h"
#include "media/devices/DSCapture.h"
#include "media/render/RenderRegistry.h"
#include "media/sound/AudioDeviceList.h"
#include "media/sound/SoundBackends.h"
#include "media/video/VideoCodecFactory.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"

namespace {

// The library's own log beside it: <library folder>/log/QV_Media.log, named after the
// file without its "lib" prefix and ".so" suffix.
__attribute__((constructor)) void OnLibraryLoad()
{
    // dladdr on this function's own address yields the path of the shared object that contains it;
    // without a path no log is opened.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OnLibraryLoad), &info) || !info.dli_fname)
        return;
    // For /x/libQV_Media.so.1 the folder is /x/ and the name QV_Media; a path without a slash uses
    // ./ as its folder.
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.rfind("lib", 0) == 0)
        name.erase(0, 3);
    if (size_t dot = name.find(".so"); dot != std::string::npos)
        name.erase(dot);
    // An installed library writes into the user's folder, not beside itself.
    // Without a data folder the program says why; the library keeps no log then.
    if (qv::FileExists(folder + "installed"))
        folder = qv::FoundDataDir();
    if (folder.empty())
        return;
    qv::MakeDataDirs(folder + "log", 0755);
    OpenModuleTraceLog(folder, name);
    WriteTraceLevel(TRACE_LEVEL_ERROR, "<DllMain>,Loaded %s.dll\n", name.c_str());
}

__attribute__((destructor)) void OnLibraryUnload()
{
    WriteTraceLevel(TRACE_LEVEL_ERROR, "<DllMain>,Unloaded dll\n");
}

// One audio device list as the count call last found it; the name calls read it.
struct DeviceTable {
    std::mutex lock;
    AUDIO_DEVICE_ENTRY entries[kMaxAudioDevices];
    // Number of valid entries, 0 until the first count call.
    int count = 0;
};

DeviceTable& AudioDevices(bool capture)
{
    // Function-local statics: each table is built on first use, one for capture devices and one
    // for playback devices.
    static DeviceTable captureTable, playTable;
    return capture ? captureTable : playTable;
}

int CountAudioDevices(bool capture)
{
    DeviceTable& table = AudioDevices(capture);
    std::lock_guard<std::mutex> lock(table.lock);
    // Each count rebuilds the list from the default sound backend, replacing the earlier entries
    // and count.
    table.count = BuildAudioDeviceList(DefaultSoundBackend(), capture, table.entries);
    return table.count;
}

int AudioDeviceName(bool capture, unsigned nIndex, char* buf, unsigned nSize)
{
    DeviceTable& table = AudioDevices(capture);
    std::lock_guard<std::mutex> lock(table.lock);
    // A null buffer, or an index at or beyond the last count, returns 0.
    if (!buf || nIndex >= static_cast<unsigned>(table.count))
        return 0;
    const char* name = table.entries[nIndex].description;
    const std::size_t length = std::strlen(name);
    // The name must fit with its terminator. A 5-character name with nSize 6 is copied and returns
    // 5; with nSize 5 it returns 0. An empty name also returns 0.
    if (length >= nSize)
        return 0;
    std::memcpy(buf, name, length + 1);
    return static_cast<int>(length);
}

}  // namespace

IConfMediaControl* QVMedia_CreateMediaControl(int bLite)
{
    // Any non-zero bLite picks CMediaControlLite and 0 picks CMediaControl; nothrow new yields
    // nullptr on failure.
    IConfMediaControl* control = bLite ? static_cast<IConfMediaControl*>(new (std::nothrow) CMediaControlLite)
                                       : static_cast<IConfMediaControl*>(new (std::nothrow) CMediaControl);
    if (!control)
        return nullptr;
    // Init's result is only logged; the object is returned whatever Init reports.
    BOOL ok = control->Init();
    WriteTraceLevel(TRACE_LEVEL_INFO, "QVMedia_CreateMediaControl 3 bRet = %d\n", ok);
    return control;
}

void QVMedia_DestroyMediaControl(IConfMediaControl* pControl)
{
    if (!pControl)
        return;
    pControl->Uninit();
    delete pControl;
}

void VIDEORenderEnablePostProc(unsigned long hRender, BOOL bEnable)
{
    VIDEORenderSetPostProc(hRender, bEnable);
}

// The count calls list the devices again; the name calls read what they found, so a
// count comes first. Index k is the device that index k opens.
int QVMedia_Audio_GetCapDeviceName(unsigned nIndex, char* buf, unsigned nSize)
{
    return AudioDeviceName(true, nIndex, buf, nSize);
}

int QVMedia_Audio_GetCapDevicesCount()
{
    return CountAudioDevices(true);
}

unsigned char QVMedia_Audio_GetCodecCount()
{
    return static_cast<unsigned char>(GetEnabledAudioCodecCount());
}

unsigned QVMedia_Audio_GetCodecName(unsigned char nIndex, unsigned char* pCodecID, char* buf, unsigned nSize)
{
    return GetEnabledAudioCodecName(nIndex, pCodecID, buf, nSize);
}

int QVMedia_Audio_GetPlayDeviceName(unsigned nIndex, char* buf, unsigned nSize)
{
    return AudioDeviceName(false, nIndex, buf, nSize);
}

int QVMedia_Audio_GetPlayDevicesCount()
{
    return CountAudioDevices(false);
}

IMediaPlayControl* QVMedia_CreateMediaPlayControl()
{
    // No Init is run here, unlike the media-control factory.
    return new (std::nothrow) CMediaPlayControl;
}

void QVMedia_DestroyMediaPlayControl(IMediaPlayControl* pControl)
{
    // Deletes without calling Uninit; the destructor stops the receivers, releases any engine use
    // and uninitializes the audio stream.
    delete pControl;
}

int QVMedia_Video_GetDeviceName(int nIndex, char* buf, int nSize)
{
    // A non-positive size returns 0 before the cast, so the capture list never sees it as a huge
    // unsigned size.
    if (nSize <= 0)
        return 0;
    return CDSCapture::GetDevicesName(nIndex, buf, static_cast<unsigned>(nSize));
}

int QVMedia_Video_GetDevicesCount()
{
    return CDSCapture::GetDevicesCount();
}

int QVMedia_Video_GetEncoderCount()
{
    return VIDEO_Encode_GetCount();
}

int QVMedia_Video_GetEncoderName(int nIndex, char* buf, int nSize)
{
    return VIDEO_Encode_GetName(nIndex, buf, nSize);
}
