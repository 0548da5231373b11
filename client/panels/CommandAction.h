#pragma once
// A menu item that carries its command id: enabled and ticked as its rule says, and
// choosing it hands the id to the receiver.

#include <QAction>
#include <QMenu>

#include "platform/WinTypes.h"

template <class Receiver, class Send>
QAction* AddCommandAction(QMenu* menu, const QString& text, UINT id, bool enabled, bool checked,
                          Receiver* receiver, Send send)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    action->setEnabled(enabled);
    action->setCheckable(checked);
    action->setChecked(checked);
    QObject::connect(action, &QAction::triggered, receiver, [send, id] { send(id); });
    return action;
}
