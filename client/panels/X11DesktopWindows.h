#pragma once
// The desktop's windows on an X11 display, read and moved through the window manager's
// conventions (EWMH): the active window, its title, state and place, and moving a
// maximised one. Where no window manager runs (a bare X server), the focused top-level
// window is the foreground one and the window is restored and moved directly.

#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "client/panels/IDesktopWindows.h"

class CX11DesktopWindows final : public IDesktopWindows {
public:
    // Null when no X display can be opened (null: $DISPLAY).
    static std::unique_ptr<CX11DesktopWindows> Open(const char* display = nullptr);
    ~CX11DesktopWindows() override;
    CX11DesktopWindows(const CX11DesktopWindows&) = delete;
    CX11DesktopWindows& operator=(const CX11DesktopWindows&) = delete;

    QSize ScreenSize() override;
    DesktopWindowId Foreground() override;
    bool Describe(DesktopWindowId window, DesktopWindowInfo& out) override;
    void Place(DesktopWindowId window, const QRect& area) override;

private:
    enum Atom {
        kActive,
        kState,
        kMaxVert,
        kMaxHorz,
        kFullScreen,
        kHidden,
        kName,
        kUtf8,
        kWmCheck,
        kWmState,
        kMoveResize,
        kType,
        kTypeDesktop,
        kTypeDock,
        kAtomCount
    };
    CX11DesktopWindows(xcb_connection_t* connection, xcb_screen_t* screen);
    // The property's data (at most maxWords 32-bit words); empty when it is not set.
    std::string Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint32_t maxWords);
    std::vector<xcb_atom_t> Atoms(xcb_window_t window, xcb_atom_t property);
    xcb_window_t WindowProperty(xcb_window_t window, xcb_atom_t property);
    bool HasWindowManager();
    void SendToRoot(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]);

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen;
    xcb_atom_t m_atoms[kAtomCount] = {};
};
