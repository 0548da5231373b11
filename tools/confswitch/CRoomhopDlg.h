#pragma once
// The room-switch program's window (dialog 102): shows the chair's message, waits for the
// old client to end (ending it after 10 s), starts the client into the new room and waits
// up to 15 s for its ready event; the outcome stays on screen until OK.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPixmap>
#include <QPoint>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "tools/confswitch/RoomhopArgs.h"

class QLabel;
class QTimer;
class CLinkButton;

class CRoomhopDlg : public QDialog {
public:
    static constexpr int kDialogId = 102;
    static constexpr int kTimerId = 100;
    static constexpr std::uint32_t kTimerMs = 100;
    static constexpr std::uint32_t kEndLimitMs = 10000;
    static constexpr std::uint32_t kAnswerLimitMs = 15000;
    enum State { kWaitOld = 0, kStartClient = 1, kWaitNew = 2, kDone = 3 };

    // Everything that reaches outside the window, so a test can stand in for it.
    struct Hooks {
        qv::IClock* clock = nullptr;  // null: the default clock
        std::function<bool(int)> processRunning;
        std::function<bool(int)> terminate;
        std::function<int(const std::string&, const std::vector<std::string>&, const qv::SpawnOptions&)> spawn;
        std::function<bool(const std::string&)> eventExists;
        Hooks();
    };

    // With runTimer false nothing ticks by itself: tests call OnTimer.
    CRoomhopDlg(const ST_ROOMHOP_ARGS& args, std::string clientPath, int ownPid, Hooks hooks = Hooks(),
                bool runTimer = true, QWidget* parent = nullptr);
    ~CRoomhopDlg() override;

    void OnTimer();
    // Called after every change of the status text (the program saves pictures of it).
    void SetStatusListener(std::function<void()> listener) { m_statusListener = std::move(listener); }

    int CurrentState() const { return m_state; }
    bool TimerRunning() const;
    QString TitleText() const;
    QString MessageText() const;
    QString StatusText() const;
    QLabel* StatusLabel() const { return m_status; }
    CLinkButton* OkButton() const { return m_ok; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    void SetStatus(const char* key);

    ST_ROOMHOP_ARGS m_args;
    std::string m_clientPath;
    std::string m_eventName;
    Hooks m_hooks;
    qv::IClock& m_clock;
    int m_state = kWaitOld;
    std::uint32_t m_startTick = 0;
    std::uint32_t m_clientTick = 0;
    QPixmap m_background;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_status = nullptr;
    CLinkButton* m_ok = nullptr;
    QTimer* m_timer = nullptr;
    QPoint m_dragFrom;
    std::function<void()> m_statusListener;
};
