#pragma once
// One download of page pictures (the logic of the download strip): starts the file
// transfer task in page mode, polls it every 50 ms, tells the owner which pages arrived
// and reports the number of files received. Window's thread only.

#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "whiteboard/ITransferWindow.h"
#include "whiteboard/IWBPageRequest.h"
#include "whiteboard/IWBTransferFrame.h"

class CFileTrsMgr;
class IQuvlFApi;

class CFileRecJob : public IWBPageRequest {
public:
    struct Params {
        DWORD viewId = 0;
        BYTE key[16] = {};
        DWORD password = 0;
        BYTE compress = 0;
        DWORD meetingId = 0;
    };

    CFileRecJob(CFileTrsMgr* owner, IQuvlFApi& api, const Params& params);
    ~CFileRecJob() override;
    CFileRecJob(const CFileRecJob&) = delete;
    CFileRecJob& operator=(const CFileRecJob&) = delete;

    void Attach(ITransferWindow* window) { m_window = window; }
    ITransferWindow* Window() const { return m_window; }
    // Writes "Total:<count>"; false for no paths.
    bool SetFiles(WORD count, const char* const* paths);
    // The file server chosen from the list (empty address and port 0 without a match).
    void SetServer(const char* address, WORD port);
    void OnTimer(int id);
    void OwnerGone();
    void RequestPage(int page) override;
    // Stops the task and closes the window (a cancel by the owner, who has taken the job
    // off its list); the owner is let go of before the window closes.
    void StopAndClose();
    void DetachOwner() { m_owner = nullptr; }

    DWORD ViewId() const { return m_params.viewId; }
    int Task() const { return m_task; }
    WORD Count() const { return m_count; }

private:
    void StartTask();
    void Poll();
    // shortBy: why pages are missing, kMissingNone when all came.
    void End(int result, IWBTransferFrame::MissingReason shortBy);
    void Stop();

    CFileTrsMgr* m_owner;
    IQuvlFApi& m_api;
    ITransferWindow* m_window = nullptr;
    Params m_params;
    WORD m_count = 0;
    std::vector<std::string> m_paths;
    char m_address[64] = {};
    WORD m_port = 0;
    int m_task = 0;
    int m_lastIndex = -1;
};
