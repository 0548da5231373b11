/*
 * Each transfer job is owned by the window the factory creates for it, and the manager reaches a
 * job only through raw pointers in the send and receive lists. An upload goes through SendFile,
 * then the session's answer on the command thread (OnSendFileAccepted or OnSendFileRefused), then
 * the job's own timers and OnFileSendResult. A download starts from DownloadFile with the server
 * already chosen. Jobs leave the lists through ForgetJob when they end, while cancel and Release
 * take them off and detach them, so their windows close without reporting. Document-list answers
 * are passed to the sink as they come.
 */
#include "whiteboard/FileTrsMgr.h"

#include <algorithm>

#include "common/TraceLog.h"
#include "whiteboard/NetAddrSelector.h"

namespace {
// Stateless, and outlives every job: a window may stop its task after the service is gone.
CQuvlFClient g_quvlF;
}  // namespace

// The manager starts on the built-in client until SetFileApi swaps it.
CFileTrsMgr::CFileTrsMgr() : m_api(&g_quvlF) {}

void CFileTrsMgr::SetFileApi(IQuvlFApi* api)
{
    m_api = api ? api : &g_quvlF;
}

CFileTrsMgr::~CFileTrsMgr()
{
    Release();
}

int CFileTrsMgr::SetDocListSink(IFileTrsNotify* sink)
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    m_sink = sink;
    // This always returns 1; a null sink turns the forwarders below into no-ops.
    return 1;
}

IFileTrsNotify* CFileTrsMgr::Sink()
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    // The pointer is copied under the lock, and callers use it outside the lock.
    return m_sink;
}

int CFileTrsMgr::UploadFile(const BYTE* folderKey, const char* path, int nWbCopy, BOOL bOpen)
{
    if (!m_frame)
        return 0;
    // Opening returns the frame's answer, while a folder upload returns 1 once it is handed over.
    if (bOpen)
        return m_frame->OpenLocalFile(path, folderKey, nWbCopy);
    // The frame measures or converts the document and comes back with SendFile.
    m_frame->UploadToFolder(path, folderKey, nWbCopy);
    return 1;
}

int CFileTrsMgr::CloseWB()
{
    return m_frame ? m_frame->CloseWhiteBoard() : 0;
}

int CFileTrsMgr::RenameDoc(const BYTE* key, const char* name)
{
    // The session command is sent only when a session is set, and the result is 0 either way.
    if (m_cmd)
        m_cmd->DocRename(key, name);
    return 0;
}

int CFileTrsMgr::DeleteDoc(const BYTE* key)
{
    if (m_cmd)
        m_cmd->DocDelete(key);
    return 0;
}

int CFileTrsMgr::MoveDoc(const BYTE* key, const BYTE* key2, const BYTE* targetKey)
{
    if (m_cmd)
        m_cmd->DocMove(key, key2, targetKey);
    return 0;
}

int CFileTrsMgr::NewFolder(const BYTE* parentKey, const char* name)
{
    if (m_cmd)
        m_cmd->DocNewFolder(parentKey, name);
    return 0;
}

int CFileTrsMgr::OpenServerFile(const ST_WB_SERVER_FILE* file)
{
    return m_frame && file ? m_frame->OpenServerFile(file) : 0;
}

int CFileTrsMgr::RefreshDocList()
{
    return m_cmd ? m_cmd->DocRefreshList() : 0;
}

int CFileTrsMgr::SendFile(DWORD viewId, const BYTE* folderKey, BYTE folderUpload, BYTE wbCopy, const char* name,
                          const int size[2], const char* const* paths, WORD count, DWORD meetingId, int announce)
{
    if (!m_cmd || !m_factory || !name || !size || !folderKey)
        return 0;
    CFileSendJob::Params p;
    p.viewId = viewId;
    // Upload numbers wrap in 16 bits, so after 65535 the next upload gets 0.
    p.uploadNumber = static_cast<WORD>(m_uploadCounter + 1);
    m_uploadCounter = p.uploadNumber;
    p.name = name;
    // folderKey must hold 16 bytes.
    std::copy(folderKey, folderKey + 16, p.folderKey);
    p.folderUpload = folderUpload;
    p.wbCopy = wbCopy;
    p.width = size[0];
    p.height = size[1];
    p.meetingId = meetingId;
    p.announce = announce;
    auto owned = std::make_unique<CFileSendJob>(this, *m_api, p);
    CFileSendJob* job = owned.get();
    // The window takes ownership, and job stays usable through the raw pointer while the window
    // lives.
    ITransferWindow* window = m_factory->CreateSendWindow(std::move(owned), viewId);
    if (!window)
        return 0;
    if (!job->SetFiles(count, paths)) {
        // The job lets go of the manager before its window is destroyed, so its teardown does not
        // call back into the manager.
        job->DetachOwner();
        window->Destroy();
        return 0;
    }
    // On the list before the request goes out: the server's answer comes on the command
    // thread and may arrive before this call returns; an answer for an unlisted job is lost
    // and its window would wait for ever.
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_sends.push_back(job);
    }
    // Width and height go out as 16-bit values; if the request cannot be sent, the job is taken
    // back off the list before its window is destroyed.
    if (m_cmd->SendFileRequest(p.uploadNumber, folderKey, folderUpload, count, wbCopy, 0, static_cast<WORD>(p.width),
                               static_cast<WORD>(p.height), name) == 0) {
        ForgetJob(job);
        job->DetachOwner();
        window->Destroy();
        return 0;
    }
    return 1;
}

