#pragma once
// Stand-ins for what a video window talks to: the engine's view of a camera, the media
// control that hands it out, the main frame as the window's host and a recorder; and a
// test-pattern picture in RGB32 with a caption, as a renderer would present it.

#include <QImage>
#include <string>
#include <vector>

#include "client/panels/IVideoRecorder.h"
#include "client/panels/IVideoWindowHost.h"
#include "client/video/VideoMenu.h"
#include "media/control/IConfMediaControl.h"
#include "media/video/IVideoFrameSink.h"
#include "media/video/IVideoRenderTarget.h"
#include "media/video/IVideoView.h"

namespace videotest {

class FakeView : public IVideoView {
public:
    BOOL StartPreview(IVideoRenderTarget*) override { return TRUE; }
    void StopPreview() override { ++stops; }
    int SetPreviewPos(const VIDEO_RECT* rect) override
    {
        position = *rect;
        return 1;
    }
    void Redraw() override {}
    BOOL Snapshot(const char*) override { return FALSE; }
    void SetDrawTextAt(const char* text, int x, int y, BOOL show) override
    {
        caption = text;
        captionX = x;
        captionY = y;
        captionShown = show != 0;
        ++captionCalls;
    }
    BOOL SetFrameSink(void* user, IVideoFrameSink* s) override
    {
        sinkUser = user;
        sink = s;
        return TRUE;
    }
    BOOL GetFrameFormat(BITMAPINFOHEADER* format) override
    {
        format->biWidth = 320;
        format->biHeight = 240;
        format->biBitCount = 32;
        return TRUE;
    }
    void EnableRender(BOOL) override {}
    void SetDrawText(const char*, BOOL) override {}
    BOOL AddLogo(const char*, int, int, BOOL) override { return FALSE; }
    BOOL SetLogo(const char*, int, BOOL) override { return FALSE; }

    VIDEO_RECT position{};
    std::string caption;
    int captionX = 0, captionY = 0, captionCalls = 0, stops = 0;
    bool captionShown = false;
    void* sinkUser = nullptr;
    IVideoFrameSink* sink = nullptr;
};

class FakeControl : public IConfMediaControl {
public:
    BOOL Init() override { return TRUE; }
    void Uninit() override {}
    void SetNotify(IConfMediaNotify*) override {}
    CAudioStream* GetAudioStream() override { return nullptr; }
    CVideoLocal* GetVideoLocalStream() override { return nullptr; }
    IVideoView* GetVideoRemote(WORD) override { return &view; }
    BOOL LoginMediaServer(WORD, const char*, WORD, DWORD) override { return TRUE; }
    BOOL LogoutMediaServer() override { return TRUE; }
    BOOL SetTcpRelay(BOOL) override { return TRUE; }
    BOOL StartRecvAudio(WORD, DWORD) override { return TRUE; }
    BOOL StopRecvAudio(WORD) override { return TRUE; }
    BOOL StartRecvVideo(WORD mediaId, DWORD tag, IVideoRenderTarget* window) override
    {
        log += "start " + std::to_string(mediaId) + " tag " + std::to_string(tag) + ";";
        target = window;
        return TRUE;
    }
    BOOL StopRecvVideo(WORD mediaId) override
    {
        log += "stop " + std::to_string(mediaId) + ";";
        return TRUE;
    }
    BOOL SetRender(WORD, BOOL) override { return TRUE; }
    void SetRecordSink(BOOL, IRecordAVSink*) override {}
    void EnableSpeak(BOOL) override {}
    void CloseSocket() override {}
    BOOL IsReady() override { return TRUE; }

    FakeView view;
    std::string log;
    IVideoRenderTarget* target = nullptr;
};

class FakeHost : public IVideoWindowHost {
public:
    void FillMenuState(Qdlgbase*, VideoMenuInput& state) override { state = room; }
    bool CanManage() override { return room.manageRight; }
    void OnWindowCommand(UINT id) override { log += "command " + std::to_string(id) + ";"; }
    void CloseVideo(WORD mediaId) override { log += "close " + std::to_string(mediaId) + ";"; }
    void ToggleRotation(Qdlgbase*) override { log += "rotation;"; }
    void RemoveFromRotation(Qdlgbase*) override { log += "unrotate;"; }
    void ShowDeviceParam(WORD mediaId) override { log += "param " + std::to_string(mediaId) + ";"; }
    void CameraControl(WORD mediaId, BYTE command) override
    {
        log += "camera " + std::to_string(mediaId) + " " + std::to_string(command) + ";";
    }
    void BeginVideoDrag(Qdlgbase*) override { log += "drag;"; }
    void PostFullScreen(WORD mediaId, bool on) override
    {
        log += "full " + std::to_string(mediaId) + (on ? " on;" : " off;");
    }
    std::string RecordFolder() override { return folder; }

    VideoMenuInput room;
    std::string folder;
    std::string log;
};

class FakeRecorder : public IVideoRecorder, public IVideoFrameSink {
public:
    explicit FakeRecorder(std::vector<std::string>* starts) : m_starts(starts) {}
    bool Start(const BITMAPINFOHEADER&, const std::string& folder) override
    {
        m_starts->push_back(folder);
        return true;
    }
    void Stop() override { m_starts->push_back("stop"); }
    IVideoFrameSink* Sink() override { return this; }
    void OnVideoFrame(void*, int, int, const BYTE*, int) override {}

private:
    std::vector<std::string>* m_starts;
};

// A test-pattern frame of the given size as RGB32, with the caption drawn at (6, 4) the
// way the engine's renderer draws it.
QImage PatternPicture(int width, int height, std::uint32_t frame, const std::string& caption);

// Presents the picture to the target from a thread of its own (as a renderer does),
// scaled to the target's whole client area, and posts the first-picture message.
void PresentFromRenderer(IVideoRenderTarget* target, const QImage& picture);

}  // namespace videotest
