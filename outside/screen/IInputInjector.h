#pragma once
// Where a sharer's session plays the input events its viewer sends: XTest on an X
// display, nothing without one, a recorder in tests. Called on the session's thread.

#include <cstdint>

class IInputInjector {
public:
    virtual ~IInputInjector() = default;
    // message and wParam as sent (RemoteControlProtocol.h); for mouse events x and y are
    // screen coordinates.
    virtual void Inject(std::uint32_t message, std::uint32_t wParam, int x, int y) = 0;
};
