/*
 * Drives local capture from two copies of ST_DEVICE_CONFIG: m_config is what is running and m_edit
 * is what the settings dialog or a received record asks for. LoadConfig fills both from the ini.
 * StartAVCapture starts audio and cameras from m_config, reads each started camera's input and
 * size tables and builds its camera-control driver. ApplyConfig then pushes only the fields of
 * m_edit that differ from m_config and adopts m_edit. Results are kept in m_audioState and
 * m_videoMask and reported to the view, and StopAVCapture stops the audio and the cameras counted
 * in bVideoCount.
 */
#include "client/devices/DeviceCapture.h"

#include <algorithm>
#include <cstring>

#include "common/TraceLog.h"
#include "platform/Clock.h"

CDeviceCapture::CDeviceCapture(IDeviceMedia& media, IDeviceView& view, CDeviceConfigIni& ini, BYTE& tcpSetting)
    : m_media(media), m_view(view), m_ini(ini), m_tcpSetting(tcpSetting), m_wait(qv::SleepMs)
{}

CDeviceCapture::~CDeviceCapture() = default;

void CDeviceCapture::LoadConfig()
{
    // The program's current TCP setting is the default for UseTCP when the ini lacks it.
    m_config = m_ini.Load(m_media.DeviceLists(), m_tcpSetting);
    m_edit = m_config;
}

int CDeviceCapture::FecParam(BYTE highLost) const
{
    // A nonzero bHighLost uses the ini's FECLevel, which Load defaults to 3; zero always sends 2.
    return highLost ? m_ini.FecLevel() : 2;
}

void CDeviceCapture::SetAudioParam(ICaptureAudio& audio, DWORD id, int value)
{
    // The value is a local copy, so the pointer handed to SetParam stays valid for the call.
    audio.SetParam(id, &value);
}

BOOL CDeviceCapture::StartCamera(ICaptureCamera& stream, int camera, const ST_CAMERA_CONFIG& c, int width, int height)
{
    // The maximum bit-rate is sent as the level's value, not its index; a level outside
    // 0..LevelCount() becomes 0.
    return stream.StartCapture(camera, c.bCodec, c.bEncodeMode, c.bFrameRate, c.bSecondQuality, c.wSecondBitRate,
                               c.bFirstQuality, c.wFirstBitRate, m_ini.LevelValue(c.wMaxBitrate), width, height);
}

void CDeviceCapture::ReadTables(ICaptureCamera& stream, int camera)
{
    auto& inputs = m_inputs[static_cast<std::size_t>(camera)];
    auto& sizes = m_sizes[static_cast<std::size_t>(camera)];
    inputs.clear();
    sizes.clear();
    // At most kMaxInputs names and kMaxSizes sizes are kept per camera.
    const int inputCount = std::min(stream.GetInputCount(), kMaxInputs);
    for (int i = 0; i < inputCount; ++i) {
        char name[260] = {};
        const int length = stream.GetInputName(i, name, sizeof(name));
        // A negative length gives an empty name, and a length above 259 is cut to the buffer.
        inputs.emplace_back(name, static_cast<std::size_t>(std::clamp(length, 0, 259)));
    }
    const int sizeCount = std::min(stream.GetSizeCount(), kMaxSizes);
    for (int i = 0; i < sizeCount; ++i) {
        int size[2] = {};
        // A size the camera reports with a negative result is skipped, so indexes in m_sizes can
        // differ from the camera's own.
        if (stream.GetSize(i, size) >= 0)
            sizes.push_back(SizeText(size[0], size[1]));
    }
}

void CDeviceCapture::MakeDriver(int camera, const ST_CAMERA_CONFIG& c)
{
    auto& driver = m_drivers[static_cast<std::size_t>(camera)];
    // The old driver is released first, so a camera whose new settings have no port or type ends
    // up with none.
    driver.reset();
    if (c.bCameraType == 0 || c.bCommPort == 0 || !m_ptzFactory)
        return;
    // Camera type n selects protocol n-1; for example type 2 asks the factory for protocol 1.
    driver = m_ptzFactory(c.bCameraType - 1, camera);
    if (driver)
        driver->OpenPort(c.bCommPort);
}

