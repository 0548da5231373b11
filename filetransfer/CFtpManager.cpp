/*
 * Creates, tracks, queries and stops upload and download tasks on behalf of the library's callers.
 * The constructor starts the qtcpc transport and routes its log into the trace, and the destructor
 * stops every task before cleaning the transport up. SendFile and RecFile build a task and start
 * it, and they keep it only when it returns a nonzero id. Every id-based call then searches the
 * send list or the receive list under that list's own lock. Stopping a task holds the lock until
 * its threads are joined, so other calls on that list wait meanwhile.
 */
#include "filetransfer/CFtpManager.h"

#include <new>

#include "common/TraceLog.h"
#include "common/TransportTrace.h"
#include "filetransfer/CReceiveManager.h"
#include "filetransfer/CSendManager.h"
#include "platform/Clock.h"
#include "platform/qtcpc/qtcpc.h"

CFtpManager::CFtpManager()
{
    qtcpc_Startup();
    qtcpc::SetTransportLog(&CTransportTrace::Instance());
}

CFtpManager::~CFtpManager()
{
    // Tasks are stopped before qtcpc_Cleanup, so their sockets are closed while the transport is
    // still started.
    StopAll(m_send);
    StopAll(m_recv);
    qtcpc_Cleanup();
}

void CFtpManager::StopAll(TaskList& list)
{
    std::lock_guard<std::mutex> lock(list.lock);
    for (auto& task : list.tasks)
        task->StopTask();
    // Clearing destroys each task, and its destructor runs StopTask a second time; the handle was
    // already exchanged to 0, so nothing is closed twice.
    list.tasks.clear();
}

int CFtpManager::SendFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* files,
                          const char* szServerIp, int port, int filecount, BOOL bConvertJpeg, BOOL cmpFlag,
                          BOOL nPageMode)
{
    // nothrow allocation turns an out-of-memory case into the same 0 result as any other failure,
    // instead of an exception.
    std::unique_ptr<CSendManager> task(new (std::nothrow) CSendManager);
    if (!task) {
        WriteTrace("CFtpManager::SendFile() Failed ,beacuse new CSendManager failed\n");
        return 0;
    }
    // Both flags are stored on the task before its SendFile call takes the transfer parameters.
    task->SetPageMode(nPageMode);
    task->SetJpegFlag(bConvertJpeg);
    const int id = task->SendFile(ConfiD, szFileId, dwFilepWd, files, szServerIp, port, filecount, cmpFlag);
    // An id of 0 means the start failed; StopTask joins any thread already launched before the
    // unique_ptr deletes the task.
    if (id == 0) {
        task->StopTask();
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_send.lock);
    m_send.tasks.push_back(std::move(task));
    return id;
}

int CFtpManager::RecFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* files,
                         const char* szServerIp, int port, int filecount, BOOL cmpFlag, WORD extra, BOOL nPageMode,
                         DWORD maxFileSize)
{
    std::unique_ptr<CReceiveManager> task(new (std::nothrow) CReceiveManager);
    if (!task) {
        WriteTrace("CFtpManager::RecFile() Failed ,beacuse new CReceiveManager failed\n");
        return 0;
    }
    task->SetMaxFileSize(maxFileSize);
    // RecFileByPage takes no extra value; it passes 0, so a page-mode download always uses the
    // plain request command.
    const int id = nPageMode
                       ? task->RecFileByPage(ConfiD, szFileId, dwFilepWd, files, szServerIp, port, filecount, cmpFlag)
                       : task->RecFile(ConfiD, szFileId, dwFilepWd, files, szServerIp, port, filecount, cmpFlag, extra);
    if (id == 0) {
        task->StopTask();
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_recv.lock);
    m_recv.tasks.push_back(std::move(task));
    return id;
}

// Returns 1 in every case, including when no task has the id. The task is moved out and erased
// before it is stopped, so it can no longer be found by its id. The lock stays held through
// StopTask, so a GetState on this list blocks until the threads have ended.
int CFtpManager::Stop(TaskList& list, int id, const char* kind)
{
    std::lock_guard<std::mutex> lock(list.lock);
    for (auto it = list.tasks.begin(); it != list.tasks.end(); ++it) {
        if ((*it)->GetTaskId() != id)
            continue;
        std::unique_ptr<CFtpMgrBase> task = std::move(*it);
        list.tasks.erase(it);
        WriteTrace("CFtpManager::Stop%s id=%d begin tick=%u\n", kind, id, qv::GetTickCount());
        task->StopTask();
        // Resetting inside the second trace line puts the destructor's work, for a download the
        // removal of temporary files, into the logged duration.
        task.reset();
        WriteTrace("CFtpManager::Stop%s id=%d end tick=%u\n", kind, id, qv::GetTickCount());
        break;
    }
    return 1;
}

// Returns the task's state as an int, or 0 when no task has the id; in that case the output
// pointers are left untouched, and any of them may be null.
int CFtpManager::GetState(TaskList& list, int id, int* pIndex, int* pPercent, int* pDone)
{
    std::lock_guard<std::mutex> lock(list.lock);
    for (auto& task : list.tasks) {
        if (task->GetTaskId() == id) {
            int index = 0, percent = 0, done = 0;
            const DWORD state = task->GetState(&index, &percent, &done);
            if (pIndex)
                *pIndex = index;
            if (pPercent)
                *pPercent = percent;
            if (pDone)
                *pDone = done;
            // Status codes such as 0xF0000002 come out negative when cast to int, while a finished
            // task reports its count of finished files.
            return int(state);
        }
    }
    return 0;
}

// 0 when the id is unknown; otherwise whatever the task's own RequestPage answers.
int CFtpManager::RequestPage(TaskList& list, int id, int index)
{
    std::lock_guard<std::mutex> lock(list.lock);
    for (auto& task : list.tasks)
        if (task->GetTaskId() == id)
            return task->RequestPage(index);
    return 0;
}

int CFtpManager::StopSend(int id)
{
    return Stop(m_send, id, "Send");
}

int CFtpManager::StopRec(int id)
{
    return Stop(m_recv, id, "Rec");
}

int CFtpManager::GetSendState(int id, int* pIndex, int* pPercent, int* pDone)
{
    return GetState(m_send, id, pIndex, pPercent, pDone);
}

int CFtpManager::GetRecState(int id, int* pIndex, int* pPercent, int* pDone)
{
    return GetState(m_recv, id, pIndex, pPercent, pDone);
}

int CFtpManager::RequestSendPage(int id, int index)
{
    return RequestPage(m_send, id, index);
}

int CFtpManager::RequestRecPage(int id, int index)
{
    return RequestPage(m_recv, id, index);
}
