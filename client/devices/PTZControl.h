#pragma once
// A camera's pan/tilt/zoom driver: the base every driver derives from, with the base's own
// bodies, and the table of the seven camera protocols a camera's configuration names.
// Drivers run on the UI thread (the local pad and relayed camera commands).

#include <functional>
#include <memory>

#include "client/devices/ISerialPort.h"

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
    // Sets up what the driver talks through; 0 when it cannot.
    virtual int Create() { return 1; }
    virtual void SetAddress(int /*address*/) {}

protected:
    int m_nPort = -1;  // the open port, -1 none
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

constexpr int kPTZProtocolCount = 7;
int GetPTZProtocolCount();
// The row's name copied into buffer; its length, 0 for a row of 7 or more or a name that
// does not fit (nothing copied then).
int GetPTZProtocolName(int index, char* buffer, unsigned size);
// The driver of a row, its serial port made by ports (the serial drivers'); null for a row
// of 7 or more or when the driver cannot be set up.
std::unique_ptr<CPTZControl> CreatePTZControl(int protocol, int address, const SerialPortMaker& ports);
// The factory the device configuration uses: real serial ports.
PTZFactory SystemPTZFactory();
