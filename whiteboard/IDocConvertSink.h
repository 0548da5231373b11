#pragma once
// How a document conversion ended, told to the frame once per Start on the converter's
// worker thread (the frame posts it to its own thread before it touches a widget). It is
// the last call of the conversion: the converter is idle again when it arrives. A new
// Start is made from the frame's thread, not from inside this call.

#include "whiteboard/DocConvertResult.h"

class CDocConverter;

class IDocConvertSink {
public:
    virtual void OnConvertEnd(CDocConverter* converter, const DocConvertResult& result) = 0;

protected:
    virtual ~IDocConvertSink() = default;
};
