/*
 * Fixes the command ids, size limits and packed record layouts that both ends of the conference
 * connection write and read, so a received buffer maps onto these structs byte for byte. Each
 * message begins with ST_CONF_HEAD, and its wCmdID holds one of the enum values. Several records
 * end with a count or length that says how many items or bytes follow the fixed part. The
 * static_asserts at the end pin every size and key offset, so a change that shifts the layout
 * fails to compile rather than misreading the wire.
 */
#pragma once
// Messages and records between the conference manager and the conference server.
// Every record is packed and little-endian; text fields are zero-terminated GBK.

#include <cstddef>

#include "common/ProtocolVersion.h"

#include "platform/WinTypes.h"

#ifndef QV_GUID_DEFINED
#define QV_GUID_DEFINED
// Defined only while QV_GUID_DEFINED is unset, so this header can sit beside another definition
// that sets the same macro; 4 + 2 + 2 + 8 bytes give the 16 the assert checks.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
#endif

// Requests (client to server).
enum : WORD {
    // The answers and notifications below derive from these; for example, login 0x103 is answered
    // as 0x303, and 0x103 + 0x400 = 0x503 is NOTIFY_NEW_USER.
    REQUEST_VERSION = 0x101,
    REQUEST_CONF_LIST = 0x102,
    REQUEST_LOGIN_CONF = 0x103,
    REQUEST_UPDATE_DEVICE_INFO = 0x104,
    REQUEST_OBTAIN_LEADING = 0x108,
    REQUEST_ABANDON_LEADING = 0x109,
    REQUEST_AWARD_LEADING = 0x10A,
    REQUEST_OBTAIN_CHAIR = 0x10B,
    REQUEST_LOCK_CONF = 0x10C,
    REQUEST_UNLOCK_CONF = 0x10D,
    REQUEST_KICK_USER = 0x110,
    REQUEST_ABANDON_CHAIR = 0x112,
    REQUEST_TRANSMIT_DATA = 0x113,
    REQUEST_KEEP_ALIVE = 0x116,
    REQUEST_RECV_VIDEO = 0x151,
    REQUEST_BROADCAST_VIDEO = 0x153,
    REQUEST_SPEEK = 0x155,
    REQUEST_ABANDON_SPEEK = 0x156,
    REQUEST_AWARD_SPEEK = 0x157,
    REQUEST_RESERVED_352 = 0x160,
    REQUEST_GET_UPDATE_SERVER_ADDR = 0x162,
    REQUEST_RESERVED_356 = 0x164,
    REQUEST_GET_CONF_PRIVATEDATA = 0x165,
    REQUEST_SET_CONF_PRIVATEDATA = 0x166,
    REQUEST_GET_USER_PRIVATEDATA = 0x167,
    REQUEST_SET_USER_PRIVATEDATA = 0x168,
};

// Answers (request + 0x200) and room notifications (request + 0x400).
enum : WORD {
    RESPONSE_VERSION = REQUEST_VERSION + 0x200,
    RESPONSE_CONF_LIST = REQUEST_CONF_LIST + 0x200,
    RESPONSE_LOGIN_CONF = REQUEST_LOGIN_CONF + 0x200,
    RESPONSE_CONFERENCE_INFO = 0x304,
    RESPONSE_KICK_LEFT_TIME = 0x305,
    RESPONSE_OBTAIN_CHAIR = 0x30B,
    RESPONSE_KICK_USER = 0x310,
    RESPONSE_KEEP_ALIVE = 0x316,
    RESPONSE_RECV_VIDEO = 0x351,
    RESPONSE_GET_UPDATE_SERVER_ADDR = REQUEST_GET_UPDATE_SERVER_ADDR + 0x200,
    RESPONSE_GET_CONF_PRIVATEDATA = 0x365,
    RESPONSE_GET_USER_PRIVATEDATA = 0x367,
    NOTIFY_NEW_USER = 0x503,
    NOTIFY_UPDATE_DEVICE_INFO = 0x504,
    NOTIFY_LEADING_STATUS = 0x509,
    NOTIFY_USER_TYPE = 0x50B,
    NOTIFY_LOCK_CONF = 0x50C,
    NOTIFY_TRANSMIT_DATA = 0x513,
    NOTIFY_USER_LEAVE = 0x515,
    NOTIFY_BROADCAST_VIDEO = 0x553,
    NOTIFY_SPEEK_STATUS = 0x555,
    NOTIFY_CONF_MODE = 0x557,
};

