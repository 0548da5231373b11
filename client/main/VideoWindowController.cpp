/*
 * Answers the video windows and the rotation. Menu states are read fresh from the room's rights,
 * from the host's layout and from the feature controllers. Commands go to the command target, and
 * a closed camera goes to the conference callback. Full-screen requests are posted to the main
 * window as messages, and rotation steps are queued onto the thread of m_queue, so the worker that
 * asks for them never runs them.
 */
#include "client/main/VideoWindowController.h"

#include <QMetaObject>

#include "client/main/DeviceController.h"
#include "client/main/DlgMain.h"
#include "client/main/MediaShareController.h"
#include "client/main/ScreenShareController.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/ICommandTarget.h"
#include "client/panels/Qdlgbase.h"
#include "client/room/Room.h"
#include "client/video/VideoMenu.h"
#include "common/ui/WindowMessageEvent.h"
#include "confmgr/IConfManager.h"

CVideoWindowController::CVideoWindowController(IVideoAreaHost& host, ICommandTarget& commands, IConfNotify& conference,
                                               CRoom& room, CVideoCycle& cycle, const Features& features,
                                               QWidget& window)
    : m_host(host),
      m_commands(commands),
      m_conference(conference),
      m_room(room),
      m_cycle(cycle),
      m_features(features),
      m_window(window)
{}

// Filled again on each call, so the menu shows the state at the moment it opens; all three feature
// pointers must be set, because they are dereferenced without a check.
void CVideoWindowController::FillMenuState(Qdlgbase* window, VideoMenuInput& state)
{
    const ST_LAYOUT_STATE& layout = m_host.LayoutState();
    state.ownUserId = m_room.Members().OwnId();
    const CRoomRights rights = m_room.Rights();
    state.presenterOrChair = rights.MayDirectMembers();
    state.manageRight = rights.MayManage();
    state.rotating = m_cycle.IsRotating(window);
    state.recordRight = rights.MayRecord();
    state.layoutId = layout.bLayoutId;
    state.fullScreenLayout = QDlgMain::IsFullScreenLayout();
    // Only the value 1 counts as hidden.
    state.chatHidden = layout.bChatHidden == 1;
    state.mainDisplay = layout.bMainDisplay;
    state.screenBroadcastState = m_features.screenShare->ScreenBroadcastState();
    state.mediaShareState = m_features.mediaShare->MediaShareState();
}

bool CVideoWindowController::CanManage()
{
    return m_room.Rights().MayManage();
}

void CVideoWindowController::OnWindowCommand(UINT id)
{
    // What the video window leaves undone goes the way of every other command.
    m_commands.OnCommand(id, 0);
}

void CVideoWindowController::CloseVideo(WORD mediaId)
{
    // Both values are passed as 0.
    m_conference.OnRecvVideo(mediaId, 0, 0);
}

void CVideoWindowController::ToggleRotation(Qdlgbase* window)
{
    // A window already in the rotation is taken out; any other window is added.
    if (m_cycle.IsRotating(window))
        m_cycle.RemoveWindow(window);
    else
        m_cycle.AddWindow(window);
}

void CVideoWindowController::RemoveFromRotation(Qdlgbase* window)
{
    m_cycle.RemoveWindow(window);
}

void CVideoWindowController::ShowDeviceParam(WORD mediaId)
{
    m_features.devices->ShowDeviceParam(mediaId);
}

void CVideoWindowController::CameraControl(WORD mediaId, BYTE command)
{
    m_features.devices->CameraControl(mediaId, command);
}

void CVideoWindowController::BeginVideoDrag(Qdlgbase* window)
{
    m_host.BeginVideoDrag(window);
}

void CVideoWindowController::PostFullScreen(WORD mediaId, bool on)
{
    // The media id and the on flag (1 or 0) travel as the message's two parameters.
    PostWindowMessage(&m_window, WM_VIDEO_FULLSCREEN, mediaId, on ? 1 : 0);
}

std::string CVideoWindowController::RecordFolder()
{
    return g_clientSettings.recordPath;
}

void CVideoWindowController::PostRotation()
{
    // With m_queue as the context object, Qt runs the step on m_queue's thread, and drops it if
    // m_queue is destroyed before the step runs.
    QMetaObject::invokeMethod(
        &m_queue, [this] { m_cycle.RotateDue(); }, Qt::QueuedConnection);
}

WORD CVideoWindowController::SwitchWindowMember(Qdlgbase* window, WORD mediaId)
{
    return m_host.SwitchWindowMember(window, mediaId);
}

bool CVideoWindowController::IsRotationVisible(Qdlgbase* window)
{
    // A null window is never visible for rotation.
    return window != nullptr && window->IsVisibleForRotation();
}
