/*
 * Drives a CUserListBox and its menus with synthetic events sent straight to the target widget,
 * for tests that click members and pick menu items. Clicks land on the centre of the row that
 * FindRow gives for a user ID. Menu items are found by the ID stored in their action's data,
 * searching submenus depth first. Describe turns a menu into a short text, so a test can compare a
 * whole menu at once.
 */
#include "client/tests/UserListSupport.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>

#include "client/panels/UserListBox.h"

namespace userlisttest {

namespace {

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button)
{
    // Buttons count as held only in a press event; a release or a move carries no held buttons.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

QAction* FindAction(const QMenu* menu, UINT id)
{
    // The first match in depth-first order wins; an action with a submenu is searched but never
    // matched itself.
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* inner = FindAction(action->menu(), id))
                return inner;
        } else if (!action->isSeparator() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

QPoint RowCentre(CUserListBox& list, WORD userId)
{
    return list.RowRect(list.FindRow(userId)).center();
}

}  // namespace

bool LeftClick(CUserListBox& list, WORD userId)
{
    // A user with no row gives false and sends nothing.
    if (list.FindRow(userId) < 0)
        return false;
    const QPoint at = RowCentre(list, userId);
    SendMouse(list.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(list.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
    return true;
}

bool RightClick(CUserListBox& list, WORD userId)
{
    if (list.FindRow(userId) < 0)
        return false;
    const QPoint at = RowCentre(list, userId);
    // A context-menu event with a mouse reason, as a right click raises it, sent to the viewport
    // rather than the list.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &event);
    return true;
}

// Gives, for example, "101 102- | [201* 202]": IDs in order, '-' for a disabled item, '*' for a
// checked one, '|' for a separator and a submenu in brackets.
QString Describe(const QMenu* menu)
{
    if (menu == nullptr)
        return QString();
    QStringList parts;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            parts << QStringLiteral("|");
        } else if (action->menu()) {
            parts << QStringLiteral("[") + Describe(action->menu()) + QStringLiteral("]");
        } else {
            QString item = QString::number(action->data().toUInt());
            if (!action->isEnabled())
                item += QLatin1Char('-');
            if (action->isChecked())
                item += QLatin1Char('*');
            parts << item;
        }
    }
    return parts.join(QLatin1Char(' '));
}

bool ClickItem(QMenu* menu, UINT id)
{
    QAction* action = FindAction(menu, id);
    if (action == nullptr)
        return false;
    // The menu that the action belongs to, taken from its Qt parent.
    auto* owner = qobject_cast<QMenu*>(action->parent());
    if (owner != menu) {
        // The submenu opens where its entry is.
        for (QAction* entry : menu->actions()) {
            if (entry->menu() == owner) {
                const QPoint at = menu->actionGeometry(entry).center();
                SendMouse(menu, QEvent::MouseMove, at, Qt::NoButton);
                owner->popup(menu->mapToGlobal(menu->actionGeometry(entry).topRight()));
            }
        }
    }
    const QPoint at = owner->actionGeometry(action).center();
    SendMouse(owner, QEvent::MouseMove, at, Qt::NoButton);
    SendMouse(owner, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(owner, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    // Lets queued work from the click run before the caller checks its effect.
    QCoreApplication::processEvents();
    return true;
}

}  // namespace userlisttest
