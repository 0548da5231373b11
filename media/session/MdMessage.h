#pragma once
// Writing and reading the session's messages. Writers give the exact bytes of one
// message; the reader checks version and exact length before it takes any field out.

#include <vector>

#include "media/session/MdProtocol.h"

enum class MdRead {
    Ok,
    Magic,       // the two-byte connect word
    Short,       // shorter than a header
    BadVersion,  // header version is not QUVELAN_CMD_VERSION
    BadLength,   // a known id at a length other than its own
    BadRelay,    // relay message whose wDataLen disagrees with its length
    Unknown,     // id outside the protocol
};

// The fields of one message, whichever way it travels; unused fields stay 0.
struct ST_MD_MESSAGE {
    WORD wCmdID = 0;
    DWORD nVersion = 0;
    WORD wResult = 0;
    WORD wDataLen = 0;
    WORD wMediaID = 0;    // every message that names a member or camera
    DWORD dwValue = 0;    // dwSrcParam, or the login's media password
    WORD wOldHeight = 0;  // CHANGE_VIDEO_SIZE
    WORD wSizeType = 0;   // CHANGE_VIDEO_SIZE
    BYTE bFlag = 0;       // bPause, bRelay, or the stream kind of NOTIFY_MD_MEDIA_STREAM
    int nPorts = 0;       // RESPONSE_MD_LOGIN: ports before the first 0
    WORD wPorts[MD_MAX_UDP_PORTS] = {};
    const BYTE* pPayload = nullptr;  // NOTIFY_MD_UDP_DATA: the media packet, inside the input
    int nPayload = 0;
};

class CMdMessage {
public:
    using Bytes = std::vector<BYTE>;

    static Bytes ConnectMagic();
    static Bytes Header(WORD wCmdID, WORD wResult, WORD wDataLen);

    // Client requests.
    static Bytes Login(WORD wLocalMediaID, DWORD dwMediaPassword);
    static Bytes StartRecvVideo(WORD wMediaID, DWORD dwSrcParam);
    static Bytes StopRecvVideo(WORD wMediaID);
    static Bytes ChangeVideoSize(WORD wMediaID, WORD wOldHeight, WORD bVideoSizeType);
    static Bytes PauseRecvVideo(WORD wMediaID, BYTE bPause);
    static Bytes StartRecvAudio(WORD wMediaID, DWORD dwSrcParam);
    static Bytes StopRecvAudio(WORD wMediaID);
    static Bytes Active();
    static Bytes TcpRelay(BYTE bRelay);

    // Server answers and notifications.
    static Bytes LoginAnswer(WORD wResult, const WORD* pPorts, int nPorts);
    static Bytes Answer(WORD wCmdID, WORD wResult);
    static Bytes AnswerWithID(WORD wCmdID, WORD wResult, WORD wMediaID);
    static Bytes ChangeVideoSizeNotify(WORD wMediaID, WORD wOldHeight, WORD wSizeType);
    static Bytes MediaStreamNotify(WORD wMediaID, BYTE bKind);

    // Relay message around one media packet; empty when the packet is empty or larger
    // than MD_MAX_RELAY_PAYLOAD.
    static Bytes Relay(const void* pPacket, int nLength);
    // The same into a caller's buffer; returns nLength + 10, or 0 when it does not fit.
    static int WriteRelay(BYTE* pOut, int nCapacity, const void* pPacket, int nLength);

    // Reads one whole message as the transport delivered it.
    static MdRead Read(const void* pData, int nLength, ST_MD_MESSAGE& msg);
    // Total length a message of this id must have; 0 for the relay message (variable)
    // and -1 for an id outside the protocol.
    static int ExpectedLength(WORD wCmdID);
};
