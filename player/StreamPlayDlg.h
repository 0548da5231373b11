#pragma once
// The stream host (dialog 171): the window the media-stream playback draws into. It
// never erases its background, except for a stream without video. The streaming library
// calls its IVideoRenderTarget from its own threads: the picture is copied under m_lock
// and a repaint queued; a stream without video is queued to the UI thread likewise.

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "media/video/IVideoRenderTarget.h"

class CStreamPlayDlg : public QWidget, public IVideoRenderTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 171;
    explicit CStreamPlayDlg(QWidget* parent);
    bool HasNoVideo() const { return m_noVideo; }

    void GetClientRect(LONG* width, LONG* height) override;
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                        LONG bottom) override;
    // A stream's window has no renderer of the video engine.
    void OnFirstPicture() override {}
    void OnReceiveRate(int, int) override {}
    void OnStreamTracks(BOOL hasVideo, BOOL hasAudio) override;
    // Pictures shown so far, and the last one.
    int PictureCount() const { return m_pictures.load(); }
    QImage Picture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_noVideo = false;
    std::atomic<int> m_pictures{0};
    std::atomic<LONG> m_width{0};
    std::atomic<LONG> m_height{0};
    std::mutex m_lock;
    QImage m_picture;  // guarded by m_lock
};
