#pragma once
// The player's main window: a borderless skinned window with the caption bar, the video
// area, the control bar and, while nothing plays, the recordings panel. It owns the
// recording reader and the play state.
//
// Threads: everything runs on the UI thread except OnRecord, which the reader calls on its
// own thread: it reads the play state (atomic), feeds the video area and posts the end.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "outside/recfile/QRecReader.h"

class CPlayerCaptionBar;
class CPlayerControlBar;
class CPlayerVideoArea;
class CRecordListPanel;

class CPlayerDlg : public QWidget {
    Q_OBJECT
public:
    enum PlayState { kPlaying = 0, kPaused = 1, kStopped = 2 };
    static constexpr int kCaptionHeight = 49, kControlHeight = 35;
    static constexpr int kMinWidth = 600, kMinHeight = 400, kMinDragHeight = 435;
    static constexpr std::size_t kPathBuffer = 260;
    static constexpr int kPositionMs = 1000;

    explicit CPlayerDlg(std::string startPath, QWidget* parent = nullptr);
    ~CPlayerDlg() override;

    void OpenRecording(const char* path);
    void Play();
    void Pause();
    void Stop();
    void CloseReader();
    void SeekTo(std::uint32_t ms);
    void ToggleMute();
    bool IsMuted() const;
    void ToggleFullScreen(bool on);
    bool IsFullScreen() const { return m_fullScreen; }
    void ToggleMaximise();

    // Reader's thread.
    void OnRecord(WORD type, WORD id, const void* data, WORD length, std::uint32_t timeMs);

    int State() const { return m_state.load(); }
    std::uint32_t Duration() const { return m_duration; }
    std::uint32_t Position() const { return m_position.load(); }
    QRect RestoreRect() const { return m_restoreRect; }
    CPlayerVideoArea* VideoArea() const { return m_videoArea; }
    CPlayerControlBar* ControlBar() const { return m_controlBar; }
    CPlayerCaptionBar* CaptionBar() const { return m_captionBar; }
    CRecordListPanel* RecordList() const { return m_recordList; }
    // The restore rectangle for a work area (right and bottom exclusive).
    static QRect RestoreRectFor(const QRect& workArea);
    // How many sound output devices the media library sees; tests put a stand-in here.
    static void SetSoundDeviceCounter(std::function<int()> counter);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Relayout();
    void OnWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // The end of the recording the reader plays, queued from the reader's thread.
    void OnPlayEnd(QRecReaderHandle reader);
    // Once per run: a playback without a sound device says why it is silent.
    void TellWhenSilent();

    CPlayerCaptionBar* m_captionBar;
    CPlayerVideoArea* m_videoArea;
    CPlayerControlBar* m_controlBar;
    CRecordListPanel* m_recordList;
    QTimer m_positionTimer;

    QRecReaderHandle m_reader = 0;
    std::atomic<int> m_state{kStopped};
    std::uint32_t m_duration = 0;
    std::atomic<std::uint32_t> m_position{0};
    std::string m_startPath;

    bool m_fullScreen = false;
    QRect m_savedRect;
    bool m_maximised = false;
    QRect m_maximiseRestore;
    QRect m_restoreRect;
    int m_captionHeight = kCaptionHeight, m_controlHeight = kControlHeight;
    bool m_childrenCreated = false;
    QPoint m_anchor;
    bool m_silenceTold = false;
};
