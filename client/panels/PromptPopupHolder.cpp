/*
 * Keeps at most one prompt pop-up through a QPointer, so a pop-up deleted elsewhere reads as null
 * and the next text opens a fresh one.
 */
#include "client/panels/PromptPopupHolder.h"

#include <QWidget>

#include "client/panels/DlgPromptPopup.h"

CPromptPopupHolder::~CPromptPopupHolder()
{
    Close(nullptr);
}

void CPromptPopupHolder::ShowText(const std::string& text)
{
    if (text.empty())
        return;
    // A pop-up already open only takes the new text.
    if (m_popup) {
        m_popup->SetText(text);
        return;
    }
    m_popup = new CDlgPromptPopup(text, this, m_main);
    const QRect main = m_main ? m_main->geometry() : QRect();
    // The pop-up starts at the main window's left edge, placed relative to its bottom; with no
    // main window the rectangle is empty.
    m_popup->Start(main.left(), main.bottom() + 1 - 138);
}

void CPromptPopupHolder::Close(CDlgPromptPopup* popup)
{
    if (popup == nullptr)
        popup = m_popup;
    // Closing a pop-up other than the current one leaves the current one in place.
    if (popup == m_popup)
        m_popup = nullptr;
    if (popup)
        popup->Destroy();
}
