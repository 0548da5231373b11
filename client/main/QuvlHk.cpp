/*
 * Keeps one application-wide event filter that forwards key presses and mouse moves, as posted
 * window messages, to the windows the keyboard and mouse hooks point at. Both hooks share the
 * single instance from Instance(). Hook installs the filter when either hook gets a window and
 * removes it when neither has one. VirtualKey turns key presses into virtual-key codes, and mouse
 * moves carry the screen position packed into one LPARAM.
 */
#include "client/main/QuvlHk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

CQuvlHk& CQuvlHk::Instance()
{
    // A function-local static, created on first use and shared by every static call.
    static CQuvlHk hook;
    return hook;
}

bool CQuvlHk::SetkeyboardHook(QObject* window, BOOL enable, UINT message)
{
    CQuvlHk& hook = Instance();
    return hook.Hook(hook.m_keyWindow, hook.m_keyMessage, window, enable, message);
}

bool CQuvlHk::SetMouseHook(QObject* window, BOOL enable, UINT message)
{
    CQuvlHk& hook = Instance();
    return hook.Hook(hook.m_mouseWindow, hook.m_mouseMessage, window, enable, message);
}

bool CQuvlHk::Hook(QPointer<QObject>& target, UINT& targetMessage, QObject* window, BOOL enable, UINT message)
{
    // Disabling clears both window and message. The filter changes only when the wanted state
    // differs from m_installed and an application object exists. A destroyed window leaves its
    // QPointer null, and the next Hook call counts it as unhooked.
    target = enable ? window : nullptr;
    targetMessage = enable ? message : 0;
    const bool wanted = m_keyWindow || m_mouseWindow;
    if (wanted != m_installed && QCoreApplication::instance() != nullptr) {
        if (wanted)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
        m_installed = wanted;
    }
    // Returns false on disable, and also when enable is set with a null window.
    return target != nullptr;
}

bool CQuvlHk::IsControlDown()
{
    return Instance().m_controlDown;
}

int CQuvlHk::VirtualKey(const QKeyEvent& event)
{
    const int key = event.key();
    // Function keys run contiguously in both codings, so F8 gives VK_F1 + 7, which is VK_F8.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    // Keypad digits are checked before plain digits: keypad 1 gives 0x60 + 1, which is VK_NUMPAD1,
    // while the same key without the keypad modifier falls through to the code for '1'.
    if (event.modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 0x60 + (key - Qt::Key_0);
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key;  // the same codes
    switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Tab: return 0x09;
    // Browser and media keys, 166 to 183.
    case Qt::Key_Back: return 0xA6;
    case Qt::Key_Forward: return 0xA7;
    case Qt::Key_Refresh: return 0xA8;
    case Qt::Key_Stop: return 0xA9;
    case Qt::Key_Search: return 0xAA;
    case Qt::Key_Favorites: return 0xAB;
    case Qt::Key_HomePage: return 0xAC;
    case Qt::Key_VolumeMute: return 0xAD;
    case Qt::Key_VolumeDown: return 0xAE;
    case Qt::Key_VolumeUp: return 0xAF;
    case Qt::Key_MediaNext: return 0xB0;
    case Qt::Key_MediaPrevious: return 0xB1;
    case Qt::Key_MediaStop: return 0xB2;
    case Qt::Key_MediaTogglePlayPause: return 0xB3;
    case Qt::Key_LaunchMail: return 0xB4;
    case Qt::Key_LaunchMedia: return 0xB5;
    case Qt::Key_Launch0: return 0xB6;
    // Unmapped keys give 0, which eventFilter does not post.
    default: return 0;
    }
}

bool CQuvlHk::eventFilter(QObject* watched, QEvent* event)
{
    // Input reaches the program's top-level window first and is then handed on to its
    // widgets and their parents: watching the window sees every press and move once.
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::MouseMove) || !watched->isWindowType())
        return false;
    if (type == QEvent::KeyPress && m_keyWindow) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // The control state is updated on every key press while the keyboard hook is set, even for
        // keys VirtualKey cannot map.
        m_controlDown = (key->modifiers() & Qt::ControlModifier) != 0;
        if (const int vk = VirtualKey(*key))
            PostWindowMessage(m_keyWindow, m_keyMessage, WM_KEYDOWN_HOOK, vk);
    } else if (type == QEvent::MouseMove && m_mouseWindow) {
        const QPoint at = static_cast<const QMouseEvent*>(event)->globalPosition().toPoint();
        // x goes into the low 16 bits and y into the high 16. Negative coordinates keep only their
        // low 16 bits, so (300, 200) packs to 0x00C8012C and x = -1 becomes 0xFFFF.
        const LPARAM position = static_cast<LPARAM>((static_cast<std::uint32_t>(at.y() & 0xFFFF) << 16) |
                                                    static_cast<std::uint32_t>(at.x() & 0xFFFF));
        PostWindowMessage(m_mouseWindow, m_mouseMessage, WM_MOUSEMOVE, position);
    }
    return false;  // a hook only watches
}
