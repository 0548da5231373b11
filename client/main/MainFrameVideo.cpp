/*
 * Drives members' video in the main frame. It picks the media control for a media id, starts a
 * camera's stream into a video window and stops it, and turns the server's video and broadcast
 * answers into those calls plus member-list and room-line updates. It also swaps a window's member
 * for the rotation step and sends the presenter's layout state. Starting a stream through
 * MediaVideoRecv takes the media id out of the rotation's candidates (m_videoCycle), and
 * MediaVideoStop puts it back.
 */
#include "client/main/MainFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/main/MainFrameShared.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/Qdlgbase.h"
#include "common/TraceLog.h"
#include "media/control/IConfMediaControl.h"

// Video: the media controls by camera, showing and stopping members' cameras in the video
// windows, the server's video answers, the rotation step and the presenter's layout state.

using namespace mainframe;

namespace {
// The receive tag of a camera the rotation shows (in place of the server's answer value).
constexpr DWORD kRotationReceiveTag = 0x524F5441;
}  // namespace

IConfMediaControl* QMainFrame::GetMediaControl(WORD mediaId) const
{
    // A media id is a member id plus a camera index (mediaId % kCamerasPerMember). Ids from this
    // client's own id up to its last camera use the per-camera control at that index; every other
    // id uses the main control. Before login (own id 0) every id goes to the main control, and the
    // returned control may be null.
    const WORD own = GetMyUserID();
    if (own != 0 && mediaId >= own && mediaId < own + kCamerasPerMember)
        return m_pMediaControl[mediaId % kCamerasPerMember];
    return m_pMainMediaControl;
}

int QMainFrame::GetMediaName(WORD mediaId, char* buffer, int size)
{
    // Writes the member's name with "-n" for further cameras, n being the camera index plus one
    // (camera 1 gives "-2", camera 0 no suffix), truncated to size - 1 bytes. Returns the length
    // written, or 0 without a buffer.
    if (buffer == nullptr || size <= 0)
        return 0;
    std::string name = UserName(MemberOfMedia(mediaId));
    if (mediaId % kCamerasPerMember != 0)
        name.append("-").append(std::to_string(mediaId % kCamerasPerMember + 1));
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", name.c_str());
    return static_cast<int>(std::strlen(buffer));
}

WORD QMainFrame::GetClickedUser(int* row) const
{
    return m_pDlgUserList ? m_pDlgUserList->GetClickedUser(row) : 0;
}

void QMainFrame::SetCycleInterval(DWORD milliseconds)
{
    m_videoCycle.SetInterval(milliseconds);
}

BOOL QMainFrame::MediaVideoRecv(WORD mediaId, DWORD receiveTag)
{
    WriteTrace("QMainFrame::MediaVideoRecv 1\r\n");
    // The window is assigned and the id leaves the rotation candidates before the control is
    // checked. A missing own-camera control returns TRUE and a missing main control returns FALSE.
    // Only with a control is the stream started into the window's render target and, once the
    // control has a remote view, shown with the camera caption.
    const int k = mediaId % kCamerasPerMember;
    const WORD member = static_cast<WORD>(mediaId - k);
    Qdlgbase* window = AssignVideoWindow(mediaId, receiveTag);
    // The renderer draws into the window through its render target; no window, no target.
    IVideoRenderTarget* target = window;
    m_videoCycle.RemoveCandidate(mediaId);
    const WORD own = GetMyUserID();
    IConfMediaControl* control = nullptr;
    if (own != 0 && mediaId >= own && mediaId < own + kCamerasPerMember) {
        control = m_pMediaControl[k];
        if (control == nullptr)
            return TRUE;
    } else {
        control = m_pMainMediaControl;
        if (control == nullptr) {
            WriteTrace("QMainFrame::MediaVideoRecv 7\r\n");
            return FALSE;
        }
    }
    WriteTrace("QMainFrame::MediaVideoRecv 2\r\n");
    control->StartRecvVideo(mediaId, receiveTag, target);
    WriteTrace("QMainFrame::MediaVideoRecv 3\r\n");
    IVideoView* view = control->GetVideoRemote(mediaId);
    WriteTrace("QMainFrame::MediaVideoRecv 4\r\n");
    std::string caption = UserName(member);
    if (k > 0)
        caption.append("-").append(std::to_string(k + 1));
    WriteTrace("QMainFrame::MediaVideoRecv 5\r\n");
    if (view)
        SetVideoView(mediaId, caption, view, control);
    WriteTrace("QMainFrame::MediaVideoRecv 6\r\n");
    return TRUE;
}

void QMainFrame::MediaVideoStop(WORD mediaId)
{
    // The control is looked up before the window is released. Media id 0 never reaches
    // StopRecvVideo, but the id goes back to the rotation candidates either way.
    IConfMediaControl* control = GetMediaControl(mediaId);
    ReleaseVideoWindow(mediaId);
    m_videoCycle.AddCandidate(mediaId);
    if (control && mediaId != 0)
        control->StopRecvVideo(mediaId);
}

void QMainFrame::ReleaseAllVideo()
{
    for (Qdlgbase* window : m_pVideoWnd) {
        if (window == nullptr)
            continue;
        // Each non-null window has its member id read and zeroed before MediaVideoStop handles
        // that id; empty slots are skipped.
        const WORD mediaId = window->GetMemberID();
        window->SetMemberID(0);
        MediaVideoStop(mediaId);
    }
}