// Login answer codes the client tells apart.
constexpr WORD LOGIN_RESULT_OK = 0;
// 0x1000 is 4096, the LoginConf result that IConfManager describes as removed and not yet allowed
// back.
constexpr WORD LOGIN_RESULT_KICKED = 0x1000;

// Relayed-data kind whose last body the manager keeps.
constexpr WORD TD_LAYOUT_STATE = 258;

// Lengths of the bPrivateData arrays in ST_CONFERENCE_INFO and ST_USER_INFO; SetPrivateData checks
// offset + size against the 32.
constexpr std::size_t CONF_PRIVATE_DATA_SIZE = 2048;
constexpr std::size_t USER_PRIVATE_DATA_SIZE = 32;
constexpr std::size_t CONF_MESSAGE_MAX = 65536;
// 65518 plus the 18-byte ST_REQUEST_TRANSMIT_DATA fixed part equals CONF_MESSAGE_MAX, 65536.
constexpr std::size_t TRANSMIT_DATA_MAX = 65518;
// 65520 plus the 15-byte ST_REQUEST_SET_CONF_PRIVATEDATA fixed part is 65535, the largest WORD.
constexpr std::size_t CONF_PRIVATEDATA_SET_MAX = 65520;
// 65518 plus the 17-byte ST_REQUEST_SET_USER_PRIVATEDATA fixed part is likewise 65535.
constexpr std::size_t USER_PRIVATEDATA_SET_MAX = 65518;

// Room private data records by offset.
constexpr WORD CPD_SCREEN_BROADCAST = 0;
constexpr WORD CPD_MEDIA_SHARE = 6;
constexpr WORD CPD_MARQUEE_TEXT = 13;
constexpr WORD CPD_RECORD_FLAG = 270;
constexpr WORD CPD_CHAT_FLAG = 271;

#pragma pack(push, 1)

// 10 bytes: 4 + 2 + 2 + 2; because wDataLen is a WORD, the largest length it can state is 65535.
struct ST_CONF_HEAD {
    DWORD nVersion;
    WORD wCmdID;
    WORD wResult;
    WORD wDataLen;
};

// 52 bytes: 16 + 2 + 34. szHost is as long as the host buffers of CConnectThread and ConnectRace,
// and that constructor copies only hosts shorter than 16 characters.
struct ST_SERVER_ADDR {
    char szHost[16];
    WORD wPort;
    BYTE reserved[34];
};

// 74 bytes: 4 + 64 + 2 + 2 + 2; a list answer carries wCount of these after its fixed part.
struct ST_CONF_LIST_ITEM {
    DWORD ConfID;
    char szConfName[64];
    WORD wMaxUser;
    WORD wCurCount;
    WORD wConfStatus;
};

// 525 bytes; szFileServerIP starts at 1 + 76 = 77, and guidFile at 77 + 16 + 2 + 4 + 4 = 103.
// guidFile is kept as 16 raw bytes, the size of GUID, so it has no field order or alignment of its
// own.
struct ST_UPDATE_SERVER_ADDR {
    BYTE bUpgrade;
    BYTE reserved1[76];
    char szFileServerIP[16];
    WORD wFileServerPort;
    DWORD dwFileConfID;
    DWORD dwFilePassword;
    BYTE guidFile[16];
    BYTE reserved2[406];
};

struct ST_PRIVATE_GROUP_INFO {
    DWORD dwGroupID;
    DWORD dwPrevGroupID;
    BYTE bSpeekStatus;
};

// 112 bytes. The name, the ten status and device bytes and reserved end at 2 + 64 + 10 + 4 = 80,
// where the 32 private bytes begin.
struct ST_USER_INFO {
    WORD wUserID;
    char szUserName[64];
    BYTE bUserType;
    BYTE bSpeekStatus;
    BYTE bLeadingStatus;
    BYTE bVideoState;
    // The six bytes from here on are in the order SetDeviceInfo reads deviceBytes[0] to
    // deviceBytes[5].
    BYTE bHasAudio;
    BYTE bHasVideo;
    BYTE bVideoDevicesCount;
    BYTE bVideoDeviceIndex;
    BYTE bAudioDevicesCount;
    BYTE bAudioDeviceIndex;
    BYTE reserved[4];
    BYTE bPrivateData[USER_PRIVATE_DATA_SIZE];
};

