#pragma once
// The page-file service: forwards the client's shared-folder operations to the session and
// the session's answers to the client's sink. Page uploads and downloads (the transfer
// dialogs over the file transfer client) are not wired yet: uploads, closing and opening
// folder documents answer 0, and upload answers are only logged.
//
// The sink pointer is set on the UI thread and read on the command thread (under a lock;
// the sink is called without it).

#include <mutex>

#include "whiteboard/CmdMgr.h"
#include "whiteboard/IFileTrsMgr.h"
#include "whiteboard/IWBFileService.h"

class CFileTrsMgr : public IFileTrsMgr, public IWBFileService {
public:
    void SetCmdMgr(CCmdMgr* cmd) { m_cmd = cmd; }
    void SetMeetingId(DWORD meetingId) { m_meetingId = meetingId; }

    // IFileTrsMgr
    int SetDocListSink(IFileTrsNotify* sink) override;
    int UploadFile(const BYTE*, const char*, int, BOOL) override { return 0; }
    int CloseWB() override { return 0; }
    int RenameDoc(const BYTE* key, const char* name) override;
    int DeleteDoc(const BYTE* key) override;
    int MoveDoc(const BYTE* key, const BYTE* key2, const BYTE* targetKey) override;
    int NewFolder(const BYTE* parentKey, const char* name) override;
    int OpenServerFile(const ST_WB_SERVER_FILE*) override { return 0; }
    int RefreshDocList() override;

    // IWBFileService
    void OnSendFileRefused(WORD uploadNumber) override;
    void OnSendFileAccepted(WORD uploadNumber, const BYTE* key, const char* serverList, DWORD password) override;
    void OnRenameItem(const BYTE* key, const char* gbkName) override;
    void OnDeleteItem(const BYTE* key) override;
    void OnMoveItem(const BYTE* key1, const BYTE* key2, const BYTE* key3) override;
    void OnAddItem(const BYTE* key, const BYTE* parentKey, const char* gbkName) override;
    void OnListItems(const BYTE* data, std::size_t length) override;

private:
    IFileTrsNotify* Sink();

    CCmdMgr* m_cmd = nullptr;
    DWORD m_meetingId = 0;
    std::mutex m_sinkLock;  // guards m_sink
    IFileTrsNotify* m_sink = nullptr;
};
