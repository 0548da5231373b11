#pragma once
// For the screen-sharing tests: the reference screen server (and its remote-assistance
// twin two ports above) with the room's screen password, and one synthetic desktop every
// client's session captures, with a recorder standing in for the input injector.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "outside/screen/SyntheticScreen.h"
#include "testing/servers/screen/ScreenServer.h"

namespace maintest {

// The screen password the test room hands out.
constexpr DWORD kScreenPassword = 77;

class ScreenServers {
public:
    ScreenServers();
    WORD Port() const { return m_broadcast.Port(); }
    CScreenServer& Broadcast() { return m_broadcast; }
    CScreenServer& Assistance() { return m_assistance; }

private:
    CScreenServer m_broadcast{kScreenPassword}, m_assistance{kScreenPassword};
};

struct GrabbedArea {
    int left, top, width, height;
    bool operator==(const GrabbedArea&) const = default;
};

struct InjectedEvent {
    std::uint32_t message, wParam;
    int x, y;
};

// While it lives, QV_CreateRemoteControl makes sessions over this desktop.
class SyntheticDesktop {
public:
    SyntheticDesktop(int width, int height);
    ~SyntheticDesktop();
    CSyntheticScreen& Screen() { return m_screen; }
    std::vector<InjectedEvent> Injected();
    void Inject(const InjectedEvent& event);
    // Every area a session grabbed to send, in order.
    std::vector<GrabbedArea> Grabs();
    void NoteGrab(const GrabbedArea& area);

private:
    CSyntheticScreen m_screen;
    std::mutex m_lock;  // guards the two lists
    std::vector<InjectedEvent> m_injected;
    std::vector<GrabbedArea> m_grabs;
};

}  // namespace maintest
