#include "client/main/MainFrame.h"

#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgUserList.h"
#include "media/control/IConfMediaControl.h"

// Speech and private groups: the room (CRoom, CPrivateGroups) decides who is heard; the
// frame carries it out on the main media control and shows it in the member list and on
// the control panel.

void QMainFrame::OnSpeekStatus(WORD userId, BYTE status, BYTE extra, DWORD value)
{
    m_room.OnSpeekStatus(userId, status, extra, value);
}

void QMainFrame::StopAllSpeech()
{
    m_room.StopAllSpeech();
}

// ---------------------------------------------------------------- private groups

int QMainFrame::CountGroupMembers(DWORD groupId)
{
    return m_room.Groups().CountMembers(groupId);
}

int QMainFrame::CountOwnGroupMembers()
{
    return m_room.Groups().CountOwnMembers();
}

void QMainFrame::JoinPrivateGroup(WORD userId, DWORD groupId)
{
    m_room.Groups().Join(userId, groupId);
}

void QMainFrame::DismissPrivateGroup(DWORD groupId)
{
    m_room.Groups().Dismiss(groupId);
}

void QMainFrame::OnPrivateGroupJoin()
{
    m_room.Groups().OnJoined();
}

void QMainFrame::StopGroupAudio(DWORD groupId)
{
    m_room.Groups().StopAudio(groupId);
}

void QMainFrame::StartGroupAudio(DWORD groupId)
{
    m_room.Groups().StartAudio(groupId);
}

void QMainFrame::LeavePrivateGroup()
{
    m_room.Groups().Leave();
}

void QMainFrame::RestorePublicSpeech()
{
    m_room.Groups().RestorePublicSpeech();
}

void QMainFrame::OnPrivateSpeek(const BYTE* data, WORD length)
{
    m_room.OnTransmitData(GetMyUserID(), 0, TD_PRIVATE_SPEEK, data, length);
}

// ---------------------------------------------------------------- the room's view

void QMainFrame::SetUserSpeakStatus(WORD userId, BYTE status)
{
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserSpeakStatus(userId, status);
}

BYTE QMainFrame::ShownSpeakStatus(WORD userId)
{
    return m_pDlgUserList ? m_pDlgUserList->GetUserSpeakStatus(userId) : kSpeakNone;
}

void QMainFrame::ShowOwnSpeakStatus(BYTE status)
{
    if (m_pDlgControl)
        m_pDlgControl->SetSpeakState(status);
}

void QMainFrame::EnableSpeak(bool enable)
{
    if (m_pMainMediaControl)
        m_pMainMediaControl->EnableSpeak(enable ? TRUE : FALSE);
}

void QMainFrame::StartRecvAudio(WORD userId, DWORD speakParam)
{
    if (m_pMainMediaControl)
        m_pMainMediaControl->StartRecvAudio(userId, speakParam);
}

void QMainFrame::StopRecvAudio(WORD userId)
{
    if (m_pMainMediaControl)
        m_pMainMediaControl->StopRecvAudio(userId);
}
