#pragma once
// The client's sink for a media-control object's results. Called on the engine's own
// threads (session thread, data-link thread) and never under an engine lock; the client
// must not call Uninit, LogoutMediaServer or CloseSocket of the same object from inside.

#include "platform/WinTypes.h"

class IConfMediaNotify {
public:
    virtual ~IConfMediaNotify() = default;
    virtual void OnLoginMediaServer(BOOL bOK) = 0;
    // 1: media travel over UDP; 0: through the session relay.
    virtual void OnLoginStreamServer(BOOL bOK) = 0;
    virtual void OnStartSendVideo(WORD wLocalMediaID, BOOL bOK) = 0;
    virtual void OnChangeVideoSize(WORD wLocalMediaID, WORD nSizeType) = 0;
    virtual void OnStopSendVideo(WORD wLocalMediaID, BOOL bOK) = 0;
    virtual void OnStartSendAudio(BOOL bOK) = 0;
    virtual void OnStopSendAudio(BOOL bOK) = 0;
};
