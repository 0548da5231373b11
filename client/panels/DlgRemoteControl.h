#pragma once
// The remote-assistance window (dialog 286), created hidden as a window of its own. It
// carries both roles: the sharer's side keeps it hidden and shows the floating button
// while its whole screen is sent; the viewer's side shows the sharer's screen in it,
// maximised, with the toolbar, and steers that screen with keys and the mouse. The
// screen travels through a screen-sharing session at the screen server's port + 2; the
// request, the answer and the end travel as relayed data through its host. The session's
// reports come back to this window as typed queued calls.

#include <set>
#include <string>

#include "client/panels/IRemoteControlHost.h"
#include "client/panels/PanelWindow.h"
#include "common/ui/WindowMessageEvent.h"
#include "outside/screen/IRemoteControlNotify.h"

class CDlgRCFloatBtn;
class CDlgRCToolBar;
class CScreenView;
class IRemoteControl;

class CDlgRemoteControl : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 286;
    explicit CDlgRemoteControl(QWidget* parent);
    ~CDlgRemoteControl() override;

    // Where requests and answers go (set right after creation; null: nowhere).
    void SetHost(IRemoteControlHost* host) { m_host = host; }

    // The caption and the toolbar's tips in the current language.
    void UpdateLanguage() override;

    int SetServer(const char* address, WORD port, WORD userId, DWORD password);
    void OnRequest(WORD sender, const char* senderName, BYTE request);
    void OnAnswer(BOOL accepted, WORD userId, DWORD password);
    void EndSession();
    // The main frame's request went out: a nonzero request waits for that member's
    // answer; 0 withdraws it.
    void NoteRequestSent(WORD userId, BYTE request);
    // Whether this client asked that member and still waits for the answer; the answer
    // is taken (a second one is not).
    bool TakeAnswer(WORD userId);
    // Whether the member's request is being asked on screen now.
    bool IsAsking(WORD userId) const { return m_asking.count(userId) != 0; }
    // The session toolbar: docked until the user undocks it; shown or hidden by the
    // main window's mouse hook.
    BOOL IsToolBarDocked() const;
    void SetToolBarDocked(BOOL docked);
    void ShowToolBar(int show);
    bool IsToolBarShown() const;

    // 0 none, 1 the own screen is shared, 2 viewing another member's screen.
    int SessionState() const { return m_state; }
    WORD Peer() const { return m_peer; }
    // The key the accepted viewer gets in the reply: only that viewer sees and steers this
    // screen, not every member who knows the room's screen password. 0 while none.
    DWORD ViewKey() const { return m_viewKey; }
    int Requests() const { return m_requests; }
    bool LoggedIn() const { return m_loggedIn; }
    CScreenView* View() const { return m_view; }
    CDlgRCToolBar* ToolBar() const { return m_toolBar; }
    CDlgRCFloatBtn* FloatButton() const { return m_floatBtn; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Queues the session's reports to the window; runs on the session's threads.
    class Notify final : public IRemoteControlNotify {
    public:
        explicit Notify(CDlgRemoteControl& dialog) : m_dialog(dialog) {}
        void OnLogin(int result) override;
        void OnLogout(int value) override;
        void OnLinkStatus(int status, int value) override;
        void OnControlStatus(int status, int value) override;

    private:
        CDlgRemoteControl& m_dialog;
    };

    BOOL Connect();
    void Disconnect();
    BOOL StartSharing();
    BOOL StartViewing();
    // The session's reports and the toolbar's colour choice, on the UI thread.
    void Trace(const char* report, int value) const;
    void OnSessionLogin();
    // The screen server did not take the login (another session holds the id after a lost
    // link): nothing is started or answered; the session reports its return as a login.
    void OnSessionLoginFailed(int result);
    void OnViewLink(int status);
    void OnSendStatus(int status);
    void OnColourMode(int colour);
    void AskRequest(WORD sender, const std::string& name);
    void OnRequestAnswered(bool yes, WORD sender);
    // Only the accepted peer steers the shared screen.
    void GrantPeer(WORD previous);
    void Restore();

    IRemoteControlHost* m_host = nullptr;
    Notify m_notify{*this};
    IRemoteControl* m_control = nullptr;
    std::string m_address;
    WORD m_port = 0;
    WORD m_userId = 0;
    DWORD m_password = 0;
    int m_state = 0;
    bool m_loggedIn = false;
    WORD m_peer = 0;
    DWORD m_peerPassword = 0;
    DWORD m_viewKey = 0;  // of the session this screen is shared in
    int m_requests = 0;
    std::set<WORD> m_awaited;  // members asked to share, whose answer has not come
    std::set<WORD> m_asking;   // members whose request is on screen
    CScreenView* m_view;
    CDlgRCToolBar* m_toolBar;
    CDlgRCFloatBtn* m_floatBtn;
};
