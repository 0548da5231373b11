#pragma once
// The keyboard and mouse hooks of the client: an application-wide event filter that
// posts a window message to the hooked window for every key press (wParam 2 = key down,
// lParam = the virtual-key code) and every mouse move (wParam = WM_MOUSEMOVE, lParam =
// the screen position, y in the high word). A hook reaches only this program's own
// windows; enable 0 removes it.

#include <QObject>
#include <QPointer>

#include "client/panels/ConfEvent.h"

constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_KEYDOWN_HOOK = 2;

// Virtual-key codes the main window looks at.
enum : int {
    VK_ESCAPE = 0x1B,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_NUMPAD1 = 0x61,
    VK_NUMPAD3 = 0x63,
    VK_F1 = 0x70,
    VK_F8 = 0x77,
    VK_F10 = 0x79,
    VK_CONTROL = 0x11,
};

class QKeyEvent;

class CQuvlHk : public QObject {
    Q_OBJECT
public:
    // Installs (enable 1) or removes (0) the keyboard hook; true when installed.
    static bool SetkeyboardHook(QObject* window, BOOL enable, UINT message);
    static bool SetMouseHook(QObject* window, BOOL enable, UINT message);
    // Whether a control key was held with the last key the hook saw.
    static bool IsControlDown();
    // The virtual-key code of a Qt key event; 0 for keys without one.
    static int VirtualKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static CQuvlHk& Instance();
    // Points one hook at window (or nowhere) and keeps the filter installed while either
    // hook is in.
    bool Hook(QPointer<QObject>& target, UINT& targetMessage, QObject* window, BOOL enable, UINT message);

    QPointer<QObject> m_keyWindow;
    UINT m_keyMessage = 0;
    QPointer<QObject> m_mouseWindow;
    UINT m_mouseMessage = 0;
    bool m_installed = false;
    bool m_controlDown = false;
};
