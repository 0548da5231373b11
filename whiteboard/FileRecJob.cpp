/*
 * Runs one page download through its window's timers. The start timer runs StartTask on the
 * window's thread, and the 50 ms poll timer reads the task state, moves both bars and labels and
 * tells the manager which pages to repaint. End, OwnerGone or StopAndClose then stops the task and
 * destroys the window. m_owner links the job to the manager and is cleared before the window goes,
 * so a job whose manager let go only updates its window and closes without reporting.
 */
#include "whiteboard/FileRecJob.h"

#include <cstring>

#include "common/TraceLog.h"
#include "filetransfer/CFtpMgrBase.h"
#include "whiteboard/FileTrsMgr.h"
#include "whiteboard/IQuvlFApi.h"

CFileRecJob::CFileRecJob(CFileTrsMgr* owner, IQuvlFApi& api, const Params& params)
    : m_owner(owner), m_api(api), m_params(params)
{}

CFileRecJob::~CFileRecJob()
{
    // The job leaves the manager's list first, so the manager never posts to a window that is
    // gone; m_task is still set only if Stop never ran.
    if (m_owner)
        m_owner->ForgetJob(this);
    // A window that goes with its board (every board closes at a new login) takes the
    // transfer with it.
    if (m_task)
        m_api.StopRec(m_task);
}

bool CFileRecJob::SetFiles(WORD count, const char* const* paths)
{
    if (m_window)
        m_window->SetLabel(ITransferWindow::kLabelTotal, count, 0);
    if (count == 0 || !paths)
        return false;
    m_paths.clear();
    for (WORD i = 0; i < count; ++i) {
        if (!paths[i])
            return false;
        m_paths.emplace_back(paths[i]);
    }
    m_count = count;
    return true;
}

void CFileRecJob::SetServer(const char* address, WORD port)
{
    // At most 63 bytes are copied, and the last byte is never written, so it stays zero from the
    // initialiser and the address stays terminated.
    std::strncpy(m_address, address ? address : "", sizeof m_address - 1);
    m_port = port;
}

void CFileRecJob::OnTimer(int id)
{
    switch (id) {
    case ITransferWindow::kTimerStart:
        m_window->KillTimer(id);
        StartTask();
        break;
    case ITransferWindow::kTimerPoll: Poll(); break;
    case ITransferWindow::kTimerOwnerGone: OwnerGone(); break;
    default: break;
    }
}

void CFileRecJob::StartTask()
{
    std::vector<const char*> paths;
    for (const std::string& s : m_paths)
        paths.push_back(s.c_str());
    // The task runs in page mode with the key and password from Params, and 0 means no task was
    // started.
    m_task = m_api.RecFileByPage(m_params.meetingId, m_params.key, m_params.password, paths.data(), m_address, m_port,
                                 m_count, m_params.compress, 1);
    if (m_task == 0) {
        // A task that never started counts as an unreachable server, so the status line and the
        // view's missing-page marks both say so.
        End(0, IWBTransferFrame::kMissingNoServer);
        return;
    }
    m_window->Show(true);
    m_window->SetTimer(ITransferWindow::kTimerPoll, 50);
    // The job is registered as the view's page requester, so the frame can ask for a page through
    // RequestPage.
    if (m_params.viewId && m_owner && m_owner->Frame())
        m_owner->Frame()->SetViewDownload(m_params.viewId, this);
}

