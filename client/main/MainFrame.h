#pragma once
// The client's one conference window object: the main window and the conference client
// base in one. Owns the conference manager (through CConfClient), the media-control
// objects (one per camera), the panels and video windows (through QDlgMain); registers
// the sinks, polls the manager every 50 ms, logs into the room's further servers, and
// tears everything down in one fixed order on leaving, removal, a lost connection or a
// room switch.
//
// The room's state and rules live in CRoom (client/room/), which the frame owns and which
// talks back through IRoomView and IRelayReceiver. The room's view (CRoomViewController)
// turns the room's calls into panel, video and media-control work; the video windows and
// the rotation have their host in CVideoWindowController; status lines, prompts and message
// boxes go through CStatusLines. Chat and notices, camera and device control, file sending,
// recording, screen sharing and media share are feature controllers the frame owns; each
// registers its own relayed kinds. Sinks that other threads call (media, whiteboard,
// document list) only queue a typed call to the UI thread;
// everything else runs on the UI thread.
//
// The implementation is split by concern: MainFrame.cpp (lifecycle and poll),
// MainFrameEvents.cpp (events from other threads), MainFrameMembers.cpp (member, presenter,
// chair and room-mode notifications), MainFrameSpeech.cpp (speech notifications),
// MainFrameRelay.cpp (relayed data), MainFrameVideo.cpp (video and the rotation step),
// MainFrameCommands.cpp (the menus' commands). Recording, screen sharing and the media
// share are controllers the frame owns (RecordController, ScreenShareController,
// MediaShareController).

#include <QMetaObject>
#include <initializer_list>
#include <memory>
#include <string>

#include "client/main/ChatController.h"
#include "client/main/ConfClient.h"
#include "client/main/DeviceController.h"
#include "client/main/DlgMain.h"
#include "client/main/FileSendController.h"
#include "client/main/IShareHost.h"
#include "client/main/MediaShareController.h"
#include "client/main/RecordController.h"
#include "client/main/RoomViewController.h"
#include "client/main/ScreenShareController.h"
#include "client/main/StatusLines.h"
#include "client/main/VideoWindowController.h"
#include "client/room/IRelayReceiver.h"
#include "client/room/Room.h"
#include "common/LangText.h"

class CAudioStream;
class CControlPanelHost;
class CDlgManagePCGroup;
class IConfMediaControl;

