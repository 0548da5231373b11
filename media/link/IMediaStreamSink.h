#pragma once
// What the data link needs of its owner: the session to carry relay messages, and the
// receivers of the packets it takes in. The media-control object implements it.

#include "platform/WinTypes.h"

class IMediaStreamSink {
public:
    // One message on the TCP session; 0 when it did not go out whole.
    virtual BOOL Send(const BYTE* pData, int nLength) = 0;
    // 1: the UDP link works; 0: media goes through the session relay.
    virtual void OnLinkResult(BOOL bUdp) = 0;
    virtual void OnVideoPacket(const BYTE* pPacket, int nLength) = 0;
    virtual void OnAudioPacket(const BYTE* pPacket, int nLength) = 0;
    virtual void OnAudioReport(const BYTE* pPacket, int nLength) = 0;

protected:
    virtual ~IMediaStreamSink() = default;
};