void CFileRecJob::Poll()
{
    int index = 0, percent = 0, done = 0;
    const DWORD state = static_cast<DWORD>(m_api.GetRecState(m_task, &index, &percent, &done));
    // A zero percent is raised to 1 before it reaches either bar.
    if (percent == 0)
        percent = 1;
    m_window->SetBar(ITransferWindow::kBarCurrent, percent);
    // With several files the bar shows the share done, so 3 of 4 gives 75; with one file it shows
    // that file's own percent.
    m_window->SetBar(ITransferWindow::kBarTotal, m_count == 1 ? percent : done * 100 / m_count);
    IWBTransferFrame* frame = m_owner ? m_owner->Frame() : nullptr;
    // The strip is shown only while the view is on the page being fetched and that page is below
    // 100 percent.
    if (m_params.viewId && frame)
        m_window->Show(index == frame->CurrentPage(m_params.viewId) && percent < 100);
    m_window->SetLabel(ITransferWindow::kLabelCurrent, index + 1, 0);
    // Without a manager the window still moves, but nothing is reported or ended here.
    if (!m_owner)
        return;
    // Values under 0xF0000000 are a final file count. The page before it (count minus one) is
    // offered for repainting, and a count below m_count marks pages as missing.
    if (state < 0xF0000000u) {
        m_window->Show(false);
        m_owner->OnPageArrived(m_params.viewId, static_cast<int>(state) - 1);
        End(static_cast<int>(state),
            static_cast<int>(state) < m_count ? IWBTransferFrame::kMissingIncomplete : IWBTransferFrame::kMissingNone);
    } else if (state == FTP_STATUS_RUNNING) {
        // On each change of page index, the view's current page is offered for repainting.
        if (index != m_lastIndex) {
            m_owner->OnPageArrived(m_params.viewId, frame ? frame->CurrentPage(m_params.viewId) : -1);
            m_lastIndex = index;
        } else if (percent == 100) {
            m_window->Show(false);
        }
        // All files in while the task still runs also ends the job.
        if (done == m_count) {
            m_window->Show(false);
            m_owner->OnPageArrived(m_params.viewId, index);
            End(done, IWBTransferFrame::kMissingNone);
        }
    } else if (state == m_count || state == FTP_STATUS_CONNECTFAILED || state == FTP_STATUS_FINISHED) {
        m_window->Show(false);
        m_owner->OnPageArrived(m_params.viewId, index);
        // An unreachable server takes precedence over a short count.
        IWBTransferFrame::MissingReason shortBy = IWBTransferFrame::kMissingNone;
        if (state == FTP_STATUS_CONNECTFAILED)
            shortBy = IWBTransferFrame::kMissingNoServer;
        else if (done < m_count)
            shortBy = IWBTransferFrame::kMissingIncomplete;
        End(index, shortBy);
    }
}

void CFileRecJob::End(int result, IWBTransferFrame::MissingReason shortBy)
{
    // A download that ends short says so: the file server that was out of reach in the
    // status line, and on the pages that never came instead of "Loading...".
    if (m_owner && shortBy != IWBTransferFrame::kMissingNone) {
        if (shortBy == IWBTransferFrame::kMissingNoServer)
            m_owner->OnFileServerFailed();
        if (m_params.viewId && m_owner->Frame())
            m_owner->Frame()->SetViewPagesMissing(m_params.viewId, shortBy);
    }
    if (m_owner)
        m_owner->OnFileRecvResult(this, result);
    // Stop runs while m_owner is still set, so it clears the view's download link and offers the
    // last page for repainting; only then is the manager dropped.
    Stop();
    m_owner = nullptr;
    m_window->Destroy();
}

void CFileRecJob::OwnerGone()
{
    // m_owner is cleared before Stop, so Stop touches neither the manager nor the frame.
    m_owner = nullptr;
    Stop();
    m_window->Destroy();
}

void CFileRecJob::StopAndClose()
{
    // Unlike OwnerGone, Stop here still sees the manager and clears the view's link to this job.
    Stop();
    m_owner = nullptr;
    m_window->Destroy();
}

void CFileRecJob::RequestPage(int page)
{
    if (m_task)
        m_api.RequestRecPage(m_task, page);
}

void CFileRecJob::Stop()
{
    g_TraceLog.Write("CDlgFileRec::StopRecvFile() 0 :%d \n", m_task);
    if (m_owner) {
        if (m_params.viewId && m_owner->Frame())
            m_owner->Frame()->SetViewDownload(m_params.viewId, nullptr);
        // The last page index is m_count - 1; for four files that is page 3.
        m_owner->OnPageArrived(m_params.viewId, m_count - 1);
    }
    g_TraceLog.Write("CDlgFileRec::StopRecvFile() 1 :%d \n", m_task);
    m_window->KillTimer(ITransferWindow::kTimerPoll);
    m_window->Show(false);
    g_TraceLog.Write("CDlgFileRec::StopRecvFile() 2 :%d \n", m_task);
    if (m_task)
        m_api.StopRec(m_task);
    // Zero marks that there is no task, so RequestPage and the destructor then skip the transfer
    // API.
    m_task = 0;
    m_paths.clear();
    g_TraceLog.Write("CDlgFileRec::StopRecvFile() 4 :%d \n", m_task);
}
