#pragma once
// The window's status lines, prompts and message boxes, and the member names they carry.
// A status line goes to the chat panel's history and to the trace log; a prompt to the
// prompt pop-up. The main frame owns one; the room's view and the frame's own events
// write through it.
//
// UI thread only.

#include <functional>
#include <string>

#include "platform/WinTypes.h"

class CChatController;
class CRoomMembers;
class QWidget;

class CStatusLines {
public:
    using PromptSink = std::function<void(const std::string& text)>;

    // members: whose names the lines carry; window: the message boxes' parent.
    CStatusLines(CChatController& chat, const CRoomMembers& members, QWidget& window, PromptSink prompt);
    CStatusLines(const CStatusLines&) = delete;
    CStatusLines& operator=(const CStatusLines&) = delete;

    void ShowStatusText(const std::string& text);
    void ShowStatusAndPrompt(const std::string& text);
    void ShowPrompt(const std::string& text) { m_prompt(text); }
    // The member's name; empty when he is not in the room.
    std::string UserName(WORD userId);
    // The text of format with (name, media id) for the member of mediaId; nothing when
    // the member is not known.
    void ShowUserStatusText(const std::string& format, WORD mediaId);
    // "[A] %s(%d) [B]" or "[A] %s(%d) [B]:[C]" from the language texts of the keys.
    static std::string UserFormat(const char* keyA, const char* keyB, const char* keyC = nullptr);
    // Modal, with the OK button, closed by itself after seconds (0: never).
    int ShowMessageBox(const std::string& titleKey, const std::string& textKey, int seconds);
    // A status whose failure the engine keeps retrying: the first failure of a run is shown
    // saying so, the repeats only go to the trace, and the next success says it recovered.
    void ShowRetriedStatus(bool ok, const char* okKey, const char* failKey, int& failures);

private:
    CChatController& m_chat;
    const CRoomMembers& m_members;
    QWidget& m_window;
    PromptSink m_prompt;
    char m_szUserName[64] = {};
};
