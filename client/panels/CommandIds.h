#pragma once
// Command ids of the main window: the menu bar's drop-down menus, the control panel's
// buttons and the member list send them to the main dialog, which carries them out.
// The video window's own ids are in client/video/VideoMenu.h.

#include "client/video/VideoMenu.h"
#include "platform/WinTypes.h"

enum : UINT {
    ID_MENU_OPTION = 32776,
    ID_MENU_EXIT = 32777,
    ID_MENU_ABOUT = 32778,
    ID_MENU_SPEAKER = 32779,
    ID_MENU_PRE = 32780,
    ID_MENU_KICK = 32784,
    ID_MENU_UNSPEAKER = 32785,
    ID_MENU_UNPRE = 32786,
    ID_MENU_STARTSCREEN = 32851,
    ID_MENU_STOPSCREEN = 32852,
    ID_MENU_UPLOAD = 32853,
    ID_MENU_UNRECORD = 32855,
    ID_MENU_RECORD = 32856,
    ID_MENU_RP = 32857,
    ID_MENU_HORSELAMP = 32858,
    ID_MENU_ENG = 32860,
    ID_MENU_SCH = 32861,
    ID_MENU_TCH = 32862,
    ID_MENU_OPENRD = 32863,
    ID_MENU_OPENXP = 32864,
    ID_MENU_STARTMEDIA = 32866,
    ID_MENU_STOPMEDIA = 32867,
    ID_MENU_FILESEND = 32873,
    ID_MENU_OPENFLIEDIR = 32880,
    ID_LOCKCONF = 32912,
    ID_MENU_CHAIR = 32913,
    ID_MENU_NOTSYNC = 32914,
    ID_UNLOCKCONF = 32916,
    ID_MENU_UNCHAIR = 32917,
    ID_MENU_SILENCE = 32921,
    ID_MENU_ROOMTRANSFER = 32922,
    ID_MENU_RECOED = 33003,
    ID_MENU_FORBID_RECORD = 33004,
    ID_MENU_CREATE_PC = 33005,
    ID_MENU_MANAGE_PC = 33006,
    ID_MENU_WORD_CHAT = 33007,
    ID_MENU_FORBID_WORD_CHAT = 33008,
    ID_MENU_SKIN_FIRST = 33010,  // 33010..33026: skins 1..17
    ID_MENU_SKIN_LAST = 33026,
    ID_TAB_USERLIST = 1096,
    ID_TAB_FILELIST = 1097,
};
