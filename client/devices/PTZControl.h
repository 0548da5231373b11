#pragma once
// A camera's pan/tilt/zoom driver: the base every driver derives from, with the base's own
// bodies. The drivers and their protocol table come with the camera-control work; the
// device configuration creates them through a factory it is given.

#include <functional>
#include <memory>

class CPTZControl {
public:
    virtual ~CPTZControl() = default;
    virtual int OpenPort(int /*commPort*/) { return 1; }
    virtual int Left() { return 1; }
    virtual int Right() { return 1; }
    virtual int Up() { return 1; }
    virtual int Down() { return 1; }
    virtual int ZoomIn() { return 1; }
    virtual int ZoomOut() { return 1; }
    virtual void Stop() {}
    virtual void SetAddress(int /*address*/) {}
};

// PTZ_COMMAND.
enum : unsigned char {
    PTZ_STOP = 0,
    PTZ_LEFT = 1,
    PTZ_RIGHT = 2,
    PTZ_UP = 3,
    PTZ_DOWN = 4,
    PTZ_ZOOM_IN = 5,
    PTZ_ZOOM_OUT = 6,
};

// Makes the driver of a protocol row (0..6) for a camera index (its address); null when
// the row has none.
using PTZFactory = std::function<std::unique_ptr<CPTZControl>(int protocolRow, int address)>;
