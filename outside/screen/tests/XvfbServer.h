#pragma once
// An X server of a test's own: Xvfb on a display number it picks itself, no TCP, ready
// when it has written that number back (it does so once it accepts connections).

#include <sys/types.h>

#include <string>

class XvfbServer {
public:
    ~XvfbServer();

    // false when the Xvfb program is not installed.
    static bool Available();

    // Starts "Xvfb -screen 0 <geometry>"; false (with the reason) when it does not come up.
    bool Start(const std::string& geometry, std::string& error);
    void Stop();

    // ":N", for xcb_connect and DISPLAY.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};
