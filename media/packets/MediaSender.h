#pragma once
// The send side that the media streams and receivers call; the media-control object
// implements it over its data link and session.

#include "platform/WinTypes.h"

class IMediaSender {
public:
    virtual ~IMediaSender() = default;
    // One media packet on the data link.
    virtual BOOL SendPacket(const BYTE* packet, int length) = 0;
    virtual BOOL SendPauseRecvVideo(WORD wMediaID, BOOL bPause) = 0;
    virtual BOOL SendChangeVideoSize(WORD wMediaID, int nOldHeight, int nNewHeight) = 0;
};
