#pragma once
// The screen-sharing session's reports. Called on the session's own threads: a caller
// only queues the report for its UI thread.

class IRemoteControlNotify {
public:
    // 0 logged in, 1 logged in again after a reconnect, other values failures
    // (RemoteControlProtocol.h: kLoginRefused, kLoginNoServer; kLoginIdTaken once after a
    // lost link while another session holds the id, the session trying on until a 1).
    virtual void OnLogin(int result) = 0;
    // The session ended: 0 by Logout, otherwise the server refused or dropped it.
    virtual void OnLogout(int value) = 0;
    // 1 the view link is back (call ResumeView), 2 the view link is lost, or the view
    // ended at the server (the session viewed ended for good, another took its id, or nobody
    // is logged in under the id viewed): only a new StartView views again.
    virtual void OnLinkStatus(int status, int value) = 0;
    // 3 the own screen is being sent (the server took the first picture); 4 the right to
    // steer that value's viewer had ended (RemoteControlProtocol.h: kControlSending,
    // kControlRightEnded).
    virtual void OnControlStatus(int status, int value) = 0;

protected:
    ~IRemoteControlNotify() = default;
};
