#pragma once
// The arrangement of the video area as it travels: the 56-byte layout state (body of the
// relayed TD_LAYOUT_STATE and start of a recording's layout record) and the 1,248-byte
// layout record with the seventeen window captions. Plain data, no threads.

#include <array>
#include <bit>
#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

static_assert(std::endian::native == std::endian::little, "the layout state is read in place");

constexpr int kLayoutSlots = 17;
constexpr BYTE kLayoutIdCount = 12;  // layout ids 0..11
constexpr BYTE kLayoutTraining = 7;
constexpr BYTE kLayoutFiveWindows = 2;

// What the main display shows.
constexpr BYTE kShowVideo = 2;
constexpr BYTE kShowWhiteboard = 4;
constexpr BYTE kShowMediaShare = 8;
constexpr BYTE kShowScreenShare = 16;
bool IsKnownMainDisplay(BYTE display);

#pragma pack(push, 1)
struct ST_LAYOUT_STATE {
    BYTE bLayoutId;
    BYTE bMainDisplay;
    BYTE bPanelFlags;  // bit 0 member list, bit 1 document list
    BYTE bReserved1;
    DWORD dwFullScreen;  // the full-screen layout is on
    BYTE bChatHidden;
    BYTE bChatChoice;  // the user's own choice, back when a forced hide ends
    WORD wRefHeight;   // the scale of wSplitPos
    WORD wSplitPos;    // top of the chat panel, 0 = none
    WORD wMediaIds[kLayoutSlots];
    WORD wFullScreenId;
    WORD wVideoWidth;
    WORD wVideoHeight;
    WORD wReserved2;
};
#pragma pack(pop)
static_assert(sizeof(ST_LAYOUT_STATE) == 56);
static_assert(offsetof(ST_LAYOUT_STATE, dwFullScreen) == 4);
static_assert(offsetof(ST_LAYOUT_STATE, bChatHidden) == 8);
static_assert(offsetof(ST_LAYOUT_STATE, wRefHeight) == 10);
static_assert(offsetof(ST_LAYOUT_STATE, wSplitPos) == 12);
static_assert(offsetof(ST_LAYOUT_STATE, wMediaIds) == 14);
static_assert(offsetof(ST_LAYOUT_STATE, wFullScreenId) == 48);
static_assert(offsetof(ST_LAYOUT_STATE, wVideoWidth) == 50);
static_assert(offsetof(ST_LAYOUT_STATE, wVideoHeight) == 52);

constexpr BYTE kPanelMemberList = 1;
constexpr BYTE kPanelDocumentList = 2;

// The record a conference recording writes after every layout change.
constexpr int kLayoutRecordSize = 1248;
constexpr int kLayoutCaptionSize = 70;
constexpr int kLayoutCaptionsAt = 56;
static_assert(kLayoutCaptionsAt + kLayoutSlots * kLayoutCaptionSize + 2 == kLayoutRecordSize);

// The state, then each window's caption (UTF-8, written as GBK, at most 69 bytes cut at a
// whole character, NUL-terminated), then two zero bytes.
void FillLayoutRecord(const ST_LAYOUT_STATE& state, const std::array<std::string, kLayoutSlots>& captions, BYTE* out);
