#pragma once
// What the command tests share: choosing a command from the control panel's drop-down
// menus as the user does, answering the apply-for-chair dialog the command opens, and the
// requests the reference conference server received from a client.

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class CConfServer;
class QMainFrame;
class QWidget;

namespace cmdtest {

// The menu item of id in the control panel's menus (0..4): enabled or not, -1 when no menu
// has it.
int MenuItemState(QMainFrame& frame, UINT id);
// Triggers the item of id in the control panel's menus; false when it is missing or grayed.
bool ChooseMenuItem(QMainFrame& frame, UINT id);

// How the apply-for-chair dialog was answered.
struct ChairAnswer {
    bool found = false;
    bool masked = false;      // the edit shows no character as typed
    bool stayedOpen = false;  // OK left the dialog open
};
// Arms an answer for the next apply-for-chair dialog: types text and presses OK (or the
// close button when closeInstead); a dialog OK leaves open is then cancelled.
void AnswerChairDialog(const QString& text, ChairAnswer* answer, bool closeInstead = false);

// Once a top-level window shows, act runs on it (every shown one, until act returns true);
// gives up after five seconds.
void WhenWindowShown(std::function<bool(QWidget*)> act);
// The same for the first shown window of one kind.
template <typename Window>
void WhenShown(std::function<void(Window*)> act)
{
    WhenWindowShown([act = std::move(act)](QWidget* window) {
        auto* typed = qobject_cast<Window*>(window);
        if (typed == nullptr)
            return false;
        act(typed);
        return true;
    });
}

// Every message the server received on connection index with this command id.
std::vector<std::string> ReceivedOfCommand(CConfServer& server, int index, WORD cmdId);

}  // namespace cmdtest
