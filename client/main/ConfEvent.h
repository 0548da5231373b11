#pragma once
// The window messages that reach the main window from outside its own controls, and the
// event codes of WM_CONF_EVENT (wParam = code, lParam = the code's argument). Sinks on
// other threads only post these; the main frame handles them on the UI thread.

#include "common/ui/WindowMessageEvent.h"

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_CONF_EVENT = WM_USER + 256;   // 0x500
constexpr UINT WM_CONF_EVENT_IGNORED = WM_USER + 257;
constexpr UINT WM_KEYBOARD_HOOK = WM_USER + 9818;  // 10842
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 9819;    // 10843
constexpr UINT WM_WB_FULLSCREEN = WM_USER + 9001;  // 10025
constexpr UINT WM_MOUSE_HOOK = 0x8000 + 7194;      // WM_APP + 7194 = 39962
constexpr UINT WM_VIDEO_FIRST_PICTURE = 0x8000 + 7424;  // WM_APP + 7424 = 0x9D00, posted by a video view
constexpr UINT WM_CAMERAPAD_CLOSED = WM_USER + 200;     // 1224, the camera pad was closed

enum : UINT {
    CE_LOGIN_AVC = 0x3003,
    CE_LOGIN_AVS = 0x3004,
    CE_START_SEND_AUDIO = 0x300F,
    CE_START_SEND_VIDEO = 0x3010,
    CE_STOP_SEND_AUDIO = 0x3012,
    CE_STOP_SEND_VIDEO = 0x3013,
    CE_FILE_ERROR = 0x3020,
    CE_DATA_SERVER_LOGIN = 0x3021,
    CE_LAYOUT_SYNC = 0x3050,
    CE_USER_ONLINE = 0x3051,
};
