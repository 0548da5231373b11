/*
 * Exposes the streaming library as C functions over two opaque handles: a QVSTREAM_HANDLE is a
 * CQVStreamMgr made by its own Create, a QVPLAYBACK_HANDLE is a CQVPlayBack made here. Every call
 * except the two creators checks its handle for null first, answers FALSE (or 0) for a null one,
 * and otherwise forwards to the object. The two destroyers stop the object before deleting it and
 * clear the caller's variable. A static object opens the library's trace log when the library is
 * loaded.
 */
#include "streaming/QVStream.h"

#include <new>
#include <string>

#include "common/TraceLog.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"
#include "streaming/QVPlayBack.h"
#include "streaming/QVStreamMgr.h"

namespace {

// The library's log in the program's work folder (beside it in a build folder, the user's
// data folder once installed): <work folder>/log/QVStream.log.
struct LibraryLife {
    LibraryLife()
    {
        // Without a data folder the program says why; the library keeps no log then.
        const std::string folder = qv::FoundDataDir();
        if (folder.empty())
            return;
        qv::MakeDataDirs(folder + "log", 0755);
        OpenModuleTraceLog(folder, "QVStream");
        WriteTraceLevel(TRACE_LEVEL_ERROR, "QVStream Attach Successed ! \n");
    }
    ~LibraryLife() { WriteTraceLevel(TRACE_LEVEL_ERROR, "QVStream Detach Successed ! \n"); }
};
// As a namespace-scope constant it is constructed when the library is loaded, before any exported
// call runs, and destroyed at unload, which writes the detach line.
const LibraryLife g_libraryLife;

CQVStreamMgr* Mgr(QVSTREAM_HANDLE handle)
{
    return static_cast<CQVStreamMgr*>(handle);
}

}  // namespace

QVSTREAM_HANDLE QVStream_Create(IStreamNotify* notify)
{
    return CQVStreamMgr::Create(notify);
}

BOOL QVStream_Destroy(QVSTREAM_HANDLE* handle)
{
    // The handle is taken by address so it can be cleared; a second destroy of the same variable
    // then finds null and returns FALSE instead of deleting twice.
    if (handle == nullptr || *handle == nullptr)
        return FALSE;
    CQVStreamMgr* mgr = Mgr(*handle);
    mgr->Destroy();
    delete mgr;
    *handle = nullptr;
    return TRUE;
}

BOOL QVStream_Connect(QVSTREAM_HANDLE handle, const char* server, WORD port, WORD wUserID, DWORD dwPassword)
{
    return handle ? Mgr(handle)->Connect(server, port, wUserID, dwPassword) : FALSE;
}

BOOL QVStream_Disconnect(QVSTREAM_HANDLE handle)
{
    return handle ? Mgr(handle)->Disconnect() : FALSE;
}

BOOL QVStream_ReqStartRecMediaData(QVSTREAM_HANDLE handle, BOOL bRec, WORD SrcId, DWORD SrcPwd)
{
    return handle ? Mgr(handle)->ReqStartRecMediaData(bRec, SrcId, SrcPwd) : FALSE;
}

BOOL QVStream_OpenMedia(QVSTREAM_HANDLE handle, ST_STREAM_OPEN_PARAM* param)
{
    return handle ? Mgr(handle)->OpenMedia(param) : FALSE;
}

BOOL QVStream_CloseMedia(QVSTREAM_HANDLE handle)
{
    return handle ? Mgr(handle)->CloseMedia() : FALSE;
}

BOOL QVStream_MediaControl(QVSTREAM_HANDLE handle, ST_STREAM_MEDIA_STATE* state, DWORD code)
{
    return handle ? Mgr(handle)->MediaControl(state, code) : FALSE;
}

BOOL QVStream_SetPlayer(QVSTREAM_HANDLE handle, HWND hVideoWnd, int nAudioDevice)
{
    return handle ? Mgr(handle)->SetPlayer(hVideoWnd, nAudioDevice) : FALSE;
}

BOOL QVStream_StopPlayer(QVSTREAM_HANDLE handle)
{
    return handle ? Mgr(handle)->StopPlayer() : FALSE;
}

BOOL QVStream_ChangePlayerSize(QVSTREAM_HANDLE handle)
{
    return handle ? Mgr(handle)->ChangePlayerSize() : FALSE;
}

BOOL QVStream_SetRecordSink(QVSTREAM_HANDLE handle, BOOL bEnable, IRecordMediaSink* sink)
{
    return handle ? Mgr(handle)->SetRecordSink(bEnable, sink) : FALSE;
}

QVPLAYBACK_HANDLE QVStream_CreatePlayBack(HWND hVideoWnd, int nAudioDevice)
{
    // The nothrow form yields null when allocation fails, and that goes back to the caller as a
    // null handle; otherwise the handle is returned whatever StartPlayBack reports.
    auto* playback = new (std::nothrow) CQVPlayBack;
    if (playback)
        playback->StartPlayBack(hVideoWnd, nAudioDevice);
    return playback;
}

BOOL QVStream_DestroyPlayBack(QVPLAYBACK_HANDLE* playback)
{
    if (playback == nullptr || *playback == nullptr)
        return FALSE;
    auto* p = static_cast<CQVPlayBack*>(*playback);
    p->StopPlayBack();
    delete p;
    *playback = nullptr;
    return TRUE;
}

BOOL QVStream_PlayData(QVPLAYBACK_HANDLE playback, WORD wFlag, const void* data, WORD wLength)
{
    return playback ? static_cast<CQVPlayBack*>(playback)->HanldePlayData(wFlag, data, wLength) : FALSE;
}

BOOL QVStream_AdjustPlayArea(QVPLAYBACK_HANDLE playback)
{
    return playback ? static_cast<CQVPlayBack*>(playback)->AdjustPlayArea() : FALSE;
}

// Unlike the BOOL calls, this one reports a null handle as 0 in its int result.
int QVStream_SetVideoParam(QVSTREAM_HANDLE handle, DWORD dwBitrate, DWORD dwQuality)
{
    return handle ? Mgr(handle)->SetVideoParam(dwBitrate, dwQuality) : 0;
}
