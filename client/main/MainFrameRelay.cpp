#include "client/main/MainFrame.h"

#include <cstring>
#include <unistd.h>
#include <vector>

#include "client/main/MainFrameShared.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgUserList.h"
#include "common/TraceLog.h"
#include "platform/Process.h"

// Relayed data: the room's table (CRoom) checks each body's length and its sender's right
// and hands what passes to the receivers here, which drive the panels; the senders build
// the bodies this client relays; following the presenter's layout. Screen sharing and the
// media share receive and send their own.

using namespace mainframe;

void QMainFrame::OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length)
{
    m_room.OnTransmitData(target, sender, kind, data, length);
}

// ---------------------------------------------------------------- receivers

void QMainFrame::OnChatText(WORD target, WORD sender, const BYTE* data, WORD length)
{
    if (m_pDlgChat)
        m_pDlgChat->OnRecvChatData(target, sender, data, length);
}

void QMainFrame::OnDeviceParamRequest(WORD sender)
{
    if (m_pDlgDevice)
        m_pDlgDevice->OnHandleGetParam(sender);
}

void QMainFrame::OnDeviceParamAnswer(WORD sender, const BYTE* data, WORD length)
{
    if (m_pDlgDevice)
        m_pDlgDevice->OnHandleRespParam(sender, data, length);
}

void QMainFrame::OnDeviceParamSet(WORD sender, const BYTE* data, WORD length)
{
    if (m_pDlgDevice)
        m_pDlgDevice->OnHandleSetParam(sender, data, length);
}

void QMainFrame::OnCameraControl(int camera, BYTE command)
{
    if (m_pDlgDevice)
        m_pDlgDevice->ControlCamera(camera, command);
}

void QMainFrame::OnFileOffer(BYTE form, const BYTE* data, WORD sender)
{
    if (m_pDlgFileTransfer == nullptr)
        return;
    if (form == 0) {
        ShowCentred(m_pDlgFileTransfer);
        m_pDlgFileTransfer->OnFileOffer(data, sender);
    } else if (form == 1) {
        m_pDlgFileTransfer->OnOfferCancelled(data, sender);
    } else if (form == 2) {
        m_pDlgFileTransfer->OnStartReceive(data, sender);
    }
}

void QMainFrame::OnFileReply(BYTE answer, const char* transferId, WORD sender)
{
    if (m_pDlgFileTransfer == nullptr)
        return;
    ShowCentred(m_pDlgFileTransfer);
    if (answer == 0)
        m_pDlgFileTransfer->OnFileRefused(transferId, sender);
    else if (answer == 1)
        m_pDlgFileTransfer->OnFileAccepted(transferId, sender);
    else if (answer == 2)
        m_pDlgFileTransfer->OnFileStopped(transferId, sender);
}

void QMainFrame::SwitchRoom(WORD sender, const BYTE* data, WORD length)
{
    m_room.OnTransmitData(GetMyUserID(), sender, TD_SWITCH_CONF, data, length);
}

void QMainFrame::OnSwitchRoom(const ST_ROOM_INFO& room)
{
    auto text = [](const char* field, std::size_t size) { return Field(field, size); };
    const std::vector<std::string> args = {std::to_string(::getpid()),
                                           text(room.szRoomIP, sizeof(room.szRoomIP)),
                                           text(room.szRoomID, sizeof(room.szRoomID)),
                                           text(room.szPromptMsg, sizeof(room.szPromptMsg)),
                                           text(room.szUserName, sizeof(room.szUserName)),
                                           "-"};
    std::string line = "\"" + m_strRoomhop + "\"";
    for (const std::string& arg : args)
        line += " \"" + arg + "\"";
    WriteTrace("%s\n", line.c_str());
    // The password ("-") reaches the room-switch program through its standard input, never
    // its command line.
    qv::SpawnOptions options;
    options.stdinData = text(room.szUserPassw, sizeof(room.szUserPassw));
    const int pid = qv::SpawnProcess(m_strRoomhop, args, options);
    if (pid > 0) {
        Release();
        m_bQuitting = TRUE;
        PostWindowMessage(this, WM_CLOSE, 0, 0);
        return;
    }
    m_strText = "调用切换会议程序失败";
    ShowStatusAndPrompt(m_strText);
}

// ---------------------------------------------------------------- the presenter's layout

void QMainFrame::FollowLayoutState(const BYTE* state)
{
    ApplyLayoutState(state, kLayoutStateSize);
}

void QMainFrame::ApplyPendingLayout()
{
    m_room.Layout().ApplyPending();
}

void QMainFrame::ToggleLayoutFollow()
{
    m_room.Layout().Toggle();
}

// ---------------------------------------------------------------- senders

void QMainFrame::SendFileOffer(WORD userId, const char* transferId, const char* fileName, DWORD size, BYTE form)
{
    if (m_pConfManager == nullptr || transferId == nullptr)
        return;
    std::vector<BYTE> body(1 + kTransferIdSize, 0);
    body[0] = form;
    std::strncpy(reinterpret_cast<char*>(body.data() + 1), transferId, kTransferIdSize - 1);
    if (form == 0) {
        std::string name = qv::Utf8ToGbk(fileName ? fileName : "");
        if (name.size() > 255)
            name.resize(255);
        body.resize(kFileOfferHeadSize + name.size(), 0);
        std::memcpy(body.data() + kFileNoticeSize, &size, 4);
        body[kFileOfferNameLengthAt] = static_cast<BYTE>(name.size());
        std::memcpy(body.data() + kFileOfferNameLengthAt + 1, name.data(), name.size());
    }
    m_pConfManager->TransmitData(userId, TD_FILE_OFFER, body.data(), static_cast<DWORD>(body.size()));
}

void QMainFrame::SendFileReply(WORD userId, const char* transferId, BYTE answer)
{
    if (m_pConfManager == nullptr || transferId == nullptr)
        return;
    BYTE body[1 + kTransferIdSize] = {answer};
    std::strncpy(reinterpret_cast<char*>(body + 1), transferId, kTransferIdSize - 1);
    m_pConfManager->TransmitData(userId, TD_FILE_REPLY, body, sizeof(body));
}

// ---------------------------------------------------------------- the features' room access

void QMainFrame::SetRoomPrivateData(WORD offset, const void* data, WORD size)
{
    if (m_pConfManager)
        m_pConfManager->SetConfPrivateData(offset, size, data, 0);
}

void QMainFrame::ClearScreenControlGrants()
{
    if (m_pDlgUserList)
        m_pDlgUserList->ClearScreenControlGrants();
}
