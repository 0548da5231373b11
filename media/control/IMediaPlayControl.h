#pragma once
// The recording player's media object: plays recorded audio and draws each recorded
// member's video in a window, with no network. Created and freed by
// QVMedia_CreateMediaPlayControl / QVMedia_DestroyMediaPlayControl; Init first, Uninit
// last. The player calls from its own threads; nothing throws.

#include "platform/WinTypes.h"

class IVideoRenderTarget;
class IVideoView;

class IMediaPlayControl {
public:
    virtual BOOL Init(int nDevice) = 0;
    virtual void Uninit() = 0;
    // window shows the picture (IVideoView::StartPreview); id 0 is refused.
    virtual BOOL StartRecvVideo(WORD wMediaID, IVideoRenderTarget* window) = 0;
    virtual BOOL StopRecvVideo(WORD wMediaID) = 0;
    virtual IVideoView* GetVideoRemote(WORD wMediaID) = 0;
    // One recorded audio or video packet, as it was received.
    virtual void PlayAudioStream(WORD wUnused, const BYTE* packet, WORD length) = 0;
    virtual void PlayVideoStream(WORD wUnused, const BYTE* packet, int length) = 0;
    virtual ~IMediaPlayControl() = default;
};
