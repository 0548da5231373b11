#pragma once
// How the login flow shows its two dialogs. The program opens them (open(): modal to the
// application, no event loop of their own); tests put a prompt in its place that fills and
// presses the same dialogs. Either way the flow learns how a dialog ended from its
// finished signal, and the prompt returns at once.

class CDlgLogin;
class CDlgRoomList;

class ILoginPrompt {
public:
    virtual void OpenLoginDialog(CDlgLogin& dialog) = 0;
    virtual void OpenRoomList(CDlgRoomList& dialog) = 0;

protected:
    ~ILoginPrompt() = default;
};
