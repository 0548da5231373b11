#pragma once
// The control panel's five drop-down menus (system, requests, operations, management,
// layout): their items in order and which are enabled and checked for the room's and the
// own member's state. Pure; the panel builds its menus from these tables.

#include <string>
#include <vector>

#include "platform/WinTypes.h"

struct PanelMenuInput {
    std::string language;          // the application's language name ("English", ...)
    bool useFileSend = false;      // setting usefilesend
    bool useMediaShare = false;    // setting usemp
    bool useRoomTransfer = false;  // setting usetr
    bool hasAudio = false;
    BYTE speakStatus = 0;     // own speech: 0 none, 1 waiting, 2 speaking
    bool recording = false;   // a conference recording runs
    bool recordFlag = false;  // the room allows recording
    bool chatFlag = false;    // the room allows text chat
    bool locked = false;
    BYTE userType = 1;             // 0 chair
    BYTE leadingStatus = 0;        // own presenter status as the client keeps it
    BYTE recordLeadingStatus = 0;  // the same read from the own member record
    int screenBroadcastState = 0;  // 1 while the own screen broadcast runs
    int mediaShareState = 0;       // 1 while the own media share runs
    bool clearAbsent = false;
    bool layoutFollowPaused = false;
    int layoutId = 0;
    bool manageRight = false;
    bool chatHidden = false;
    bool secondMonitor = false;
    int secondMonitorContent = 0;  // 1 one video, 3 automatic video, 4 whiteboard, 5 media, 6 screen
};

struct PanelMenuItem {
    enum Kind { Command, Separator, Submenu };
    Kind kind = Command;
    UINT id = 0;
    const char* key = nullptr;  // language key of the text (Command, Submenu)
    bool padded = false;        // two spaces follow the text
    bool inSubmenu = false;     // an entry of the submenu opened just before
    bool enabled = true;
    bool checked = false;
};

enum PanelMenuIndex { kSystemMenu, kRequestsMenu, kOperationsMenu, kManagementMenu, kLayoutMenu, kPanelMenuCount };

// The items of menu `index` (0..4); empty for any other index.
std::vector<PanelMenuItem> BuildPanelMenu(int index, const PanelMenuInput& in);
