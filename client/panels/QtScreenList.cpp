/*
 * Lists each screen's full and available geometry, the primary first; Instance returns one shared
 * object built on first use.
 */
#include "client/panels/QtScreenList.h"

#include <QGuiApplication>
#include <QScreen>

std::vector<ScreenArea> CQtScreenList::Screens() const
{
    std::vector<ScreenArea> list;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        list.push_back({primary->geometry(), primary->availableGeometry()});
    // Skips the primary, already listed; with no primary, every screen follows in Qt's order.
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            list.push_back({screen->geometry(), screen->availableGeometry()});
    }
    return list;
}

CQtScreenList& CQtScreenList::Instance()
{
    static CQtScreenList list;
    return list;
}
