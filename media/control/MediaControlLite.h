#pragma once
// The media-control object of cameras 2 to 4: it sends video only, so it keeps no
// receive lists and tells the client only the send answers and the data-link result. The
// one picture it shows is its own camera's preview.

#include "media/control/MediaControlBase.h"
#include "media/control/VideoLocal.h"

class CMediaControlLite : public CMediaControlBase {
public:
    CMediaControlLite();
    ~CMediaControlLite() override;

    BOOL Init() override;
    void Uninit() override;
    CAudioStream* GetAudioStream() override { return nullptr; }
    CVideoLocal* GetVideoLocalStream() override { return &m_videoLocalStream; }
    IVideoView* GetVideoRemote(WORD wMediaID) override;
    BOOL StartRecvAudio(WORD wMediaID, DWORD dwSrcParam) override;
    BOOL StopRecvAudio(WORD wMediaID) override;
    BOOL StartRecvVideo(WORD wMediaID, DWORD dwSrcParam, IVideoRenderTarget* window) override;
    BOOL StopRecvVideo(WORD wMediaID) override;
    BOOL SetRender(WORD wMediaID, BOOL bRender) override;
    void SetRecordSink(BOOL bEnable, IRecordAVSink* pSink) override;
    void EnableSpeak(BOOL) override {}

    // IMediaStreamSink
    void OnVideoPacket(const BYTE* pPacket, int nLength) override;
    void OnAudioPacket(const BYTE*, int) override {}
    void OnAudioReport(const BYTE*, int) override {}

    // IMediaSender
    BOOL SendPauseRecvVideo(WORD wMediaID, BOOL bPause) override;
    BOOL SendChangeVideoSize(WORD, int, int) override { return FALSE; }

protected:
    bool HandleMessage(const ST_MD_MESSAGE& msg) override;
    bool HandlesId(WORD wCmdID) const override;
    BOOL ResendAVList() override { return TRUE; }

private:
    CVideoLocal m_videoLocalStream;
    // The own preview while the client shows it (UI thread only).
    IVideoView* m_pPreview = nullptr;
};
