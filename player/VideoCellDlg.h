#pragma once
// One video cell of the player (dialog 109): a recorded member's video, drawn by the play
// control's receiver through this window's render target, with its caption.
//
// Threads: UI thread, except the IVideoRenderTarget calls from the renderer's thread,
// which copy the picture under m_pictureLock and queue a repaint or the message.

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <string>

#include "media/video/IVideoRenderTarget.h"

class IVideoView;

class CVideoCellDlg : public QWidget, public IVideoRenderTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 109;
    static constexpr int kCaptionX = 8, kCaptionY = 5;

    explicit CVideoCellDlg(int slot, QWidget* parent);
    ~CVideoCellDlg() override;

    void SetMember(WORD mediaId);
    WORD GetMember() const { return m_member; }
    void SetVideo(IVideoView* receiver);
    IVideoView* Video() const { return m_receiver; }
    // Null empties the caption.
    void SetCaption(const char* text);
    const std::string& Caption() const { return m_caption; }
    int Slot() const { return m_slot; }
    void SetSlot(int slot) { m_slot = slot; }
    bool IsAttached() const { return m_attached; }
    // Pictures the renderer has given so far.
    int PictureCount() const { return m_pictures.load(); }

    // IVideoRenderTarget (renderer thread).
    void GetClientRect(LONG* width, LONG* height) override;
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                        LONG bottom) override;
    void OnFirstPicture() override;
    void OnReceiveRate(int, int) override {}

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void FitVideo();

    IVideoView* m_receiver = nullptr;
    WORD m_member = 0;
    int m_slot;
    bool m_attached = false;
    std::string m_caption = "Test";
    QImage m_background;

    std::atomic<LONG> m_width{0}, m_height{0};
    std::atomic<int> m_pictures{0};
    std::mutex m_pictureLock;
    QImage m_picture;  // guarded by m_pictureLock
    QRect m_dest;      // guarded by m_pictureLock
};
