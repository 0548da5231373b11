/*
 * Adapts the media engine to IDeviceMedia. SetMediaControls stores up to four control objects and
 * wraps each one's local video stream as a camera. It also wraps the first control's audio stream.
 * The list and name queries call the engine's QVMedia functions afresh on each call. Camera and
 * SetTcpRelay go through HasControl, so an index without a control gets null or nothing.
 */
#include "client/devices/EngineDeviceMedia.h"

#include <cstring>

#include "media/control/IConfMediaControl.h"
#include "media/control/QVMedia.h"

void CEngineDeviceMedia::SetMediaControls(IConfMediaControl* const* controls)
{
    // Each call replaces every wrapper and destroys the previous ones, so pointers returned
    // earlier by Camera or Audio are no longer valid.
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        m_controls[i] = controls ? controls[i] : nullptr;
        CVideoLocal* stream = m_controls[i] ? m_controls[i]->GetVideoLocalStream() : nullptr;
        m_cameras[i] = stream ? std::make_unique<CVideoLocalCamera>(stream) : nullptr;
    }
    // Only control 0 supplies audio; without control 0, Audio() returns null.
    CAudioStream* audio = m_controls[0] ? m_controls[0]->GetAudioStream() : nullptr;
    m_audio = audio ? std::make_unique<CAudioStreamCapture>(audio) : nullptr;
}

ST_DEVICE_LIMITS CEngineDeviceMedia::DeviceLists()
{
    ST_DEVICE_LIMITS lists;
    lists.audioCaptureCount = QVMedia_Audio_GetCapDevicesCount();
    lists.audioPlayCount = QVMedia_Audio_GetPlayDevicesCount();
    const int codecs = QVMedia_Audio_GetCodecCount();
    // Every codec is counted, but only codecs whose name query returns a positive length add their
    // id below.
    lists.audioFormatCount = codecs;
    for (int i = 0; i < codecs; ++i) {
        unsigned char id = 0;
        char name[260] = {};
        if (QVMedia_Audio_GetCodecName(static_cast<unsigned char>(i), &id, name, sizeof(name)) > 0)
            lists.audioCodecIds.push_back(id);
    }
    lists.videoDeviceCount = CameraDeviceCount(QVMedia_Video_GetDevicesCount());
    return lists;
}

ST_DEVICE_NAMES CEngineDeviceMedia::DeviceNames()
{
    ST_DEVICE_NAMES names;
    char name[260];
    // An entry is kept only when the call reported a positive length and wrote a non-empty name.
    // strnlen keeps the copy inside the 260-byte buffer even without a terminator.
    auto take = [&](std::vector<std::string>& list, int length) {
        if (length > 0 && name[0] != '\0')
            list.emplace_back(name, strnlen(name, sizeof(name)));
    };
    for (int i = 0; i < QVMedia_Audio_GetCapDevicesCount(); ++i) {
        // Clearing the first byte before each query keeps a call that writes nothing from reusing
        // the previous device's name.
        name[0] = '\0';
        take(names.audioCapture, QVMedia_Audio_GetCapDeviceName(static_cast<unsigned>(i), name, sizeof(name)));
    }
    for (int i = 0; i < QVMedia_Audio_GetPlayDevicesCount(); ++i) {
        name[0] = '\0';
        take(names.audioPlay, QVMedia_Audio_GetPlayDeviceName(static_cast<unsigned>(i), name, sizeof(name)));
    }
    const int codecs = QVMedia_Audio_GetCodecCount();
    for (int i = 0; i < codecs; ++i) {
        unsigned char id = 0;
        name[0] = '\0';
        if (QVMedia_Audio_GetCodecName(static_cast<unsigned char>(i), &id, name, sizeof(name)) > 0 && name[0])
            names.audioFormats.emplace_back(id, std::string(name, strnlen(name, sizeof(name))));
    }
    // The test-pattern camera is named only when it counts as a camera.
    const int cameras = CameraDeviceCount(QVMedia_Video_GetDevicesCount());
    // With 3 listed devices only indexes 0 and 1 are named. With a single listed device, index 0,
    // the test pattern, is named.
    for (int i = 0; i < cameras; ++i) {
        name[0] = '\0';
        take(names.videoDevices, QVMedia_Video_GetDeviceName(i, name, sizeof(name)));
    }
    for (int i = 0; i < QVMedia_Video_GetEncoderCount(); ++i) {
        name[0] = '\0';
        take(names.encoders, QVMedia_Video_GetEncoderName(i, name, sizeof(name)));
    }
    return names;
}

bool CEngineDeviceMedia::HasControl(int camera)
{
    // The bound matches the four entries of m_controls.
    return camera >= 0 && camera < 4 && m_controls[static_cast<std::size_t>(camera)] != nullptr;
}

ICaptureCamera* CEngineDeviceMedia::Camera(int camera)
{
    // Also null when the control exists but had no local video stream when SetMediaControls ran.
    return HasControl(camera) ? m_cameras[static_cast<std::size_t>(camera)].get() : nullptr;
}

void CEngineDeviceMedia::SetTcpRelay(int camera, BOOL relay)
{
    if (HasControl(camera))
        m_controls[static_cast<std::size_t>(camera)]->SetTcpRelay(relay);
}
