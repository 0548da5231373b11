#pragma once
// The stream host (dialog 171): the window the media-stream playback draws into. It
// never erases its background, except for a stream without video.

#include <QWidget>

class CStreamPlayDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 171;
    // wParam of WM_STREAM_TRACKS for a stream without video.
    static constexpr unsigned kNoVideo = 0x6000;
    explicit CStreamPlayDlg(QWidget* parent);
    void OnStreamTracks(unsigned tracks);
    bool HasNoVideo() const { return m_noVideo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_noVideo = false;
};
