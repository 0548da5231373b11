#pragma once
// The page-file service: uploads the page pictures of a document a member opens or puts
// into the shared folder, downloads those of a document another member opened (one
// window and job per transfer, over the file transfer client), and forwards the shared-
// folder operations of the client's document tree to the session and its answers back.
//
// Threads: the IFileTrsMgr calls and the transfer operations on the UI thread; the
// IWBFileService answers on the command thread. The send list and the receive list each
// have their own lock and nothing holds both; no sink, frame or window call is made under
// a lock, except the posting calls of Accept and of the owner-gone timer, which only post.

#include <cstdint>
#include <list>
#include <mutex>

#include "whiteboard/CmdMgr.h"
#include "whiteboard/FileRecJob.h"
#include "whiteboard/FileSendJob.h"
#include "whiteboard/IFileTrsMgr.h"
#include "whiteboard/IQuvlFApi.h"
#include "whiteboard/ITransferWindow.h"
#include "whiteboard/IWBFileService.h"
#include "whiteboard/IWBTransferFrame.h"

class CFileTrsMgr : public IFileTrsMgr, public IWBFileService {
public:
    CFileTrsMgr();
    ~CFileTrsMgr() override;

    void SetCmdMgr(CCmdMgr* cmd) { m_cmd = cmd; }
    void SetMeetingId(DWORD meetingId) { m_meetingId = meetingId; }
    void SetFrame(IWBTransferFrame* frame) { m_frame = frame; }
    void SetWindowFactory(ITransferWindowFactory* factory) { m_factory = factory; }
    // nullptr restores libQuvlF.
    void SetFileApi(IQuvlFApi* api);
    DWORD MeetingId() const { return m_meetingId; }
    IWBTransferFrame* Frame() const { return m_frame; }

    // IFileTrsMgr
    int SetDocListSink(IFileTrsNotify* sink) override;
    int UploadFile(const BYTE* folderKey, const char* path, int nWbCopy, BOOL bOpen) override;
    int CloseWB() override;
    int RenameDoc(const BYTE* key, const char* name) override;
    int DeleteDoc(const BYTE* key) override;
    int MoveDoc(const BYTE* key, const BYTE* key2, const BYTE* targetKey) override;
    int NewFolder(const BYTE* parentKey, const char* name) override;
    int OpenServerFile(const ST_WB_SERVER_FILE* file) override;
    int RefreshDocList() override;

    // Transfers (UI thread). viewId 0: an upload into the folder only. size: page width
    // and height. 1 when the transfer was set up.
    int SendFile(DWORD viewId, const BYTE* folderKey, BYTE folderUpload, BYTE wbCopy, const char* name,
                 const int size[2], const char* const* paths, WORD count, DWORD meetingId, int announce);
    int DownloadFile(DWORD viewId, const BYTE* key, DWORD password, BYTE compress, const char* const* paths, WORD count,
                     const char* serverList, DWORD meetingId);
    void CancelUpload(DWORD viewId);
    void CancelDownload(DWORD viewId);
    // Repaints the view when the page is on screen in the active view, or is its last.
    void OnPageArrived(DWORD viewId, int page);
    // Lets go of every transfer (their windows close themselves) and of frame and session.
    void Release();

    // From the jobs.
    void OnFileSendResult(CFileSendJob* job, int result);
    void OnFileRecvResult(CFileRecJob* job, int result);
    // A transfer could not reach the file server: the client's sink hears of it.
    void OnFileServerFailed();
    void NotifyUploadedFile(const CFileSendJob& job, WORD count, const char* serverList);
    void ForgetJob(CFileSendJob* job);
    void ForgetJob(CFileRecJob* job);
    std::size_t Uploads();
    std::size_t Downloads();

    // IWBFileService (command thread)
    void OnSendFileRefused(WORD uploadNumber) override;
    void OnSendFileAccepted(WORD uploadNumber, const BYTE* key, const char* serverList, DWORD password) override;
    void OnRenameItem(const BYTE* key, const char* gbkName) override;
    void OnDeleteItem(const BYTE* key) override;
    void OnMoveItem(const BYTE* key1, const BYTE* key2, const BYTE* key3) override;
    void OnAddItem(const BYTE* key, const BYTE* parentKey, const char* gbkName) override;
    void OnListItems(const BYTE* data, std::size_t length) override;

private:
    IFileTrsNotify* Sink();
    static void CloseSend(CFileSendJob* job);

    CCmdMgr* m_cmd = nullptr;
    IWBTransferFrame* m_frame = nullptr;
    ITransferWindowFactory* m_factory = nullptr;
    IQuvlFApi* m_api;
    DWORD m_meetingId = 0;
    WORD m_uploadCounter = 0;  // UI thread
    std::mutex m_sinkLock;     // guards m_sink
    IFileTrsNotify* m_sink = nullptr;
    std::mutex m_sendLock;  // guards m_sends
    std::list<CFileSendJob*> m_sends;
    std::mutex m_recLock;  // guards m_recs
    std::list<CFileRecJob*> m_recs;
};
