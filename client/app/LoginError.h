#pragma once
// The texts of refused logins and room entries.

#include <functional>
#include <initializer_list>
#include <string>

#include "common/LangText.h"
#include "platform/WinTypes.h"

class QWidget;

// The language key for a LoginConf result code.
const char* LoginErrorKey(int code);
// The text for the code; 4096 (removed from the room) carries the minutes and seconds
// of leftTime.
std::string LoginErrorText(int code, WORD leftTime);
// Shows the text in the client's message box (title "IDS_QUVELAN"); returns when closed.
void ShowLoginError(int code, WORD leftTime, QWidget* parent = nullptr);
// The same text without waiting: done runs once the box is closed.
void OpenLoginError(int code, WORD leftTime, QWidget* parent, std::function<void()> done);