class QMainFrame : public QDlgMain,
                   public CConfClient,
                   private IRelayReceiver,
                   private IChatHost,
                   private IFileSendHost,
                   private IShareHost {
    Q_OBJECT
public:
    // The longest one poll tick dispatches before it hands the UI thread back.
    static constexpr std::uint32_t kPollBudgetMs = 30;

    // Builds the conference client base (settings, manager) and the main media control.
    explicit QMainFrame(QWidget* parent = nullptr);
    ~QMainFrame() override;

    // The one main frame of the process (set by the constructor, cleared by the
    // destructor).
    static QMainFrame* Instance();

    // Lifecycle.
    int Init();
    void InitEx() override;
    void DoOnTime() override;
    void Release() override;
    bool IsReleased() const { return m_bHasRelease != 0; }
    bool IsQuitting() const { return m_bQuitting != 0; }
    bool IsKicked() const { return m_bKicked != 0; }

    // The hooks of QDlgMain.
    void PostLayoutSync() override;
    // The presenter's arrangement to the room, when it changed (room mode 1, presenter).
    void SendLayoutState() override;
    // The presenter's layout to a member who just came in.
    void SendLayoutStateTo(WORD userId);
    // The rotation step: shows the camera in the window; returns the one shown before, or
    // the camera itself when it has no media control (it stays a candidate).
    WORD SwitchWindowMember(Qdlgbase* window, WORD mediaId) override;
    void OnPanelsCreated() override;

    // Helpers for the panels.
    void ShowStatusText(const std::string& text) override { m_status->ShowStatusText(text); }
    BOOL HasManageRight() const override;
    BOOL IsLayoutPresenter() const override;
    BOOL IsPresenterOrChair() const;
    BOOL IsOwnPresenter() override;
    IConfMediaControl* GetMediaControl(WORD mediaId) const;
    IConfMediaControl* MainMediaControl() const override { return m_pMainMediaControl; }
    int GetMediaName(WORD mediaId, char* buffer, int size);
    // The member list's clicked member (0 without a list); its broadcast state is
    // QDlgMain::IsVideoBroadcast.
    WORD GetClickedUser(int* row) const;
    void SetCycleInterval(DWORD milliseconds);
    BOOL MediaVideoRecv(WORD mediaId, DWORD receiveTag);
    void MediaVideoStop(WORD mediaId) override;
    void ReleaseAllVideo();
    void ToggleLayoutFollow();
    BOOL IsLayoutFollowPaused() const { return m_room.Layout().IsPaused(); }
    void SetEditRight(BOOL edit, BOOL refresh);
    int LoginAVResult() const { return m_nAVLoginResult; }
    bool IsScreenBroadcasting() const override { return m_pScreenShare->ScreenBroadcastState() != 0; }
    bool IsMediaSharing() const override { return m_pMediaShare->IsSharing(); }

    // The room's state and rules.
    CRoom& Room() { return m_room; }
    // The features.
    CDeviceController& Devices() { return *m_devices; }
    CRecordController& RecordController() { return *m_pRecord; }
    CScreenShareController& ScreenShareController() { return *m_pScreenShare; }
    CMediaShareController& MediaShareController() { return *m_pMediaShare; }

    // Commands of the menus, panels and video windows (MainFrameCommands.cpp).
    void OnCommand(UINT id, UINT code) override;
    // The apply-for-chair dialog, then the request with the password it took.
    void ApplyForChair();
    // Asks, then removes the member clicked last in the member list for five minutes.
    void KickClickedMember();
    // The private chat group dialogs; the manage dialog is held while it is open.
    void CreatePCGroup();
    void ManagePCGroups();
    CDlgManagePCGroup* ManagePCGroupDialog() const { return m_pDlgManagePCGroup; }

    // IConfNotify.
    void OnLockConf(BYTE lockState) override;
    void OnKickUser(WORD leftTime, const char* reason) override;
    void OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length) override;
    void OnRecvVideo(WORD mediaId, WORD result, DWORD value) override;
    void OnBroadcastVideo(WORD mediaId, WORD result, BYTE state, DWORD value) override;
    void OnSpeekStatus(WORD userId, BYTE status, BYTE extra, DWORD value) override;
    void OnObtainChair() override;
    void OnConfMode(BYTE mode) override;
    void OnConfPrivateData(WORD offset, WORD size, const BYTE* data) override;
    void OnUserPrivateData(WORD userId, WORD offset, WORD size, const BYTE* data) override;
    void OnDisconnect() override;
    // IConfUserNotify.
    void OnUserAdd(const ST_USER_INFO* user) override;
    void OnUserRemove(WORD userId, BYTE reason) override;
    void OnUserDeviceInfo(const ST_USER_INFO* user) override;
    void OnUserLeadingStatus(WORD userId, BYTE status, BYTE extra) override;
    void OnUserType(WORD userId, BYTE userType) override;
    // IConfMediaNotify (engine threads: queue only).
    void OnLoginMediaServer(BOOL ok) override;
    void OnLoginStreamServer(BOOL ok) override;
    void OnStartSendVideo(WORD mediaId, BOOL ok) override;
    void OnChangeVideoSize(WORD mediaId, WORD sizeType) override;
    void OnStopSendVideo(WORD mediaId, BOOL ok) override;
    void OnStartSendAudio(BOOL ok) override;
    void OnStopSendAudio(BOOL ok) override;
    // IWBNotify, IFileListNotify (queue only).
    void OnNotify(int code, int value) override;
    void OnError(int code, int value) override;

    // The control panel's host; ConnectControlPanel hands the panel its command target,
    // conference commands and the host.
    void ConnectControlPanel();
    CControlPanelHost& ControlPanelHost() { return *m_pControlPanelHost; }

    // The program that carries out a room switch (Roomhop beside the client).
    void SetRoomSwitchProgram(const std::string& path) { m_strRoomhop = path; }

