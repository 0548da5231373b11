#pragma once
// The client's one conference window object: the main window and the conference client
// base in one. Owns the conference manager (through CConfClient), the media-control
// objects (one per camera), the panels and video windows (through QDlgMain); registers
// the sinks, polls the manager every 50 ms, logs into the room's further servers, and
// tears everything down in one fixed order on leaving, removal, a lost connection or a
// room switch.
//
// Sinks that other threads call (media, whiteboard, document list, remote control, media
// stream) only post WM_CONF_EVENT; everything else runs on the UI thread.

#include <initializer_list>
#include <string>

#include "client/main/ConfClient.h"
#include "client/main/DlgMain.h"

class IConfMediaControl;

// Relayed-data kinds.
enum : WORD {
    TD_CHAT_TEXT = 257,
    // TD_LAYOUT_STATE = 258 comes with the conference manager's protocol header.
    TD_GET_PARAM = 259,
    TD_RESP_PARAM = 260,
    TD_SET_PARAM = 261,
    TD_CAMERA_CONTROL = 263,
    TD_SCREEN_BROADCAST = 264,
    TD_MEDIA_SHARE = 266,
    TD_SCREEN_CONTROL_RIGHT = 267,
    TD_REMOTE_CONTROL_REQUEST = 268,
    TD_REMOTE_CONTROL_REPLY = 269,
    TD_FILE_OFFER = 270,
    TD_FILE_REPLY = 271,
    TD_SWITCH_CONF = 272,
    TD_PRIVATE_SPEEK = 274,
    TD_PRIVATE_GROUP_JOIN = 275,
    TD_PRIVATE_GROUP_LEAVE = 276,
};

constexpr int kLayoutStateSize = 56;
constexpr int kRespDeviceParamSize = 2849;
constexpr int kSetDeviceParamSize = 87;
constexpr int kTransferIdSize = 37;

#pragma pack(push, 1)
struct ST_ROOM_INFO {
    char szRoomName[64];
    char szRoomIP[256];
    char szRoomID[64];
    char szUserName[64];
    char szUserPassw[64];
    char szPromptMsg[256];
};
#pragma pack(pop)
static_assert(sizeof(ST_ROOM_INFO) == 768);

class QMainFrame : public QDlgMain, public CConfClient {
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

    // WM_CONF_EVENT dispatch and the hooks of QDlgMain.
    void OnConfEvent(UINT code, LPARAM argument) override;
    void OnLeadingChanged(WORD userId, BYTE status) override;
    void PostLayoutSync();
    void OnPanelsCreated() override;

    // Helpers for the panels.
    void ShowStatusText(const std::string& text);
    void ShowUserStatusText(const std::string& format, WORD mediaId);
    int ShowMessageBox(const std::string& titleKey, const std::string& textKey, int seconds);
    BOOL HasManageRight() const override;
    BOOL IsLayoutPresenter() const;
    BOOL IsPresenterOrChair() const;
    BOOL IsOwnPresenter();
    IConfMediaControl* GetMediaControl(WORD mediaId) const;
    IConfMediaControl* MainMediaControl() const { return m_pMainMediaControl; }
    int GetMediaName(WORD mediaId, char* buffer, int size);
    // The member list's clicked member (0 without a list) and broadcast state.
    WORD GetClickedUser(int* row) const;
    BOOL IsVideoBroadcast(WORD mediaId) const;
    void SetCycleInterval(DWORD milliseconds);
    void SetLocalDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount,
                         BYTE videoDeviceIndex, BYTE audioDevicesCount, BYTE audioDeviceIndex);
    void CameraControl(WORD mediaId, BYTE command);
    BOOL MediaVideoRecv(WORD mediaId, DWORD receiveTag);
    void MediaVideoStop(WORD mediaId);
    void ReleaseAllVideo();
    void ToggleLayoutFollow();
    BOOL IsLayoutFollowPaused() const { return m_bLayoutFollowPaused; }
    void SetEditRight(BOOL edit, BOOL refresh);
    int LoginAVResult() const { return m_nAVLoginResult; }
    BOOL IsDataLinkReady() const { return m_bDataLinkReady; }
    int ScreenBroadcastState() const { return m_bScreenBroadcast; }
    int MediaShareState() const { return m_bMediaShare; }

    // Relayed data: senders.
    void SendScreenControlRight(WORD userId, BYTE grant);
    void SendRemoteControlRequest(WORD userId, BYTE value);
    void SendRemoteControlReply(WORD userId, BYTE answer);
    void SendFileOffer(WORD userId, const char* transferId, const char* fileName, DWORD size,
                       BYTE form);
    void SendFileReply(WORD userId, const char* transferId, BYTE answer);
    BOOL StartScreenBroadcast();
    void StopScreenBroadcast();
    BOOL StartMediaShare();
    void StopMediaShare();
    void JoinPrivateGroup(WORD userId, DWORD groupId);
    void DismissPrivateGroup(DWORD groupId);
    void StopAllSpeech();
    // Relayed data: receivers.
    void ApplyPendingLayout();
    void OnPrivateGroupJoin();
    void OnPrivateSpeek(const BYTE* data, WORD length);
    void LeavePrivateGroup();
    void RestorePublicSpeech();
    void StartGroupAudio(DWORD groupId);
    void StopGroupAudio(DWORD groupId);
    int CountGroupMembers(DWORD groupId);
    int CountOwnGroupMembers();
    void SwitchRoom(WORD sender, const BYTE* data, WORD length);
    // Conference recording comes with the recording panel; nothing runs here yet.
    int StopRecordConf();

    // IConfNotify.
    void OnLockConf(BYTE lockState) override;
    void OnKickUser(WORD leftTime, const char* reason) override;
    void OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data,
                        WORD length) override;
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
    // IConfMediaNotify (engine threads: post only).
    void OnLoginMediaServer(BOOL ok) override;
    void OnLoginStreamServer(BOOL ok) override;
    void OnStartSendVideo(WORD mediaId, BOOL ok) override;
    void OnChangeVideoSize(WORD mediaId, WORD sizeType) override;
    void OnStopSendVideo(WORD mediaId, BOOL ok) override;
    void OnStartSendAudio(BOOL ok) override;
    void OnStopSendAudio(BOOL ok) override;
    // IWBNotify, IFileListNotify, IRemoteControlNotify, IStreamNotify (post only).
    void OnNotify(int code, int value) override;
    void OnError(int code, int value) override;
    void OnLogin(int result) override;
    void OnLogout(int value) override;
    void OnLinkStatus(int status, int value) override;
    void OnControlStatus(int status, int value) override;
    void OnNetEvent(int event, int value) override;

    // The program that carries out a room switch (Roomhop beside the client).
    void SetRoomSwitchProgram(const std::string& path) { m_strRoomhop = path; }

