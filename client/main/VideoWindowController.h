#pragma once
// The video windows' host and the video rotation's: what a video window asks (its menu's
// rights and states, the commands it leaves to the window, closing a camera, the camera
// pad and settings, dragging, full screen, the record folder) and the rotation's queued
// steps. The main frame owns one and hands it to every video window and to the rotation;
// the rotation step itself stays the frame's.
//
// UI thread only, except PostRotation (the rotation's worker), which only queues.

#include <QObject>

#include "client/panels/IVideoWindowHost.h"
#include "client/panels/VideoCycle.h"
#include "confmgr/ConfProtocol.h"

class CDeviceController;
class CMediaShareController;
class CRoom;
class CScreenShareController;
class ICommandTarget;
class IConfNotify;
class QWidget;
struct ST_LAYOUT_STATE;

// What the video windows need of the window.
class IVideoAreaHost {
public:
    // The rotation step: shows the camera in the window; returns the one shown before.
    virtual WORD SwitchWindowMember(Qdlgbase* window, WORD mediaId) = 0;
    virtual void BeginVideoDrag(Qdlgbase* window) = 0;
    virtual const ST_LAYOUT_STATE& LayoutState() const = 0;

protected:
    ~IVideoAreaHost() = default;
};

class CVideoWindowController : public IVideoWindowHost, public IVideoCycleHost {
public:
    // The features whose state the windows' menus show; all outlive this.
    struct Features {
        CDeviceController* devices = nullptr;
        CScreenShareController* screenShare = nullptr;
        CMediaShareController* mediaShare = nullptr;
    };

    // commands: where the windows' other commands go; conference: where a closed camera
    // ends as on a video answer of 0; window: where full-screen requests are posted.
    CVideoWindowController(IVideoAreaHost& host, ICommandTarget& commands, IConfNotify& conference, CRoom& room,
                           CVideoCycle& cycle, const Features& features, QWidget& window);
    CVideoWindowController(const CVideoWindowController&) = delete;
    CVideoWindowController& operator=(const CVideoWindowController&) = delete;

    // IVideoWindowHost.
    void FillMenuState(Qdlgbase* window, VideoMenuInput& state) override;
    bool CanManage() override;
    void OnWindowCommand(UINT id) override;
    void CloseVideo(WORD mediaId) override;
    void ToggleRotation(Qdlgbase* window) override;
    void RemoveFromRotation(Qdlgbase* window) override;
    void ShowDeviceParam(WORD mediaId) override;
    void CameraControl(WORD mediaId, BYTE command) override;
    void BeginVideoDrag(Qdlgbase* window) override;
    void PostFullScreen(WORD mediaId, bool on) override;
    std::string RecordFolder() override;

    // IVideoCycleHost.
    void PostRotation() override;
    WORD SwitchWindowMember(Qdlgbase* window, WORD mediaId) override;
    bool IsRotationVisible(Qdlgbase* window) override;

private:
    IVideoAreaHost& m_host;
    ICommandTarget& m_commands;
    IConfNotify& m_conference;
    CRoom& m_room;
    CVideoCycle& m_cycle;
    Features m_features;
    QWidget& m_window;
    QObject m_queue;  // queued rotation steps end with this controller
};
