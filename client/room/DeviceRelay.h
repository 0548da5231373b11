#pragma once
// The device feature's relayed kinds: a member asks for our device settings
// (TD_GET_PARAM), a member's answer (TD_RESP_PARAM, 2,849 bytes), the chair's new settings
// for ours (TD_SET_PARAM, 87 bytes) and a camera command (TD_CAMERA_CONTROL). The table
// checks the lengths, that only the chair sets and that only the chair or the presenter
// asks for our settings or steers a camera; the settings records are read by the device
// configuration, which owns their layout. Qt-free.
//
// Called on the UI thread only (inside the conference manager's poll).

#include <span>

#include "client/room/RelayTable.h"
#include "client/room/RoomRules.h"

struct DeviceParamAnswer {
    WORD sender = 0;
    std::span<const BYTE, kRespDeviceParamSize> body;
};

struct DeviceParamSet {
    WORD sender = 0;
    std::span<const BYTE, kSetDeviceParamSize> body;
};

// TD_CAMERA_CONTROL: {byte camera 0..3, byte pan/tilt/zoom command}, read as signed bytes.
struct CameraCommand {
    WORD sender = 0;
    int camera = 0;
    BYTE command = 0;
};

class IDeviceRelayReceiver {
public:
    virtual void OnDeviceParamRequest(WORD sender) = 0;
    // Whether this answer was asked for is the receiver's to decide.
    virtual void OnDeviceParamAnswer(const DeviceParamAnswer& answer) = 0;
    virtual void OnDeviceParamSet(const DeviceParamSet& settings) = 0;
    virtual void OnCameraControl(const CameraCommand& command) = 0;

protected:
    ~IDeviceRelayReceiver() = default;
};

// The receiver must outlive the table's use of it.
void RegisterDeviceRelay(CRelayTable& table, IDeviceRelayReceiver& receiver);