// 2328 bytes: the fixed fields take 280, then 2048 bytes of room private data follow. For example,
// wUserID sits at 4 + 64 + 1 + 1 + 4 = 74, and szFTPPassword sits at 204, after three server
// blocks and the 64-byte FTP user name.
struct ST_CONFERENCE_INFO {
    DWORD dwConfeID;
    char szConfName[64];
    BYTE bConfMode;
    BYTE bLockState;
    BYTE reserved[4];
    WORD wUserID;
    BYTE bUserType;
    BYTE bLeadingStatus;
    char szAVServerIP[16];
    WORD wAVServerPort;
    DWORD dwAVPassword;
    char szWBServerIP[16];
    WORD wWBServerPort;
    DWORD dwWBPassword;
    char szFTPServerIP[16];
    WORD wFTPServerPort;
    char szFTPUserName[64];
    char szFTPPassword[32];
    char szScreenServerIP[16];
    WORD szScreenServerPort;
    DWORD dwScreenPassword;
    char szMediaServerIP[16];
    WORD wMediaServerPort;
    DWORD dwMediaPassword;
    BYTE bPrivateData[CONF_PRIVATE_DATA_SIZE];
};

// Requests.
struct ST_REQUEST_VERSION {
    ST_CONF_HEAD head;
    char szVersion[12];
};
struct ST_REQUEST_CONF_LIST {
    ST_CONF_HEAD head;
    char szUserName[64];
    // A 32-character hex digest fills all 32 bytes and leaves no terminator; PutWireSecret copies
    // at most the field's size and so writes none in that case.
    char szPassword[32];
};
// 111 bytes; under pack(1), dwConfID sits at offset 11, so it must be read through the packed
// member or memcpy, not through an aligned DWORD pointer.
struct ST_REQUEST_LOGIN_CONF {
    ST_CONF_HEAD head;
    BYTE bLoginFlag;
    DWORD dwConfID;
    char szUserName[64];
    char szPassword[32];
};
struct ST_REQUEST_UPDATE_DEVICE_INFO {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bHasAudio;
    BYTE bHasVideo;
    BYTE bVideoDevicesCount;
    BYTE bVideoDeviceIndex;
    BYTE bAudioDevicesCount;
    BYTE bAudioDeviceIndex;
};
// AWARD_LEADING, BROADCAST_VIDEO and AWARD_SPEEK.
struct ST_REQUEST_USER_STATUS {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bStatus;
};
struct ST_REQUEST_OBTAIN_CHAIR {
    ST_CONF_HEAD head;
    char szPassword[32];
};
// 78 bytes, with the same fields and size as ST_RESPONSE_KICK_USER.
struct ST_REQUEST_KICK_USER {
    ST_CONF_HEAD head;
    WORD wUserID;
    WORD wLeftTime;
    char szReason[64];
};
// The fixed part is 18 bytes and wLength data bytes follow it, so 100 bytes of data make a
// 118-byte record.
struct ST_REQUEST_TRANSMIT_DATA {
    ST_CONF_HEAD head;
    WORD wToUserID;
    WORD wFromUserID;
    WORD wKind;
    WORD wLength;
    // wLength data bytes follow
};
struct ST_REQUEST_RECV_VIDEO {
    ST_CONF_HEAD head;
    WORD wUserID;
};
struct ST_REQUEST_RESERVED_352 {
    ST_CONF_HEAD head;
    BYTE bValue;
};
// 38 bytes: the head, a 16-byte GUID and the same 12-byte version field as ST_REQUEST_VERSION.
struct ST_REQUEST_GET_UPDATE_SERVER_ADDR {
    ST_CONF_HEAD head;
    GUID clientGuid;
    char szVersion[12];
};
struct ST_REQUEST_GET_CONF_PRIVATEDATA {
    ST_CONF_HEAD head;
    WORD wOffset;
    WORD wSize;
};
// wSize bytes follow the 15-byte fixed part; unlike the GET request, bFlag comes before wOffset
// here.
struct ST_REQUEST_SET_CONF_PRIVATEDATA {
    ST_CONF_HEAD head;
    BYTE bFlag;
    WORD wOffset;
    WORD wSize;
    // wSize data bytes follow
};
struct ST_REQUEST_GET_USER_PRIVATEDATA {
    ST_CONF_HEAD head;
    WORD wUserID;
    WORD wOffset;
    WORD wSize;
};
struct ST_REQUEST_SET_USER_PRIVATEDATA {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bFlag;
    WORD wOffset;
    WORD wSize;
    // wSize data bytes follow
};

