#pragma once
// The client's sink for whiteboard session events. Called on the whiteboard's command
// thread, never on the UI thread: the client only posts the event on to its window.

enum WB_NOTIFY_CODE {
    WBN_LOGIN_FAILED = 1,  // value: the server's result word
    WBN_LOGIN_OK = 2,
    WBN_DISCONNECTED = 3,
    // A page transfer could not reach the file server (the client shows its text for the
    // file server's login failure); sent on the UI thread.
    WBN_FILE_SERVER_FAILED = 4,
    WBN_RELOGIN_OK = 5,
    WBN_RECONNECTING = 6,  // value 1 first login waiting, 2 reconnect waiting
};

class IWBNotify {
public:
    virtual ~IWBNotify() = default;
    virtual void OnNotify(int nCode, int nValue) = 0;
};
