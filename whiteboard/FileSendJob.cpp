/*
 * Runs one page upload in two phases. Accept, on the command thread, keeps the server's key,
 * password and server list, picks a server and posts the start to the window. On the window's
 * thread, StartTask starts the transfer and the 50 ms poll moves the bar and label until the task
 * ends. End then reports the count to the manager before Stop and the window's destruction. When
 * an announce is asked for, it goes out once, from its 1 s timer or from Stop if that timer has
 * not fired.
 */
#include "whiteboard/FileSendJob.h"

#include <cstring>
#include <strings.h>

#include "common/TraceLog.h"
#include "filetransfer/CFtpMgrBase.h"
#include "whiteboard/FileTrsMgr.h"
#include "whiteboard/IQuvlFApi.h"
#include "whiteboard/NetAddrSelector.h"

namespace {

// The pointers point into the strings of paths and are valid only while that vector is unchanged.
std::vector<const char*> PathPointers(const std::vector<std::string>& paths)
{
    std::vector<const char*> p;
    for (const std::string& s : paths)
        p.push_back(s.c_str());
    return p;
}

bool EndsWithNoCase(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    // A tail longer than the string is no match; "Page.JPG" ends with ".jpg".
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

}  // namespace

CFileSendJob::CFileSendJob(CFileTrsMgr* owner, IQuvlFApi& api, const Params& params)
    : m_owner(owner), m_api(api), m_params(params)
{}

CFileSendJob::~CFileSendJob()
{
    if (m_owner)
        m_owner->ForgetJob(this);
    // A window that goes with its board (every board closes at a new login) takes the
    // transfer with it.
    if (m_task)
        m_api.StopSend(m_task);
}

bool CFileSendJob::SetFiles(WORD count, const char* const* paths)
{
    if (count == 0 || !paths)
        return false;
    m_paths.clear();
    for (WORD i = 0; i < count; ++i) {
        if (!paths[i])
            return false;
        m_paths.emplace_back(paths[i]);
    }
    const std::string& first = m_paths.front();
    // Only the first file decides, and picture formats that are already compressed get flag 0.
    m_compress =
        EndsWithNoCase(first, ".jpg") || EndsWithNoCase(first, ".jpeg") || EndsWithNoCase(first, ".gif") ? 0 : 1;
    return true;
}

void CFileSendJob::Accept(const BYTE* key, const char* serverList, DWORD password)
{
    m_password = password;
    // key must hold 16 bytes.
    std::memcpy(m_fileKey, key, sizeof m_fileKey);
    m_serverList = serverList ? serverList : "";
    g_TraceLog.Write("SendFile Addr Server =%s\n", m_serverList.c_str());
    // Address and port are picked from the list into this job's own buffers.
    g_NetAddrSelector.SelectServer(m_serverList.c_str(), m_address, sizeof m_address, &m_port);
    g_TraceLog.Write("Connect ip =%s port=%d \n", m_address, m_port);
    // Without a window the answer is kept, but nothing starts.
    if (m_window) {
        m_window->PostTimer(ITransferWindow::kTimerStart, 10);
        m_window->PostShow();
    }
}

void CFileSendJob::OnTimer(int id)
{
    switch (id) {
    case ITransferWindow::kTimerStart:
        m_window->KillTimer(id);
        StartTask();
        break;
    case ITransferWindow::kTimerAnnounce:
        m_window->KillTimer(id);
        Announce();
        break;
    case ITransferWindow::kTimerPoll: Poll(); break;
    case ITransferWindow::kTimerOwnerGone: OwnerGone(); break;
    default: break;
    }
}

void CFileSendJob::StartTask()
{
    const std::vector<const char*> paths = PathPointers(m_paths);
    const WORD count = static_cast<WORD>(m_paths.size());
    m_task = m_api.SendFileByPage(m_params.meetingId, m_fileKey, m_password, paths.data(), m_address, m_port, count,
                                  m_compress, 1);
    // Uploads that are not a whiteboard copy are added to the client's document list here, before
    // the task's result is known.
    if (m_params.wbCopy == 0 && m_owner)
        m_owner->NotifyUploadedFile(*this, count, m_serverList.c_str());
    // A failed start is reported as an unreachable server and ends with result 0.
    if (m_task == 0) {
        if (m_owner)
            m_owner->OnFileServerFailed();
        End(0);
        return;
    }
    m_window->SetTimer(ITransferWindow::kTimerPoll, 50);
    if (m_params.viewId && m_owner && m_owner->Frame())
        m_owner->Frame()->SetViewUpload(m_params.viewId, this);
    // The announcement waits one second after the start.
    if (m_params.announce)
        m_window->SetTimer(ITransferWindow::kTimerAnnounce, 1000);
}

void CFileSendJob::Announce()
{
    // The flag is cleared first, so Stop will not announce a second time.
    m_params.announce = 0;
    if (m_owner && m_owner->Frame()) {
        m_owner->Frame()->AnnounceUploadedView(m_params.viewId, m_fileKey, m_password, m_params.wbCopy,
                                               m_serverList.c_str());
    }
}

void CFileSendJob::Poll()
{
    int index = 0, percent = 0, done = 0;
    const DWORD state = static_cast<DWORD>(m_api.GetSendState(m_task, &index, &percent, &done));
    const int count = static_cast<int>(m_paths.size());
    // With 5 files and 2 done the bar shows 40; a single file shows its own percent.
    m_window->SetBar(ITransferWindow::kBarTotal, count == 1 ? percent : done * 100 / count);
    m_window->SetLabel(ITransferWindow::kLabelUploadStatus, count, index + 1);
    // Values under 0xF0000000 are a final count and become the result unchanged.
    if (state < 0xF0000000u) {
        End(static_cast<int>(state));
    } else if (state == FTP_STATUS_CONNECTFAILED || state == FTP_STATUS_FINISHED) {
        // Ended by itself; a file server that could not be reached is said, not only counted.
        if (state == FTP_STATUS_CONNECTFAILED && m_owner)
            m_owner->OnFileServerFailed();
        End(index);
    } else if (done == count) {
        End(count);
    }
}

void CFileSendJob::End(int result)
{
    if (m_owner)
        m_owner->OnFileSendResult(this, result);
    // Stop still sees the manager, so a pending announce goes out and the view's upload link is
    // cleared.
    Stop();
    m_owner = nullptr;
    m_window->Destroy();
}

void CFileSendJob::OwnerGone()
{
    // m_owner is cleared first, so there is no announce, no frame call and no report.
    m_owner = nullptr;
    Stop();
    m_window->Destroy();
}

void CFileSendJob::UserCancel()
{
    End(0);
}

void CFileSendJob::RequestPage(int page)
{
    if (m_task)
        m_api.RequestSendPage(m_task, page);
}

void CFileSendJob::Stop()
{
    g_TraceLog.Write("CDlgFileSend::StopSendFile() 0 %d \n", m_task);
    if (m_params.announce && m_owner)
        Announce();
    if (m_params.viewId && m_owner && m_owner->Frame())
        m_owner->Frame()->SetViewUpload(m_params.viewId, nullptr);
    g_TraceLog.Write("CDlgFileSend::StopSendFile() 1 %d \n", m_task);
    m_window->KillTimer(ITransferWindow::kTimerPoll);
    m_window->KillTimer(ITransferWindow::kTimerAnnounce);
    m_window->Show(false);
    g_TraceLog.Write("CDlgFileSend::StopSendFile() 2 %d \n", m_task);
    if (m_task)
        m_api.StopSend(m_task);
    // Zero marks that there is no task, so RequestPage and the destructor leave the transfer API
    // alone.
    m_task = 0;
    m_paths.clear();
    g_TraceLog.Write("CDlgFileSend::StopSendFile() 3 %d \n", m_task);
}
