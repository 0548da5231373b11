/*
 * Runs the player's main window. The constructor builds the caption bar, video area, control bar
 * and recordings panel, sizes the window and opens any start path through the control bar. Opening
 * a file goes Stop, CloseReader, QRecReader_Open and then Play. The reader then calls OnRecord on
 * its own thread, which passes records to the video area and stores the position, and a timer
 * posts that position to the control bar. Stopping swaps the video area for the recordings panel,
 * while Escape and maximise arrive as posted window messages that event handles.
 */
#include "player/PlayerDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QScreen>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/WindowPlace.h"
#include "media/control/QVMedia.h"
#include "player/PlayerCaptionBar.h"
#include "player/PlayerControlBar.h"
#include "player/PlayerMessageBox.h"
#include "player/PlayerMessages.h"
#include "player/PlayerVideoArea.h"
#include "player/RecordListPanel.h"

namespace {

// Callback given to QRecReader_Open with the dialog as context; it forwards every record to
// OnRecord and always returns 1.
int OnReaderRecord(void* context, std::uint16_t type, std::uint16_t id, const void* data, std::uint16_t length,
                   std::uint32_t timeMs)
{
    static_cast<CPlayerDlg*>(context)->OnRecord(type, id, data, length, timeMs);
    return 1;
}

// TellWhenSilent reads the device count through this function; SetSoundDeviceCounter replaces it,
// and an empty function puts this default back.
std::function<int()> g_soundDevices = [] { return QVMedia_Audio_GetPlayDevicesCount(); };

QRect WorkArea()
{
    // Without a primary screen the work area is taken as 1024 by 768 at the origin.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

CPlayerDlg::CPlayerDlg(std::string startPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_captionBar(new CPlayerCaptionBar(this)),
      m_videoArea(new CPlayerVideoArea(this)),
      m_controlBar(new CPlayerControlBar(this, this)),
      m_recordList(new CRecordListPanel(this)),
      m_startPath(std::move(startPath))
{
    setWindowIcon(LoadSkinIcon(128));
    setAcceptDrops(true);
    // The record lists ask the control bar for its folder on each use, so a folder read later is
    // still seen. Both the side panel and the video area's strip open files through the control
    // bar.
    const auto recordPath = [this] { return m_controlBar->GetRecordPath(); };
    const auto open = [this](const std::string& path) { m_controlBar->OpenPath(path); };
    m_recordList->SetSources(recordPath, open);
    m_videoArea->RecordList()->SetSources(recordPath, open);
    m_recordList->Refresh(true);
    connect(m_videoArea, &CPlayerVideoArea::FullScreenRequested, this, [this] { ToggleFullScreen(!m_fullScreen); });
    connect(m_captionBar, &CPlayerCaptionBar::MinimiseClicked, this, &QWidget::showMinimized);
    connect(m_captionBar, &CPlayerCaptionBar::MaximiseClicked, this,
            [this] { PostWindowMessage(this, WM_PLAYER_MAXIMIZE, 0, 0); });
    connect(m_captionBar, &CPlayerCaptionBar::CloseClicked, this, &QWidget::close);

    const QRect work = WorkArea();
    m_restoreRect = RestoreRectFor(work);
    // Beside the demo's clients it opens at its restore size, below their menu bars.
    const QRect beside = SecondaryWindowArea(work, m_restoreRect.size());
    // A null rectangle means no place beside the clients was found, and the window then fills the
    // work area.
    setGeometry(beside.isNull() ? work : beside);
    // Set only now: the setGeometry above triggers resizeEvent, which returns early until this
    // flag is on, and the explicit Relayout then places the children once.
    m_childrenCreated = true;
    Relayout();
    // In place of a global keyboard hook: every key press of the program passes here.
    qApp->installEventFilter(this);
    setWindowTitle(QString::fromStdString(LoadLangString("IDS_PLAYER_TITLE")));
    // m_position is written on the reader's thread; the timer reads it atomically on the UI thread
    // and posts it about once every kPositionMs.
    connect(&m_positionTimer, &QTimer::timeout, this,
            [this] { PostWindowMessage(m_controlBar, WM_PLAY_POSITION, m_position.load(), 0); });
    m_positionTimer.start(kPositionMs);
    if (!m_startPath.empty())
        m_controlBar->OpenPath(m_startPath);
}

CPlayerDlg::~CPlayerDlg()
{
    qApp->removeEventFilter(this);
    // Stop must run before CloseReader: Stop does nothing once m_reader is zero, so the reverse
    // order would leave the play objects and the video area in place.
    Stop();
    CloseReader();
}

QRect CPlayerDlg::RestoreRectFor(const QRect& work)
{
    // Right and bottom are exclusive edges, and a work area too small for 800 by 600 is used
    // whole. Example: (0,0,1920,1080) gives right 1920 and bottom 1080, so the result is
    // (560,240,800,600).
    const int right = work.x() + work.width(), bottom = work.y() + work.height();
    if (right < 800 || bottom < 600)
        return work;
    return QRect((right - 800) / 2, (bottom - 600) / 2, 800, 600);
}

void CPlayerDlg::SetSoundDeviceCounter(std::function<int()> counter)
{
    g_soundDevices = counter ? std::move(counter) : [] { return QVMedia_Audio_GetPlayDevicesCount(); };
}

void CPlayerDlg::TellWhenSilent()
{
    // Once the message has been shown, or while at least one device exists, nothing happens.
    if (m_silenceTold || g_soundDevices() > 0)
        return;
    // Set before the box appears, so later plays in this window never show it again.
    m_silenceTold = true;
    const std::string text = LoadLangString("IDS_PLAYER_NOSOUND");
    WriteTrace("CPlayerDlg::Play: %s\n", text.c_str());
    // Modeless: the playback goes on, without sound.
    auto* box = new CPlayerMessageBox(QString::fromStdString(LoadLangString("IDS_QUVELAN")),
                                      QString::fromStdString(text), 0, CDlgMessageBox::ButtonsOk, nullptr);
    box->Create();
    box->SetModal(false);
}

void CPlayerDlg::OpenRecording(const char* path)
{
    // Same order as the destructor. A null or empty path leaves the player stopped with no reader.
    Stop();
    CloseReader();
    if (path == nullptr || *path == '\0')
        return;
    // The reader takes at most 259 bytes; a longer path is refused, never cut.
    const std::size_t length = std::strlen(path);
    if (length >= kPathBuffer) {
        WriteTrace("CPlayerDlg::OpenRecording: path of %zu bytes refused\n", length);
        return;
    }
    // The path, with its terminating zero, is copied into a local buffer of kPathBuffer bytes
    // before it goes to the reader.
    char buffer[kPathBuffer];
    std::memcpy(buffer, path, length + 1);
    m_reader = QRecReader_Open(buffer, OnReaderRecord, this);
    WriteTrace("CPlayerDlg::OpenRecording %s: %s\n", buffer, m_reader != 0 ? "opened" : "not opened");
    // After a failed open m_reader stays zero, so Play below returns at once.
    if (m_reader != 0)
        QRecReader_GetDuration(m_reader, &m_duration);
    m_controlBar->ResetPosition();
    Play();
}

void CPlayerDlg::Play()
{
    if (m_reader == 0)
        return;
    // From stopped, fresh play objects are built. The state format is info[0] from
    // QRecReader_GetInfo, or 1 when that call fails.
    if (m_state == kStopped) {
        m_videoArea->CreatePlayObjects(0);
        int info[83] = {};
        m_videoArea->SetStateFormat(QRecReader_GetInfo(m_reader, info) != 0 ? info[0] : 1);
        // The state turns to playing before QRecReader_Play because OnRecord drops every record
        // that arrives in any other state.
        m_state = kPlaying;
        QRecReader_Play(m_reader);
        m_videoArea->show();
        m_recordList->hide();
        TellWhenSilent();
        return;
    }
    // From paused, the state queue is reopened before the reader resumes, so its command records
    // can take buffers again.
    m_videoArea->ResumeQueue();
    m_state = kPlaying;
    QRecReader_Play(m_reader);
}

void CPlayerDlg::Pause()
{
    if (m_reader == 0 || m_state != kPlaying)
        return;
    // The state changes and the queue stops before the reader is paused. This makes OnRecord drop
    // further records and releases a reader thread waiting for a state buffer.
    m_state = kPaused;
    m_videoArea->StopQueue();
    QRecReader_Pause(m_reader);
}

void CPlayerDlg::Stop()
{
    if (m_reader == 0)
        return;
    // Only a running playback is torn down. The state goes to stopped first so OnRecord ignores
    // records, then the recordings list is refreshed and shown, and the play objects are destroyed
    // after the video area is hidden.
    if (m_state != kStopped) {
        m_state = kStopped;
        m_videoArea->StopQueue();
        QRecReader_Pause(m_reader);
        m_recordList->Refresh(true);
        m_recordList->show();
        m_videoArea->hide();
        m_videoArea->DestroyPlayObjects();
    }
    // Duration and position are cleared even when already stopped, and the control bar repaints.
    m_duration = 0;
    m_position = 0;
    m_controlBar->update();
}

void CPlayerDlg::CloseReader()
{
    if (m_reader == 0)
        return;
    QRecReader_Close(m_reader);
    m_reader = 0;
}

void CPlayerDlg::SeekTo(std::uint32_t ms)
{
    if (m_reader == 0)
        return;
    // Chat lines shown or queued from before the jump are discarded.
    QRecReader_Seek(m_reader, ms);
    m_videoArea->ClearChat();
}

void CPlayerDlg::ToggleMute()
{
    m_videoArea->SetMuted(!m_videoArea->IsMuted());
}

bool CPlayerDlg::IsMuted() const
{
    return m_videoArea->IsMuted();
}

void CPlayerDlg::OnRecord(WORD type, WORD id, const void* data, WORD length, std::uint32_t timeMs)
{
    // Type 0 marks the end of the recording; Stop must not run on the reader's thread, so the end
    // is queued to the UI thread.
    if (type == 0) {
        // Tagged with the reader, so an end that arrives after another file was opened is
        // not taken for that file's.
        QMetaObject::invokeMethod(
            this, [this, reader = m_reader] { OnPlayEnd(reader); }, Qt::QueuedConnection);
        return;
    }
    // Records that arrive while paused or stopped are dropped.
    if (m_state.load() != kPlaying)
        return;
    m_videoArea->DispatchRecord(type, id, data, length);
    m_position = timeMs;
}

void CPlayerDlg::OnPlayEnd(QRecReaderHandle reader)
{
    // An end from a reader that has since been closed or replaced is ignored.
    if (reader == m_reader)
        Stop();
}

void CPlayerDlg::ToggleFullScreen(bool on)
{
    m_controlBar->SetFullScreenTip(m_fullScreen);
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    if (on) {
        // The windowed rectangle is saved, and the window then takes the primary screen's whole
        // geometry, not just the work area.
        m_savedRect = geometry();
        const QScreen* screen = QGuiApplication::primaryScreen();
        setGeometry(screen != nullptr ? screen->geometry() : geometry());
    } else {
        setGeometry(m_savedRect);
    }
    // Heights of zero make Relayout hide both bars and give the video area the whole window.
    m_captionHeight = on ? 0 : kCaptionHeight;
    m_controlHeight = on ? 0 : kControlHeight;
    Relayout();
}

void CPlayerDlg::ToggleMaximise()
{
    // Maximise keeps its own saved rectangle, separate from full screen. Without a primary screen
    // the flag still flips but the size stays.
    m_maximised = !m_maximised;
    if (!m_maximised) {
        setGeometry(m_maximiseRestore);
        return;
    }
    m_maximiseRestore = geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr)
        setGeometry(screen->geometry());
}

void CPlayerDlg::Relayout()
{
    if (!m_childrenCreated)
        return;
    // Caption at the top, controls at the bottom, the video area between them and the recordings
    // panel as a strip on the left. Example: 800 by 600 with both bars gives a middle band of 600
    // - 35 - 49 = 516 pixels starting at y 49.
    const int w = width(), h = height();
    m_captionBar->setGeometry(0, 0, w, m_captionHeight);
    m_captionBar->setVisible(m_captionHeight > 0);
    m_controlBar->setGeometry(0, h - m_controlHeight, w, m_controlHeight);
    m_controlBar->setVisible(m_controlHeight > 0);
    const int middle = h - m_controlHeight - m_captionHeight;
    m_videoArea->setGeometry(0, m_captionHeight, w, middle);
    m_recordList->setGeometry(0, m_captionHeight, CLayoutGeometry::kStripWidth, middle);
    // Only one of the video area and the recordings panel is visible, chosen by whether the state
    // is stopped.
    m_videoArea->setVisible(m_state != kStopped);
    m_recordList->setVisible(m_state == kStopped);
}

bool CPlayerDlg::event(QEvent* event)
{
    if (event->type() == CWindowMessageEvent::EventType()) {
        auto* message = static_cast<CWindowMessageEvent*>(event);
        OnWindowMessage(message->Message(), message->WParam(), message->LParam());
        return true;
    }
    return QWidget::event(event);
}

void CPlayerDlg::OnWindowMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_KEY_HOOK:
        // Escape leaves full screen only when the window is not minimised; wParam 2 and kKeyEscape
        // are what eventFilter posts.
        if (wParam == 2 && lParam == kKeyEscape && m_fullScreen && !isMinimized())
            ToggleFullScreen(false);
        break;
    case WM_PLAYER_MAXIMIZE: ToggleMaximise(); break;
    default: break;
    }
}

