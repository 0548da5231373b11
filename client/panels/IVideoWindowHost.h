#pragma once
// What a video window asks of the main frame: the room's rights and the arrangement for
// its menu, and the commands it does not carry out itself. Called on the UI thread only.

#include <string>

#include "platform/WinTypes.h"

class Qdlgbase;
class IConfMediaControl;
struct VideoMenuInput;

class IVideoWindowHost {
public:
    // The room's part of the menu state (rights, layout, main display, shares, rotation).
    virtual void FillMenuState(Qdlgbase* window, VideoMenuInput& state) = 0;
    virtual bool CanManage() = 0;
    // A menu command the window does not handle (layouts, full-screen layout, chat, main
    // display): the main dialog's command handling.
    virtual void OnWindowCommand(UINT id) = 0;
    // Close video: the reception of the camera ends as if the server said so.
    virtual void CloseVideo(WORD mediaId) = 0;
    virtual void ToggleRotation(Qdlgbase* window) = 0;
    virtual void RemoveFromRotation(Qdlgbase* window) = 0;
    virtual void ShowDeviceParam(WORD mediaId) = 0;
    virtual void CameraControl(WORD mediaId, BYTE command) = 0;
    virtual void BeginVideoDrag(Qdlgbase* window) = 0;
    // WM_VIDEO_FULLSCREEN to the main window: show this camera alone over the screen (on)
    // or restore the layout.
    virtual void PostFullScreen(WORD mediaId, bool on) = 0;
    // The record folder (recordpath), without a trailing separator.
    virtual std::string RecordFolder() = 0;

protected:
    ~IVideoWindowHost() = default;
};
