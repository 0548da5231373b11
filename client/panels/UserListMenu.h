#pragma once
// The member list's pop-up menus: which one a click opens, their items in order and
// which are shown, enabled and checked for the clicked member and the own rights. Pure;
// the list box builds its menus from these tables.

#include <string>
#include <vector>

#include "client/panels/UserListItem.h"
#include "platform/WinTypes.h"

// Commands of the member list's menus; they come back to the list box.
enum : UINT {
    ID_USER_AWARDSPEEK = 32771,
    ID_USER_BCVIDEO = 32772,
    ID_USER_AWARDLEADING = 32773,
    ID_USER_RECEIVEVIDEO = 32774,
    ID_USER_KICK = 32775,
    ID_USER_AUDIO_VIDEO = 32801,
    ID_USER_REMOTESET = 32828,
    ID_USER_RV1 = 32833,       // 32833..32836: receive camera 1..4
    ID_USER_BCVIDEO1 = 32837,  // 32837..32840: broadcast camera 1..4
    ID_USER_AWARDSCREEN = 32868,
    ID_USER_REQUESTCONTROL = 32869,
    ID_USER_TRANSFER1 = 32923,  // 32923..32932: move the member to room row 0..9
};

enum class UserListMenuKind { None, ReceiveVideo, SingleCameraChair, MultiCameraChair };

struct UserListMenuInput {
    ST_USER_LIST_ITEM member{};  // the clicked member's row
    bool ownMember = false;      // the clicked member is this client
    BYTE ownUserType = 1;        // the own row's, 1 without an own row
    BYTE ownLeadingStatus = 0;   // the own row's, 0 without an own row
    bool manageRight = false;
    DWORD memberGroup = 0;  // the member's private chat group, 0 none
    bool ownScreenBroadcast = false;
    bool screenControlGranted = false;  // the member may steer the own screen broadcast
    bool offerRemoteControl = false;    // setting userc
    bool remoteAssistActive = false;
    std::vector<std::string> transferRooms;  // the room-transfer list's names, in row order
};

struct UserListMenuItem {
    enum Kind { Command, Separator, Submenu };
    Kind kind = Command;
    UINT id = 0;
    const char* key = nullptr;  // language key of the text (Command, Submenu)
    std::string text;           // the text itself, where it is not a language text
    bool inSubmenu = false;     // an entry of the submenu opened just before
    bool enabled = true;
    bool checked = false;
};

// The menu a right click on the member opens: the chair's (the own member is chair or
// presenter) by the member's cameras; else the receive-video menu for a member with
// several cameras when the own client may act on him; else none.
UserListMenuKind ContextMenuKind(const UserListMenuInput& in);
std::vector<UserListMenuItem> BuildUserListMenu(UserListMenuKind kind, const UserListMenuInput& in);

// The item of camera 0..3: below the member's camera count it is enabled when the
// camera can send and checked when its bit of state (received or broadcast) is set;
// beyond the count it is grayed and unchecked.
UserListMenuItem CameraItem(UINT id, const char* key, int camera, const ST_USER_LIST_ITEM& member, BYTE state);
