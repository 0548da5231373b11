#pragma once
// The window of one page transfer (upload dialog or download strip) as its job drives it.
// The window owns its job; Destroy hides it and deletes window and job once the call that
// destroyed it has returned. PostShow and PostTimer may be called from any thread (they
// post to the window's thread); everything else on the window's (UI) thread only.
//
// Controls: bars 1000 (total) and 1001 (current file); labels 1015 (upload: IDS_TOTAL with
// count and file number), 1008 ("Current:%d"), 1010 ("Total:%d").

#include <memory>

#include "platform/WinTypes.h"

class CFileSendJob;
class CFileRecJob;

class ITransferWindow {
public:
    static constexpr int kTimerStart = 2000;     // once, 10 ms after acceptance
    static constexpr int kTimerPoll = 1000;      // every 50 ms
    static constexpr int kTimerAnnounce = 2008;  // once, 1000 ms after the start
    static constexpr int kTimerOwnerGone = 9898;
    static constexpr int kBarTotal = 1000;
    static constexpr int kBarCurrent = 1001;
    static constexpr int kLabelUploadStatus = 1015;
    static constexpr int kLabelCurrent = 1008;
    static constexpr int kLabelTotal = 1010;

    virtual ~ITransferWindow() = default;
    virtual void PostShow() = 0;
    virtual void PostTimer(int id, int ms) = 0;
    virtual void SetTimer(int id, int ms) = 0;
    virtual void KillTimer(int id) = 0;
    virtual void Show(bool show) = 0;
    virtual void SetBar(int control, int percent) = 0;
    // label 1015 gets (count, number); 1008 and 1010 get (number, 0).
    virtual void SetLabel(int control, int a, int b) = 0;
    virtual void Destroy() = 0;
};

// Makes the windows; implemented by the frame's side (Qt dialogs) and by tests.
class ITransferWindowFactory {
public:
    // The window takes the job and attaches itself (job->Attach); nullptr when it could
    // not be made (the job is then deleted). viewId 0: no view.
    virtual ITransferWindow* CreateSendWindow(std::unique_ptr<CFileSendJob> job, DWORD viewId) = 0;
    virtual ITransferWindow* CreateRecWindow(std::unique_ptr<CFileRecJob> job, DWORD viewId) = 0;

protected:
    virtual ~ITransferWindowFactory() = default;
};
