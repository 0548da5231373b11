/*
 * Runs the media-share window: one streaming-library session per window, a presenter path that
 * opens a local file and plays and streams it, and a receiver path that shows pictures from other
 * members. The bar's controls call SetPlayState, OnOpenButton, ShowQualityMenu and
 * OnSliderReleased, and these drive the library through m_open.state. Relayout keeps the bar and
 * the video rectangle in step with ShowsBar(). The library's threads deliver pictures through
 * PresentPicture under m_pictureLock and read the area through atomics. Their end-of-file and
 * track reports are queued back to the UI thread.
 */
#include "client/panels/DlgMediaShare.h"

#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/IMediaShareHost.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinSlider.h"
#include "common/ui/TimerSet.h"
#include "platform/IniFile.h"

namespace {

// Index i of both tables belongs to m_qualities[i] and kQualityCommands[i], from High (0) to Lower
// (3).
const char* const kQualitySections[4] = {"High", "Normal", "Low", "Lower"};
const char* const kQualityTexts[4] = {"IDS_MENU_HIGH", "IDS_MENU_NORMAL", "IDS_MENU_LOW", "IDS_MENU_LOWER"};

// One chooser is shared by every window. While it is empty, OpenMediaFile falls back to the
// open-file dialog.
CDlgMediaShare::FileChooser& Chooser()
{
    static CDlgMediaShare::FileChooser chooser;
    return chooser;
}

// For example, 3725 seconds with sign "-" becomes "-01:02:05". Hours are not wrapped, so 100 hours
// or more just print as more digits.
QString Clock(int seconds, const char* sign)
{
    return QString::asprintf("%s%02d:%02d:%02d", sign, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

}  // namespace

void CDlgMediaShare::SetFileChooser(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}

void CDlgMediaShare::SetPictureWatch(PictureWatch watch)
{
    // The lock is needed because PresentPicture copies the watch on a library thread.
    std::lock_guard<std::mutex> lock(m_pictureLock);
    m_pictureWatch = std::move(watch);
}

CDlgMediaShare::CDlgMediaShare(QWidget* parent)
    : CPanelWindow(kDialogId, parent),
      m_play(new CSkinButton(false, this)),
      m_pause(new CSkinButton(false, this)),
      m_openButton(new CSkinButton(false, this)),
      m_qualityButton(new CSkinButton(false, this)),
      m_fullButton(new CSkinButton(false, this)),
      m_slider(new CSkinSlider(this)),
      m_timers(new CTimerSet([this](int id) { OnTimer(id); }, this))
{
    // Each widget's control ID is stored as a property so it can be found by ID.
    const struct {
        QWidget* widget;
        int id;
    } ids[] = {{m_play, kPlayId},
               {m_pause, kPauseId},
               {m_openButton, kOpenId},
               {m_qualityButton, kQualityId},
               {m_fullButton, kFullScreenId},
               {m_slider, kSliderId}};
    for (const auto& entry : ids)
        entry.widget->setProperty("qvControlId", entry.id);
    LoadSkin();
    m_slider->ShowPercentTip(false);
    // The range stays 0..0 until SetDurationRange gives it a file's length.
    m_slider->setRange(0, 0);
    m_slider->setSingleStep(1);
    m_pause->setEnabled(false);
    ReadQualities();
    UpdateLanguage();

    connect(m_play, &QAbstractButton::clicked, this, [this] { SetPlayState(0); });
    connect(m_pause, &QAbstractButton::clicked, this, [this] { SetPlayState(1); });
    connect(m_openButton, &QAbstractButton::clicked, this, [this] { OnOpenButton(); });
    connect(m_qualityButton, &QAbstractButton::clicked, this, [this] { ShowQualityMenu(); });
    connect(m_fullButton, &QAbstractButton::clicked, this, [this] {
        if (m_pHost != nullptr)
            m_pHost->ToggleFullScreen();
    });
    connect(m_slider, &QAbstractSlider::sliderReleased, this, [this] { OnSliderReleased(); });
    // Neither playing nor choosing is set yet, so this hides the bar and gives the video the whole
    // client area.
    Relayout();
}

CDlgMediaShare::~CDlgMediaShare()
{
    // The main window closes this window before its media-stream logout step, which then
    // finds no window: the session ends with the window, and no library thread draws into
    // it afterwards.
    LogoutMediaServer();
}

void CDlgMediaShare::ReadQualities()
{
    for (int i = 0; i < 4; ++i) {
        QualityRow& row = m_qualities[i];
        row.bitrate = static_cast<DWORD>(
            qv::IniFile::GetInt(kQualitySections[i], "bitrate", static_cast<int>(row.bitrate), g_strProgramIni));
        row.quality = static_cast<DWORD>(
            qv::IniFile::GetInt(kQualitySections[i], "quality", static_cast<int>(row.quality), g_strProgramIni));
    }
}

void CDlgMediaShare::LoadSkin()
{
    m_play->SetBitmaps(150, 152, 151, 0);
    m_pause->SetBitmaps(157, 158, 156, 0);
    m_openButton->SetBitmaps(161, 159, 160, 0);
    m_qualityButton->SetBitmaps(176, 178, 177, 0);
    m_fullButton->SetBitmaps(181, 183, 182, 0, 184, 186, 185);
    m_slider->SetThumbBitmap(187, 9, 12);
    m_slider->SetChannelBitmaps(179, 180);
    m_band = LoadSkinBitmap(500);
}

void CDlgMediaShare::UpdateLanguage()
{
    const struct {
        CSkinButton* button;
        const char* key;
    } tips[] = {
        {m_play, "IDS_PLAY"}, {m_pause, "IDS_PAUSE"}, {m_openButton, "IDS_OPENFILE"}, {m_qualityButton, "IDS_QUALITY"}};
    for (const auto& tip : tips) {
        const std::string text = LoadLangString(tip.key);
        tip.button->SetTipText(text.c_str(), text.c_str());
        tip.button->setToolTip(QString::fromStdString(text));
    }
    // The menu is rebuilt so its texts follow the current language. Action i sends
    // kQualityCommands[i], and ShowQualityMenu relies on that order when it places the check mark.
    delete m_qualityMenu;
    m_qualityMenu = new QMenu(this);
    for (int i = 0; i < 4; ++i) {
        QAction* action = m_qualityMenu->addAction(QString::fromStdString(LoadLangString(kQualityTexts[i])));
        action->setCheckable(true);
        action->setData(kQualityCommands[i]);
        connect(action, &QAction::triggered, this, [this, i] { OnQualityCommand(kQualityCommands[i]); });
    }
}

void CDlgMediaShare::UpdateSkin()
{
    for (CSkinButton* button : {m_play, m_pause, m_openButton, m_qualityButton, m_fullButton})
        button->FreeBitmaps();
    LoadSkin();
    Relayout();
    update();
}

CSkinButton* CDlgMediaShare::Button(int id) const
{
    switch (id) {
    case kPlayId: return m_play;
    case kPauseId: return m_pause;
    case kOpenId: return m_openButton;
    case kQualityId: return m_qualityButton;
    case kFullScreenId: return m_fullButton;
    // The slider's ID and unknown IDs give nullptr. Slider() returns the slider.
    default: return nullptr;
    }
}

BOOL CDlgMediaShare::LoginMediaServer(const char* address, WORD port, WORD userId, DWORD password,
                                      IStreamNotify* notify)
{
    // Only one session exists per window, so a second login fails until LogoutMediaServer runs.
    if (m_hStream)
        return FALSE;
    m_hStream = QVStream_Create(notify);
    if (m_hStream == nullptr) {
        WriteTrace("CDlgMediaShare::LoginMediaServer: no media-stream session\n");
        return FALSE;
    }
    // If the connect fails, the session handle is kept, so IsLoggedIn() stays true until
    // LogoutMediaServer.
    return QVStream_Connect(m_hStream, address ? address : "", port, userId, password);
}

BOOL CDlgMediaShare::LogoutMediaServer()
{
    if (m_hStream == nullptr)
        return FALSE;
    // Both steps run even when disconnecting fails. The result is TRUE only if both succeed.
    const BOOL disconnected = QVStream_Disconnect(m_hStream);
    const BOOL destroyed = QVStream_Destroy(&m_hStream);
    m_hStream = nullptr;
    // Clearing the remembered receive credentials makes a later StopRecvMedia return FALSE without
    // touching the library.
    m_recvUser = 0;
    m_recvPassword = 0;
    return disconnected && destroyed;
}

BOOL CDlgMediaShare::OpenMediaFile()
{
    // Only the presenter shares; nobody else is even asked for a file.
    if (m_pHost && !m_pHost->IsPresenter())
        return FALSE;
    // Setting m_bChoosing makes ShowsBar() true, so the bar appears while the file is chosen.
    m_bChoosing = true;
    Relayout();
    const std::string path = Chooser() ? Chooser()(this)
                                       : QFileDialog::getOpenFileName(this, QStringLiteral("Open File..."), {},
                                                                      QStringLiteral("All Media Files (*.*) (*)"),
                                                                      nullptr, QFileDialog::ReadOnly)
                                             .toStdString();
    if (path.empty()) {
        m_bChoosing = false;
        Relayout();
        return FALSE;
    }
    // A file already being shared is closed before the new one is opened.
    if (m_hStream) {
        m_slider->setValue(0);
        m_bPlaying = false;
        m_timers->Kill(kPositionTimer);
        QVStream_CloseMedia(m_hStream);
    }
    m_open = ST_STREAM_OPEN_PARAM{};
    m_open.dwMode = STREAM_OPEN_FILE;
    // A path that does not fit is not cut to another file's name: it fails to open.
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    // The strict comparison leaves room for the terminating zero, which the value-initialisation
    // above already wrote.
    const bool fits = wide.size() < std::size(m_open.szPath);
    if (fits)
        std::copy(wide.begin(), wide.end(), m_open.szPath);
    const QRect area = rect().adjusted(0, 0, 0, -kVideoBottom);
    // The library takes exclusive right and bottom edges. For example, a 400×300 window gives the
    // area (0,0)-(399,274) and the rectangle {0,0,400,275}, leaving 25 rows for the bar.
    m_open.state.rcVideo = STREAM_RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    m_open.state.pVideoWnd = this;
    m_open.state.pNotify = this;
    m_open.state.nPlayState = 0;
    m_open.dwVideoBitrate = m_qualities[m_quality].bitrate;
    // The block carries the quality twice, as the library keeps it.
    m_open.wVideoQuality = m_open.wVideoQuality2 = static_cast<WORD>(m_qualities[m_quality].quality);
    m_noVideo = false;
    // Without a session the open fails too, so the user sees the failure message.
    if (fits && m_hStream && QVStream_OpenMedia(m_hStream, &m_open)) {
        m_bPlaying = true;
        Relayout();
        m_play->setEnabled(false);
        m_pause->setEnabled(true);
        // Asking for the position fills dDuration and dPosition in m_open.state, which
        // SetDurationRange reads.
        QVStream_MediaControl(m_hStream, &m_open.state, STREAM_CTRL_GET_POSITION);
        SetDurationRange();
        m_timers->Set(kPositionTimer, kPositionMs);
        m_bChoosing = false;
        update();
        return TRUE;
    }
    m_bChoosing = false;
    Relayout();
    ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_OPENMEDIAFILEFAILED"), 0, this);
    m_duration = m_position = 0;
    update();
    return FALSE;
}

void CDlgMediaShare::SetDurationRange()
{
    // Seconds are cut to whole numbers. A file longer than 10 seconds gets a page step of 10; for
    // example, an 8-second file gets a page step of 1.
    m_duration = static_cast<int>(m_open.state.dDuration);
    m_position = static_cast<int>(m_open.state.dPosition);
    m_slider->setRange(0, m_duration);
    m_slider->setPageStep(m_duration > 10 ? 10 : 1);
    m_slider->setValue(m_position);
}

void CDlgMediaShare::CloseMedia()
{
    m_bPlaying = false;
    Relayout();
    m_play->setEnabled(true);
    m_openButton->setEnabled(true);
    m_pause->setEnabled(false);
    m_slider->setValue(0);
    m_timers->Kill(kPositionTimer);
    if (m_hStream)
        QVStream_CloseMedia(m_hStream);
    // The picture is cleared under the lock because a library thread may be writing it at the same
    // moment.
    std::lock_guard<std::mutex> lock(m_pictureLock);
    m_picture = QImage();
}

BOOL CDlgMediaShare::StartRecvMedia(WORD userId, DWORD password)
{
    if (m_hStream == nullptr)
        return FALSE;
    // Receiving clears the presenter's state, so the bar hides and the video takes the whole
    // window.
    m_bPlaying = false;
    m_bChoosing = false;
    m_noVideo = false;
    Relayout();
    // The playback device comes from AudioConfig/Player, with device 0 when the key is missing.
    const int device = qv::IniFile::GetInt("AudioConfig", "Player", 0, g_strProgramIni);
    const BOOL player = QVStream_SetPlayer(m_hStream, static_cast<IVideoRenderTarget*>(this), device);
    // The request is sent even if setting the player failed. The credentials are kept for
    // StopRecvMedia either way.
    const BOOL asked = QVStream_ReqStartRecMediaData(m_hStream, TRUE, userId, password);
    m_recvUser = userId;
    m_recvPassword = password;
    return player && asked;
}

BOOL CDlgMediaShare::RestartRecvMedia(WORD userId, DWORD password)
{
    if (m_hStream == nullptr)
        return FALSE;
    m_recvUser = userId;
    m_recvPassword = password;
    // Only the request is repeated. The player set by StartRecvMedia stays in place.
    return QVStream_ReqStartRecMediaData(m_hStream, TRUE, userId, password);
}

BOOL CDlgMediaShare::StopRecvMedia()
{
    // Stopping needs the non-zero credentials kept by StartRecvMedia or RestartRecvMedia. Without
    // them, nothing is sent and the result is FALSE.
    if (m_hStream == nullptr || m_recvUser == 0 || m_recvPassword == 0)
        return FALSE;
    const BOOL asked = QVStream_ReqStartRecMediaData(m_hStream, FALSE, m_recvUser, m_recvPassword);
    const BOOL stopped = QVStream_StopPlayer(m_hStream);
    m_recvUser = 0;
    m_recvPassword = 0;
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        m_picture = QImage();
    }
    update();
    return asked && stopped;
}

int CDlgMediaShare::SetRecordSink(BOOL on, IRecordMediaSink* sink)
{
    // Without a session the result is 0.
    return m_hStream ? QVStream_SetRecordSink(m_hStream, on, sink) : 0;
}

void CDlgMediaShare::SetFullScreen(BOOL on)
{
    // BOOL is normalised, so any non-zero value counts as on. Repeating the current state does
    // nothing.
    if (m_bFullScreen == (on != FALSE))
        return;
    m_bFullScreen = on != FALSE;
    m_fullButton->SetCheck(m_bFullScreen);
    update();
}

void CDlgMediaShare::ShowQualityMenu()
{
    const QList<QAction*> actions = m_qualityMenu->actions();
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i == m_quality);
    // popup() does not block, so the command arrives later through the action's triggered signal.
    m_qualityMenu->popup(m_qualityButton->mapToGlobal(QPoint(0, m_qualityButton->height())));
}

