#pragma once
// The progress dialog of a document conversion (dialog 1030): a small skinned, top-most
// window, created hidden by the frame, that shows itself when a conversion begins, counts
// its pages and hides at the end. "Hide" hides it; "Cancel" asks first and then sends
// message 3124 to the frame, which cancels the conversion.
//
// The converter's worker calls the IConvertProgress operations; they post to the dialog's
// thread. Everything else on the UI thread.

#include <functional>

#include "common/ui/SkinDialog.h"
#include "platform/WinTypes.h"
#include "whiteboard/IConvertProgress.h"

class CSkinButton;
class CTransparentStatic;
class QProgressBar;

class CDlgConvertProgress : public CSkinDialog, public IConvertProgress {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1030;
    static constexpr int kTitleId = 1020, kStatusId = 1021, kHideId = 1022, kCancelId = 1023, kBarId = 1025;
    static constexpr UINT kCancelMessage = 3124;
    // Asks whether to stop the conversion; true for OK.
    using ConfirmCancel = std::function<bool()>;

    // frame: where message 3124 goes.
    explicit CDlgConvertProgress(QWidget* frame);
    ~CDlgConvertProgress() override;

    bool OnInitDialog() override;
    void SetConfirmCancel(ConfirmCancel confirm) { m_confirm = std::move(confirm); }
    // The cancel button's action: asks, then tells the frame.
    void AskCancel();
    void Retext();
    // A skin change: the frame and both buttons take the new skin's pictures.
    void ReloadSkin();
    CSkinButton* HideButton() const { return m_hide; }
    CSkinButton* CancelButton() const { return m_cancel; }
    int Total() const { return m_total; }
    CTransparentStatic* Status() const { return m_status; }
    QProgressBar* Bar() const { return m_bar; }

    // IConvertProgress (any thread)
    void Begin() override;
    void End() override;
    void SetTotal(int n) override;
    void Step(int i) override;

private:
    void ShowStep(int i);

    QWidget* m_frame;
    CTransparentStatic* m_title;
    CTransparentStatic* m_status;
    QProgressBar* m_bar;
    CSkinButton* m_hide;
    CSkinButton* m_cancel;
    ConfirmCancel m_confirm;
    int m_total = 0;  // UI thread
};
