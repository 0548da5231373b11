#pragma once
// The screen-broadcast window (dialog 172). The screen-sharing session comes with the
// remote-assistance work: until then Login and StartSend fail, and viewing another
// member's broadcast is only recorded as the window's state.

#include "client/panels/PanelWindow.h"

class IRemoteControlNotify;

class CDlgScreenShare : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 172;
    explicit CDlgScreenShare(QWidget* parent);

    BOOL Login(const char* address, WORD port, WORD userId, DWORD password,
               IRemoteControlNotify* notify);
    void Logout() { m_viewUser = 0; }
    BOOL StartSend() { return FALSE; }
    void StopSend() {}
    void StartView(WORD userId, DWORD password);
    void StopView(BOOL) { m_viewUser = 0; }
    void ResumeView() {}
    void SetControlRight(BYTE grant) { m_controlRight = grant; }

    WORD ViewedUser() const { return m_viewUser; }
    BYTE ControlRight() const { return m_controlRight; }

private:
    WORD m_viewUser = 0;
    BYTE m_controlRight = 0;
};
