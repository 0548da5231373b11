#pragma once
// Records and ids of the session between a media-control object and the audio/video
// server. Every field is little-endian and packed.

#include <cstddef>

#include "common/ProtocolVersion.h"

#include "platform/WinTypes.h"

// Sent alone, before the login, by the main camera's session only.
constexpr WORD MD_CONNECT_MAGIC = 0x1128;

// Client -> server.
constexpr WORD REQUEST_MD_LOGIN = 0x1101;
constexpr WORD REQUEST_MD_START_RECV_VIDEO = 0x1112;
constexpr WORD REQUEST_MD_STOP_RECV_VIDEO = 0x1113;
constexpr WORD REQUEST_MD_CHANGE_VIDEO_SIZE = 0x1114;
constexpr WORD REQUEST_MD_PAUSE_RECV_VIDEO = 0x1115;
constexpr WORD REQUEST_MD_START_RECV_AUDIO = 0x1122;
constexpr WORD REQUEST_MD_STOP_RECV_AUDIO = 0x1123;
constexpr WORD REQUEST_MD_ACTIVE = 0x1125;
constexpr WORD REQUEST_MD_TCP_RELAY = 0x1127;

// Server -> client.
constexpr WORD RESPONSE_MD_LOGIN = 0x1201;
constexpr WORD RESPONSE_MD_START_RECV_VIDEO = 0x1210;
constexpr WORD RESPONSE_MD_START_SEND_VIDEO = 0x1212;
constexpr WORD RESPONSE_MD_STOP_SEND_VIDEO = 0x1213;
constexpr WORD NOTIFY_MD_CHANGE_VIDEO_SIZE = 0x1214;
constexpr WORD RESPONSE_MD_START_RECV_AUDIO = 0x1220;
constexpr WORD RESPONSE_MD_START_SEND_AUDIO = 0x1222;
constexpr WORD RESPONSE_MD_STOP_SEND_AUDIO = 0x1223;
constexpr WORD RESPONSE_MD_ACTIVE = 0x1225;
constexpr WORD NOTIFY_MD_MEDIA_STREAM = 0x1226;

// Both ways: one media packet relayed inside the session.
constexpr WORD NOTIFY_MD_UDP_DATA = 0x1227;

constexpr int MD_MAX_UDP_PORTS = 64;
// Largest media packet that travels inside a relay message.
constexpr int MD_MAX_RELAY_PAYLOAD = 1490;
// Receive buffer of the session.
constexpr int MD_RECV_BUFFER = 64000;

#pragma pack(push, 1)

struct ST_MD_HEAD {
    WORD wCmdID;
    DWORD nVersion;
    WORD wResult;
    WORD wDataLen;
};

struct ST_REQUEST_MD_LOGIN {
    ST_MD_HEAD Head;
    WORD wLocalMediaID;
    DWORD dwMediaPassword;
};

// START_RECV_VIDEO and START_RECV_AUDIO.
struct ST_REQUEST_MD_START_RECV {
    ST_MD_HEAD Head;
    WORD wMediaID;
    DWORD dwSrcParam;
};

// STOP_RECV_VIDEO and STOP_RECV_AUDIO.
struct ST_REQUEST_MD_STOP_RECV {
    ST_MD_HEAD Head;
    WORD wMediaID;
};

struct ST_REQUEST_MD_CHANGE_VIDEO_SIZE {
    ST_MD_HEAD Head;
    WORD wMediaID;
    WORD wOldHeight;
    WORD bVideoSizeType;
};

struct ST_REQUEST_MD_PAUSE_RECV_VIDEO {
    ST_MD_HEAD Head;
    WORD wMediaID;
    BYTE bPause;
};

struct ST_REQUEST_MD_TCP_RELAY {
    ST_MD_HEAD Head;
    BYTE bRelay;
};

struct ST_RESPONSE_MD_LOGIN {
    ST_MD_HEAD Head;
    WORD wUdpPorts[MD_MAX_UDP_PORTS];
};

// RESPONSE_MD_START_RECV_VIDEO/AUDIO and RESPONSE_MD_START_SEND_VIDEO.
struct ST_RESPONSE_MD_MEDIA_ID {
    ST_MD_HEAD Head;
    WORD wMediaID;
};

struct ST_NOTIFY_MD_MEDIA_STREAM {
    ST_MD_HEAD Head;
    WORD wMediaID;
    BYTE bKind;
    BYTE reserved[4];
};

struct ST_NOTIFY_MD_UDP_DATA {
    ST_MD_HEAD Head;
    BYTE data[MD_MAX_RELAY_PAYLOAD];
};

#pragma pack(pop)

static_assert(sizeof(ST_MD_HEAD) == 10);
static_assert(sizeof(ST_REQUEST_MD_LOGIN) == 16);
static_assert(sizeof(ST_REQUEST_MD_START_RECV) == 16);
static_assert(sizeof(ST_REQUEST_MD_STOP_RECV) == 12);
static_assert(sizeof(ST_REQUEST_MD_CHANGE_VIDEO_SIZE) == 16);
static_assert(sizeof(ST_REQUEST_MD_PAUSE_RECV_VIDEO) == 13);
static_assert(sizeof(ST_REQUEST_MD_TCP_RELAY) == 11);
static_assert(sizeof(ST_RESPONSE_MD_LOGIN) == 138);
static_assert(sizeof(ST_RESPONSE_MD_MEDIA_ID) == 12);
static_assert(sizeof(ST_NOTIFY_MD_MEDIA_STREAM) == 17);
static_assert(sizeof(ST_NOTIFY_MD_UDP_DATA) == 10 + MD_MAX_RELAY_PAYLOAD);
