#include "common/ui/WindowMessageEvent.h"

#include <QCoreApplication>
#include <QVariant>

QEvent::Type CWindowMessageEvent::EventType()
{
    // The client and the libraries it loads each carry this code; they must agree on the
    // number, so the first to register it leaves it on the application for the others.
    static const QEvent::Type type = [] {
        QCoreApplication* app = QCoreApplication::instance();
        const QVariant known = app ? app->property("qvWindowMessageEvent") : QVariant();
        if (known.isValid())
            return static_cast<QEvent::Type>(known.toInt());
        const int registered = QEvent::registerEventType();
        if (app)
            app->setProperty("qvWindowMessageEvent", registered);
        return static_cast<QEvent::Type>(registered);
    }();
    return type;
}

bool PostWindowMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!target)
        return false;
    QCoreApplication::postEvent(target, new CWindowMessageEvent(message, wParam, lParam));
    return true;
}