void CDeviceCapture::StartAVCapture(BYTE* audioOut, BYTE* maskOut)
{
    WriteTrace("CDlgDevice::StartAVCapture 1\n");
    BYTE audioOk = 0;
    BYTE mask = 0;
    if (ICaptureAudio* audio = m_media.Audio()) {
        const ST_DEVICE_CONFIG& c = m_config;
        // Audio parameters are set even when capture did not start, and playback is started after
        // them.
        audioOk = audio->StartCapture(c.bAudioCapture) ? 1 : 0;
        SetAudioParam(*audio, kAudioParamCodec, c.bAudioFormatID);
        SetAudioParam(*audio, kAudioParamNoiseSuppression, c.bANS);
        SetAudioParam(*audio, kAudioParamEchoCancel, c.bAEC);
        SetAudioParam(*audio, kAudioParamAutoGain, c.bAGC);
        SetAudioParam(*audio, kAudioParamFecLevel, FecParam(c.bHighLost));
        SetAudioParam(*audio, kAudioParamSilence, c.bVAD);
        SetAudioParam(*audio, kAudioParamAutoVolume, c.bAutoVolume);
        SetAudioParam(*audio, kAudioParamLocalPlay, c.bLocalPlay);
        if (!audio->StartPlay(c.bAudioPlayer)) {
            WriteTrace("启动出错\n");
            WriteTrace("初始化音频播放设备失败\n");
        }
    }

    // Every table is cleared, so cameras that do not start keep empty input and size lists.
    for (auto& table : m_inputs)
        table.clear();
    for (auto& table : m_sizes)
        table.clear();
    const int devices = m_media.DeviceLists().videoDeviceCount;
    int camera = 0;
    // The loop ends at the first camera the engine does not control, and the index reached becomes
    // bVideoCount even if some cameras were skipped or failed.
    for (; camera < devices && camera < kMaxCameras && m_media.HasControl(camera); ++camera) {
        ICaptureCamera* stream = m_media.Camera(camera);
        if (stream == nullptr)
            continue;
        ST_CAMERA_CONFIG& c = m_config.camera[camera];
        int width = 0, height = 0;
        SizeFromList(m_sizes[static_cast<std::size_t>(camera)], c.bSize, &width, &height);
        BOOL started = StartCamera(*stream, camera, c, width, height);
        // Each fallback size is tried in turn after a wait, and bSize of the running configuration
        // records the fallback index that was tried.
        for (int i = 0; !started && i < static_cast<int>(std::size(kFallbackSizes)); ++i) {
            m_wait(kFallbackWaitMs);
            c.bSize = static_cast<BYTE>(i);
            started = StartCamera(*stream, camera, c, kFallbackSizes[i].width, kFallbackSizes[i].height);
        }
        // The input is selected whether or not the camera started.
        stream->SelectInput(c.bInput);
        if (!started)
            continue;
        mask = static_cast<BYTE>(mask | (1u << camera));
        ReadTables(*stream, camera);
        const ST_ENCODE_MODE mode = EncodeModeFor(c.bNetStatus);
        stream->SetEncodeMode(mode.bFEC, mode.k, mode.m);
        MakeDriver(camera, c);
    }
    // m_edit is copied after the loop, so fallback sizes and the new count appear in the edit copy
    // as well.
    m_config.bVideoCount = static_cast<BYTE>(camera);
    m_edit = m_config;
    m_audioState = audioOk;
    m_videoMask = mask;
    if (audioOut)
        *audioOut = audioOk;
    if (maskOut)
        *maskOut = mask;
    m_view.SetLocalDevices(mask, audioOk, static_cast<BYTE>(camera), 0,
                           static_cast<BYTE>(m_media.DeviceLists().audioFormatCount), 0);
    WriteTrace("CDlgDevice::StartAVCapture 10\n");
}