void QMainFrame::OnRecvVideo(WORD mediaId, WORD result, DWORD value)
{
    // There are three outcomes. A nonzero result is a refusal, shown with a reason key for the
    // three known codes and none otherwise. A zero result with a nonzero value starts receiving,
    // with the value as the receive tag, and the member list marks the camera by whether
    // MediaVideoRecv succeeded. A zero result with a zero value means receiving ended.
    if (result != 0) {
        const char* reason = result == kVideoNoSource        ? "IDS_NOVIDEOSRC"
                             : result == kVideoNoDecoder     ? "IDS_NOVIDEODEC"
                             : result == kVideoNotAuthorised ? "IDS_NOAUTOR"
                                                             : nullptr;
        m_roomView->ShowUserLine("IDS_ACCEPTVIDEO", mediaId, "IDS_VIDEONOOK", reason);
        return;
    }
    if (value != 0) {
        const BOOL ok = MediaVideoRecv(mediaId, value);
        m_roomView->ShowUserLine("IDS_ACCEPTVIDEO", mediaId, "IDS_VIDEOSUC");
        if (m_pDlgUserList)
            m_pDlgUserList->SetRecvVideo(mediaId, ok);
        return;
    }
    MediaVideoStop(mediaId);
    m_roomView->ShowUserLine("IDS_CANCELACCEPT", mediaId, "IDS_VIDEOSUC");
    if (m_pDlgUserList)
        m_pDlgUserList->SetRecvVideo(mediaId, FALSE);
}

void QMainFrame::OnBroadcastVideo(WORD mediaId, WORD result, BYTE state, DWORD value)
{
    if (result != 0) {
        m_roomView->ShowUserLine("IDS_BRO", mediaId, "IDS_VIDEONOOK");
        return;
    }
    // Unlike OnRecvVideo, the list's video state is set from state before branching, and a started
    // broadcast is marked as received even if MediaVideoRecv returns FALSE.
    if (m_pDlgUserList)
        m_pDlgUserList->SetVideoState(mediaId, state);
    if (state != 0) {
        MediaVideoRecv(mediaId, value);
        m_roomView->ShowUserLine("IDS_STARTBRO", mediaId, "IDS_VIDEO");
        if (m_pDlgUserList)
            m_pDlgUserList->SetRecvVideo(mediaId, TRUE);
    } else {
        MediaVideoStop(mediaId);
        m_roomView->ShowUserLine("IDS_STOPBRO", mediaId, "IDS_VIDEO");
        if (m_pDlgUserList)
            m_pDlgUserList->SetRecvVideo(mediaId, FALSE);
    }
}

// ---------------------------------------------------------------- layout state

void QMainFrame::SendLayoutState()
{
    // Only the layout presenter sends. Without a primary screen the height falls back to 768. The
    // chat window's top is clamped at 0 before it is narrowed to a WORD, and with no chat window a
    // null top is sent.
    if (!IsLayoutPresenter())
        return;
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    WORD chatTop = 0;
    if (CDlgChat* chat = Chat())
        chatTop = static_cast<WORD>(std::max(0, chat->geometry().top()));
    m_layoutSync.SendLayoutState(static_cast<WORD>(screen.height()), Chat() ? &chatTop : nullptr);
}

void QMainFrame::SendLayoutStateTo(WORD userId)
{
    if (!IsLayoutPresenter())
        return;
    // The state the members have, brought up to date first.
    SendLayoutState();
    // LastSent is the state SendLayoutState has just produced, so this one member gets what the
    // room was sent.
    const ST_LAYOUT_STATE& state = m_layoutSync.LastSent();
    SendUserData(userId, TD_LAYOUT_STATE, &state, sizeof(state));
}

void QMainFrame::RelayLayoutState(const ST_LAYOUT_STATE& state)
{
    // The state is passed on as received, not rebuilt, with addressee 0, the same addressee the
    // media share's room-wide announcements use.
    SendUserData(0, TD_LAYOUT_STATE, &state, sizeof(state));
}

// ---------------------------------------------------------------- video rotation

WORD QMainFrame::SwitchWindowMember(Qdlgbase* window, WORD mediaId)
{
    if (window == nullptr)
        return 0;
    // Returns the id the rotation should take back: the window's previous member after a switch (0
    // if it showed none), or mediaId itself when no switch is made.
    const WORD previous = window->GetMemberID();
    IConfMediaControl* next = mediaId != 0 ? GetMediaControl(mediaId) : nullptr;
    // Without a member or its media control the window keeps what it shows; the
    // candidate goes back to the rotation for a later step.
    if (next == nullptr)
        return mediaId;
    IConfMediaControl* last = GetMediaControl(previous);
    // The window's member stays 0 while the old stream stops and the new one starts, and is set to
    // mediaId only after StartRecvVideo. Both controls come from GetMediaControl, so an own camera
    // switches on its per-camera control.
    window->SetMemberID(0);
    if (last && previous != 0)
        last->StopRecvVideo(previous);
    IVideoRenderTarget* target = window;
    next->StartRecvVideo(mediaId, kRotationReceiveTag, target);
    window->SetMemberID(mediaId);
    // The window's receive tag is set to the same value the control was started with.
    window->SetRecvTag(kRotationReceiveTag);
    // The slot's new member is written into the layout sync's state before PostLayoutSync is
    // called.
    m_layoutSync.SetSlotMember(window->GetSlotIndex(), mediaId);
    if (IVideoView* view = next->GetVideoRemote(mediaId)) {
        // The caption holds at most 69 bytes plus the terminator; GetMediaName truncates longer
        // names.
        char caption[70] = {};
        GetMediaName(mediaId, caption, sizeof(caption));
        window->SetVideoRemote(view, next);
        window->OnRecVideoDataMsg(caption);
    }
    if (m_pDlgUserList) {
        // The previous member's camera is marked as not received and the new one as received.
        m_pDlgUserList->SetRecvVideo(previous, FALSE);
        m_pDlgUserList->SetRecvVideo(mediaId, TRUE);
    }
    PostLayoutSync();
    return previous;
}
