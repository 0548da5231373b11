#pragma once
// The frame as the session sees it. OnLoginAccepted is called on the command thread when
// the server accepted a login; the frame posts it on to its own thread (it then closes the
// views whose records went out before that login and starts draining records). OnRecordsQueued is called on the command thread
// after a record block joined the session's queue; the frame drains the queue on its own
// thread.

class IWBFrameLink {
public:
    virtual ~IWBFrameLink() = default;
    virtual void OnLoginAccepted() = 0;
    virtual void OnRecordsQueued() {}
};
