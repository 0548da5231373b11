/*
 * Builds the player's control bar: play, pause, open, mute and full-screen buttons that call into
 * CPlayerDlg, a position slider whose release seeks and then resumes, and a hidden volume slider.
 * Position updates arrive as WM_PLAY_POSITION window-message events and move the slider unless the
 * user is dragging it. The position and duration texts are painted from the player's current
 * values into rectangles set on each resize. The open dialog starts in the recording folder, which
 * is read from the client's ini files at construction.
 */
#include "player/PlayerControlBar.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>

#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinSlider.h"
#include "platform/IniFile.h"
#include "player/PlayerDlg.h"
#include "player/PlayerMessages.h"

namespace {

// The longest record-folder path kept, in bytes.
constexpr std::size_t kPathLimit = 259;

CSkinButton* MakeButton(QWidget* parent, int id, const char* tipKey, std::initializer_list<int> bitmaps)
{
    auto* button = new CSkinButton(false, parent);
    button->setProperty("controlId", id);
    const std::string tip = LoadLangString(tipKey);
    button->SetTipText(tip.c_str(), tip.c_str());
    const std::vector<int> ids(bitmaps);
    // Six ids also fill the three picture slots after the 0; otherwise only the first three ids
    // are passed.
    if (ids.size() == 6)
        button->SetBitmaps(ids[0], ids[1], ids[2], 0, ids[3], ids[4], ids[5]);
    else
        button->SetBitmaps(ids[0], ids[1], ids[2], 0);
    return button;
}

}  // namespace

CPlayerControlBar::CPlayerControlBar(CPlayerDlg* player, QWidget* parent)
    : QWidget(parent),
      m_player(player),
      m_play(MakeButton(this, 1000, "IDS_PLAY", {150, 152, 151})),
      m_pause(MakeButton(this, 1006, "IDS_PAUSE", {157, 158, 156})),
      m_open(MakeButton(this, 1003, "IDS_OPENFILE", {161, 159, 160})),
      m_mute(MakeButton(this, 1011, "IDS_MUTE", {165, 166, 164, 162, 163, 162})),
      m_full(MakeButton(this, 1007, "IDS_MAXX", {181, 183, 182, 184, 186, 185})),
      m_slider(new CSkinSlider(this)),
      m_volume(new CSkinSlider(this)),
      m_band(LoadSkinBitmap(500))
{
    setProperty("dialogId", kDialogId);
    m_slider->setProperty("controlId", 1010);
    m_slider->SetThumbBitmap(187, 9, 12);
    m_slider->SetChannelBitmaps(506, 507);
    // The range stays empty until ResetPosition sets it from a recording's duration.
    m_slider->setRange(0, 0);
    m_slider->ShowPercentTip(false);
    m_volume->setProperty("controlId", 1002);
    m_volume->SetThumbBitmap(123, 11, 12);
    m_volume->SetChannelBitmaps(310, 311);
    m_volume->setRange(0, 100);
    m_volume->hide();
    // The folder is read here so it is known before the first open dialog.
    ReadRecordPath();
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_player->Play(); });
    connect(m_pause, &QAbstractButton::clicked, this, [this] { m_player->Pause(); });
    connect(m_full, &QAbstractButton::clicked, this, [this] { m_player->ToggleFullScreen(!m_player->IsFullScreen()); });
    connect(m_mute, &QAbstractButton::clicked, this, [this] {
        m_player->ToggleMute();
        // The mute button's checked state follows the player's state after the toggle, not the
        // click itself.
        m_mute->SetCheck(m_player->IsMuted());
    });
    connect(m_open, &QAbstractButton::clicked, this, &CPlayerControlBar::OnOpen);
    connect(m_slider, &QAbstractSlider::sliderReleased, this, [this] {
        // Slider values are milliseconds, because ResetPosition builds the range from the
        // duration.
        m_player->SeekTo(static_cast<std::uint32_t>(m_slider->value()));
        m_player->Play();
    });
}

std::string CPlayerControlBar::RecordPathFor(const std::string& dataDir)
{
    // The client's own setting names the folder it records into; the configuration ini's
    // key only where the client has none; else the client's default folder.
    std::string path = qv::IniFile::GetString("appinfo", "recordpath", "", dataDir + "Quvelan.ini", kPathLimit);
    if (path.empty())
        path = qv::IniFile::GetString("appinfo", "recordpath", "", dataDir + "Vemoloni.ini", kPathLimit);
    if (path.empty())
        path = dataDir + "sRec";
    else if (path.front() != '/')
        path = dataDir + path;  // the client runs in its data folder
    // Trailing slashes are dropped but a lone '/' is kept, so /home/u/rec// becomes /home/u/rec.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The cut to kPathLimit comes last, after the data-folder prefix has been added.
    if (path.size() > kPathLimit)
        path.resize(kPathLimit);
    return path;
}

void CPlayerControlBar::ReadRecordPath()
{
    m_recordPath = RecordPathFor(g_strDataDir);
}