void CDeviceCapture::StopAVCapture()
{
    WriteTrace("CDlgDevice::StopAVCapture 1,%u\n", qv::GetTickCount());
    if (ICaptureAudio* audio = m_media.Audio()) {
        audio->StopCapture();
        WriteTrace("CDlgDevice::StopAVCapture 2,%u\n", qv::GetTickCount());
        // Audio capture is stopped before playback; m_audioState is left as it was.
        audio->StopPlay();
    }
    WriteTrace("CDlgDevice::StopAVCapture 3,%u\n", qv::GetTickCount());
    // Only the cameras counted in bVideoCount are stopped, and the loop ends at the first one
    // without engine control.
    for (int i = 0; i < m_config.bVideoCount && i < kMaxCameras && m_media.HasControl(i); ++i) {
        WriteTrace("CDlgDevice::StopAVCapture 4 i = %d,TS = %u\n", i, qv::GetTickCount());
        if (ICaptureCamera* stream = m_media.Camera(i))
            stream->StopCapture();
        WriteTrace("CDlgDevice::StopAVCapture 5 i = %d,TS = %u\n", i, qv::GetTickCount());
        m_drivers[static_cast<std::size_t>(i)].reset();
        WriteTrace("CDlgDevice::StopAVCapture 6 i = %d,TS = %u\n", i, qv::GetTickCount());
    }
    m_videoMask = 0;
    WriteTrace("CDlgDevice::StopAVCapture 7,%u\n", qv::GetTickCount());
}

BOOL CDeviceCapture::ApplyCameraConfig(int camera)
{
    ICaptureCamera* stream = m_media.Camera(camera);
    if (stream == nullptr)
        return FALSE;
    // With no restart, the result is whether the camera is running now; for example, with
    // m_videoMask 0b0101, camera 2 gives 1 and camera 1 gives 0.
    BOOL result = (m_videoMask >> camera) & 1;
    ST_CAMERA_CONFIG& now = m_edit.camera[camera];
    const ST_CAMERA_CONFIG& was = m_config.camera[camera];
    // The level's quality and bit-rate values are reloaded into the edit copy first, so they
    // follow its codec and level even when nothing below restarts.
    m_ini.LoadLevelValues(now);
    // Only these seven fields restart capture; the others are applied in place below.
    if (now.bSize != was.bSize || now.bCodec != was.bCodec || now.bEncodeMode != was.bEncodeMode ||
        now.bLevelSelect != was.bLevelSelect || now.bFrameRate != was.bFrameRate ||
        now.bKeyInterval != was.bKeyInterval || now.wMaxBitrate != was.wMaxBitrate) {
        int width = 0, height = 0;
        SizeFromList(m_sizes[static_cast<std::size_t>(camera)], now.bSize, &width, &height);
        result = StartCamera(*stream, camera, now, width, height);
    }
    stream->SelectInput(now.bInput);
    // A camera that is not running gets no encode mode or driver change.
    if (!result)
        return FALSE;
    if (now.bNetStatus != was.bNetStatus) {
        const ST_ENCODE_MODE mode = EncodeModeFor(now.bNetStatus);
        stream->SetEncodeMode(mode.bFEC, mode.k, mode.m);
    }
    if (now.bCommPort != was.bCommPort || now.bCameraType != was.bCameraType)
        MakeDriver(camera, now);
    return result;
}

