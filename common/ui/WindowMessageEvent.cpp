#include "common/ui/WindowMessageEvent.h"

#include <QCoreApplication>

QEvent::Type CWindowMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostWindowMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return false;
    QCoreApplication::postEvent(target, new CWindowMessageEvent(message, wParam, lParam));
    return true;
}
