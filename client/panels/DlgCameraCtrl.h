#pragma once
// The camera pan/tilt/zoom pad (dialog 228): a 20-pixel strip at the bottom of a video
// window whose seven 13 x 13 buttons steer the shown camera. Pressing a direction sends
// its command and repeats it every 100 ms while held; releasing the mouse sends PTZ_STOP,
// so a camera never keeps moving after a click. A pad that closes or turns to another
// camera while a button is held stops the camera it was steering first. The close button
// has the owning window close the pad. UI thread only.

#include <QWidget>

#include "client/devices/PTZControl.h"
#include "platform/WinTypes.h"

class CSkinButton;
class CTimerSet;
class Qdlgbase;

class CDlgCameraCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 228;
    static constexpr int kHeight = 20;
    // The buttons' control ids, left to right.
    static constexpr int kLeftId = 1018, kRightId = 1019, kUpId = 1017, kDownId = 1020, kZoomInId = 1021,
                         kZoomOutId = 1022, kCloseId = 1023;
    // The held command is sent again on every tick of this timer.
    static constexpr int kRepeatTimer = 1000;
    static constexpr std::uint32_t kRepeatMs = 100;

    explicit CDlgCameraCtrl(Qdlgbase* parent);
    ~CDlgCameraCtrl() override;
    void SetMediaID(WORD mediaId, Qdlgbase* window);
    WORD MediaID() const { return m_mediaId; }
    // The button with a control id above, or null.
    CSkinButton* Button(int id) const;
    // The command held down, -1 for none.
    int HeldCommand() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Press(BYTE command);
    void Release();
    void Send(BYTE command);

    Qdlgbase* m_window;
    WORD m_mediaId = 0;
    int m_held = -1;
    CTimerSet* m_timers;
};
