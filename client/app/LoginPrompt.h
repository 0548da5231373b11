#pragma once
// How the login flow runs its two dialogs. The program runs them modally; tests put a
// prompt in its place that fills and presses the same dialogs.

class CDlgLogin;
class CDlgRoomList;

class ILoginPrompt {
public:
    // QDialog::Accepted or QDialog::Rejected, as the dialog ended.
    virtual int RunLoginDialog(CDlgLogin& dialog) = 0;
    virtual int RunRoomList(CDlgRoomList& dialog) = 0;

protected:
    ~ILoginPrompt() = default;
};
