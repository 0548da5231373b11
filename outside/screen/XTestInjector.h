#pragma once
// Plays a viewer's input events on the X display with the XTEST extension: pointer
// moves, buttons, the wheel, and keys by their virtual-key code mapped to the display's
// key codes. Keys without a counterpart here are left out.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include <xcb/xcb.h>

#include "outside/screen/IInputInjector.h"

class CXTestInjector final : public IInputInjector {
public:
    // Null when no X display can be opened or it lacks XTEST.
    static std::unique_ptr<CXTestInjector> Open(const char* display = nullptr);
    ~CXTestInjector() override;
    CXTestInjector(const CXTestInjector&) = delete;
    CXTestInjector& operator=(const CXTestInjector&) = delete;

    void Inject(std::uint32_t message, std::uint32_t wParam, int x, int y) override;
    // The display's key code for a virtual key; 0 when it has none.
    std::uint8_t KeyCode(std::uint32_t virtualKey) const;
    // The X keysym a virtual key is played as: the key's unshifted symbol (Shift is a key of
    // its own); 0 for a virtual key without one here.
    static std::uint32_t KeySym(std::uint32_t virtualKey);

private:
    explicit CXTestInjector(xcb_connection_t* connection);
    void Fake(std::uint8_t type, std::uint8_t detail, int x, int y);

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::unordered_map<std::uint32_t, std::uint8_t> m_keyCodes;  // keysym -> key code
};
