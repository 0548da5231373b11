#pragma once
// The screen-broadcast window (dialog 172), a child of the main window over its main
// display area. On the presenter's side its place on the desktop is the area sent; on
// the other members' side the presenter's screen is drawn in it. It owns one
// screen-sharing session, logged into the room's screen server; the main frame decides
// when to send and when to view.

#include <QRect>
#include <QTimer>

#include "client/panels/PanelWindow.h"
#include "outside/screen/IScreenPlay.h"  // RECT

class CScreenView;
class IRemoteControl;
class IRemoteControlNotify;

class CDlgScreenShare : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 172;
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
    BOOL ResumeView();
    void SetControlRight(BYTE grant);
    // The presenter's side: lets that viewer steer the sent area (1) or no longer (0);
    // input from any other viewer is dropped.
    void AllowInput(WORD viewer, BYTE grant);
    // SW_SHOW (5) or 0: the window and the session's view with it.
    void ShowWindow(int command);

    WORD ViewedUser() const { return m_viewUser; }
    BYTE ControlRight() const { return m_controlRight; }
    // The desktop area sent (this window's place on the screen).
    QRect SendRect() const;
    CScreenView* View() const { return m_view; }
    bool HasSession() const { return m_control != nullptr; }

protected:
    void moveEvent(QMoveEvent* event) override;
    // While sending, the place on the desktop is looked at every kFollowMs: the main window
    // moving carries this window along without telling it.
    void resizeEvent(QResizeEvent* event) override;

private:
    void FollowPlace();
    static RECT ToRect(const QRect& r);

    IRemoteControl* m_control = nullptr;
    CScreenView* m_view = nullptr;
    WORD m_viewUser = 0;
    BYTE m_controlRight = 0;
    QRect m_lastSent;
    QTimer m_follow;
    static constexpr int kFollowMs = 50;
};
