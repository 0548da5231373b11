#pragma once
// Screen sharing: the presenter's screen broadcast (announced with TD_SCREEN_BROADCAST and
// the room's private record, viewed by the others in the screen-share window), the grant
// to steer it (TD_SCREEN_CONTROL_RIGHT), and remote assistance (TD_REMOTE_CONTROL_REQUEST
// and _REPLY, carried out by the remote-assistance window). It holds the broadcast's state
// once. The screen session's reports arrive on its threads and are queued to the UI thread
// as typed calls; everything else runs on the UI thread.

#include <QObject>
#include <QPointer>

#include "client/main/IShareHost.h"
#include "client/panels/IRemoteControlHost.h"
#include "client/room/ScreenRelay.h"
#include "outside/screen/IRemoteControlNotify.h"

class CDlgRemoteControl;
class CDlgScreenShare;
class CRoom;
class IConfCommand;

class CScreenShareController final : public IRemoteControlHost,
                                     public IRemoteControlNotify,
                                     private IScreenRelayReceiver {
public:
    // Registers screen sharing's relayed kinds on the room's table.
    CScreenShareController(IShareHost& host, IConfCommand& command, CRoom& room);
    ~CScreenShareController();
    CScreenShareController(const CScreenShareController&) = delete;
    CScreenShareController& operator=(const CScreenShareController&) = delete;

    void AttachPanels(CDlgScreenShare* screenShare, CDlgRemoteControl* remoteControl);
    // The screen server: logged in with the room's other servers, out at release.
    void Login();
    void Logout();
    // The own broadcast: announced once the window sends; FALSE when it cannot send.
    BOOL StartScreenBroadcast();
    void StopScreenBroadcast();
    // 0 none, 1 this client broadcasts, 2 another member's broadcast is viewed.
    int ScreenBroadcastState() const { return m_state; }
    // A presenter change: another member's broadcast is no longer viewed.
    void StopViewing();
    // The room's broadcast record changed (arrived 0) or a member came: a newcomer who is
    // logged in and views nothing follows the record once it names the presenter.
    void FollowRoomRecord(WORD arrived = 0);
    // Remote assistance ends (release), or ends when its peer left the room.
    void EndAssistance();
    void OnMemberLeft(WORD userId);
    // 0 none, 1 the own screen is shared, 2 another member's is viewed.
    int AssistanceState() const;
    void SendScreenControlRight(WORD userId, BYTE grant);

    // IRemoteControlHost.
    void SendRemoteControlRequest(WORD userId, BYTE value) override;
    void SendRemoteControlReply(WORD userId, BYTE answer) override;
    void ShowStatusText(const std::string& text) override { m_host.ShowStatusText(text); }
    // IRemoteControlNotify: the screen-share window's session (its threads).
    void OnLogin(int result) override;
    void OnLogout(int value) override;
    void OnLinkStatus(int status, int value) override;
    void OnControlStatus(int status, int value) override;

private:
    // IScreenRelayReceiver.
    void OnScreenBroadcast(const ShareAnnouncement& announcement) override;
    void OnScreenControlRight(BYTE grant) override;
    void OnRemoteControlRequest(WORD sender, BYTE value) override;
    void OnRemoteControlReply(WORD sender, BYTE answer, DWORD password) override;
    // The session's reports on the UI thread.
    void OnServerLogin(int result);
    void OnViewLink(int status);
    void OnSendStatus(int status, int value);
    void StartViewing(const ShareAnnouncement& share);
    template <typename Call>
    void Queue(Call&& call);
    std::string SenderName(WORD sender);

    IShareHost& m_host;
    IConfCommand& m_command;
    CRoom& m_room;
    CScreenRelay m_relay;
    QPointer<CDlgScreenShare> m_screenShare;
    QPointer<CDlgRemoteControl> m_remoteControl;
    BYTE m_state = 0;
    bool m_loggedIn = false;        // into the screen server, since its first report
    ShareAnnouncement m_announced;  // a broadcast announced before the session could view it
    QObject m_context;
};
