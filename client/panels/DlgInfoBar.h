#pragma once
// The information bar (dialog 103) at the bottom of the main window: room name, member
// count and the scrolling notice.

#include <string>

#include "client/panels/PanelWindow.h"

class QLabel;

class CDlgInfoBar : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 103;
    explicit CDlgInfoBar(QWidget* parent);

    void SetConfName(const std::string& name);
    void SetUserCount(int count);
    // An empty text stops and clears the notice.
    void SetMarqueeText(const std::string& text);
    void KillTimers() { m_timersStopped = true; }
    void UpdateLanguage() override;

    std::string InfoText() const;
    const std::string& MarqueeText() const { return m_marquee; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_info;
    QLabel* m_notice;
    std::string m_confName;
    int m_userCount = 0;
    std::string m_marquee;
    bool m_timersStopped = false;
};
