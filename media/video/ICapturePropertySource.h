#pragma once
// A capture device's picture controls as a property page reads and sets them. The engine
// hands one to the program's page presenter (QuvelanVSetPropertyPagePresenter); the page
// keeps it while it is open. Once the capture is destroyed the source is detached: it lists
// no controls and sets none, so a page that outlives its capture does no harm.
//
// Callable from any thread; calls are serialised with the capture's reset and destroy.

#include <vector>

#include "media/devices/DSCapture.h"

class ICapturePropertySource {
public:
    virtual ~ICapturePropertySource() = default;
    // The device's controls with their current values; empty once detached.
    virtual std::vector<CaptureControl> GetControls() = 0;
    // 1 when the device took the value; 0 when it refused or the source is detached.
    virtual int SetControl(unsigned id, int value) = 0;
    virtual bool IsAttached() = 0;
};
