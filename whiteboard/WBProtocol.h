#pragma once
// The whiteboard protocol between a member and the whiteboard server: every message is the
// 10-byte head ST_WB_CMD_HEAD (u16 magic 0x8801, u16 reserved 0, u16 command, u16 result,
// u16 payload length) and its payload, little-endian. Shared by the client's command
// thread and the reference server.

#include <cstddef>
#include <vector>

#include "platform/WinTypes.h"

namespace wbproto {

constexpr WORD kMagic = 0x8801;
constexpr std::size_t kHeadSize = 10;
constexpr std::size_t kKeySize = 16;

// Client to server.
constexpr WORD CMD_CTOS_LOGININ = 0x8108;
constexpr WORD CMD_CTOS_ACTIVE = 0x8338;
constexpr WORD CMD_CTOS_WBDATA = 0x8101;
constexpr WORD CMD_CTOS_SENDFILE = 0x8103;
constexpr WORD CMD_CTOS_SENDFILE_RESULT = 0x8104;
constexpr WORD CMD_CTOS_DOC_RENAME = 0x8501;
constexpr WORD CMD_CTOS_DOC_DELETE = 0x8503;
constexpr WORD CMD_CTOS_DOC_MOVE = 0x8505;
constexpr WORD CMD_CTOS_DOC_NEWFOLDER = 0x8507;
constexpr WORD CMD_CTOS_DOC_REFRESHLIST = 0x8509;

// Server to client.
constexpr WORD CMD_STOC_LOGININ = 0x8208;
constexpr WORD CMD_STOC_ACTIVE = 0x8338;
constexpr WORD CMD_STOC_WBDATA = 0x8201;
constexpr WORD CMD_STOC_WBDATA_EX = 0x8213;
constexpr WORD CMD_STOC_SENDFILE_RESULT = 0x8203;
constexpr WORD CMD_STOC_DOC_RENAME_RESULT = 0x9501;
constexpr WORD CMD_STOC_DOC_DELETE_RESULT = 0x9503;
constexpr WORD CMD_STOC_DOC_MOVE_RESULT = 0x9505;
constexpr WORD CMD_STOC_DOC_NEWFOLDER_RESULT = 0x9507;
constexpr WORD CMD_STOC_DOC_REFRESHLIST_RESULT = 0x9509;

constexpr std::size_t kLoginPayload = 12;
constexpr std::size_t kSendFileHead = 32;
// The receive buffers of a member hold 65,536 bytes: a relayed record block must fit a
// CMD_STOC_WBDATA_EX message (head, 8 bytes, u16 n, n bytes) there.
constexpr std::size_t kPeerBuffer = 65536;
constexpr WORD kMaxRecordBlock = static_cast<WORD>(kPeerBuffer - kHeadSize - 8 - 2);

struct Head {
    WORD magic = kMagic;
    WORD reserved = 0;
    WORD cmd = 0;
    WORD result = 0;
    WORD dataLen = 0;
};

// A whole message: the head with dataLen = payload length, then the payload; empty when
// the payload does not fit the u16 length.
std::vector<BYTE> MakeMessage(WORD cmd, WORD result, const void* payload, std::size_t length);
// Reads the head of a received message; false when the size is not exactly head + dataLen.
bool ParseHead(const BYTE* data, std::size_t size, Head* head);

}  // namespace wbproto
