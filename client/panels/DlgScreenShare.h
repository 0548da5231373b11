#pragma once
// The screen-broadcast window (dialog 172), a child of the main window over its main
// display area. On the presenter's side its place on the desktop is the area sent; on
// the other members' side the presenter's screen is drawn in it. It owns one
// screen-sharing session, logged into the room's screen server; the main frame decides
// when to send and when to view.
//
// The presenter's capture frame: the window itself is hidden, a hole of its shape is cut
// out of the main window so the desktop behind shows through, a red outline marks it,
// and a maximised program brought to the front is pulled into it. Timer 9899 follows the
// window's place on the desktop (the area sent), timer 9898 pulls programs in. While the
// frame moves, sending pauses, so that no picture of a half-moved frame goes out; it
// resumes once the frame has stood still for one look.

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <memory>

#include "client/panels/CaptureOutline.h"
#include "client/panels/IDesktopWindows.h"
#include "client/panels/PanelWindow.h"
#include "outside/screen/IScreenPlay.h"  // RECT

class CScreenView;
class IRemoteControl;
class IRemoteControlNotify;

class CDlgScreenShare : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 172;
    static constexpr int kPlaceTimer = 9898, kPlaceMs = 100;
    static constexpr int kBorderTimer = 9899, kBorderMs = 50;
    explicit CDlgScreenShare(QWidget* parent);
    ~CDlgScreenShare() override;

    // Logs a new session in at the server's own port; FALSE without a session.
    BOOL Login(const char* address, WORD port, WORD userId, DWORD password, IRemoteControlNotify* notify);
    void Logout();
    // Sends the area this window covers on the desktop.
    BOOL StartSend();
    void StopSend();
    BOOL StartView(WORD userId, DWORD password);
    void StopView(BOOL clear);
    // The view stopped by StopView (0) on a lost link, taken up again with the stored
    // control right.
    BOOL ResumeView();
    void SetControlRight(BYTE grant);
    // The presenter's side: lets that viewer steer the sent area (1) or no longer (0);
    // input from any other viewer is dropped.
    void AllowInput(WORD viewer, BYTE grant);
    // Whether the session still lets that viewer steer.
    bool IsInputAllowed(WORD viewer) const;
    // SW_SHOW (5) or 0: the window and the session's view with it.
    void ShowWindow(int command);

    // The main window whose region is cut (set right after creation).
    void SetMainWindow(QWidget* mainWindow);
    // The capture area in the main window's client coordinates: an empty one, or one whose
    // right or bottom is not positive, is ignored; null only asks for placing the pulled
    // program again.
    void SetCaptureRect(const RECT* area);
    // TRUE: the hole, the outline and both timers, sending resumed; FALSE: all of it
    // undone and sending paused.
    void ShowCaptureFrame(BOOL show);
    // TRUE: this window keeps its place but shows nothing; FALSE: it shows again, and the
    // capture frame is undone.
    void HideFrame(BOOL hide);
    // The programs on the desktop (null: none are pulled). By default the X11 desktop's,
    // when the program runs on X11.
    void SetDesktopWindows(std::unique_ptr<IDesktopWindows> desktop);

    WORD ViewedUser() const { return m_viewUser; }
    BYTE ControlRight() const { return m_controlRight; }
    // The desktop area sent (this window's place on the screen).
    QRect SendRect() const;
    CScreenView* View() const { return m_view; }
    bool HasSession() const { return m_control != nullptr; }
    bool IsTracking() const { return m_tracking; }
    // The hole in the main window's client coordinates.
    QRect HoleRect() const { return m_hole; }
    CCaptureOutline* Outline() const { return m_outline; }
    DesktopWindowId TrackedWindow() const { return m_tracked; }
    // Whether the frame holds the sending because it is moving.
    bool IsMovePaused() const { return m_movePaused; }

    // Timer 9899: the area sent follows this window; the outline follows the hole.
    // Timer 9898: the pulled program follows the frame; a maximised one is pulled in.
    // Public so that a test can take one step without the event loop.
    void BorderStep();
    void PlaceStep();

protected:
    // The main window moving carries this window along without telling it: timer 9899
    // looks at its place on the desktop.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect ScreenRect() const;
    void CutHole();
    void RestoreMainRegion();
    void StopTracking();
    // Moving or sizing this window.
    void PlaceChanged();
    bool ShouldPull(DesktopWindowId window);
    void Pull(DesktopWindowId window);
    static RECT ToRect(const QRect& r);

    IRemoteControl* m_control = nullptr;
    CScreenView* m_view = nullptr;
    WORD m_viewUser = 0;
    WORD m_resumeUser = 0;  // whom ResumeView views again
    BYTE m_controlRight = 0;
    // Send rectangle (screen coordinates): this window's place as last seen.
    QRect m_sendRect;
    QRect m_lastSeen;
    QRect m_hole;
    QPointer<QWidget> m_mainWindow;
    QPointer<CCaptureOutline> m_outline;
    bool m_tracking = false;
    bool m_movePaused = false;
    std::unique_ptr<IDesktopWindows> m_desktop;
    DesktopWindowId m_tracked = 0;
    bool m_placeAgain = false;
    QTimer m_placeTimer, m_borderTimer;
};
