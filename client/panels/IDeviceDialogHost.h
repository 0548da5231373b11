#pragma once
// What the device settings dialog needs beyond itself, handed to it when it is created:
// the own devices' report, a camera that failed, the last camera gone, and the layout
// chooser that would cover it. Called on the UI thread.

#include "client/devices/IDeviceView.h"

class IDeviceDialogHost : public IDeviceView {
public:
    // The layout chooser closes when the dialog opens over it.
    virtual void HideLayoutPopup() = 0;
};
