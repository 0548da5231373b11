/*
 * Builds and parses the binary messages of the MD session protocol, with every field in
 * little-endian order whatever the host's byte order. Each message has a header with a command id
 * at offset 0, the protocol version at 2, a result at 6 and a data length at 8, followed by a body
 * whose length is fixed for each command. The builders all go through WithBody, which fills the
 * header, and then put body fields after kHead. Read works the other way: it recognises the
 * two-byte connect magic, checks the version, takes the total length ExpectedLength gives for the
 * command, and decodes that command's body into ST_MD_MESSAGE. UDP relay messages are the one
 * variable-length kind.
 */
#include "media/session/MdMessage.h"

#include <cstring>

namespace {

void PutWord(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void PutDword(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

WORD GetWord(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Each byte is widened to DWORD before shifting, so byte 3 shifted by 24 is done in an unsigned
// 32-bit type.
DWORD GetDword(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

constexpr int kHead = sizeof(ST_MD_HEAD);

// Returns a zero-filled header plus nBody bytes, with the data-length field set to nBody; body
// bytes that a builder does not write stay zero.
CMdMessage::Bytes WithBody(WORD wCmdID, WORD wResult, int nBody)
{
    CMdMessage::Bytes out(kHead + nBody, 0);
    PutWord(&out[0], wCmdID);
    PutDword(&out[2], QUVELAN_CMD_VERSION);
    PutWord(&out[6], wResult);
    PutWord(&out[8], static_cast<WORD>(nBody));
    return out;
}

// The 6-byte body is a media id followed by a 32-bit value. ExpectedLength lists 16 for these
// commands, so Read accepts them only when kHead + 6 equals 16.
CMdMessage::Bytes IdAndValue(WORD wCmdID, WORD wMediaID, DWORD dwValue)
{
    auto out = WithBody(wCmdID, 0, 6);
    PutWord(&out[kHead], wMediaID);
    PutDword(&out[kHead + 2], dwValue);
    return out;
}

}  // namespace

// The magic is sent without any header; Read recognises it only in a message of exactly 2 bytes.
CMdMessage::Bytes CMdMessage::ConnectMagic()
{
    Bytes out(2);
    PutWord(out.data(), MD_CONNECT_MAGIC);
    return out;
}

// The data-length field carries wDataLen even though the returned buffer holds only the header and
// no body.
CMdMessage::Bytes CMdMessage::Header(WORD wCmdID, WORD wResult, WORD wDataLen)
{
    auto out = WithBody(wCmdID, wResult, 0);
    PutWord(&out[8], wDataLen);
    return out;
}

CMdMessage::Bytes CMdMessage::Login(WORD wLocalMediaID, DWORD dwMediaPassword)
{
    return IdAndValue(REQUEST_MD_LOGIN, wLocalMediaID, dwMediaPassword);
}

CMdMessage::Bytes CMdMessage::StartRecvVideo(WORD wMediaID, DWORD dwSrcParam)
{
    return IdAndValue(REQUEST_MD_START_RECV_VIDEO, wMediaID, dwSrcParam);
}

CMdMessage::Bytes CMdMessage::StartRecvAudio(WORD wMediaID, DWORD dwSrcParam)
{
    return IdAndValue(REQUEST_MD_START_RECV_AUDIO, wMediaID, dwSrcParam);
}

CMdMessage::Bytes CMdMessage::StopRecvVideo(WORD wMediaID)
{
    // A stop request's body is just the media id, so it shares the answer layout with a result of
    // 0.
    return AnswerWithID(REQUEST_MD_STOP_RECV_VIDEO, 0, wMediaID);
}

CMdMessage::Bytes CMdMessage::StopRecvAudio(WORD wMediaID)
{
    return AnswerWithID(REQUEST_MD_STOP_RECV_AUDIO, 0, wMediaID);
}

CMdMessage::Bytes CMdMessage::ChangeVideoSize(WORD wMediaID, WORD wOldHeight, WORD bVideoSizeType)
{
    auto out = WithBody(REQUEST_MD_CHANGE_VIDEO_SIZE, 0, 6);
    PutWord(&out[kHead], wMediaID);
    PutWord(&out[kHead + 2], wOldHeight);
    PutWord(&out[kHead + 4], bVideoSizeType);
    return out;
}

CMdMessage::Bytes CMdMessage::PauseRecvVideo(WORD wMediaID, BYTE bPause)
{
    // A 3-byte body, giving the 13 bytes ExpectedLength gives for this command.
    auto out = WithBody(REQUEST_MD_PAUSE_RECV_VIDEO, 0, 3);
    PutWord(&out[kHead], wMediaID);
    out[kHead + 2] = bPause;
    return out;
}

CMdMessage::Bytes CMdMessage::Active()
{
    return WithBody(REQUEST_MD_ACTIVE, 0, 0);
}

CMdMessage::Bytes CMdMessage::TcpRelay(BYTE bRelay)
{
    auto out = WithBody(REQUEST_MD_TCP_RELAY, 0, 1);
    out[kHead] = bRelay;
    return out;
}

// The body always holds MD_MAX_UDP_PORTS words. Ports beyond that are dropped and unused slots
// stay zero, and Read stops at the first zero, so a zero port ends the list.
CMdMessage::Bytes CMdMessage::LoginAnswer(WORD wResult, const WORD* pPorts, int nPorts)
{
    auto out = WithBody(RESPONSE_MD_LOGIN, wResult, 2 * MD_MAX_UDP_PORTS);
    for (int i = 0; i < nPorts && i < MD_MAX_UDP_PORTS; ++i)
        PutWord(&out[kHead + 2 * i], pPorts[i]);
    return out;
}

CMdMessage::Bytes CMdMessage::Answer(WORD wCmdID, WORD wResult)
{
    return WithBody(wCmdID, wResult, 0);
}

CMdMessage::Bytes CMdMessage::AnswerWithID(WORD wCmdID, WORD wResult, WORD wMediaID)
{
    auto out = WithBody(wCmdID, wResult, 2);
    PutWord(&out[kHead], wMediaID);
    return out;
}

CMdMessage::Bytes CMdMessage::ChangeVideoSizeNotify(WORD wMediaID, WORD wOldHeight, WORD wSizeType)
{
    // The request layout is reused; only the command id is overwritten.
    auto out = ChangeVideoSize(wMediaID, wOldHeight, wSizeType);
    PutWord(&out[0], NOTIFY_MD_CHANGE_VIDEO_SIZE);
    return out;
}

CMdMessage::Bytes CMdMessage::MediaStreamNotify(WORD wMediaID, BYTE bKind)
{
    // The body is 7 bytes but only the first 3 are written, so the rest are zero on the wire.
    auto out = WithBody(NOTIFY_MD_MEDIA_STREAM, 0, 7);
    PutWord(&out[kHead], wMediaID);
    out[kHead + 2] = bKind;
    return out;
}

CMdMessage::Bytes CMdMessage::Relay(const void* pPacket, int nLength)
{
    // A buffer of the largest size is filled and then cut to the length written; when WriteRelay
    // refuses the packet it returns 0 and the result is empty.
    Bytes out(kHead + MD_MAX_RELAY_PAYLOAD);
    int n = WriteRelay(out.data(), static_cast<int>(out.size()), pPacket, nLength);
    out.resize(n);
    return out;
}

int CMdMessage::WriteRelay(BYTE* pOut, int nCapacity, const void* pPacket, int nLength)
{
    // The packet is refused with 0 when either pointer is null, when it is empty or longer than
    // MD_MAX_RELAY_PAYLOAD, or when the output cannot hold the header plus the packet. A 100-byte
    // packet returns kHead + 100.
    if (!pOut || !pPacket || nLength <= 0 || nLength > MD_MAX_RELAY_PAYLOAD || nCapacity < nLength + kHead)
        return 0;
    PutWord(pOut, NOTIFY_MD_UDP_DATA);
    PutDword(pOut + 2, QUVELAN_CMD_VERSION);
    PutWord(pOut + 6, 0);
    PutWord(pOut + 8, static_cast<WORD>(nLength));
    std::memcpy(pOut + kHead, pPacket, nLength);
    return nLength + kHead;
}

// Gives the whole message length, header included, for fixed-size commands; 0 marks the
// variable-length relay and -1 an unknown command.
int CMdMessage::ExpectedLength(WORD wCmdID)
{
    switch (wCmdID) {
    case REQUEST_MD_LOGIN:
    case REQUEST_MD_START_RECV_VIDEO:
    case REQUEST_MD_CHANGE_VIDEO_SIZE:
    case REQUEST_MD_START_RECV_AUDIO:
    case NOTIFY_MD_CHANGE_VIDEO_SIZE: return 16;
    case REQUEST_MD_STOP_RECV_VIDEO:
    case REQUEST_MD_STOP_RECV_AUDIO:
    case RESPONSE_MD_START_RECV_VIDEO:
    case RESPONSE_MD_START_SEND_VIDEO:
    case RESPONSE_MD_START_RECV_AUDIO: return 12;
    case REQUEST_MD_PAUSE_RECV_VIDEO: return 13;
    case REQUEST_MD_ACTIVE:
    case RESPONSE_MD_STOP_SEND_VIDEO:
    case RESPONSE_MD_START_SEND_AUDIO:
    case RESPONSE_MD_STOP_SEND_AUDIO:
    case RESPONSE_MD_ACTIVE: return 10;
    case REQUEST_MD_TCP_RELAY: return 11;
    case RESPONSE_MD_LOGIN: return 138;
    case NOTIFY_MD_MEDIA_STREAM: return 17;
    case NOTIFY_MD_UDP_DATA: return 0;
    default: return -1;
    }
}

MdRead CMdMessage::Read(const void* pData, int nLength, ST_MD_MESSAGE& msg)
{
    // `msg` is cleared first, so any field a command does not decode reads as zero, even after a
    // failed read.
    msg = ST_MD_MESSAGE{};
    const BYTE* p = static_cast<const BYTE*>(pData);
    if (!p || nLength < 2)
        return MdRead::Short;
    if (nLength == 2 && GetWord(p) == MD_CONNECT_MAGIC)
        return MdRead::Magic;
    if (nLength < kHead)
        return MdRead::Short;

    msg.wCmdID = GetWord(p);
    msg.nVersion = GetDword(p + 2);
    msg.wResult = GetWord(p + 6);
    msg.wDataLen = GetWord(p + 8);
    // The version is checked before the command id is looked up.
    if (msg.nVersion != QUVELAN_CMD_VERSION)
        return MdRead::BadVersion;

    int expected = ExpectedLength(msg.wCmdID);
    if (expected < 0)
        return MdRead::Unknown;
    if (expected == 0) {
        // The data-length field must equal the bytes after the header. The payload points into the
        // caller's buffer rather than holding a copy, so it is valid only as long as pData.
        if (msg.wDataLen != nLength - kHead || nLength - kHead > MD_MAX_RELAY_PAYLOAD)
            return MdRead::BadRelay;
        msg.pPayload = p + kHead;
        msg.nPayload = nLength - kHead;
        return MdRead::Ok;
    }
    // Fixed-size commands must match ExpectedLength exactly; their data-length field is not
    // checked.
    if (nLength != expected)
        return MdRead::BadLength;

    const BYTE* body = p + kHead;
    switch (msg.wCmdID) {
    case RESPONSE_MD_LOGIN:
        // Ports are read until a zero word or until MD_MAX_UDP_PORTS have been read.
        while (msg.nPorts < MD_MAX_UDP_PORTS) {
            WORD port = GetWord(body + 2 * msg.nPorts);
            if (port == 0)
                break;
            msg.wPorts[msg.nPorts++] = port;
        }
        break;
    case REQUEST_MD_LOGIN:
    case REQUEST_MD_START_RECV_VIDEO:
    case REQUEST_MD_START_RECV_AUDIO:
        msg.wMediaID = GetWord(body);
        msg.dwValue = GetDword(body + 2);
        break;
    case REQUEST_MD_CHANGE_VIDEO_SIZE:
    case NOTIFY_MD_CHANGE_VIDEO_SIZE:
        msg.wMediaID = GetWord(body);
        msg.wOldHeight = GetWord(body + 2);
        msg.wSizeType = GetWord(body + 4);
        break;
    case REQUEST_MD_PAUSE_RECV_VIDEO:
        msg.wMediaID = GetWord(body);
        msg.bFlag = body[2];
        break;
    case NOTIFY_MD_MEDIA_STREAM:
        msg.wMediaID = GetWord(body);
        msg.bFlag = body[2];
        break;
    case REQUEST_MD_TCP_RELAY: msg.bFlag = body[0]; break;
    case REQUEST_MD_STOP_RECV_VIDEO:
    case REQUEST_MD_STOP_RECV_AUDIO:
    case RESPONSE_MD_START_RECV_VIDEO:
    case RESPONSE_MD_START_SEND_VIDEO:
    case RESPONSE_MD_START_RECV_AUDIO: msg.wMediaID = GetWord(body); break;
    default: break;
    }
    return MdRead::Ok;
}
