#pragma once
// A menu item that carries its command id: enabled and ticked as its rule says, and
// choosing it hands the id to the receiver.

#include <QAction>
#include <QMenu>

#include "platform/WinTypes.h"

template <class Receiver, class Send>
QAction* AddCommandAction(QMenu* menu, const QString& text, UINT id, bool enabled, bool checked, Receiver* receiver,
                          Send send)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
    action->setCheckable(checked);
    action->setChecked(checked);
    QObject::connect(action, &QAction::triggered, receiver, [send, id] { send(id); });
    return action;
}

// Fills menu from a table of items (separators, a submenu heading, then command items,
// which go into the last submenu when they say so). textOf gives an item's text and
// submenuText a heading's.
template <class Items, class TextOf, class SubmenuText, class Receiver, class Send>
void FillCommandMenu(QMenu* menu, const Items& items, TextOf textOf, SubmenuText submenuText, Receiver* receiver,
                     Send send)
{
    QMenu* submenu = nullptr;
    for (const auto& item : items) {
        if (item.kind == item.Separator) {
            menu->addSeparator();
            continue;
        }
        if (item.kind == item.Submenu) {
            submenu = menu->addMenu(submenuText(item));
            submenu->setFont(menu->font());
            continue;
        }
        AddCommandAction(item.inSubmenu && submenu ? submenu : menu, textOf(item), item.id, item.enabled, item.checked,
                         receiver, send);
    }
}