void CDlgMediaShare::OnQualityCommand(int command)
{
    const auto* found = std::find(std::begin(kQualityCommands), std::end(kQualityCommands), command);
    // Commands not in the table are ignored. For example, 32920 is index 2, Low.
    if (found == std::end(kQualityCommands))
        return;
    const int index = static_cast<int>(found - std::begin(kQualityCommands));
    if (index == m_quality)
        return;
    m_quality = index;
    // Without a session the choice is only stored, and the next OpenMediaFile uses it.
    if (m_hStream)
        QVStream_SetVideoParam(m_hStream, m_qualities[index].bitrate, m_qualities[index].quality);
}

void CDlgMediaShare::SetPlayState(int state)
{
    // State 0 (playing) enables Pause only, and state 1 (paused) enables Play only.
    m_play->setEnabled(state != 0);
    m_pause->setEnabled(state == 0);
    m_open.state.nPlayState = state;
    if (m_hStream)
        QVStream_MediaControl(m_hStream, &m_open.state, STREAM_CTRL_SET_STATE);
}

void CDlgMediaShare::OnOpenButton()
{
    if (!OpenMediaFile())
        return;
    // The open button stays disabled for kOpenAgainMs (5 s) after a successful open.
    m_openButton->setEnabled(false);
    m_timers->Set(kOpenAgainTimer, kOpenAgainMs);
}

