#pragma once
// The streaming library libQVStream.so: a member shares a local media file as a live
// stream through the media-stream server, the others play it with sound and picture in
// step, and a recording's media records are replayed. Everything a client does goes
// through an opaque handle made by QVStream_Create.
//
// The HWND of QVStream_SetPlayer and QVStream_CreatePlayBack is the IVideoRenderTarget*
// (media/video/IVideoRenderTarget.h) of the window a received stream is drawn into and
// told of missing tracks; null is "no window". A sound device is an index of the
// sound system's playback devices.

#include <cstdint>

#include "common/IRecordMediaSink.h"
#include "platform/WinTypes.h"
#include "media/audio/WaveFormat.h"
#include "media/imgfx/BitmapInfo.h"

class IVideoRenderTarget;
using HWND = void*;

// IStreamNotify::OnNetEvent codes.
constexpr int NET_EVENT_LOGIN_FAILED = 1;
constexpr int NET_EVENT_LOGIN_OK = 2;
constexpr int NET_EVENT_DISCONNECTED = 3;
constexpr int NET_EVENT_RELOGIN_OK = 4;
constexpr int NET_EVENT_RECONNECTING = 5;

// Modes of ST_STREAM_OPEN_PARAM.
constexpr DWORD STREAM_OPEN_FILE = 1;
constexpr DWORD STREAM_OPEN_RAW = 2;

// STREAM_CTRL_TYPE.
enum STREAM_CTRL_TYPE : DWORD {
    STREAM_CTRL_SET_STATE = 0,
    STREAM_CTRL_GET_STATE = 1,
    STREAM_CTRL_SET_WINDOW = 2,
    STREAM_CTRL_SET_POSITION = 3,
    STREAM_CTRL_GET_POSITION = 4,
    STREAM_CTRL_SET_VOLUME = 5,
    STREAM_CTRL_GET_VOLUME = 6,
    STREAM_CTRL_SET_BALANCE = 7,
    STREAM_CTRL_GET_BALANCE = 8,
};

struct STREAM_RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

// What the sharer hears of its own file.
class IMediaFileNotify {
public:
    // The file played to its end and waits there (the file player's thread).
    virtual void OnMediaEnd() = 0;
    // The opened file lacks a track (in QVStream_OpenMedia, on the caller's thread).
    virtual void OnMediaTracks(BOOL hasVideo, BOOL hasAudio) = 0;

protected:
    ~IMediaFileNotify() = default;
};

// The local player's state: what the caller sets (in) and reads back (out).
struct ST_STREAM_MEDIA_STATE {
    IVideoRenderTarget* pVideoWnd = nullptr;  // in: the sharer's own picture
    STREAM_RECT rcVideo;                      // in
    IMediaFileNotify* pNotify = nullptr;      // in
    double dDuration = 0;                     // out, seconds
    double dFrameRate = 0;                    // out
    BOOL bHasVideo = FALSE;                   // out
    BOOL bHasAudio = FALSE;                   // out
    WAVEFORMATEX wfxAudio;                    // out
    BITMAPINFOHEADER bmiVideo;                // out
    int nPlayState = 0;                       // 0 running, 1 paused, 2 stopped
    double dPosition = 0;                     // seconds
    int nVolume = 0;
    int nBalance = 0;  // -10,000 (left) .. 10,000 (right)
};

struct ST_STREAM_OPEN_PARAM {
    WORD wAudioCodec = 0;  // 0 WMA, 1 WMA Voice; above 1: no audio encoder
    DWORD dwAudioBitrate = 0;
    DWORD dwAudioVBR = 0;
    DWORD dwAudioQuality = 0;
    WAVEFORMATEX wfxAudio;
    WORD wWidth = 0;
    WORD wHeight = 0;
    WORD wFrameRate = 0;
    WORD wBitCount = 0;
    DWORD dwCompression = 0;
    WORD wVideoCodec = 0;   // 0 WMV1, 1 WMV2, 2 WMV3; above 2: no video encoder
    WORD wKeyInterval = 0;  // seconds
    WORD wVideoQuality = 0;
    WORD wVideoQuality2 = 0;
    DWORD dwVideoBitrate = 0;
    BOOL bHasAudio = FALSE;
    BOOL bHasVideo = FALSE;
    DWORD dwMode = 0;  // STREAM_OPEN_FILE or STREAM_OPEN_RAW
    wchar_t szPath[256] = {};
    // Set by the library.
    void (*pfnSend)(BYTE kind, const BYTE* piece, DWORD length, BOOL first, BOOL last, void* owner) = nullptr;
    void* pSendOwner = nullptr;
    ST_STREAM_MEDIA_STATE state;
};

class IStreamNotify {
public:
    // On the library's command thread, never on the caller's.
    virtual void OnNetEvent(int nEvent, int nValue) = 0;

protected:
    ~IStreamNotify() = default;
};

// A recording's sink (IRecordMediaSink) gets with dwHeader 1 an ST_STREAM_HEADER, with 0
// one stream piece (ST_SUBPACKET_HEAD and its payload). It is called on two library
// threads, possibly at once: the sink serialises.

using QVSTREAM_HANDLE = void*;
using QVPLAYBACK_HANDLE = void*;

extern "C" {
QV_EXPORT QVSTREAM_HANDLE QVStream_Create(IStreamNotify* notify);
QV_EXPORT BOOL QVStream_Destroy(QVSTREAM_HANDLE* handle);
QV_EXPORT BOOL QVStream_Connect(QVSTREAM_HANDLE handle, const char* server, WORD port, WORD wUserID, DWORD dwPassword);
QV_EXPORT BOOL QVStream_Disconnect(QVSTREAM_HANDLE handle);
QV_EXPORT BOOL QVStream_ReqStartRecMediaData(QVSTREAM_HANDLE handle, BOOL bRec, WORD SrcId, DWORD SrcPwd);
QV_EXPORT BOOL QVStream_OpenMedia(QVSTREAM_HANDLE handle, ST_STREAM_OPEN_PARAM* param);
QV_EXPORT BOOL QVStream_CloseMedia(QVSTREAM_HANDLE handle);
QV_EXPORT BOOL QVStream_MediaControl(QVSTREAM_HANDLE handle, ST_STREAM_MEDIA_STATE* state, DWORD code);
QV_EXPORT BOOL QVStream_SetPlayer(QVSTREAM_HANDLE handle, HWND hVideoWnd, int nAudioDevice);
QV_EXPORT BOOL QVStream_StopPlayer(QVSTREAM_HANDLE handle);
QV_EXPORT BOOL QVStream_ChangePlayerSize(QVSTREAM_HANDLE handle);
QV_EXPORT BOOL QVStream_SetRecordSink(QVSTREAM_HANDLE handle, BOOL bEnable, IRecordMediaSink* sink);
QV_EXPORT QVPLAYBACK_HANDLE QVStream_CreatePlayBack(HWND hVideoWnd, int nAudioDevice);
QV_EXPORT BOOL QVStream_DestroyPlayBack(QVPLAYBACK_HANDLE* playback);
QV_EXPORT BOOL QVStream_PlayData(QVPLAYBACK_HANDLE playback, WORD wFlag, const void* data, WORD wLength);
QV_EXPORT BOOL QVStream_AdjustPlayArea(QVPLAYBACK_HANDLE playback);
QV_EXPORT int QVStream_SetVideoParam(QVSTREAM_HANDLE handle, DWORD dwBitrate, DWORD dwQuality);
}
