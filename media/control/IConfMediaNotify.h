#pragma once
// The client's sink for a media-control object's results. Called on the engine's own
// threads (session thread, data-link thread) and never under an engine lock; the client
// must not call Uninit, LogoutMediaServer, CloseSocket or LoginMediaServer of the same
// object from inside: they wait for the very thread that is notifying. Called there they
// do nothing but write a trace line, and LogoutMediaServer and LoginMediaServer return 0;
// a client that must log out on a notification queues it to its own thread.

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
