#pragma once
// The upgrade program's window (dialog 102): downloads the installer and its signature
// through the file transfer client, checks the signature, runs the installer silently
// and shows the progress: at most 90 during the download, 91 to 99 while the installer
// runs, 100 when it has ended.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QPixmap>
#include <QPoint>

#include "tools/upgrade/QuvlFApi.h"
#include "tools/upgrade/UpgradeArgs.h"

class QLabel;
class QProgressBar;
class QTimer;
class CUpgradeButton;

class CUpgradeDlg : public QDialog {
public:
    static constexpr int kDialogId = 102;
    enum TimerId { TIMER_DOWNLOAD = 1000, TIMER_DOTS = 1001, TIMER_INSTALL = 1002, TIMER_TOP = 2008 };

    // How the installer is started and watched; tests replace them.
    struct Process {
        std::function<int(const std::string& program, const std::vector<std::string>& args)> start;
        std::function<bool(int pid)> ended;  // true once the process has ended
    };

    // With runTimers false nothing ticks by itself: tests call OnTimer.
    CUpgradeDlg(const ST_UPGRADE_ARGS& args, const QuvlFApi& api, const std::string& programDir, bool runTimers = true,
                QWidget* parent = nullptr);
    ~CUpgradeDlg() override;

    void SetProcess(Process process) { m_process = std::move(process); }
    // The running client's version: an installer older than it is refused.
    void SetCurrentVersion(std::string version) { m_currentVersion = std::move(version); }
    void OnTimer(int id);
    void OnCancel();

    // What the window shows, for tests.
    int Progress() const;
    QString PercentText() const;
    QString StatusText() const;
    bool TimerRunning(int id) const;
    bool Quitting() const { return m_quit; }
    int TaskId() const { return m_taskId; }
    std::string SignaturePath() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    void StartTimer(int id, int ms);
    void StopTimer(int id);
    void StopTask();
    void RunInstaller();
    void DeleteDownload();
    void Quit(int afterMs = 0);
    void Fail(const char* key);

    ST_UPGRADE_ARGS m_args;
    QuvlFApi m_api;
    std::string m_programDir;
    std::string m_currentVersion;
    bool m_runTimers;
    Process m_process;
    int m_taskId = 0;
    int m_installer = -1;  // process id
    QString m_baseText;
    int m_dots = 0;
    int m_installCount = 0;
    bool m_quit = false;
    std::map<int, QTimer*> m_timers;
    std::map<int, bool> m_running;
    QPixmap m_frame[6];
    QProgressBar* m_progress = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_dotsLabel = nullptr;
    CUpgradeButton* m_cancel = nullptr;
    CUpgradeButton* m_close = nullptr;
    QPoint m_dragFrom;
};
