#pragma once
// The media-share panel's side of its feature: the own share announced to the room and
// ended, and what runs now. UI thread only.

#include "platform/WinTypes.h"

class IMediaShareHost {
public:
    // Opens the panel's media file and announces it; FALSE when nothing is shared.
    virtual BOOL StartMediaShare() = 0;
    virtual void StopMediaShare() = 0;
    // 0 none, 1 this client shares, 2 another member's share is received.
    virtual int MediaShareState() const = 0;
    // Only the presenter opens a file to share.
    virtual bool IsPresenter() const = 0;
    // The full-screen button.
    virtual void ToggleFullScreen() = 0;

protected:
    ~IMediaShareHost() = default;
};
