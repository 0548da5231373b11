#pragma once
// The one QApplication of the whiteboard UI tests, made by whichever test needs it first.

#include <QApplication>

inline QApplication& WBTestApp()
{
    static int argc = 1;
    static char name[] = "whiteboard_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
