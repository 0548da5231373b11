/*
 * Drives the control panel's menus and dialogs from tests. Lookups build each menu afresh with
 * CreateMenu, search it for the action whose data holds the command id, and act before the menu is
 * destroyed. Window waits poll visible top-level windows from timers, so they progress only while
 * the caller runs the event loop. ReceivedOfCommand filters the server's messages by the header's
 * command id.
 */
#include "client/tests/CommandTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>

#include "client/main/MainFrame.h"
#include "client/panels/DlgApplyChair.h"
#include "client/panels/DlgControlPanel.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinEdit.h"
#include "testing/servers/conference/ConfServer.h"

namespace cmdtest {

namespace {

// Depth-first: a submenu is searched before later items, and the first match wins.
QAction* FindAction(QMenu* menu, UINT id)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            if (QAction* inner = FindAction(action->menu(), id))
                return inner;
        } else if (!action->isSeparator() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

// Runs use on the action of id in a menu built now; false when no menu has it.
bool WithAction(QMainFrame& frame, UINT id, const std::function<void(QAction*)>& use)
{
    CDlgControlPanel* panel = frame.ControlPanel();
    if (panel == nullptr)
        return false;
    for (int index = 0; index < kPanelMenuCount; ++index) {
        // The menu and its actions are destroyed after use runs, so use must not keep the action.
        std::unique_ptr<QMenu> menu(panel->CreateMenu(index));
        if (QAction* action = menu ? FindAction(menu.get(), id) : nullptr) {
            use(action);
            return true;
        }
    }
    return false;
}

void LookForWindow(const std::function<bool(QWidget*)>& act, int triesLeft)
{
    // Stops at the first window act accepts.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && act(window))
            return;
    // Retries every 10 ms; the 500 tries from WhenWindowShown make about five seconds.
    if (triesLeft > 0)
        QTimer::singleShot(10, [act, triesLeft] { LookForWindow(act, triesLeft - 1); });
}

}  // namespace

int MenuItemState(QMainFrame& frame, UINT id)
{
    int state = -1;
    WithAction(frame, id, [&](QAction* action) { state = action->isEnabled() ? 1 : 0; });
    return state;
}

bool ChooseMenuItem(QMainFrame& frame, UINT id)
{
    bool chosen = false;
    WithAction(frame, id, [&](QAction* action) {
        if (action->isEnabled()) {
            action->trigger();
            chosen = true;
        }
    });
    return chosen;
}

void AnswerChairDialog(const QString& text, ChairAnswer* answer, bool closeInstead)
{
    *answer = ChairAnswer{};
    WhenWindowShown([=](QWidget* window) {
        auto* dialog = qobject_cast<CDlgApplyChair*>(window);
        if (dialog == nullptr)
            return false;
        answer->found = true;
        answer->masked = dialog->PasswordEdit()->echoMode() == QLineEdit::Password;
        dialog->PasswordEdit()->setText(text);
        if (closeInstead) {
            dialog->CloseButton()->click();
            return true;
        }
        dialog->OkButton()->click();
        // If OK left the dialog open, Cancel closes it.
        answer->stayedOpen = dialog->isVisible();
        if (answer->stayedOpen)
            dialog->CancelButton()->click();
        return true;
    });
}

void WhenWindowShown(std::function<bool(QWidget*)> act)
{
    // A zero-delay timer starts looking only once the event loop runs.
    QTimer::singleShot(0, [act = std::move(act)] { LookForWindow(act, 500); });
}

std::vector<std::string> ReceivedOfCommand(CConfServer& server, int index, WORD cmdId)
{
    std::vector<std::string> found;
    for (const auto& message : server.Received(index)) {
        ST_CONF_HEAD head{};
        // Messages shorter than the header are skipped.
        if (message.size() < sizeof(head))
            continue;
        std::memcpy(&head, message.data(), sizeof(head));
        if (head.wCmdID == cmdId)
            found.emplace_back(reinterpret_cast<const char*>(message.data()), message.size());
    }
    return found;
}

}  // namespace cmdtest