protected:
    bool CloseWithoutAsking() const override { return m_bQuitting != 0; }

private:
    BOOL MediaInit();
    void MediaRelease();
    void RCLogin();
    void WBLogin();
    void WBRelease();
    void MediaStreamLogin();
    void MediaStreamLogout();
    void ScreenShareLogout();
    void CreateSharePanels();
    void Post(UINT code, LPARAM argument);
    void OnMediaStreamEvent(int event);
    void OnPublicSpeech(WORD userId, BYTE status, BYTE extra, DWORD value);
    void OnPrivateSpeech(WORD userId, BYTE status, DWORD value);
    void SetGroupAudio(DWORD groupId, bool start);
    void HandleRemoteControlReply(WORD sender, const BYTE* data, WORD length);
    std::string UserName(WORD userId);
    // "[A] %s(%d) [B]" or "[A] %s(%d) [B]:[C]" from the language texts of the keys.
    static std::string UserFormat(const char* keyA, const char* keyB, const char* keyC = nullptr);
    void ShowUserLine(const char* keyA, WORD mediaId, const char* keyB, const char* keyC = nullptr);
    void ShowStatusAndPrompt(const std::string& text);
    // A status whose failure the engine keeps retrying: the first failure of a run is shown
    // saying so, the repeats only go to the trace, and the next success says it recovered.
    void ShowRetriedStatus(bool ok, const char* okKey, const char* failKey, int& failures);
    BYTE OwnUserType();
    void SetSpeakParam(WORD userId, DWORD value);
    DWORD SpeakParam(const ST_USER_INFO& user) const;
    static DWORD GroupOf(const BYTE* privateData);
    static DWORD PrevGroupOf(const BYTE* privateData);

    IConfMediaControl* m_pMediaControl[4] = {};
    IConfMediaControl* m_pMainMediaControl = nullptr;
    void* m_pAudioStream = nullptr;
    void* m_pVideoLocalStream = nullptr;
    int m_nAVLoginResult = 0;
    int m_nAVLoginFailures = 0;  // failed audio/video logins since the last success
    BOOL m_bDataLinkReady = FALSE;
    DWORD m_bHasVideo = 0;
    DWORD m_bHasAudio = 0;
    BYTE m_bVideoDevicesCount = 0;
    BYTE m_bVideoDeviceIndex = 0;
    BYTE m_bAudioDevicesCount = 0;
    BYTE m_bAudioDeviceIndex = 0;
    BOOL m_bQuitting = FALSE;
    BYTE m_bScreenBroadcast = 0;
    BOOL m_bLayoutFollowPaused = FALSE;
    std::string m_strText;
    char m_szUserName[64] = {};
    BOOL m_bKicked = FALSE;
    BYTE m_bMediaShare = 0;
    char m_szOnlineName[64] = {};
    std::string m_strRoomhop;
    // The manager is never destroyed from inside its own PollRecv (a sink may release).
    bool m_bInPoll = false;
    bool m_bConfReleasePending = false;
};

// Fills a language text's "%s" / "%d" / "%u" / "%x" places in order with args; "%%" is
// one "%". Texts from files are never handed to printf.
std::string FormatLang(const std::string& format, std::initializer_list<std::string> args);