void CPlayerControlBar::OnOpen()
{
    // A folder not made yet (no recording so far) would leave the dialog wherever it likes.
    QString folder = QString::fromStdString(m_recordPath);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    // Filters for .qrf, .wmv and all files; an empty result means the dialog was cancelled.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open File..."), folder,
                                                      QStringLiteral("(*.qrf) (*.qrf);;(*.wmv) (*.wmv);;(*.*) (*)"));
    if (!path.isEmpty())
        OpenPath(path.toStdString());
}

void CPlayerControlBar::OpenPath(const std::string& path)
{
    m_player->OpenRecording(path.c_str());
    // The repaint refreshes the time texts for the newly opened recording.
    update();
}

void CPlayerControlBar::ResetPosition()
{
    const std::uint32_t duration = m_player->Duration();
    // The duration is in milliseconds and is capped to the int range the slider takes.
    m_slider->setRange(0, static_cast<int>(std::min<std::uint32_t>(duration, INT32_MAX)));
    m_slider->setValue(0);
    // The page step is one hundredth of the duration, and at least 1: 25000 ms gives 250, and 80
    // ms gives 1.
    m_slider->setPageStep(duration <= 100 ? 1 : static_cast<int>(duration / 100));
    // Only the total's rectangle needs repainting.
    update(m_durationRect);
}

void CPlayerControlBar::SetPosition(std::uint32_t ms)
{
    // Skipped while the user holds the thumb, so playback does not pull it away mid-drag; the
    // position text is still repainted.
    if (!m_slider->isSliderDown())
        m_slider->setValue(static_cast<int>(std::min<std::uint32_t>(ms, INT32_MAX)));
    update(m_positionRect);
}

void CPlayerControlBar::SetFullScreenTip(bool fullScreen)
{
    const char* tip = fullScreen ? "还原" : "最大化";
    // The tip text follows the full-screen state, and the same text is passed as both tip
    // arguments.
    m_full->SetTipText(tip, tip);
}

QString CPlayerControlBar::TimeText(std::uint32_t ms)
{
    // Hours are not wrapped; minutes and seconds come from what is left within the hour. 3725000
    // ms gives 1 hour and 3725 % 3600 = 125 s, so the text is 01:02:05.
    const std::uint32_t seconds = ms / 1000 % 3600;
    return QString::asprintf("%02u:%02u:%02u", ms / 3600000, seconds / 60, seconds % 60);
}

QString CPlayerControlBar::PositionText() const
{
    // Never past the end: the last records are delivered at the duration's own time.
    const std::uint32_t duration = m_player->Duration();
    return TimeText(std::min(m_player->Position(), duration));
}

QString CPlayerControlBar::DurationText() const
{
    return QStringLiteral(" / ") + TimeText(m_player->Duration());
}

void CPlayerControlBar::resizeEvent(QResizeEvent*)
{
    const int cx = width();
    m_play->setGeometry(22, 8, 22, 21);
    m_pause->setGeometry(47, 8, 22, 21);
    m_open->setGeometry(72, 8, 22, 21);
    m_mute->setGeometry(cx - 47, 8, 22, 21);
    m_full->setGeometry(cx - 25, 8, 22, 21);
    // The slider fills the space between the open button and the time texts, with its width never
    // below zero.
    m_slider->setGeometry(100, 13, std::max(0, cx - 265), 12);
    // The position first, then the total: "00:00:16 / 00:00:25".
    m_positionRect = QRect(QPoint(cx - 190, 13), QPoint(cx - 85, 60));
    m_durationRect = QRect(QPoint(cx - 135, 13), QPoint(cx - 30, 60));
    update();
}

void CPlayerControlBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_band.isNull())
        painter.drawImage(
            rect(), m_band,
            QRect(0, std::min(22, m_band.height() - 1), m_band.width(), std::max(1, m_band.height() - 22)));
    else
        painter.fillRect(rect(), QColor(178, 178, 178));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Multi-line centring keeps the texts at the top of their rectangles, level with the slider.
    painter.drawText(m_positionRect, Qt::AlignHCenter | Qt::AlignTop, PositionText());
    painter.drawText(m_durationRect, Qt::AlignHCenter | Qt::AlignTop, DurationText());
}

bool CPlayerControlBar::event(QEvent* event)
{
    if (event->type() == CWindowMessageEvent::EventType()) {
        const auto* message = static_cast<CWindowMessageEvent*>(event);
        if (message->Message() == WM_PLAY_POSITION)
            SetPosition(static_cast<std::uint32_t>(message->WParam()));
        // Every window-message event is consumed here, including those other than
        // WM_PLAY_POSITION, whose WParam carries the position in milliseconds.
        return true;
    }
    return QWidget::event(event);
}

void CPlayerControlBar::keyPressEvent(QKeyEvent* event)
{
    // Escape skips the base handler and stays accepted, so it does not travel on to the parent
    // window.
    if (event->key() != Qt::Key_Escape)
        QWidget::keyPressEvent(event);
}
