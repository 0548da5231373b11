#pragma once
// The remote-assistance dialog (dialog 286), created hidden. The assistance session
// itself comes with the remote-assistance work; the dialog keeps the server endpoint,
// the peer and the session state the core reads.

#include <string>

#include "client/panels/PanelWindow.h"

class CDlgRemoteControl : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 286;
    explicit CDlgRemoteControl(QWidget* parent);

    void SetServer(const char* address, WORD port, WORD userId, DWORD password);
    void OnRequest(WORD sender, const char* senderName, BYTE request);
    void OnAnswer(BOOL accepted, WORD userId, DWORD value);
    void EndSession();
    // The session toolbar: docked until a session undocks it; shown or hidden by the
    // main window's mouse hook.
    BOOL IsToolBarDocked() const { return m_bToolBarDocked; }
    void SetToolBarDocked(BOOL docked) { m_bToolBarDocked = docked; }
    void ShowToolBar(int show) { m_bToolBarShown = show != 0; }
    bool IsToolBarShown() const { return m_bToolBarShown; }

    // 0 none, 1 the own screen is shared, 2 viewing another member's screen.
    int SessionState() const { return m_state; }
    WORD Peer() const { return m_peer; }
    int Requests() const { return m_requests; }

private:
    std::string m_address;
    WORD m_port = 0;
    int m_state = 0;
    WORD m_peer = 0;
    int m_requests = 0;
    BOOL m_bToolBarDocked = TRUE;
    bool m_bToolBarShown = false;
};
