#pragma once
// The other programs' windows on the desktop, as the presenter's capture frame needs
// them: the foreground window, what it looks like, and placing it. Called on the UI
// thread only. Window ids are the desktop's own (X11 window ids); 0 is none.

#include <QRect>
#include <QSize>
#include <cstdint>
#include <string>

using DesktopWindowId = std::uint32_t;

struct DesktopWindowInfo {
    std::string title;  // UTF-8, at most 259 characters read
    bool visible = false;
    bool minimised = false;
    // Maximised both ways, or full screen.
    bool maximised = false;
    // The desktop's own background or a panel (never pulled anywhere).
    bool desktop = false;
    // Where it stands on the screen, its frame left out (the desktop keeps no other
    // "normal" place of a window it can be asked for).
    QRect rect;
};

class IDesktopWindows {
public:
    virtual ~IDesktopWindows() = default;
    virtual QSize ScreenSize() = 0;
    virtual DesktopWindowId Foreground() = 0;
    // False when the window no longer exists.
    virtual bool Describe(DesktopWindowId window, DesktopWindowInfo& out) = 0;
    // Restored to its normal state, then moved and sized to area (screen coordinates) and
    // shown.
    virtual void Place(DesktopWindowId window, const QRect& area) = 0;
};
