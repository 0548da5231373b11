#pragma once
// A video window's recorder of decoded pictures: fed by the view's frame sink on the
// renderer's thread, started and stopped by the window on the UI thread.

#include <string>

#include "media/imgfx/BitmapInfo.h"
#include "platform/WinTypes.h"

class IVideoFrameSink;

class IVideoRecorder {
public:
    virtual ~IVideoRecorder() = default;
    // Records into a file of its own inside folder (created when missing); false when
    // the file cannot be opened.
    virtual bool Start(const BITMAPINFOHEADER& format, const std::string& folder) = 0;
    virtual void Stop() = 0;
    virtual IVideoFrameSink* Sink() = 0;
};