void CDeviceCapture::ApplyConfig()
{
    ST_DEVICE_CONFIG& e = m_edit;
    if (e.bUseTCP != m_tcpSetting) {
        // Media 0 is always switched; the other cameras are switched only under engine control,
        // and the shared setting is updated afterwards.
        m_media.SetTcpRelay(0, e.bUseTCP);
        for (int i = 1; i < e.bVideoCount && i < kMaxCameras; ++i) {
            if (m_media.HasControl(i))
                m_media.SetTcpRelay(i, e.bUseTCP);
        }
        m_tcpSetting = e.bUseTCP;
    }

    BYTE audioState = m_audioState;
    if (ICaptureAudio* audio = m_media.Audio()) {
        const ST_DEVICE_CONFIG& c = m_config;
        if (e.bAudioCapture != c.bAudioCapture) {
            audio->StopCapture();
            // Only audio capture changes the reported audio state; the result of restarting
            // playback is not kept.
            audioState = audio->StartCapture(e.bAudioCapture) ? 1 : 0;
        }
        if (e.bAudioPlayer != c.bAudioPlayer) {
            audio->StopPlay();
            audio->StartPlay(e.bAudioPlayer);
        }
        if (e.bAudioFormatID != c.bAudioFormatID)
            SetAudioParam(*audio, kAudioParamCodec, e.bAudioFormatID);
        if (e.bANS != c.bANS)
            SetAudioParam(*audio, kAudioParamNoiseSuppression, e.bANS);
        if (e.bAEC != c.bAEC)
            SetAudioParam(*audio, kAudioParamEchoCancel, e.bAEC);
        if (e.bAGC != c.bAGC)
            SetAudioParam(*audio, kAudioParamAutoGain, e.bAGC);
        if (e.bHighLost != c.bHighLost)
            SetAudioParam(*audio, kAudioParamFecLevel, FecParam(e.bHighLost));
        if (e.bVAD != c.bVAD)
            SetAudioParam(*audio, kAudioParamSilence, e.bVAD);
        if (e.bAutoVolume != c.bAutoVolume)
            SetAudioParam(*audio, kAudioParamAutoVolume, e.bAutoVolume);
        if (e.bLocalPlay != c.bLocalPlay)
            SetAudioParam(*audio, kAudioParamLocalPlay, e.bLocalPlay);
    }

    BYTE mask = m_videoMask;
    for (int i = 0; i < e.bVideoCount && i < kMaxCameras; ++i) {
        if (!m_media.HasControl(i))
            continue;
        if (ApplyCameraConfig(i)) {
            mask = static_cast<BYTE>(mask | (1u << i));
        } else {
            mask = static_cast<BYTE>(mask & ~(1u << i));
            // The failure is reported under the member's own id plus the camera index; for
            // example, id 100 and camera 1 give 101.
            m_view.ReportVideoFailure(static_cast<WORD>(m_ownUserId + i));
        }
    }
    // The no-camera notice appears only when the last running camera is lost, not when none was
    // running.
    if (mask == 0 && m_videoMask != 0)
        m_view.ShowNoCameraLeft();
    if (mask != m_videoMask || audioState != m_audioState) {
        m_videoMask = mask;
        m_audioState = audioState;
        m_view.SetLocalDevices(mask, audioState, 255, 255, 255, 255);
    }
    // The record is packed, so the byte comparison sees every field and no padding.
    if (std::memcmp(&m_edit, &m_config, sizeof(m_config)) != 0) {
        m_config = m_edit;
        m_changed = true;
    }
}

void CDeviceCapture::ApplyReceived(const ST_DEVICE_CONFIG& config)
{
    m_edit = config;
    // The received record is held to the device lists and the ini's level count before any of it
    // is applied.
    ClampDeviceConfig(m_edit, m_ini.Limits(m_media.DeviceLists()));
    ApplyConfig();
    // The record is saved at most once, and the changed flag is cleared even if it was set before
    // this call.
    if (m_changed) {
        SaveConfig();
        m_changed = false;
    }
}

void CDeviceCapture::ControlCamera(int camera, BYTE command)
{
    // The camera byte of TD_CAMERA_CONTROL comes from another member.
    if (camera < 0 || camera >= kMaxCameras)
        return;
    CPTZControl* driver = m_drivers[static_cast<std::size_t>(camera)].get();
    if (driver == nullptr)
        return;
    switch (command) {
    case PTZ_LEFT: driver->Left(); break;
    case PTZ_RIGHT: driver->Right(); break;
    case PTZ_UP: driver->Up(); break;
    case PTZ_DOWN: driver->Down(); break;
    case PTZ_ZOOM_IN: driver->ZoomIn(); break;
    case PTZ_ZOOM_OUT: driver->ZoomOut(); break;
    // Any command byte not listed stops the camera.
    default: driver->Stop(); break;
    }
}

void CDeviceCapture::ChangeVideoSize(WORD mediaId, int sizeType)
{
    // The low two bits choose the camera; for example, mediaId 6 selects camera 2.
    if (ICaptureCamera* stream = m_media.Camera(mediaId & 3))
        stream->SetVideoWidth(static_cast<BYTE>(sizeType));
}
