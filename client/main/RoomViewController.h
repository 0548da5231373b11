#pragma once
// The room's view: what the room's rules (CRoom) ask of the window, carried out on the
// member list, the control panel, the information bar, the whiteboard and document list,
// the main media control, the video rotation and the features that end with a member or a
// presenter change. Members coming, going and changing; speech; presenter, chair and room
// mode; the edit right; following the presenter's layout; the own devices. The main frame owns one and
// gives it to its room as the room's IRoomView.
//
// UI thread only.

#include <QObject>

#include "client/main/DeviceController.h"
#include "client/room/IRoomView.h"

class CChatController;
class CDlgControlPanel;
class CDlgFileList;
class CDlgInfoBar;
class CDlgUserList;
class CDlgUserOnlinePopup;
class CDlgWhiteBoard;
class CFileSendController;
class CLayoutSync;
class CMediaShareController;
class CRecordController;
class CRoom;
class CScreenShareController;
class CStatusLines;
class CVideoCycle;
class IConfMediaControl;
class QWidget;

// What the room's view needs of the window.
class IRoomViewHost {
public:
    // The window's panels; null where absent.
    virtual CDlgUserList* UserList() const = 0;
    virtual CDlgControlPanel* ControlPanel() const = 0;
    virtual CDlgInfoBar* InfoBar() const = 0;
    virtual CDlgUserOnlinePopup* OnlinePopup() const = 0;
    virtual CDlgFileList* FileList() const = 0;
    virtual CDlgWhiteBoard* WhiteBoard() const = 0;
    // The media control through which the other members' audio and video arrive; null
    // without media.
    virtual IConfMediaControl* MainMediaControl() const = 0;
    // The camera stops showing: its window emptied, its reception ended.
    virtual void MediaVideoStop(WORD mediaId) = 0;
    // Full-screen video ends, where it is on; the full-screen layout ends too.
    virtual void EndFullScreenVideo() = 0;
    virtual void LeaveFullScreen() = 0;
    // The main display (kShow...).
    virtual int MainDisplay() const = 0;
    virtual void SetMainDisplay(int display) = 0;
    // A presenter's layout state applied; the own one sent to the room (queued).
    virtual void ApplyLayoutState(const BYTE* data, int length) = 0;
    virtual void PostLayoutSync() = 0;
    // The screen-share window's capture frame hidden (TRUE) or restored (FALSE).
    virtual void HideScreenFrame(BOOL hide) = 0;

protected:
    ~IRoomViewHost() = default;
};

class CRoomViewController : public IRoomView, public IDeviceHost {
public:
    // The features a member's leaving or a presenter change ends; all outlive this.
    struct Features {
        CStatusLines* status = nullptr;
        CChatController* chat = nullptr;
        CScreenShareController* screenShare = nullptr;
        CMediaShareController* mediaShare = nullptr;
        CFileSendController* fileSend = nullptr;
        CRecordController* record = nullptr;
    };

    // window: where the member-online pop-up is placed. The room may be built after this
    // (it takes this as its view); it is read only once it calls.
    CRoomViewController(IRoomViewHost& host, CRoom& room, CVideoCycle& cycle, CLayoutSync& layoutSync, QWidget& window);
    CRoomViewController(const CRoomViewController&) = delete;
    CRoomViewController& operator=(const CRoomViewController&) = delete;

    // Before the room calls: the features exist only after the room they register with.
    void AttachFeatures(const Features& features) { m_features = features; }

    // IRoomView.
    void ShowKeyStatus(const char* key) override;
    void ShowKeyStatusAndPrompt(const char* key) override;
    void ShowKeyPrompt(const char* key) override;
    void ShowUserLine(const char* keyA, WORD mediaId, const char* keyB, const char* keyC = nullptr) override;
    void ShowNotice(const char* titleKey, const char* textKey) override;
    void AddMember(const ST_USER_INFO& user) override;
    void RemoveMember(WORD userId) override;
    void UpdateMember(const ST_USER_INFO& user) override;
    void StopMemberCamera(WORD mediaId) override;
    void SetUserSpeakStatus(WORD userId, BYTE status) override;
    void SetUserLeadingStatus(WORD userId, BYTE status) override;
    void SetUserType(WORD userId, BYTE userType) override;
    BYTE ShownSpeakStatus(WORD userId) override;
    void ShowOwnSpeakStatus(BYTE status) override;
    void ShowOwnLeadingStatus(BYTE status) override;
    void ShowOwnUserType(BYTE userType) override;
    void ShowRoomMode(BYTE mode) override;
    void EnableSpeak(bool enable) override;
    void StartRecvAudio(WORD userId, DWORD speakParam) override;
    void StopRecvAudio(WORD userId) override;
    void GrantEditRight(bool edit, bool refresh) override;
    void SetWhiteboardMode(int mode) override;
    int CurrentMainDisplay() const override;
    void ShowOnMainDisplay(int display) override;
    void FollowLayoutState(const BYTE* state) override;
    void SendOwnLayoutState() override;
    void HideScreenFrame(bool hide) override;
    void StopOwnMediaShare() override;
    void StopOwnScreenBroadcast() override;
    void StopViewingShares() override;
    void StopVideoRotation() override;
    void EndFullScreen() override;
    void StopConferenceRecording() override;

    // IDeviceHost.
    void ShowOwnDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                        BYTE audioDevicesCount, BYTE audioDeviceIndex) override;

private:
    // The member-online pop-up and sound for the member who came last.
    void OnMemberOnline();

    IRoomViewHost& m_host;
    CRoom& m_room;
    CVideoCycle& m_cycle;
    CLayoutSync& m_layoutSync;
    QWidget& m_window;
    Features m_features;
    char m_szOnlineName[64] = {};
    QObject m_queue;  // queued calls end with this controller
};
