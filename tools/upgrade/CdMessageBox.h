#pragma once
// The upgrade program's message box: the system's box with the button captions of the
// current language. One exists at a time.

#include <functional>
#include <string>

class QWidget;

class CdMessageBox {
public:
    enum Type { OK = 0, OKCancel = 1, YesNo = 4 };

    // Shows the box and returns the id of the button pressed (1 OK, 2 Cancel, 6 Yes, 7 No).
    static int Show(QWidget* parent, const std::string& text, const std::string& caption, int type = OK);

    // Tests answer boxes here instead of a person: (text, caption) -> button id.
    using Answer = std::function<int(const std::string& text, const std::string& caption)>;
    static void SetAnswer(Answer answer);
};
