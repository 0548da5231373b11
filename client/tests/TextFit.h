#pragma once
// Finds the texts of a window that do not fit: a control's text larger than the place
// its control paints it in (wrapped where the control wraps, less its margins, frame and
// indicator), a list's header or cell text wider than its column, a control's text
// running under another control beside it, and a drop-down menu's item wider than its row
// or the menu off its screen.

#include <QString>
#include <QStringList>
#include <ostream>

class QWidget;

namespace textfit {

// The languages the windows are checked in, and the suffix of their screenshots.
struct Language {
    const char* name;
    const char* shot;
};
extern const Language kLanguages[2];
void PrintTo(const Language& language, std::ostream* os);

// One line per fault, naming the window, the control and the text; empty when all fit.
QStringList Misfits(QWidget* root);

}  // namespace textfit
