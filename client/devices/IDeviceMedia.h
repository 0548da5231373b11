#pragma once
// The media engine as the device configuration sees it: the device lists and, per camera,
// the media-control object's streams. Called on the UI thread only. The objects returned
// stay valid until the media controls are handed in anew.

#include "client/devices/ICaptureAudio.h"
#include "client/devices/ICaptureCamera.h"
#include "client/devices/DeviceParamAnswer.h"
#include "client/devices/DeviceRules.h"

class IDeviceMedia {
public:
    virtual ~IDeviceMedia() = default;
    // The device counts and codec ids; videoDeviceCount counts cameras (CameraDeviceCount).
    virtual ST_DEVICE_LIMITS DeviceLists() = 0;
    // The engine's device, encoder and audio format names in its order, empty names left
    // out; the cameras' inputs and sizes are not the engine's lists and stay empty.
    virtual ST_DEVICE_NAMES DeviceNames() = 0;
    virtual bool HasControl(int camera) = 0;
    // The audio stream of the first media control; null without one.
    virtual ICaptureAudio* Audio() = 0;
    // Camera i's local video stream; null without media control i or its stream.
    virtual ICaptureCamera* Camera(int camera) = 0;
    // On media control i, when it exists.
    virtual void SetTcpRelay(int camera, BOOL relay) = 0;
};