void CDlgMediaShare::OnTimer(int id)
{
    if (id == kPositionTimer) {
        OnPositionTimer();
    } else if (id == kOpenAgainTimer) {
        // Killing the timer on its first tick makes it fire once.
        m_timers->Kill(kOpenAgainTimer);
        // The button is enabled only if the bar is still shown.
        if (m_openButton->isVisible())
            m_openButton->setEnabled(true);
    }
}

void CDlgMediaShare::OnPositionTimer()
{
    if (m_hStream == nullptr || !m_bPlaying)
        return;
    QVStream_MediaControl(m_hStream, &m_open.state, STREAM_CTRL_GET_POSITION);
    m_position = static_cast<int>(m_open.state.dPosition);
    // In full screen the repaint is skipped, since the position text is not visible. The slider is
    // still moved.
    if (!m_bFullScreen)
        update();
    m_slider->setValue(m_position);
}

void CDlgMediaShare::OnSliderReleased()
{
    if (m_hStream == nullptr || !m_bPlaying)
        return;
    // The slider's value is in whole seconds, the same units SetDurationRange gave its range.
    m_open.state.dPosition = m_slider->value();
    QVStream_MediaControl(m_hStream, &m_open.state, STREAM_CTRL_SET_POSITION);
}

void CDlgMediaShare::RestartFile()
{
    if (m_hStream == nullptr || !m_bPlaying)
        return;
    m_open.state.dPosition = 0;
    QVStream_MediaControl(m_hStream, &m_open.state, STREAM_CTRL_SET_POSITION);
    // The end may have been told just before the presenter paused: the pause holds.
    if (m_open.state.nPlayState == 1)
        return;
    m_open.state.nPlayState = 0;
    QVStream_MediaControl(m_hStream, &m_open.state, STREAM_CTRL_SET_STATE);
}

