#pragma once
// The download strip of one page transfer (dialog 530): a child of the view, at its top-left
// corner, that shows the progress of the file on screen while it comes. It owns its
// CFileRecJob and runs its timers. UI thread, except PostShow and PostTimer (they post).

#include <QWidget>
#include <memory>

#include "whiteboard/FileRecJob.h"
#include "whiteboard/ITransferWindow.h"

class CTimerSet;
class QLabel;
class QProgressBar;

class CDlgFileRec : public QWidget, public ITransferWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 530;

    CDlgFileRec(std::unique_ptr<CFileRecJob> job, QWidget* view);
    ~CDlgFileRec() override;

    CFileRecJob* Job() const { return m_job.get(); }
    QProgressBar* CurrentBar() const { return m_current; }
    QLabel* CurrentLabel() const { return m_currentText; }
    QLabel* TotalLabel() const { return m_totalText; }
    CTimerSet* Timers() const { return m_timers; }

    // ITransferWindow
    void PostShow() override;
    void PostTimer(int id, int ms) override;
    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    void Show(bool show) override;
    void SetBar(int control, int percent) override;
    void SetLabel(int control, int a, int b) override;
    void Destroy() override;

private:
    std::unique_ptr<CFileRecJob> m_job;
    QLabel* m_currentText;
    QProgressBar* m_current;
    QLabel* m_totalText;
    QProgressBar* m_total;
    CTimerSet* m_timers;
    bool m_destroyed = false;
};