bool CPlayerDlg::eventFilter(QObject*, QEvent* event)
{
    // Sees key presses for every object in the application. A non-repeated Escape is posted rather
    // than handled, and returning false lets the key still reach its target.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        PostWindowMessage(this, WM_KEY_HOOK, 2, kKeyEscape);
    return false;
}

void CPlayerDlg::resizeEvent(QResizeEvent*)
{
    if (!m_childrenCreated)
        return;
    // A window shrunk below 600 by 400 is reset to that size, centred on the work area's size, and
    // the resulting resize lays it out. Example: a 1024 by 768 work area gives (212,184,600,400).
    if (width() < kMinWidth || height() < kMinHeight) {
        const QRect work = WorkArea();
        setGeometry((work.width() - kMinWidth) / 2, (work.height() - kMinHeight) / 2, kMinWidth, kMinHeight);
        return;
    }
    Relayout();
}

void CPlayerDlg::closeEvent(QCloseEvent* event)
{
    Stop();
    CloseReader();
    event->accept();
}

void CPlayerDlg::changeEvent(QEvent* event)
{
    // The video area's overlays are hidden while minimised and shown again on restore.
    if (event->type() == QEvent::WindowStateChange)
        m_videoArea->ShowOverlays(!isMinimized());
    QWidget::changeEvent(event);
}

void CPlayerDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void CPlayerDlg::mousePressEvent(QMouseEvent* event)
{
    m_anchor = event->globalPosition().toPoint();
}

void CPlayerDlg::mouseMoveEvent(QMouseEvent* event)
{
    // Drags the frameless window by the mouse's travel since the last event; this needs the left
    // button and is off in full screen.
    if (!(event->buttons() & Qt::LeftButton) || m_fullScreen)
        return;
    const QPoint now = event->globalPosition().toPoint();
    move(pos() + now - m_anchor);
    m_anchor = now;
}

void CPlayerDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted here; dropEvent then opens only a local file.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CPlayerDlg::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first dropped file is opened.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        m_controlBar->OpenPath(urls.first().toLocalFile().toStdString());
}
