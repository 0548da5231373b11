#pragma once
// A video window (dialog 109): shows one camera of one member (media id = user id +
// camera 0..3, 0 = empty). The media engine's view of that camera (IVideoView) draws the
// picture, with the member's name as caption at (6, 4), through this window's render
// target; until a picture arrives the window paints its placeholder. It carries the
// right-click menu, the camera pad, full screen and the per-window recording.
//
// Threads: everything runs on the UI thread except the IVideoRenderTarget calls, which
// come from a renderer's thread: PresentPicture copies the picture into the back one of
// two pictures, swaps it in under m_pictureLock and asks the UI thread to repaint;
// OnFirstPicture queues the notice to the UI thread. The window stops its view
// (StopRecvVideo, or StopPreview for a view without a control) before it goes away, so no
// renderer calls into a window that is gone.

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "client/panels/PanelWindow.h"
#include "media/video/IVideoRenderTarget.h"

class CDlgCameraCtrl;
class IConfMediaControl;
class IVideoRecorder;
class IVideoView;
class IVideoWindowHost;
class QMenu;

class Qdlgbase : public CPanelWindow, public IVideoRenderTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 109;
    static constexpr int kCaptionX = 6, kCaptionY = 4;
    static constexpr int kMinVisible = 10;

    explicit Qdlgbase(QWidget* parent);
    ~Qdlgbase() override;

    void SetHost(IVideoWindowHost* host) { m_host = host; }
    void SetRecorder(std::unique_ptr<IVideoRecorder> recorder);

    void SetSlotIndex(int index) { m_slot = index; }
    int GetSlotIndex() const { return m_slot; }
    void SetMemberID(WORD mediaId);
    WORD GetMemberID() const { return m_mediaId; }
    void SetRecvTag(DWORD tag) { m_recvTag = tag; }
    DWORD RecvTag() const { return m_recvTag; }
    // The view of the shown camera; control is the media control whose receiver it is
    // (null for a view that is only a preview). Ignored for an empty window or a null view.
    void SetVideoRemote(IVideoView* view, IConfMediaControl* control = nullptr);
    IVideoView* VideoRemote() const { return m_pReceiver; }
    // Restarts reception of the shown camera when no picture has arrived yet; true when
    // it did.
    bool AttachVideo(IConfMediaControl* control);
    // The caption (member name); null empties it.
    void OnRecVideoDataMsg(const char* text);
    const std::string& GetDisplayText() const { return m_displayText; }
    const std::string& Caption() const { return m_displayText; }
    bool IsShowName() const { return m_bShowName; }
    bool HasPicture() const { return m_bPictureArrived; }
    bool IsVisibleForRotation() const { return m_bVisible; }
    bool IsFullScreen() const { return m_bFullScreen; }
    void ClearFullScreen() { m_bFullScreen = false; }

    // Per-window recording into <record folder>/<member name as a safe base name>.
    bool StartRecord();
    bool StopRecord();
    bool IsRecording() const { return m_bRecording; }
    std::string RecordPath() const;

    void OpenCameraPad();
    void CloseCameraPad();
    CDlgCameraCtrl* CameraPad() const;
    // A command of the pad for the camera it steers.
    void OnPadCommand(WORD mediaId, BYTE command);

    // The right-click menu, built anew from the language texts and the current state.
    QMenu* BuildContextMenu();
    // A menu command: the window's own ones here, the rest to the main dialog.
    void OnCommand(UINT id);
    void ReloadSkin();
    // The picture area: the client area less the border and the pad; set on the view.
    void UpdateLayout();
    QRect PictureRect() const { return m_pictureRect; }
    // The pixel sizes of the renderer's stamped caption and of the one the window draws
    // over a shrunk picture.
    static constexpr int kStampPixelSize = 16, kCaptionPixelSize = 12;

    // IVideoRenderTarget (renderer threads).
    void GetClientRect(LONG* width, LONG* height) override;
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                        LONG bottom) override;
    void OnFirstPicture() override;
    void OnReceiveRate(int, int) override {}

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnVideoNotify(UINT message);
    void PaintShrunkCaption(QPainter& painter, const QRect& dest, const QSize& source);
    void ToggleFullScreen();
    void ToggleShowName();
    void StopView();

    IVideoWindowHost* m_host = nullptr;
    QPointer<CDlgCameraCtrl> m_pCameraPad;
    IVideoView* m_pReceiver = nullptr;
    IConfMediaControl* m_pControl = nullptr;
    WORD m_mediaId = 0;
    std::string m_displayText;
    bool m_bShowName = true;
    bool m_bFullScreen = false;
    bool m_bPictureArrived = false;
    int m_slot = 0;
    DWORD m_recvTag = 0;
    bool m_bVisible = true;
    bool m_bRecording = false;
    std::unique_ptr<IVideoRecorder> m_pRecorder;
    QImage m_background;
    QRect m_pictureRect;
    QPointer<QMenu> m_pMenu;

    // The client size for renderer threads.
    std::atomic<LONG> m_clientWidth{0}, m_clientHeight{0};
    std::atomic<bool> m_repaintQueued{false};
    std::mutex m_backLock;  // taken before m_pictureLock
    QImage m_back;          // guarded by m_backLock: the picture the renderer fills next
    std::mutex m_pictureLock;
    QImage m_picture;     // guarded by m_pictureLock: the last picture
    QRect m_pictureDest;  // guarded by m_pictureLock: where it goes
};
