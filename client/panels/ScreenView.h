#pragma once
// Where the screen-sharing session draws another member's screen: it keeps the last
// picture and paints it scaled into itself (aspect kept, the background colour around
// it). The session's thread only copies the picture and queues it; everything else
// happens on the UI thread. While steering is allowed, keys and mouse events in the
// view go to the session as window messages, the mouse in the picture's coordinates.

#include <QImage>
#include <QWidget>
#include <vector>

#include "outside/screen/IScreenPlayTarget.h"

class IRemoteControl;
class QKeyEvent;

class CScreenView : public QWidget, public IScreenPlayTarget {
    Q_OBJECT
public:
    static constexpr COLORREF kBackground = 0xDFB3A2;
    explicit CScreenView(QWidget* parent);

    // The session the viewer's mouse and keys go to (null: none).
    void SetInputTarget(IRemoteControl* control);
    // What the session passes where a window goes.
    IScreenPlayTarget* Handle() { return this; }
    const QImage& Picture() const { return m_picture; }

    void ClearScreen(COLORREF background) override;
    void PresentScreen(const BYTE* bgrx, int width, int height, int stride) override;

    // The window-message virtual key of a Qt key; 0 when there is none. A character's key
    // is the US keyboard's key that types it (Key_Exclam: '1').
    static unsigned VirtualKey(int qtKey);
    // One key event for the steered screen: kRcKeyDown or kRcKeyUp and the virtual key.
    struct KeyInput {
        unsigned message, vk;
        bool operator==(const KeyInput&) const = default;
    };
    // What a key press or release here sends so that the steered screen types the same
    // character: a printable character goes as the US keyboard's key that types it, with
    // Shift pressed or let go around the press when this keyboard's Shift state (the
    // keypad, Caps Lock) is not the one that key needs. Nothing for keys without a code.
    static std::vector<KeyInput> KeyInputs(const QKeyEvent& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect PictureRect() const;
    void SendKey(QKeyEvent* event);
    void SendMouse(unsigned message, unsigned wParam, const QPointF& at);

    QImage m_picture;
    QColor m_background;
    IRemoteControl* m_control = nullptr;
};
