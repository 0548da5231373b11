#pragma once
// The one manager behind the library's exports: it owns the running upload and download
// tasks in two lists, each under its own lock.

#include <memory>
#include <mutex>
#include <vector>

#include "filetransfer/CFtpMgrBase.h"

class CFtpManager {
public:
    CFtpManager();
    ~CFtpManager();

    int SendFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* files, const char* szServerIp,
                 int port, int filecount, BOOL bConvertJpeg, BOOL cmpFlag, BOOL nPageMode);
    // maxFileSize: the largest file the download takes (CReceiveManager::SetMaxFileSize).
    int RecFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* files, const char* szServerIp,
                int port, int filecount, BOOL cmpFlag, WORD extra, BOOL nPageMode, DWORD maxFileSize = 0xFFFFFFFFu);
    int StopSend(int id);
    int StopRec(int id);
    int GetSendState(int id, int* pIndex, int* pPercent, int* pDone);
    int GetRecState(int id, int* pIndex, int* pPercent, int* pDone);
    int RequestSendPage(int id, int index);
    int RequestRecPage(int id, int index);

private:
    struct TaskList {
        std::mutex lock;  // guards tasks; held while a task of the list stops
        std::vector<std::unique_ptr<CFtpMgrBase>> tasks;
    };
    static int Stop(TaskList& list, int id, const char* kind);
    static int GetState(TaskList& list, int id, int* pIndex, int* pPercent, int* pDone);
    static int RequestPage(TaskList& list, int id, int index);
    static void StopAll(TaskList& list);

    TaskList m_send;
    TaskList m_recv;
};