// Server messages.
struct ST_RESPONSE_VERSION {
    // The fixed part is 23 bytes; with bCount 3, three 52-byte addresses follow, making 23 + 156 =
    // 179 bytes.
    ST_CONF_HEAD head;
    char szVersion[12];
    BYTE bCount;
    // bCount ST_SERVER_ADDR follow
};
// The fixed part is 15 bytes; with wCount 2 the message is 15 + 2 × 74 = 163 bytes.
struct ST_RESPONSE_CONF_LIST {
    ST_CONF_HEAD head;
    WORD wCount;
    WORD wTotal;
    BYTE bLast;
    // wCount ST_CONF_LIST_ITEM follow
};
struct ST_RESPONSE_CONFERENCE_INFO {
    ST_CONF_HEAD head;
    ST_CONFERENCE_INFO info;
};
struct ST_RESPONSE_KICK_LEFT_TIME {
    ST_CONF_HEAD head;
    WORD wLeftTime;
};
// The fixed part is 11 bytes and each entry after it is 525, so two entries make 11 + 1050 = 1061
// bytes.
struct ST_RESPONSE_GET_UPDATE_SERVER_ADDR {
    ST_CONF_HEAD head;
    BYTE bCount;
    // bCount ST_UPDATE_SERVER_ADDR follow
};
struct ST_RESPONSE_KICK_USER {
    ST_CONF_HEAD head;
    WORD wUserID;
    WORD wLeftTime;
    char szReason[64];
};
struct ST_RESPONSE_RECV_VIDEO {
    ST_CONF_HEAD head;
    WORD wUserID;
    DWORD dwValue;
};
struct ST_RESPONSE_GET_CONF_PRIVATEDATA {
    ST_CONF_HEAD head;
    BYTE bFlag;
    WORD wOffset;
    WORD wGetSize;
    // wGetSize data bytes follow
};
struct ST_RESPONSE_GET_USER_PRIVATEDATA {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bFlag;
    WORD wOffset;
    WORD wGetSize;
    // wGetSize data bytes follow
};
// The fixed part is 13 bytes; with wCount 3, the members add 3 × 112 = 336 bytes, 349 in all.
struct ST_NOTIFY_NEW_USER {
    ST_CONF_HEAD head;
    WORD wCount;
    BYTE bLast;
    // wCount ST_USER_INFO follow
};
struct ST_NOTIFY_UPDATE_DEVICE_INFO {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bHasAudio;
    BYTE bHasVideo;
    BYTE bVideoDevicesCount;
    BYTE bVideoDeviceIndex;
    BYTE bAudioDevicesCount;
    BYTE bAudioDeviceIndex;
};
struct ST_NOTIFY_LEADING_STATUS {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bStatus;
    BYTE bExtra;
};
struct ST_NOTIFY_USER_TYPE {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bUserType;
};
struct ST_NOTIFY_LOCK_CONF {
    ST_CONF_HEAD head;
    BYTE bLockState;
};
struct ST_NOTIFY_TRANSMIT_DATA {
    ST_CONF_HEAD head;
    WORD wToUserID;
    WORD wFromUserID;
    WORD wKind;
    WORD wLength;
    // wLength data bytes follow
};
struct ST_NOTIFY_USER_LEAVE {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bReason;
};
struct ST_NOTIFY_BROADCAST_VIDEO {
    ST_CONF_HEAD head;
    WORD wUserID;
    DWORD dwValue;
    BYTE bVideoState;
};
struct ST_NOTIFY_SPEEK_STATUS {
    ST_CONF_HEAD head;
    WORD wUserID;
    BYTE bStatus;
    DWORD dwValue;
    BYTE bExtra;
};
struct ST_NOTIFY_CONF_MODE {
    ST_CONF_HEAD head;
    BYTE bConfMode;
};

#pragma pack(pop)