int CFileTrsMgr::DownloadFile(DWORD viewId, const BYTE* key, DWORD password, BYTE compress, const char* const* paths,
                              WORD count, const char* serverList, DWORD meetingId)
{
    if (!m_cmd || !serverList || !m_frame || !m_factory || !key)
        return 0;
    CFileRecJob::Params p;
    p.viewId = viewId;
    std::copy(key, key + 16, p.key);
    p.password = password;
    p.compress = compress;
    p.meetingId = meetingId;
    auto owned = std::make_unique<CFileRecJob>(this, *m_api, p);
    CFileRecJob* job = owned.get();
    // As for uploads, the window owns the job from here.
    ITransferWindow* window = m_factory->CreateRecWindow(std::move(owned), viewId);
    if (!window) {
        g_TraceLog.Write("pDlg->Create() Failed\n");
        return 0;
    }
    if (!job->SetFiles(count, paths)) {
        job->DetachOwner();
        window->Destroy();
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_recLock);
        m_recs.push_back(job);
    }
    g_TraceLog.Write("ReceFile Addr Server =%s\n", serverList);
    char address[64] = {};
    WORD port = 0;
    // The server is chosen here on the UI thread, and the 10 ms start timer then runs the transfer
    // on the window's thread.
    g_NetAddrSelector.SelectServer(serverList, address, sizeof address, &port);
    g_TraceLog.Write("Connect ip =%s port=%d \n", address, port);
    job->SetServer(address, port);
    window->SetTimer(ITransferWindow::kTimerStart, 10);
    return 1;
}

void CFileTrsMgr::OnSendFileAccepted(WORD uploadNumber, const BYTE* key, const char* serverList, DWORD password)
{
    // A null key is ignored, and an answer for an unlisted number is dropped; with duplicate
    // numbers the first listed job takes it.
    if (!key)
        return;
    std::lock_guard<std::mutex> lock(m_sendLock);
    for (CFileSendJob* job : m_sends) {
        if (job->UploadNumber() == uploadNumber) {
            job->Accept(key, serverList, password);
            return;
        }
    }
}

void CFileTrsMgr::OnSendFileRefused(WORD uploadNumber)
{
    std::string name;
    BYTE wbCopy = 1;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        auto it = std::find_if(m_sends.begin(), m_sends.end(),
                               [&](CFileSendJob* j) { return j->UploadNumber() == uploadNumber; });
        if (it == m_sends.end())
            return;
        CFileSendJob* job = *it;
        // Name and flag are copied while the job is still reachable under the lock, because once
        // CloseSend has posted, its window may delete the job.
        name = job->GetParams().name;
        wbCopy = job->GetParams().wbCopy;
        CloseSend(job);
        m_sends.erase(it);
    }
    g_TraceLog.Write("CFileTrsMgr: upload %u refused\n", uploadNumber);
    // Only uploads that are not whiteboard copies tell the sink, with an item that has no key and
    // carries only the name.
    if (!wbCopy) {
        if (IFileTrsNotify* sink = Sink())
            sink->OnAddItem(nullptr, 0, 2, nullptr, 0, 0, 0, 0, name.c_str(), nullptr);
    }
}

// The job's window closes it on its own thread (timer 9898); under the send lock this only
// posts.
void CFileTrsMgr::CloseSend(CFileSendJob* job)
{
    // The job is detached first, so its OwnerGone, run later on its window's thread, neither
    // reports nor calls ForgetJob.
    job->DetachOwner();
    job->Window()->PostTimer(ITransferWindow::kTimerOwnerGone, 1);
}

void CFileTrsMgr::OnFileSendResult(CFileSendJob* job, int result)
{
    // The result goes to the session narrowed to 16 bits.
    if (m_cmd)
        m_cmd->SendFileResult(job->FileKey(), static_cast<WORD>(result));
    g_TraceLog.Write("CFileTrsMgr::OnFileSendResult() success=%d, serverpath=%s\n", result, job->ServerAddress());
    // Taking the job off the list keeps any later cancel or Release from posting to it.
    ForgetJob(job);
}

