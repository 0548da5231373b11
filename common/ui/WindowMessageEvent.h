#pragma once
// A window message posted to a window: the message number with its two parameters,
// delivered on the UI thread through the Qt event queue (PostMessage's stand-in).

#include <QEvent>
#include <QObject>
#include <cstdint>

#include "platform/WinTypes.h"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

constexpr UINT WM_USER = 0x0400;
// Posted by a modeless message box: wParam = result (IDOK or IDCANCEL), lParam = tag.
constexpr UINT WM_MSGBOX_RESULT = WM_USER + 1007;
// Posted by a colour button: wParam = the chosen COLORREF, lParam = 0.
constexpr UINT WM_COLORBUTTON_CHANGE = WM_USER + 2968;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class CWindowMessageEvent : public QEvent {
public:
    CWindowMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {}

    // The one event type every posted window message travels as.
    static QEvent::Type EventType();

    UINT Message() const { return m_message; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }

private:
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// Queues the message for target; false (nothing posted) when target is null.
bool PostWindowMessage(QObject* target, UINT message, WPARAM wParam, LPARAM lParam);