protected:
    bool CloseWithoutAsking() const override { return m_bQuitting != 0; }
    void RelayLayoutState(const ST_LAYOUT_STATE& state) override;
    void RequestVideo(WORD mediaId, bool on) override { CConfClient::RecvVideo(mediaId, on); }
    void OnConferenceChanged() override;

private:
    // Which own transmission a send report is about.
    enum class SendReport { StartAudio, StartVideo, StopAudio, StopVideo };

    // Typed events, run on the UI thread (other threads queue them with Queue).
    void OnAVLogin(bool ok);
    void OnDataLinkLogin(bool ok);
    void OnSendReport(SendReport what, bool ok);
    void OnDocumentError(int code);
    void OnDataServerLogin(int code);
    // Runs call on the UI thread, after the events queued before it; dropped with the frame.
    template <typename Call>
    void Queue(Call&& call);

    BOOL MediaInit();
    void MediaRelease();
    void WBLogin();
    void WBRelease();
    std::string UserName(WORD userId) override { return m_status->UserName(userId); }
    void ShowStatusAndPrompt(const std::string& text) override { m_status->ShowStatusAndPrompt(text); }

    // IRecordHost (the rest is the main dialog's).
    const ST_CONFERENCE_INFO* RecordedRoom() const override { return m_pConfInfo; }
    IConfMediaControl* MediaControlAt(int index) const override { return m_pMediaControl[index]; }
    // IShareHost.
    const ST_CONFERENCE_INFO* SharedRoom() const override { return m_pConfInfo; }
    const BYTE* RoomPrivateData() const override { return m_pConfPrivateData; }
    void SetRoomPrivateData(WORD offset, const void* data, WORD size) override;
    void ClearScreenControlGrants() override;
    void EndScreenControlGrant(WORD userId) override;
    void ToggleShareFullScreen() override { OnWhiteboardFullScreen(); }

    // IRelayReceiver.
    void OnSwitchRoom(const ST_ROOM_INFO& room) override;

    // IChatHost, IFileSendHost.
    void WriteMarquee(const std::string& text) override { SetMarqueeText(text.c_str(), !text.empty()); }
    void ShowMarquee(const std::string& text) override;
    void ShowPanelCentred(QWidget* panel) override { ShowCentred(panel); }

    // Feature controllers.
    std::unique_ptr<CRoomViewController> m_roomView;  // before the room, which takes it as its view
    std::unique_ptr<CStatusLines> m_status;
    std::unique_ptr<CChatController> m_chat;
    std::unique_ptr<CDeviceController> m_devices;
    std::unique_ptr<CFileSendController> m_fileSend;
    std::unique_ptr<CMediaShareController> m_pMediaShare;
    std::unique_ptr<CRecordController> m_pRecord;
    std::unique_ptr<CScreenShareController> m_pScreenShare;
    std::unique_ptr<CControlPanelHost> m_pControlPanelHost;
    std::unique_ptr<CVideoWindowController> m_videoWindows;
    CRoom m_room;
    IConfMediaControl* m_pMediaControl[4] = {};
    IConfMediaControl* m_pMainMediaControl = nullptr;
    CAudioStream* m_pAudioStream = nullptr;
    void* m_pVideoLocalStream = nullptr;
    int m_nAVLoginResult = 0;
    int m_nAVLoginFailures = 0;  // failed audio/video logins since the last success
    BOOL m_bQuitting = FALSE;
    BOOL m_bKicked = FALSE;
    std::string m_strRoomhop;
    CDlgManagePCGroup* m_pDlgManagePCGroup = nullptr;
    // The manager is never destroyed from inside its own PollRecv (a sink may release).
    bool m_bInPoll = false;
    bool m_bConfReleasePending = false;
};

template <typename Call>
void QMainFrame::Queue(Call&& call)
{
    QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::QueuedConnection);
}
