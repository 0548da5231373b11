#pragma once
// The main camera's media-control object: session, data link, and the lists of the
// members whose audio and video this client receives, re-requested after a reconnect
// until the server confirms each; the local video stream and one video receiver per
// member whose video is shown; the audio stream, which keeps the members whose audio is
// received.

#include <map>

#include "media/control/AudioStream.h"
#include "media/control/MediaControlBase.h"
#include "media/control/VideoLocal.h"
#include "media/control/VideoRemote.h"
#include "platform/Sync.h"

class CMediaControl : public CMediaControlBase {
public:
    CMediaControl();
    ~CMediaControl() override;

    BOOL Init() override;
    void Uninit() override;
    CAudioStream* GetAudioStream() override { return &m_audioStream; }
    CVideoLocal* GetVideoLocalStream() override { return &m_videoLocalStream; }
    IVideoView* GetVideoRemote(WORD wMediaID) override;
    BOOL StartRecvAudio(WORD wMediaID, DWORD dwSrcParam) override;
    BOOL StopRecvAudio(WORD wMediaID) override;
    BOOL StartRecvVideo(WORD wMediaID, DWORD dwSrcParam, IVideoRenderTarget* window) override;
    BOOL StopRecvVideo(WORD wMediaID) override;
    BOOL SetRender(WORD wMediaID, BOOL bRender) override;
    void SetRecordSink(BOOL bEnable, IRecordAVSink* pSink) override;
    void EnableSpeak(BOOL bSpeak) override;

    // IMediaStreamSink
    void OnVideoPacket(const BYTE* pPacket, int nLength) override;
    void OnAudioPacket(const BYTE* pPacket, int nLength) override;
    void OnAudioReport(const BYTE* pPacket, int nLength) override;

    // IMediaSender
    BOOL SendPauseRecvVideo(WORD wMediaID, BOOL bPause) override;
    BOOL SendChangeVideoSize(WORD wMediaID, int nOldHeight, int nNewHeight) override;

    // The lists, for tests and traces.
    std::map<WORD, DWORD> VideoRecvList();
    std::map<WORD, DWORD> VideoResendList();
    std::map<WORD, DWORD> AudioResendList();
    // The audio stream's receive list (GetRecvList) as a map.
    std::map<WORD, DWORD> AudioRecvList();

protected:
    bool HandleMessage(const ST_MD_MESSAGE& msg) override;
    bool HandlesId(WORD wCmdID) const override;
    void OnRelogin() override;
    BOOL ResendAVList() override;

private:
    // A receiver-map value: a receiver this object owns, or the local preview lent by
    // the video stream (the own id).
    struct Receiver {
        IVideoView* view = nullptr;
        CVideoRemote* remote = nullptr;  // owned; null for the own preview
    };

    // Stops a view and frees it, or gives the preview back (lock held).
    void FreeReceiver(const Receiver& receiver);
    void ClearReceivers();
    // Sends REQUEST_MD_START_RECV_VIDEO and notes the member in the video receive list.
    BOOL SendStartRecvVideo(WORD wMediaID, DWORD dwSrcParam);

    CAudioStream m_audioStream;
    CVideoLocal m_videoLocalStream;
    // Guards the receiver map and the id lists; held while a received packet is processed.
    qv::CCriticalSection m_lock;
    std::map<WORD, Receiver> m_receivers;
    std::map<WORD, DWORD> m_videoRecvList;
    std::map<WORD, DWORD> m_videoResendList;
    std::map<WORD, DWORD> m_audioResendList;
    std::atomic<BOOL> m_bRecord{FALSE};
    std::atomic<IRecordAVSink*> m_pRecordSink{nullptr};
};
