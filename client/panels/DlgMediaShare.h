#pragma once
// The media-share window (dialog 353). It owns the client's one media-stream session: the
// presenter opens a local media file here, which plays in the window and goes out as a
// live stream; every other member's window receives that stream and shows it.
//
// The streaming library draws into this window and reports the end of the shared file
// from its own threads: a picture is copied under m_pictureLock and a repaint queued; the
// reports are queued to the UI thread. Everything else runs on the UI thread. The session
// ends (and with it every library thread) before the window goes away.

#include <QImage>
#include <QRect>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "client/panels/PanelWindow.h"
#include "media/video/IVideoRenderTarget.h"
#include "streaming/QVStream.h"

class CSkinButton;
class CSkinSlider;
class CTimerSet;
class IMediaShareHost;
class QMenu;

class CDlgMediaShare : public CPanelWindow, public IVideoRenderTarget, public IMediaFileNotify {
    Q_OBJECT
public:
    static constexpr int kDialogId = 353;
    static constexpr int kPlayId = 1125, kPauseId = 1126, kOpenId = 1128, kQualityId = 1108, kSliderId = 1124,
                         kFullScreenId = 1215;
    static constexpr int kPositionTimer = 1000, kPositionMs = 1000;
    // Re-enables the open button after a file was opened from it.
    static constexpr int kOpenAgainTimer = 1001, kOpenAgainMs = 5000;
    static constexpr int kBarHeight = 21, kVideoBottom = 25;
    // The quality menu's commands, High to Lower.
    static constexpr int kQualityCommands[4] = {32918, 32919, 32920, 32924};

    explicit CDlgMediaShare(QWidget* parent);
    ~CDlgMediaShare() override;

    // The feature this panel belongs to (set right after creation).
    void SetHost(IMediaShareHost* host) { m_pHost = host; }
    IMediaShareHost* Host() const { return m_pHost; }

    BOOL LoginMediaServer(const char* address, WORD port, WORD userId, DWORD password, IStreamNotify* notify);
    BOOL LogoutMediaServer();
    // Lets the presenter choose a file and starts sharing it; FALSE when nothing is shared.
    BOOL OpenMediaFile();
    void CloseMedia();
    BOOL StartRecvMedia(WORD userId, DWORD password);
    BOOL RestartRecvMedia(WORD userId, DWORD password);
    BOOL StopRecvMedia();
    // The stream open now (sent or received) is written to sink while on.
    int SetRecordSink(BOOL on, IRecordMediaSink* sink);
    void SetFullScreen(BOOL on);
    void UpdateLanguage() override;
    void UpdateSkin() override;

    // The quality menu's command (kQualityCommands); the current one does nothing.
    void OnQualityCommand(int command);
    // Opens the quality menu under its button (the menu is returned while it is up).
    void ShowQualityMenu();

    // Chooses the file to share (empty: cancelled); by default the open-file dialog.
    using FileChooser = std::function<std::string(QWidget* parent)>;
    static void SetFileChooser(FileChooser chooser);
    // Sees each picture the library hands the window, on the library's thread, once the
    // window has taken it (tests read what a member's window was given).
    using PictureWatch = std::function<void(const BYTE* rgb32, int width, int height, int stride)>;
    void SetPictureWatch(PictureWatch watch);

    bool IsSending() const { return m_bPlaying; }
    bool IsLoggedIn() const { return m_hStream != nullptr; }
    WORD ReceivedUser() const { return m_recvUser; }
    int Quality() const { return m_quality; }
    int Duration() const { return m_duration; }
    int Position() const { return m_position; }
    bool StreamHasNoVideo() const { return m_noVideo; }
    bool IsFullScreen() const { return m_bFullScreen; }
    CSkinButton* Button(int id) const;
    CSkinSlider* Slider() const { return m_slider; }
    QMenu* QualityMenu() const { return m_qualityMenu; }
    // The position and duration as painted ("%02d:%02d:%02d" and its negative).
    QString PositionText() const;
    QString DurationText() const;
    // Pictures drawn into the window so far.
    int PictureCount() const { return m_pictures.load(); }

    // IVideoRenderTarget (the library's threads).
    void GetClientRect(LONG* width, LONG* height) override;
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                        LONG bottom) override;
    void OnFirstPicture() override {}
    void OnReceiveRate(int, int) override {}
    void OnStreamTracks(BOOL hasVideo, BOOL hasAudio) override;
    // IMediaFileNotify.
    void OnMediaEnd() override;
    void OnMediaTracks(BOOL hasVideo, BOOL hasAudio) override;

    // Timer 1000 (the shown position) and the slider let go; public so a test steps them.
    void OnPositionTimer();
    void OnSliderReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct QualityRow {
        DWORD bitrate;
        DWORD quality;
    };
    void ReadQualities();
    void Relayout();
    void LoadSkin();
    void OnTimer(int id);
    void OnOpenButton();
    // Play (0) or pause (1) from the bar.
    void SetPlayState(int state);
    // The file ended: back to the start and on, so the shared file plays in a loop.
    void RestartFile();
    void SetDurationRange();
    QRect VideoArea() const;
    bool ShowsBar() const { return m_bPlaying || m_bChoosing; }

    IMediaShareHost* m_pHost = nullptr;
    QVSTREAM_HANDLE m_hStream = nullptr;
    bool m_bPlaying = false;
    bool m_bChoosing = false;
    bool m_bFullScreen = false;
    bool m_noVideo = false;
    WORD m_recvUser = 0;
    DWORD m_recvPassword = 0;
    ST_STREAM_OPEN_PARAM m_open;
    int m_duration = 0;
    int m_position = 0;
    int m_quality = 2;
    QualityRow m_qualities[4] = {{250000, 95}, {150000, 85}, {100000, 75}, {70000, 35}};

    CSkinButton* m_play;
    CSkinButton* m_pause;
    CSkinButton* m_openButton;
    CSkinButton* m_qualityButton;
    CSkinButton* m_fullButton;
    CSkinSlider* m_slider;
    QMenu* m_qualityMenu = nullptr;
    // The recording player's control band: the bar's buttons are the player's white glyphs,
    // drawn for that band and pale on the light skin colour.
    QImage m_band;
    CTimerSet* m_timers;

    // What the library's threads read and write.
    std::atomic<LONG> m_areaWidth{0}, m_areaHeight{0};
    std::atomic<int> m_pictures{0};
    std::mutex m_pictureLock;  // guards m_picture, m_pictureRect and m_pictureWatch
    QImage m_picture;
    QRect m_pictureRect;
    PictureWatch m_pictureWatch;
};
