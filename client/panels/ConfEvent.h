#pragma once
// The window messages that reach the main window and the video windows from outside their
// own controls, each number defined once. Events of the conference's own sinks do not
// travel as numbers: they reach the UI thread as typed queued calls (QMainFrame).

#include "common/ui/WindowMessageEvent.h"

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_CONF_EVENT_IGNORED = WM_USER + 257;
constexpr UINT WM_KEYBOARD_HOOK = WM_USER + 9818;       // 10842
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 9819;         // 10843
constexpr UINT WM_MOUSE_HOOK = 0x8000 + 7194;           // WM_APP + 7194 = 39962
constexpr UINT WM_VIDEO_FIRST_PICTURE = 0x8000 + 7424;  // WM_APP + 7424 = 0x9D00, posted by a video view
constexpr UINT WM_DOCTREE_USED = 0x225A;                // 8794, a document was opened on the whiteboard
