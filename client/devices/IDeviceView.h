#pragma once
// What the device configuration tells the main window. Called on the UI thread.

#include "platform/WinTypes.h"

class IDeviceView {
public:
    virtual ~IDeviceView() = default;
    // The own devices; 255 in any of the last five keeps the previous value.
    virtual void SetLocalDevices(BYTE videoMask, BYTE audio, BYTE videoCount, BYTE videoIndex, BYTE audioCount,
                                 BYTE audioIndex) = 0;
    // A camera's capture could not be restarted (a video answer with result 0).
    virtual void ReportVideoFailure(WORD mediaId) = 0;
    // The last capturing camera stopped capturing.
    virtual void ShowNoCameraLeft() = 0;
};
