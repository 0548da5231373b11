#pragma once
// The player's window messages (posted as CWindowMessageEvent).

#include "common/ui/WindowMessageEvent.h"

constexpr UINT WM_KEY_HOOK = 1125;       // wParam 2, lParam the key code, on key-down
constexpr UINT WM_PLAY_POSITION = 1126;  // wParam: position in ms
constexpr UINT WM_PLAYER_MAXIMIZE = 1526;
constexpr int kKeyEscape = 27;
