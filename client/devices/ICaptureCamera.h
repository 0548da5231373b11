#pragma once
// One local camera's video stream as the device configuration drives it: the calls of the
// media engine's local video stream. Called on the UI thread only; the engine's own stream
// stands behind it in the program, a fake in tests.

#include "platform/WinTypes.h"

class ICaptureCamera {
public:
    virtual ~ICaptureCamera() = default;
    // Bit rates in kbit/s; maxBitRate 0 = the engine's ceiling. Nonzero when capture runs.
    virtual BOOL StartCapture(int device, int encoder, int encodeMode, int frameRate, int secondQuality,
                              int secondBitRate, int firstQuality, int firstBitRate, int maxBitRate, int width,
                              int height) = 0;
    virtual void StopCapture() = 0;
    virtual void SelectInput(int input) = 0;
    virtual int GetInputCount() = 0;
    // The name's length, 0 for a bad index.
    virtual int GetInputName(int index, char* buffer, int size) = 0;
    virtual int GetSizeCount() = 0;
    // size[0] width, size[1] height; negative on failure.
    virtual int GetSize(int index, int size[2]) = 0;
    virtual void SetEncodeMode(BOOL fec, int k, int m) = 0;
    virtual void SetVideoWidth(BYTE sizeType) = 0;
    // owner: the widget the page belongs to.
    virtual int ShowPropertyPage(void* owner) = 0;
};
