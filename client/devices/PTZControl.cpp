/*
 * Maps a protocol row to its pan/tilt/zoom driver and to its name. The rows' names and ids sit in
 * one table. CreatePTZControl picks the driver by the row's id, sets it up with Create and only
 * then gives it the address. SystemPTZFactory binds real serial ports into that call.
 */
#include "client/devices/PTZControl.h"

#include <cstring>

#include "client/devices/PTZPelcoD.h"
#include "client/devices/PTZSU301P.h"
#include "client/devices/PTZSU320.h"
#include "client/devices/PTZSonyEVI.h"
#include "client/devices/PTZTac.h"
#include "client/devices/PTZVCC50i.h"
#include "client/devices/PTZVideotrecPWT.h"
#include "client/devices/SerialPort.h"

namespace {
struct ST_CAMERA_PROTOCOL {
    int nID;
    char szName[32];
};

constexpr ST_CAMERA_PROTOCOL kProtocols[kPTZProtocolCount] = {
    {0, "SONY_EVI"}, {1, "SU_320"}, {2, "SU_301P"}, {3, "TAC"}, {4, "VIDEOTREC_PWT"}, {5, "PELCO_D"}, {6, "VC_C50i"},
};
}  // namespace

int GetPTZProtocolCount()
{
    return kPTZProtocolCount;
}

int GetPTZProtocolName(int index, char* buffer, unsigned size)
{
    if (index < 0 || index >= kPTZProtocolCount || buffer == nullptr)
        return 0;
    const std::size_t length = std::strlen(kProtocols[index].szName);
    // The name and its NUL must both fit: "TAC" needs a size of at least 4.
    if (length >= size)
        return 0;
    std::memcpy(buffer, kProtocols[index].szName, length + 1);
    return static_cast<int>(length);
}

std::unique_ptr<CPTZControl> CreatePTZControl(int protocol, int address, const SerialPortMaker& ports)
{
    if (protocol < 0 || protocol >= kPTZProtocolCount)
        return nullptr;
    std::unique_ptr<CPTZControl> driver;
    // The driver is chosen by the row's nID, not its position. The SU_320 and SU_301P drivers take
    // no port maker, and any id not listed, here 6, gets the VC_C50i driver.
    switch (kProtocols[protocol].nID) {
    case 0: driver = std::make_unique<CPTZSonyEVI>(ports); break;
    case 1: driver = std::make_unique<CPTZSU320>(); break;
    case 2: driver = std::make_unique<CPTZSU301P>(); break;
    case 3: driver = std::make_unique<CPTZTac>(ports); break;
    case 4: driver = std::make_unique<CPTZVideotrecPWT>(ports); break;
    case 5: driver = std::make_unique<CPTZPelcoD>(ports); break;
    default: driver = std::make_unique<CPTZVCC50i>(ports); break;
    }
    // A driver whose Create fails is destroyed here, and the caller gets null.
    if (!driver->Create())
        return nullptr;
    driver->SetAddress(address);
    return driver;
}

PTZFactory SystemPTZFactory()
{
    return [](int protocol, int address) {
        // Each call of this maker builds a new serial port object.
        return CreatePTZControl(protocol, address, [] { return std::make_unique<CSerialPort>(); });
    };
}
