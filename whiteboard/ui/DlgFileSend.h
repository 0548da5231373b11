#pragma once
// The upload dialog of one page transfer (dialog 529): a small skinned, top-most window,
// created hidden, that shows itself when the server accepts the upload and shows the
// progress of its CFileSendJob, which it owns and whose timers it runs. "Hide" hides it;
// "Cancel" and the close button ask first and then end the upload with result 0.
//
// UI thread, except PostShow and PostTimer (any thread: they post).

#include <memory>

#include "common/ui/SkinDialog.h"
#include "whiteboard/FileSendJob.h"
#include "whiteboard/ITransferWindow.h"

class CSkinButton;
class CTimerSet;
class CTransparentStatic;
class QProgressBar;

class CDlgFileSend : public CSkinDialog, public ITransferWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 529;
    static constexpr int kTitleId = 1017;
    static constexpr int kCloseId = 1014;
    static constexpr int kHideId = 3;
    static constexpr int kCancelId = 2;

    CDlgFileSend(std::unique_ptr<CFileSendJob> job, QWidget* parent);
    ~CDlgFileSend() override;

    bool OnInitDialog() override;
    // The user confirmed the cancel.
    void OnCancelConfirmed();
    CFileSendJob* Job() const { return m_job.get(); }
    QProgressBar* Bar() const { return m_bar; }
    CTransparentStatic* Status() const { return m_status; }
    CTimerSet* Timers() const { return m_timers; }

    // ITransferWindow
    void PostShow() override;
    void PostTimer(int id, int ms) override;
    void SetTimer(int id, int ms) override;
    void KillTimer(int id) override;
    void Show(bool show) override { setVisible(show); }
    void SetBar(int control, int percent) override;
    void SetLabel(int control, int a, int b) override;
    void Destroy() override;

private:
    void AskCancel();

    std::unique_ptr<CFileSendJob> m_job;
    CTransparentStatic* m_title;
    CTransparentStatic* m_status;
    QProgressBar* m_bar;
    CSkinButton* m_close;
    CSkinButton* m_hide;
    CSkinButton* m_cancel;
    CTimerSet* m_timers;
    bool m_destroyed = false;
};
