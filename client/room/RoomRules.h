#pragma once
// The wire and interface values the room's rules compare against, named once. The
// numbers are the conference protocol's; code compares with the names.

#include <cstddef>

#include "confmgr/ConfProtocol.h"

// Member record: bUserType.
constexpr BYTE kUserTypeChair = 0;
// Member record: bSpeekStatus, and the status of a speech notification.
constexpr BYTE kSpeakNone = 0;
constexpr BYTE kSpeakWaiting = 1;
constexpr BYTE kSpeaking = 2;
// Member record: bLeadingStatus, and the status of a presenter notification.
constexpr BYTE kLeadingNone = 0;
constexpr BYTE kLeadingWaiting = 1;
constexpr BYTE kPresenter = 2;
// Why a speech or the presenter role ended (the notification's extra byte).
constexpr BYTE kEndGivenUp = 1;
constexpr BYTE kEndTakenAway = 2;
// Room information: bConfMode.
constexpr BYTE kRoomModeFree = 0;
constexpr BYTE kRoomModeChair = 1;  // the presenter leads the layout

// What the main video area shows.
enum MainDisplay : int {
    kMainDisplayWhiteboard = 4,
    kMainDisplayMediaShare = 8,
    kMainDisplayScreenShare = 16,
};

// Server results of a video request.
constexpr WORD kVideoNoSource = 4108;
constexpr WORD kVideoNoDecoder = 4110;
constexpr WORD kVideoNotAuthorised = 4112;

// Fixed places in the room information: the whiteboard's room value and the room's
// private data; and the member's private data inside his record.
constexpr std::size_t kConfInfoWhiteboardValueOffset = 70;
constexpr std::size_t kConfInfoPrivateDataOffset = 280;
constexpr std::size_t kUserInfoPrivateDataOffset = 80;
static_assert(offsetof(ST_CONFERENCE_INFO, bPrivateData) == kConfInfoPrivateDataOffset);
static_assert(offsetof(ST_USER_INFO, bPrivateData) == kUserInfoPrivateDataOffset);
// The speech parameter kept in the member record (the u32 at offset 76).
constexpr std::size_t kUserInfoSpeakParamOffset = 76;
static_assert(offsetof(ST_USER_INFO, reserved) == kUserInfoSpeakParamOffset);

// A member's cameras: media id = user id + camera index.
constexpr int kCamerasPerMember = 4;
inline WORD MemberOfMedia(WORD mediaId)
{
    return static_cast<WORD>(mediaId & ~3u);
}

// The public room as a private-group id.
constexpr DWORD kPublicGroup = 0;
// The highest layout id a layout state may name.
constexpr BYTE kLastLayoutId = 11;

// Relayed-data kinds.
enum : WORD {
    TD_CHAT_TEXT = 257,
    // TD_LAYOUT_STATE = 258 comes with the conference manager's protocol header.
    TD_GET_PARAM = 259,
    TD_RESP_PARAM = 260,
    TD_SET_PARAM = 261,
    TD_CAMERA_CONTROL = 263,
    TD_SCREEN_BROADCAST = 264,
    TD_MEDIA_SHARE = 266,
    TD_SCREEN_CONTROL_RIGHT = 267,
    TD_REMOTE_CONTROL_REQUEST = 268,
    TD_REMOTE_CONTROL_REPLY = 269,
    TD_FILE_OFFER = 270,
    TD_FILE_REPLY = 271,
    TD_SWITCH_CONF = 272,
    TD_PRIVATE_SPEEK = 274,
    TD_PRIVATE_GROUP_JOIN = 275,
    TD_PRIVATE_GROUP_LEAVE = 276,
};

constexpr int kLayoutStateSize = 56;
constexpr int kRespDeviceParamSize = 2849;
constexpr int kSetDeviceParamSize = 87;
constexpr int kTransferIdSize = 37;
// TD_FILE_OFFER and TD_FILE_REPLY: a form or answer byte and the transfer id.
constexpr int kFileNoticeSize = 1 + kTransferIdSize;
// TD_FILE_OFFER form 0: the notice, u32 size, the name's length byte, the name, its NUL.
constexpr int kFileOfferHeadSize = 44;
constexpr int kFileOfferNameLengthAt = 42;
// TD_SCREEN_BROADCAST and TD_MEDIA_SHARE: state, 0, u16 user id, u32 password.
constexpr int kAnnouncementSize = 8;
// TD_REMOTE_CONTROL_REPLY: answer, u32 screen password.
constexpr int kRemoteControlReplySize = 5;

#pragma pack(push, 1)
struct ST_ROOM_INFO {
    char szRoomName[64];
    char szRoomIP[256];
    char szRoomID[64];
    char szUserName[64];
    char szUserPassw[64];
    char szPromptMsg[256];
};
#pragma pack(pop)
static_assert(sizeof(ST_ROOM_INFO) == 768);
