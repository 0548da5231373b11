#pragma once
// Keeps the one prompt pop-up of the main window: a notice opens it, or replaces the text
// of the one already open; the pop-up ends itself here when it has slid back. A member
// of the main window; UI thread only.

#include <QPointer>
#include <string>

class CDlgPromptPopup;
class QWidget;

class CPromptPopupHolder {
public:
    // main: the window the pop-ups slide out of and belong to.
    explicit CPromptPopupHolder(QWidget* main) : m_main(main) {}
    ~CPromptPopupHolder();
    CPromptPopupHolder(const CPromptPopupHolder&) = delete;
    CPromptPopupHolder& operator=(const CPromptPopupHolder&) = delete;

    // An empty text opens nothing.
    void ShowText(const std::string& text);
    // Ends popup (when it is the current one the holder forgets it); null ends the current one.
    void Close(CDlgPromptPopup* popup);
    CDlgPromptPopup* Current() const { return m_popup; }

private:
    QPointer<QWidget> m_main;
    QPointer<CDlgPromptPopup> m_popup;
};