void CDlgMediaShare::OnMediaEnd()
{
    // This is reported on a library thread, so the restart is queued to the UI thread.
    QMetaObject::invokeMethod(
        this, [this] { RestartFile(); }, Qt::QueuedConnection);
}

void CDlgMediaShare::OnMediaTracks(BOOL hasVideo, BOOL)
{
    // m_noVideo set here makes paintEvent skip the picture.
    m_noVideo = !hasVideo;
}

void CDlgMediaShare::OnStreamTracks(BOOL hasVideo, BOOL)
{
    // A received stream without audio is left alone.
    if (hasVideo)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_noVideo = true;
            update();
        },
        Qt::QueuedConnection);
}

// The size is read on library threads, so it comes from the atomics Relayout writes.
void CDlgMediaShare::GetClientRect(LONG* width, LONG* height)
{
    *width = m_areaWidth.load();
    *height = m_areaHeight.load();
}

void CDlgMediaShare::PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top,
                                    LONG right, LONG bottom)
{
    if (rgb32 == nullptr || width <= 0 || height <= 0)
        return;
    // The picture is copied row by row into a packed image, so the caller's buffer is not kept
    // after the call.
    QImage copy(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(copy.scanLine(y), PictureRow(rgb32, stride, y), static_cast<std::size_t>(width) * 4);
    PictureWatch watch;
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        m_picture = std::move(copy);
        // The exclusive right and bottom edges become QRect's inclusive ones. For example, left 0
        // and right 400 give a width of 400.
        m_pictureRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
        // The watch is copied inside the lock and called outside it, so a slow watch does not keep
        // paintEvent waiting.
        watch = m_pictureWatch;
    }
    if (watch)
        watch(rgb32, width, height, stride);
    ++m_pictures;
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

QRect CDlgMediaShare::VideoArea() const
{
    const QRect client = rect();
    // The bar's 25 rows are taken off only while it is shown.
    return ShowsBar() ? client.adjusted(0, 0, 0, -kVideoBottom) : client;
}

void CDlgMediaShare::Relayout()
{
    const QRect area = VideoArea();
    m_areaWidth = area.width();
    // Windows shorter than the bar would give a negative height, so it is clamped to 0.
    m_areaHeight = std::max(0, area.height());
    const bool bar = ShowsBar();
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_play, m_pause, m_openButton, m_qualityButton, m_fullButton, m_slider})
        control->setVisible(bar);
    if (bar) {
        const int w = width();
        const int top = height() - kBarHeight - 2;
        m_play->setGeometry(2, top, 22, kBarHeight);
        m_pause->setGeometry(25, top, 22, kBarHeight);
        m_openButton->setGeometry(50, top, 22, kBarHeight);
        m_qualityButton->setGeometry(75, top, 22, kBarHeight);
        m_fullButton->setGeometry(w - 22, top, 22, kBarHeight);
        // The slider width leaves room on the right for the two time texts and the full-screen
        // button. For example, with w = 400 the slider covers x 115..253 and the texts start at
        // 260.
        m_slider->setGeometry(115, top, std::max(0, w - 261), 20);
        // The library gets the new video rectangle only while a file plays. Otherwise no media is
        // open to move.
        if (m_hStream && m_bPlaying) {
            m_open.state.rcVideo = STREAM_RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
            QVStream_MediaControl(m_hStream, &m_open.state, STREAM_CTRL_SET_WINDOW);
        }
    } else if (m_hStream) {
        // Without the bar, the library resizes its player to the window itself, and it reads the
        // new size through GetClientRect.
        QVStream_ChangePlayerSize(m_hStream);
    }
    update();
}

