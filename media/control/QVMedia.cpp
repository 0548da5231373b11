#include "media/control/QVMedia.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <new>
#include <string>

#include "common/TraceLog.h"
#include "media/control/MediaControl.h"
#include "media/control/MediaControlLite.h"
#include "media/control/MediaPlayControl.h"
#include "media/codecs/AudioCodecTable.h"
#include "media/devices/DSCapture.h"
#include "media/render/RenderRegistry.h"
#include "media/video/VideoCodecFactory.h"

namespace {

// The library's own log beside it: <library folder>/log/QV_Media.log, named after the
// file without its "lib" prefix and ".so" suffix.
__attribute__((constructor)) void OnLibraryLoad()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OnLibraryLoad), &info) || !info.dli_fname) return;
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.rfind("lib", 0) == 0) name.erase(0, 3);
    if (size_t dot = name.find(".so"); dot != std::string::npos) name.erase(dot);
    ::mkdir((folder + "log").c_str(), 0755);
    OpenModuleTraceLog(folder, name);
    WriteTraceLevel(TRACE_LEVEL_ERROR, "<DllMain>,Loaded %s.dll\n", name.c_str());
}

__attribute__((destructor)) void OnLibraryUnload()
{
    WriteTraceLevel(TRACE_LEVEL_ERROR, "<DllMain>,Unloaded dll\n");
}

}  // namespace

IConfMediaControl* QVMedia_CreateMediaControl(int bLite)
{
    IConfMediaControl* control = bLite ? static_cast<IConfMediaControl*>(new (std::nothrow) CMediaControlLite)
                                       : static_cast<IConfMediaControl*>(new (std::nothrow) CMediaControl);
    if (!control) return nullptr;
    BOOL ok = control->Init();
    WriteTraceLevel(TRACE_LEVEL_INFO, "QVMedia_CreateMediaControl 3 bRet = %d\n", ok);
    return control;
}

void QVMedia_DestroyMediaControl(IConfMediaControl* pControl)
{
    if (!pControl) return;
    pControl->Uninit();
    delete pControl;
}

void VIDEORenderEnablePostProc(unsigned long hRender, BOOL bEnable)
{
    VIDEORenderSetPostProc(hRender, bEnable);
}

// The audio device lists join the library with the audio engine; until then they report
// nothing available.
int QVMedia_Audio_GetCapDeviceName(unsigned, char*, unsigned)
{
    return 0;
}

int QVMedia_Audio_GetCapDevicesCount()
{
    return 0;
}

unsigned char QVMedia_Audio_GetCodecCount()
{
    return static_cast<unsigned char>(GetEnabledAudioCodecCount());
}

unsigned QVMedia_Audio_GetCodecName(unsigned char nIndex, unsigned char* pCodecID, char* buf, unsigned nSize)
{
    return GetEnabledAudioCodecName(nIndex, pCodecID, buf, nSize);
}

int QVMedia_Audio_GetPlayDeviceName(unsigned, char*, unsigned)
{
    return 0;
}

int QVMedia_Audio_GetPlayDevicesCount()
{
    return 0;
}

IMediaPlayControl* QVMedia_CreateMediaPlayControl()
{
    return new (std::nothrow) CMediaPlayControl;
}

void QVMedia_DestroyMediaPlayControl(IMediaPlayControl* pControl)
{
    delete pControl;
}

int QVMedia_Video_GetDeviceName(int nIndex, char* buf, int nSize)
{
    if (nSize <= 0) return 0;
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
