#pragma once
// One camera's connection to the audio/video server, as the client uses it. Created and
// freed by QVMedia_CreateMediaControl / QVMedia_DestroyMediaControl. Nothing throws.

#include "platform/WinTypes.h"

class CAudioStream;
class CVideoLocal;
class IVideoRenderTarget;
class IVideoView;
class IConfMediaNotify;
class IRecordAVSink;

class IConfMediaControl {
public:
    virtual ~IConfMediaControl() = default;
    virtual BOOL Init() = 0;
    virtual void Uninit() = 0;
    virtual void SetNotify(IConfMediaNotify* pNotify) = 0;
    virtual CAudioStream* GetAudioStream() = 0;
    virtual CVideoLocal* GetVideoLocalStream() = 0;
    virtual IVideoView* GetVideoRemote(WORD wMediaID) = 0;
    virtual BOOL LoginMediaServer(WORD wLocalMediaID, const char* szMediaServerIP, WORD wMediaServerPort,
                                  DWORD dwMediaPassword) = 0;
    virtual BOOL LogoutMediaServer() = 0;
    virtual BOOL SetTcpRelay(BOOL bRelay) = 0;
    virtual BOOL StartRecvAudio(WORD wMediaID, DWORD dwSrcParam) = 0;
    virtual BOOL StopRecvAudio(WORD wMediaID) = 0;
    // window shows the picture and is told of the first one (IVideoView::StartPreview).
    virtual BOOL StartRecvVideo(WORD wMediaID, DWORD dwSrcParam, IVideoRenderTarget* window) = 0;
    virtual BOOL StopRecvVideo(WORD wMediaID) = 0;
    virtual BOOL SetRender(WORD wMediaID, BOOL bRender) = 0;
    virtual void SetRecordSink(BOOL bEnable, IRecordAVSink* pSink) = 0;
    virtual void EnableSpeak(BOOL bSpeak) = 0;
    virtual void CloseSocket() = 0;
    virtual BOOL IsReady() = 0;
};
