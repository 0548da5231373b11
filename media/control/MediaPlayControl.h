#pragma once
// The play control: recorded audio through an audio stream of its own (recorded audio is
// member 0's, the one source it plays), and each recorded member's video through a video
// receiver without a sender, so window changes make no requests.

#include <map>

#include "media/control/AudioStream.h"
#include "media/control/IMediaPlayControl.h"
#include "media/control/VideoRemote.h"
#include "platform/Sync.h"

class CMediaPlayControl : public IMediaPlayControl {
public:
    CMediaPlayControl() = default;
    ~CMediaPlayControl() override;

    BOOL Init(int nDevice) override;
    void Uninit() override;
    BOOL StartRecvVideo(WORD wMediaID, IVideoRenderTarget* window) override;
    BOOL StopRecvVideo(WORD wMediaID) override;
    IVideoView* GetVideoRemote(WORD wMediaID) override;
    void PlayAudioStream(WORD wUnused, const BYTE* packet, WORD length) override;
    void PlayVideoStream(WORD wUnused, const BYTE* packet, int length) override;

private:
    void ClearReceivers();

    CAudioStream m_audioStream;                 // playback only
    qv::CCriticalSection m_lock;                // guards the receiver map
    std::map<WORD, CVideoRemote*> m_receivers;  // owned
    bool m_bVideoEngine = false;
};
