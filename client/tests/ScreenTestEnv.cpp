/*
 * Adapts a SyntheticDesktop to the IScreenSource and IInputInjector interfaces, so remote-control
 * sessions capture from its synthetic screen and send their input to it. Each grab rectangle and
 * each injected event is appended to a list under one mutex. The desktop's constructor installs a
 * maker that builds a remote control over fresh adapters bound to it, and its destructor clears
 * that maker. The adapters hold plain references, so the desktop must outlive every control made
 * meanwhile. ScreenServers starts the broadcast and assistance servers together as a pair.
 */
#include "client/tests/ScreenTestEnv.h"

#include <gtest/gtest.h>

#include "outside/screen/RemoteControlFactory.h"

namespace maintest {

namespace {

class DesktopSource final : public IScreenSource {
public:
    explicit DesktopSource(SyntheticDesktop& desktop) : m_desktop(desktop) {}
    bool ScreenSize(int& width, int& height) override { return m_desktop.Screen().ScreenSize(width, height); }
    bool Grab(int left, int top, int width, int height, ScreenImage& out) override
    {
        // The area is recorded before the screen is asked, so even a grab the screen refuses shows
        // up in Grabs().
        m_desktop.NoteGrab({left, top, width, height});
        return m_desktop.Screen().Grab(left, top, width, height, out);
    }

private:
    SyntheticDesktop& m_desktop;
};

class DesktopInjector final : public IInputInjector {
public:
    explicit DesktopInjector(SyntheticDesktop& desktop) : m_desktop(desktop) {}
    void Inject(std::uint32_t message, std::uint32_t wParam, int x, int y) override
    {
        m_desktop.Inject({message, wParam, x, y});
    }

private:
    SyntheticDesktop& m_desktop;
};

}  // namespace

ScreenServers::ScreenServers()
{
    // On failure the fixture is still built; ADD_FAILURE marks the test failed without stopping
    // it.
    if (!CScreenServer::StartPair(m_broadcast, m_assistance, 0))
        ADD_FAILURE() << "no free pair of ports for the screen servers";
}

SyntheticDesktop::SyntheticDesktop(int width, int height) : m_screen(width, height)
{
    // The lambda captures this, and each call builds a new source and injector pair over the same
    // desktop.
    QV_SetRemoteControlMaker([this] {
        return QV_CreateRemoteControlOn(std::make_unique<DesktopSource>(*this),
                                        std::make_unique<DesktopInjector>(*this));
    });
}

SyntheticDesktop::~SyntheticDesktop()
{
    // An empty maker stops later calls from reaching this desktop after it is destroyed.
    QV_SetRemoteControlMaker({});
}

std::vector<InjectedEvent> SyntheticDesktop::Injected()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The copy is taken under the lock, so the caller gets a snapshot that later appends do not
    // change.
    return m_injected;
}

void SyntheticDesktop::Inject(const InjectedEvent& event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_injected.push_back(event);
}

std::vector<GrabbedArea> SyntheticDesktop::Grabs()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_grabs;
}

void SyntheticDesktop::NoteGrab(const GrabbedArea& area)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_grabs.push_back(area);
}

}  // namespace maintest
