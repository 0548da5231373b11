#include "client/panels/DlgDevice.h"

#include <vector>

#include "client/main/IConfCommand.h"
#include "common/TraceLog.h"

namespace {
constexpr WORD kRespParamKind = 260;
constexpr int kRespParamSize = 2849;
constexpr int kSetParamSize = 87;
}  // namespace

CDlgDevice::CDlgDevice(QWidget* parent) : CPanelWindow(kDialogId, parent) {}

void CDlgDevice::SetMediaControls(IConfMediaControl** controls)
{
    for (int i = 0; i < 4; ++i)
        m_pControls[i] = controls ? controls[i] : nullptr;
}

void CDlgDevice::StartAVCapture(BOOL* audioOk, BOOL* videoOk)
{
    m_bCapturing = true;
    if (audioOk)
        *audioOk = FALSE;
    if (videoOk)
        *videoOk = FALSE;
}

void CDlgDevice::ShowDeviceParam(WORD mediaId)
{
    WriteTrace("CDlgDevice::ShowDeviceParam %d\n", mediaId);
}

void CDlgDevice::OnHandleGetParam(WORD sender)
{
    if (m_pCommand == nullptr) {
        WriteTrace("CDlgDevice::OnHandleGetParam no command interface\n");
        return;
    }
    // The settings record of a client without capture devices: all zero.
    std::vector<BYTE> answer(kRespParamSize, 0);
    m_pCommand->SendUserData(sender, kRespParamKind, answer.data(), kRespParamSize);
    ++m_paramAnswers;
}

void CDlgDevice::OnHandleRespParam(const BYTE* data, int length)
{
    if (data == nullptr || length != kRespParamSize) {
        WriteTrace("CDlgDevice::OnHandleRespParam length %d ignored\n", length);
        return;
    }
}

void CDlgDevice::OnHandleSetParam(const BYTE* data, int length)
{
    if (data == nullptr || length != kSetParamSize) {
        WriteTrace("CDlgDevice::OnHandleSetParam length %d ignored\n", length);
        return;
    }
    ++m_setParams;
}

void CDlgDevice::ControlCamera(int camera, BYTE command)
{
    // No pan/tilt/zoom driver is attached.
    WriteTrace("CDlgDevice::ControlCamera %d %d\n", camera, command);
    ++m_cameraCommands;
}

void CDlgDevice::DelayChangeVideoSize(WORD mediaId, int sizeType)
{
    WriteTrace("CDlgDevice::DelayChangeVideoSize %d %d\n", mediaId, sizeType);
}