void CFileTrsMgr::OnFileRecvResult(CFileRecJob* job, int result)
{
    g_TraceLog.Write("CFileTrsMgr::OnFileRecvResult() success=%d \n", result);
    ForgetJob(job);
}

void CFileTrsMgr::OnFileServerFailed()
{
    g_TraceLog.Write("CFileTrsMgr: the file server cannot be reached\n");
    if (m_cmd)
        m_cmd->Notify(WBN_FILE_SERVER_FAILED, 0);
}

void CFileTrsMgr::NotifyUploadedFile(const CFileSendJob& job, WORD count, const char* serverList)
{
    const auto& p = job.GetParams();
    if (IFileTrsNotify* sink = Sink()) {
        sink->OnAddItem(job.FileKey(), job.Password(), 2, p.folderKey, 0, count, p.width, p.height, p.name.c_str(),
                        serverList);
    }
}

void CFileTrsMgr::ForgetJob(CFileSendJob* job)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_sends.remove(job);
}

void CFileTrsMgr::ForgetJob(CFileRecJob* job)
{
    std::lock_guard<std::mutex> lock(m_recLock);
    m_recs.remove(job);
}

std::size_t CFileTrsMgr::Uploads()
{
    // The count is read under the lock and may be stale once returned.
    std::lock_guard<std::mutex> lock(m_sendLock);
    return m_sends.size();
}

std::size_t CFileTrsMgr::Downloads()
{
    std::lock_guard<std::mutex> lock(m_recLock);
    return m_recs.size();
}

void CFileTrsMgr::CancelUpload(DWORD viewId)
{
    // Under the lock CloseSend only posts, and the job then closes without reporting a result to
    // the session.
    std::lock_guard<std::mutex> lock(m_sendLock);
    auto it = std::find_if(m_sends.begin(), m_sends.end(), [&](CFileSendJob* j) { return j->ViewId() == viewId; });
    if (it == m_sends.end())
        return;
    CloseSend(*it);
    m_sends.erase(it);
}

void CFileTrsMgr::CancelDownload(DWORD viewId)
{
    CFileRecJob* job = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_recLock);
        auto it = std::find_if(m_recs.begin(), m_recs.end(), [&](CFileRecJob* j) { return j->ViewId() == viewId; });
        if (it == m_recs.end())
            return;
        job = *it;
        // The job is taken off under the lock but stopped outside it, because Stop calls into the
        // frame and into this manager.
        m_recs.erase(it);
    }
    job->StopAndClose();
}

void CFileTrsMgr::OnPageArrived(DWORD viewId, int page)
{
    if (!m_frame || viewId == 0)
        return;
    const int current = m_frame->CurrentPage(viewId);
    // Nothing is repainted when the frame reports a negative current page.
    if (current < 0)
        return;
    // With 5 pages, page 4 repaints even an inactive view, while page 2 repaints only if the view
    // is active and on page 2.
    if ((m_frame->ActiveViewId() == viewId && page == current) || page + 1 == m_frame->PageCount(viewId)) {
        m_frame->RepaintView(viewId);
    }
}

void CFileTrsMgr::Release()
{
    // Frame and session are dropped first, so later calls that check them do nothing.
    m_frame = nullptr;
    m_cmd = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        for (CFileSendJob* job : m_sends)
            CloseSend(job);
        m_sends.clear();
    }
    // The send lock is released before the receive lock is taken, so the two are never held
    // together.
    std::lock_guard<std::mutex> lock(m_recLock);
    for (CFileRecJob* job : m_recs) {
        job->DetachOwner();
        // This does what CloseSend does, for a download: its window runs OwnerGone later.
        job->Window()->PostTimer(ITransferWindow::kTimerOwnerGone, 1);
    }
    m_recs.clear();
}

void CFileTrsMgr::OnRenameItem(const BYTE* key, const char* gbkName)
{
    if (IFileTrsNotify* sink = Sink())
        sink->OnRenameItem(key, gbkName);
}

void CFileTrsMgr::OnDeleteItem(const BYTE* key)
{
    if (IFileTrsNotify* sink = Sink())
        sink->OnDeleteItem(key);
}

void CFileTrsMgr::OnMoveItem(const BYTE* key1, const BYTE* key2, const BYTE* key3)
{
    if (IFileTrsNotify* sink = Sink())
        sink->OnMoveItem(key1, key2, key3);
}

void CFileTrsMgr::OnAddItem(const BYTE* key, const BYTE* parentKey, const char* gbkName)
{
    if (IFileTrsNotify* sink = Sink())
        sink->OnAddItem(key, 0, 1, parentKey, 0, 0, 0, 0, gbkName, nullptr);
}

void CFileTrsMgr::OnListItems(const BYTE* data, std::size_t length)
{
    // length is narrowed to int for the sink.
    if (IFileTrsNotify* sink = Sink())
        sink->OnListItems(data, static_cast<int>(length));
}
