#pragma once
// The video window's context menu: its items in order and which are enabled and checked
// for the window's and the room's state. Pure; the window builds its menu from this.

#include <vector>

#include "platform/WinTypes.h"

struct VideoMenuInput {
    WORD mediaId = 0;
    WORD ownUserId = 0;
    bool presenterOrChair = false;
    bool manageRight = false;
    bool recording = false;
    bool rotating = false;
    bool recordRight = false;  // the room's record flag, or the own user is the chair
    bool showName = true;
    bool padOpen = false;
    bool fullScreen = false;
    BYTE layoutId = 2;
    bool fullScreenLayout = false;
    bool chatHidden = false;
    BYTE mainDisplay = 2;
    int screenBroadcastState = 0;
    int mediaShareState = 0;
};

struct VideoMenuItem {
    UINT id;              // 0: separator
    const char* key;      // language key of the text
    bool inOtherLayouts;  // an item of the other-layouts submenu
    bool enabled;
    bool checked;
};

enum : UINT {
    ID_CHAIR_REMOTESET = 32805,
    ID_MENU_DISPLAYNAME = 32807,
    ID_MENU_FULLVIDEO = 32809,
    ID_MENU_CAMERACTRL = 32832,
    ID_MENU_CLOSEVIDEO = 32841,
    ID_MENU_MAINVIDEO = 32842,
    ID_MENU_MAINDOC = 32843,
    ID_MENU_SCREEN = 32844,
    ID_MENU_MEDIA = 32845,
    ID_MENU_VREC = 32846,
    ID_MENU_VIDEO_CYCLE = 32874,
    ID_MENU_LAYOUT_FIRST = 32900,  // 32900..32909 layouts 0..9
    ID_MENU_2V = 32910,            // layout 11
    ID_MENU_CHATS = 32911,
    ID_MENU_FULLSC = 33009,
    // Commands of the menu bar that reach the main dialog the same way.
    ID_MENU_AUTOVIDEOSYN = 32872,
    ID_MENU_HANDLEVIDEOSYN = 32915,
    ID_MULTI_VIDEO1 = 32875,
    ID_MULTI_WB = 32876,
    ID_MULTI_SCREEN = 32877,
    ID_MULTI_MEDIA = 32878,
    ID_MULTI_VIDEO_AUTO = 32879,
};

// The layout id a layout command chooses, -1 for another command.
int LayoutOfCommand(UINT id);

std::vector<VideoMenuItem> BuildVideoMenu(const VideoMenuInput& in);