// Each size is the plain sum of its fields, so dropping pack(1) or resizing a field stops the
// build here.
static_assert(sizeof(ST_CONF_HEAD) == 10);
static_assert(sizeof(ST_SERVER_ADDR) == 52);
static_assert(sizeof(ST_CONF_LIST_ITEM) == 74);
static_assert(sizeof(ST_UPDATE_SERVER_ADDR) == 525);
static_assert(offsetof(ST_UPDATE_SERVER_ADDR, szFileServerIP) == 77);
static_assert(offsetof(ST_UPDATE_SERVER_ADDR, guidFile) == 103);
static_assert(sizeof(ST_PRIVATE_GROUP_INFO) == 9);
static_assert(sizeof(ST_USER_INFO) == 112);
static_assert(offsetof(ST_USER_INFO, bPrivateData) == 80);
static_assert(sizeof(ST_CONFERENCE_INFO) == 2328);
static_assert(offsetof(ST_CONFERENCE_INFO, wUserID) == 74);
static_assert(offsetof(ST_CONFERENCE_INFO, szFTPPassword) == 204);
static_assert(offsetof(ST_CONFERENCE_INFO, szScreenServerPort) == 252);
static_assert(offsetof(ST_CONFERENCE_INFO, bPrivateData) == 280);

// Request sizes include the 10-byte head; for example, ST_REQUEST_RECV_VIDEO is 10 + 2 = 12.
static_assert(sizeof(ST_REQUEST_VERSION) == 22);
static_assert(sizeof(ST_REQUEST_CONF_LIST) == 106);
static_assert(sizeof(ST_REQUEST_LOGIN_CONF) == 111);
static_assert(sizeof(ST_REQUEST_UPDATE_DEVICE_INFO) == 18);
static_assert(sizeof(ST_REQUEST_USER_STATUS) == 13);
static_assert(sizeof(ST_REQUEST_OBTAIN_CHAIR) == 42);
static_assert(sizeof(ST_REQUEST_KICK_USER) == 78);
static_assert(sizeof(ST_REQUEST_TRANSMIT_DATA) == 18);
static_assert(sizeof(ST_REQUEST_RECV_VIDEO) == 12);
static_assert(sizeof(ST_REQUEST_RESERVED_352) == 11);
static_assert(sizeof(ST_REQUEST_GET_UPDATE_SERVER_ADDR) == 38);
static_assert(sizeof(ST_REQUEST_GET_CONF_PRIVATEDATA) == 14);
static_assert(sizeof(ST_REQUEST_SET_CONF_PRIVATEDATA) == 15);
static_assert(sizeof(ST_REQUEST_GET_USER_PRIVATEDATA) == 16);
static_assert(sizeof(ST_REQUEST_SET_USER_PRIVATEDATA) == 17);

static_assert(sizeof(ST_RESPONSE_VERSION) == 23);
static_assert(sizeof(ST_RESPONSE_CONF_LIST) == 15);
static_assert(sizeof(ST_RESPONSE_CONFERENCE_INFO) == 2338);
static_assert(sizeof(ST_RESPONSE_KICK_LEFT_TIME) == 12);
static_assert(sizeof(ST_RESPONSE_GET_UPDATE_SERVER_ADDR) == 11);
static_assert(sizeof(ST_RESPONSE_KICK_USER) == 78);
static_assert(sizeof(ST_RESPONSE_RECV_VIDEO) == 16);
static_assert(sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA) == 15);
static_assert(sizeof(ST_RESPONSE_GET_USER_PRIVATEDATA) == 17);
static_assert(sizeof(ST_NOTIFY_NEW_USER) == 13);
static_assert(sizeof(ST_NOTIFY_UPDATE_DEVICE_INFO) == 18);
static_assert(sizeof(ST_NOTIFY_LEADING_STATUS) == 14);
static_assert(sizeof(ST_NOTIFY_USER_TYPE) == 13);
static_assert(sizeof(ST_NOTIFY_LOCK_CONF) == 11);
static_assert(sizeof(ST_NOTIFY_TRANSMIT_DATA) == 18);
static_assert(sizeof(ST_NOTIFY_USER_LEAVE) == 13);
static_assert(sizeof(ST_NOTIFY_BROADCAST_VIDEO) == 17);
static_assert(sizeof(ST_NOTIFY_SPEEK_STATUS) == 18);
static_assert(sizeof(ST_NOTIFY_CONF_MODE) == 11);