void CDlgMediaShare::resizeEvent(QResizeEvent* event)
{
    CPanelWindow::resizeEvent(event);
    Relayout();
}

QString CDlgMediaShare::PositionText() const
{
    // Both texts are empty while the bar is hidden.
    return ShowsBar() ? Clock(m_position, "") : QString();
}

QString CDlgMediaShare::DurationText() const
{
    return ShowsBar() ? Clock(m_duration, "-") : QString();
}

void CDlgMediaShare::paintEvent(QPaintEvent* event)
{
    CPanelWindow::paintEvent(event);
    QPainter painter(this);
    // A stream without video keeps the last picture out of view.
    if (!m_noVideo) {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        if (!m_picture.isNull() && m_pictureRect.isValid())
            painter.drawImage(m_pictureRect, m_picture);
    }
    if (!ShowsBar())
        return;
    const int w = width();
    const int top = height() - kBarHeight - 2;
    // The band starts at the player's row 22, where its bar begins.
    const QRect bar(0, height() - kVideoBottom, w, kVideoBottom);
    if (!m_band.isNull())
        painter.drawImage(
            bar, m_band,
            QRect(0, std::min(22, m_band.height() - 1), m_band.width(), std::max(1, m_band.height() - 22)));
    painter.setFont(font());
    // White is used on the band, and the palette's text colour when the band bitmap is missing.
    painter.setPen(m_band.isNull() ? palette().color(QPalette::WindowText) : QColor(Qt::white));
    painter.drawText(QRect(w - 140, top, 60, kBarHeight), Qt::AlignRight | Qt::AlignVCenter, PositionText());
    painter.drawText(QRect(w - 80, top, 56, kBarHeight), Qt::AlignLeft | Qt::AlignVCenter, DurationText());
}
