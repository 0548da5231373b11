/*
 * Builds the bottom information bar: three texts, a marquee and a tiled skin background, kept
 * current by two timers from one CTimerSet. Each setter stores its value and rebuilds the info and
 * hotline lines from language formats through UpdateText. The clock timer feeds the meeting time
 * into the same line, counted from the tick read at construction. The recording timer only
 * animates its own text. A left press on the bar starts a system move of the top-level window.
 */
#include "client/panels/DlgInfoBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <cstdio>

#include "client/panels/ClientSettings.h"
#include "client/panels/MarqueeWnd.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TimerSet.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

namespace {

// The default grey, which skins other than 1 and 2 keep.
constexpr COLORREF kStaticText = RGB(102, 102, 102);

CTransparentStatic* MakeStatic(QWidget* parent, int id)
{
    auto* text = new CTransparentStatic(parent);
    SetCtrlId(text, id);
    text->SetTextColor(kStaticText);
    return text;
}

}  // namespace

CDlgInfoBar::CDlgInfoBar(QWidget* parent, qv::IClock* clock)
    : CPanelWindow(kDialogId, parent), m_clock(clock ? clock : &qv::DefaultClock())
{
    m_info = MakeStatic(this, 1009);
    m_record = MakeStatic(this, 1162);
    m_hotline = MakeStatic(this, 1183);
    LocalizeDialog(this, kDialogId);
    ApplySkinColours();
    for (CTransparentStatic* text : {m_info, m_record, m_hotline})
        text->SetLeftAlign();
    // The meeting time counts from this tick, so it runs from the bar's creation.
    m_startTick = m_clock->TickMs();
    m_timers = new CTimerSet([this](int id) { OnTimer(id); }, this);
    m_timers->Set(kClockTimer, kClockMs);
    m_lastMinute = 0;
    m_marqueeWnd = new CMarqueeWnd(this);
    SetCtrlId(m_marqueeWnd, 1163);
    m_marqueeWnd->setGeometry(0, 0, 0, 0);
    m_background = LoadSkinBitmap(222);
    // The support number is the installation's: [appinfo] hotline of the program's ini.
    m_hotlineNumber = qv::IniFile::GetString("appinfo", "hotline", "", g_strProgramIni, 63);
    UpdateText();
}

void CDlgInfoBar::ApplySkinColours()
{
    // Skins other than 1 and 2 keep the colour the texts have.
    const int skin = g_SkinInfo.nSkinIndex;
    if (skin != 1 && skin != 2)
        return;
    for (CTransparentStatic* text : {m_info, m_record, m_hotline})
        text->SetTextColor(skin == 1 ? RGB(0, 0, 0) : RGB(255, 255, 255));
}

void CDlgInfoBar::UpdateText()
{
    // Language texts are formats: filled by the formatter that never reads past its values.
    m_infoLine = FormatLang(LoadLangString("IDS_CONFNAMEE"), {m_roomName, std::to_string(m_memberCount), m_confTime});
    m_hotlineLine =
        m_hotlineNumber.empty() ? std::string() : FormatLang(LoadLangString("IDS_HOTLINE"), {m_hotlineNumber});
    m_info->setText(QString::fromStdString(m_infoLine));
    m_hotline->setText(QString::fromStdString(m_hotlineLine));
}

void CDlgInfoBar::UpdateLanguage()
{
    UpdateText();
}

void CDlgInfoBar::UpdateSkin()
{
    m_background = LoadSkinBitmap(222);
    ApplySkinColours();
    update();
}

void CDlgInfoBar::SetRoomName(const std::string& name)
{
    m_roomName = name;
    UpdateText();
}

void CDlgInfoBar::SetMemberCount(int count)
{
    m_memberCount = count;
    UpdateText();
}

void CDlgInfoBar::SetHotlineNumber(const std::string& number)
{
    m_hotlineNumber = number;
    UpdateText();
}

void CDlgInfoBar::SetMarqueeText(const std::string& text)
{
    // Remembered so that resizeEvent restarts only a notice that is shown.
    m_marqueeShown = !text.empty();
    m_marquee = text;
    m_marqueeWnd->SetText(text);
}

void CDlgInfoBar::ShowRecording(bool on)
{
    if (on) {
        m_timers->Set(kRecordTimer, kRecordMs);
    } else {
        m_timers->Kill(kRecordTimer);
        // m_dots is not reset, so a restart continues the cycle where it stopped.
        m_record->setText(QString());
    }
}

std::string CDlgInfoBar::RecordingText() const
{
    return m_record->text().toStdString();
}

void CDlgInfoBar::StopTimers()
{
    // Only the clock timer; the recording timer runs until ShowRecording(false).
    m_timers->Kill(kClockTimer);
}

void CDlgInfoBar::OnTimer(int id)
{
    if (id == kRecordTimer) {
        // Counts 1, 2, 3 and then wraps through 0, so the text cycles through one, two and three
        // dots.
        m_dots += 1;
        m_record->setText(
            QString::fromStdString(FormatLang(LoadLangString("IDS_RECORDSTARUS"), {std::string(m_dots, '.')})));
        m_dots %= 3;
    } else if (id == kClockTimer) {
        // Unsigned subtraction stays right when the tick count wraps.
        const std::uint32_t elapsed = m_clock->TickMs() - m_startTick;
        const int minutes = static_cast<int>((elapsed / 60000) % 60);
        // The text changes only when the minute does, so it keeps "00:00" through the first
        // minute. At 3,725,000 ms the hours are 1 and the minutes are (3725000 / 60000) % 60 = 2,
        // giving "01:02".
        if (minutes != m_lastMinute) {
            char time[32];
            std::snprintf(time, sizeof time, "%02u:%02d", elapsed / 3600000, minutes);
            m_confTime = time;
            m_lastMinute = minutes;
            UpdateText();
        }
    }
}

void CDlgInfoBar::resizeEvent(QResizeEvent*)
{
    const int cx = width();
    m_info->setGeometry(10, 7, 225, 27);
    m_hotline->setGeometry(cx - 150, 7, 160, 27);
    m_record->setGeometry(cx - 250, 7, 100, 27);
    // The notice fills what the fixed texts leave: at width 1000 it is 390 pixels wide from x 260,
    // and below width 610 it has no width.
    m_marqueeWnd->setGeometry(260, 5, std::max(cx - 610, 0), 20);
    if (m_marqueeShown) {
        // Starts again from the right edge of the new width.
        m_marqueeWnd->SetText(std::string());
        m_marqueeWnd->SetText(m_marquee);
    }
}

void CDlgInfoBar::paintEvent(QPaintEvent* event)
{
    // Without skin bitmap 222 the base class paints.
    if (m_background.isNull()) {
        CPanelWindow::paintEvent(event);
        return;
    }
    QPainter painter(this);
    FillPattern(painter, rect(), m_background);
}

void CDlgInfoBar::mousePressEvent(QMouseEvent* event)
{
    QWidget* main = window();
    // Moves only on a left press, when the bar sits inside another window that is neither
    // maximised nor full screen and has a native window.
    if (event->button() == Qt::LeftButton && main != this && !main->isMaximized() && !main->isFullScreen() &&
        main->windowHandle())
        main->windowHandle()->startSystemMove();
    CPanelWindow::mousePressEvent(event);
}
