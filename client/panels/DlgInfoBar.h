#pragma once
// The information bar (dialog 103) at the bottom of the main window: one line with the room
// name, the member count and the meeting time (refreshed every 10 s from the clock), the
// recording dots, the scrolling notice and the hotline; the main window is dragged by it.
// UI thread only.

#include <QImage>
#include <cstdint>
#include <string>

#include "client/panels/PanelWindow.h"

class CMarqueeWnd;
class CTimerSet;
class CTransparentStatic;
namespace qv {
class IClock;
}

class CDlgInfoBar : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 103;
    static constexpr int kClockTimer = 1000, kRecordTimer = 1001;
    static constexpr int kClockMs = 10000, kRecordMs = 1000;

    // clock: where the meeting time is read (the program's clock unless a test gives one).
    explicit CDlgInfoBar(QWidget* parent, qv::IClock* clock = nullptr);

    void SetRoomName(const std::string& name);
    void SetMemberCount(int count);
    // An empty text stops and clears the notice.
    void SetMarqueeText(const std::string& text);
    void ShowRecording(bool on);
    void StopTimers();
    // The number the hotline text names (a setting of the installation); empty hides it.
    void SetHotlineNumber(const std::string& number);
    void UpdateLanguage() override;
    void UpdateSkin() override;

    // The names the main window used before.
    void SetConfName(const std::string& name) { SetRoomName(name); }
    void SetUserCount(int count) { SetMemberCount(count); }
    void KillTimers() { StopTimers(); }

    std::string InfoText() const { return m_infoLine; }
    std::string HotlineText() const { return m_hotlineLine; }
    std::string RecordingText() const;
    const std::string& MeetingTime() const { return m_confTime; }
    const std::string& MarqueeText() const { return m_marquee; }
    CMarqueeWnd* Marquee() const { return m_marqueeWnd; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void UpdateText();
    void OnTimer(int id);
    void ApplySkinColours();

    CMarqueeWnd* m_marqueeWnd;
    std::string m_roomName;
    int m_memberCount = 0;
    std::string m_confTime = "00:00";
    std::string m_infoLine;
    std::string m_hotlineLine;
    std::string m_hotlineNumber;
    CTransparentStatic* m_info;
    CTransparentStatic* m_record;
    CTransparentStatic* m_hotline;
    bool m_marqueeShown = false;
    std::string m_marquee;
    qv::IClock* m_clock;
    std::uint32_t m_startTick;
    int m_lastMinute = 0;
    int m_dots = 0;
    QImage m_background;
    CTimerSet* m_timers;
};
