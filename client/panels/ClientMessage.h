#pragma once
// The client's modal message boxes (the skinned CDlgMessageBox with an OK button). A
// run without a person at the screen (tests, the offscreen demo) puts a presenter in
// place of the box: it receives the title and text and its result stands for the box's.

#include <functional>
#include <string>

class QWidget;

using ClientMessagePresenter =
    std::function<int(const std::string& title, const std::string& text, int autoCloseSeconds)>;

// An empty presenter restores the skinned box.
void SetClientMessagePresenter(ClientMessagePresenter presenter);
// Shows text under title (both UTF-8), OK only; closes itself after autoCloseSeconds when
// that is above 0. Returns IDOK or IDCANCEL.
int ShowClientMessage(const std::string& title, const std::string& text, int autoCloseSeconds, QWidget* parent);
// The same box without waiting for it: opened (open(), no event loop of its own), done
// runs on the UI thread once it is closed (a presenter answers at once). The box deletes
// itself.
void OpenClientMessage(const std::string& title, const std::string& text, QWidget* parent, std::function<void()> done);
// The same box with OK and Cancel; a presenter answers it as well.
int ShowClientQuestion(const std::string& title, const std::string& text, QWidget* parent);
