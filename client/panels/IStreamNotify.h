#pragma once
// The media-stream session's reports (called on the stream library's threads).

class IStreamNotify {
public:
    // 1 login failed, 2 logged in, 3 disconnected, 4 reconnected, 5 reconnecting,
    // 6 reconnect failed.
    virtual void OnNetEvent(int event, int value) = 0;

protected:
    ~IStreamNotify() = default;
};
