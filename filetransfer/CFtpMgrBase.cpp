/*
 * Holds the machinery that upload and download tasks share. GetFileInfo checks the caller's
 * parameters and copies them into the file table. StartThreads launches a control thread running
 * the subclass's ThreadProcEx and a pump thread running PumpLoop, which calls RunPump; the two
 * threads coordinate only through m_signals and the atomic fields. The connection handle is
 * atomic, so StopTask, running on a caller's thread, can disconnect a link that the control thread
 * is using. CompressFile prepares the copies to upload, and UnCompressFile restores a compressed
 * download.
 */
#include "filetransfer/CFtpMgrBase.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/TraceLog.h"
#include "filetransfer/GzipFile.h"
#include "filetransfer/JpegCopy.h"
#include "platform/Clock.h"
#include "platform/qtcpc/qtcpc.h"

namespace {
// Shared by every task in the process, so two uncompress outputs made for the same path within the
// same tick still get different names.
std::atomic<int> g_uncompressCounter{0};
}

CFtpMgrBase::CFtpMgrBase() = default;

CFtpMgrBase::~CFtpMgrBase()
{
    // Whoever destroys a task therefore also joins both of its threads and closes its handle.
    StopTask();
}

int CFtpMgrBase::GetFileInfo(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                             const char* szServerIp, int port, int filecount, BOOL cmpFlag)
{
    // The port is judged after truncation to 16 bits, so 0 and also 65536 (which becomes 0) are
    // both refused.
    if (lpszlocalfile == nullptr || filecount <= 0 || szFileId == nullptr || szServerIp == nullptr || WORD(port) == 0) {
        WriteTrace("CFtpMgrBase::GetFileInfo() bad parameters, filecount=%d port=%d\n", filecount, port);
        return 0;
    }
    // Held in 32 and 260 bytes: a longer text would have been cut into another address or
    // another file.
    if (std::strlen(szServerIp) > kMaxAddress) {
        WriteTrace("CFtpMgrBase::GetFileInfo() address too long\n");
        return 0;
    }
    // Every path is checked before anything is allocated, so a refused call leaves the previous
    // table and parameters as they were.
    for (int i = 0; i < filecount; ++i) {
        if (lpszlocalfile[i] == nullptr || lpszlocalfile[i][0] == '\0' || std::strlen(lpszlocalfile[i]) > kMaxPath) {
            WriteTrace("CFtpMgrBase::GetFileInfo() path %d missing or too long\n", i);
            return 0;
        }
    }
    m_items.reset(new (std::nothrow) ST_FTP_FILE_ITEM[std::size_t(filecount)]);
    if (!m_items)
        return 0;
    m_nFileCount = filecount;
    for (int i = 0; i < filecount; ++i)
        m_items[std::size_t(i)].szLocalFile = lpszlocalfile[i];
    m_szServerIp = szServerIp;
    // Copies exactly the size of the file-id type from szFileId, so the caller must supply that
    // many bytes.
    std::memcpy(m_szFileId.data(), szFileId, m_szFileId.size());
    m_ConfiD = ConfiD;
    m_dwFilepWd = dwFilepWd;
    m_port = WORD(port);
    m_cmpFlag = cmpFlag;
    return 1;
}

void CFtpMgrBase::StartThreads()
{
    // Raising every signal makes any earlier pair of threads leave their waits so they can be
    // joined. The reset afterwards is needed because new threads started with Stop still set would
    // return at once.
    m_signals.Set(TaskSignals::Stop | TaskSignals::Wake | TaskSignals::Request | TaskSignals::Data);
    if (m_control.joinable())
        m_control.join();
    if (m_pump.joinable())
        m_pump.join();
    m_signals.Reset(TaskSignals::Stop | TaskSignals::Wake | TaskSignals::Request | TaskSignals::Data);
    m_control = std::thread([this] { ThreadProcEx(); });
    m_pump = std::thread([this] { PumpLoop(); });
}

// Ends only when WaitAny reports Stop. Data is cleared before the run, so a Data raised during
// RunPump causes one more pass. When BeginPump refuses, the wake is dropped and the loop waits
// again.
void CFtpMgrBase::PumpLoop()
{
    for (;;) {
        if (m_signals.WaitAny(TaskSignals::Stop | TaskSignals::Data) == TaskSignals::Stop)
            return;
        m_signals.Reset(TaskSignals::Data);
        if (!m_signals.BeginPump())
            continue;
        RunPump();
        m_signals.EndPump();
    }
}

void CFtpMgrBase::StopTask()
{
    // m_stopping is set before the disconnect. An InternalConnect that publishes its handle after
    // this point sees the flag and closes the handle itself.
    m_stopping.store(true);
    m_signals.Set(TaskSignals::Stop | TaskSignals::Wake | TaskSignals::Request | TaskSignals::Data);
    // Wakes a receive and aborts a connect in progress, so the stop never waits on the
    // system's connect time.
    qtcpc_Disconnect(m_handle.load());
    if (m_control.joinable())
        m_control.join();
    if (m_pump.joinable())
        m_pump.join();
    // Exchanging the handle to 0 means only one caller closes it, however many times StopTask
    // runs.
    std::uint32_t handle = m_handle.exchange(0);
    if (handle != 0)
        qtcpc_CloseSocket(&handle);
}

void CFtpMgrBase::DisconnectLink()
{
    qtcpc_Disconnect(m_handle.load());
}

int CFtpMgrBase::GetTaskId()
{
    return m_nTaskId.load();
}

// The outputs default to percent 1, index 0 and done 0. For a current file at position 512 of
// 2048, percent becomes 25. The index is the current page in page mode and the count of finished
// files otherwise.
DWORD CFtpMgrBase::GetState(int* pIndex, int* pPercent, int* pDone)
{
    *pPercent = 1;
    *pIndex = 0;
    *pDone = 0;
    const int cur = m_CurFileIndex.load();
    if (!m_items || m_nFileCount == 0)
        return FTP_STATUS_BADTASK;
    // A page-mode task that never reached its server has no current page yet: it has still
    // ended, and its watcher must learn so instead of polling on.
    if (m_status.load() == FTP_STATUS_CONNECTFAILED && (cur < 0 || cur >= m_nFileCount)) {
        *pDone = m_nFinished.load();
        return FTP_STATUS_CONNECTFAILED;
    }
    if (cur < 0 || cur >= m_nFileCount)
        return FTP_STATUS_BADTASK;
    *pIndex = m_bPageMode ? cur : m_nFinished.load();
    const ST_FTP_FILE_ITEM& item = m_items[std::size_t(cur)];
    const DWORD size = item.dwFileSize.load();
    const DWORD pos = item.dwSendPos.load();
    *pPercent = size == 0 ? 1 : int(double(pos) / double(size) * 100.0);
    *pDone = m_nFinished.load();
    const DWORD status = m_status.load();
    // FINISHED is reported as the number of finished files, so a task that completed 3 files
    // returns 3.
    return status == FTP_STATUS_FINISHED ? DWORD(m_nFinished.load()) : status;
}

// Refuses with 0 an index out of range, a task not in page mode, a page already finished, or the
// page in progress; the page list then also checks its own limit.
int CFtpMgrBase::RequestPage(int index)
{
    if (index < 0 || index >= m_nFileCount || !m_bPageMode || m_items[std::size_t(index)].bFinished.load() ||
        index == m_CurFileIndex.load())
        return 0;
    return m_pageList.RequestPage(index);
}

// Makes up to n attempts, pausing m_retryWaitMs between them (or less if Wake is raised), with no
// pause after the last. Stop ends it early. With n = 10 and 3,000 ms, that is at most 9 pauses, 27
// s plus the connect times.
int CFtpMgrBase::ConnectServer(int n)
{
    for (int i = 0; i < n; ++i) {
        if (InternalConnect())
            return 1;
        if (m_signals.IsSet(TaskSignals::Stop) || i + 1 >= n)
            return 0;
        m_signals.WaitAny(TaskSignals::Wake, m_retryWaitMs.load());
    }
    return 0;
}

// Any previous handle is disconnected and closed first, so a reconnect never leaks a socket. The
// attempt counter grows even when socket creation fails.
int CFtpMgrBase::InternalConnect()
{
    if (m_stopping.load())
        return 0;
    std::uint32_t old = m_handle.exchange(0);
    if (old != 0) {
        qtcpc_Disconnect(old);
        qtcpc_CloseSocket(&old);
    }
    ++m_connectAttempts;
    std::uint32_t handle = qtcpc_CreateSocket();
    if (handle == 0)
        return 0;
    m_handle.store(handle);
    // A stop that came before the handle was visible did not disconnect it.
    if (m_stopping.load() || !qtcpc_Connect(handle, m_szServerIp.c_str(), WORD(m_port))) {
        m_handle.store(0);
        qtcpc_CloseSocket(&handle);
        return 0;
    }
    return 1;
}

// The JPEG conversion comes first and the gzip step compresses its output. Each step runs once per
// file because of its flag, so a retry after a failed gzip keeps the finished conversion. Names
// append the tick: "a.bmp" at tick 1234 becomes "a.bmp1234.jpeg".
int CFtpMgrBase::CompressFile(int index)
{
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    if (m_bJpeg && !item.bToJpeg) {
        char name[512];
        std::snprintf(name, sizeof name, "%s%u.jpeg", item.szLocalFile.c_str(), qv::GetTickCount());
        unlink(name);
        if (!QVJpeg_ConvertToJpeg(item.szLocalFile.c_str(), name)) {
            WriteTrace("Convert to jpeg failed local[%d]=%s\n", index, item.szLocalFile.c_str());
            return 0;
        }
        item.bToJpeg = TRUE;
        item.szLocalFile = name;
    }
    if (m_cmpFlag && !item.bCompressed) {
        char name[512];
        std::snprintf(name, sizeof name, "%s%u.zip", item.szLocalFile.c_str(), qv::GetTickCount());
        unlink(name);
        std::string error;
        if (!qvfile::GzipCompress(item.szLocalFile, name, error)) {
            WriteTrace("CFtpMgrBase::CompressFile Failed file=%s error=%s\n", item.szLocalFile.c_str(), error.c_str());
            // Only the partial gzip output is removed; szLocalFile still names the JPEG copy, if
            // one was made.
            unlink(name);
            return 0;
        }
        item.szLocalFile = name;
        item.bCompressed = TRUE;
    }
    return 1;
}

// Without compression the download was written straight to the local path, so there is nothing to
// do. The output name is the path, the counter and the tick, e.g. "/d/f.txt-1-5000".
int CFtpMgrBase::UnCompressFile(const std::string& tempName, const std::string& localPath)
{
    if (!m_cmpFlag)
        return 1;
    const int counter = ++g_uncompressCounter;
    char output[600];
    std::snprintf(output, sizeof output, "%s-%d-%u", localPath.c_str(), counter, qv::GetTickCount());
    std::string error;
    // The user's file is replaced only by the rename, once the whole content is out.
    if (!qvfile::GzipUncompress(tempName, output, error) || std::rename(output, localPath.c_str()) != 0) {
        // When no error text came back, as after a failed rename, a generic message is logged
        // instead of an empty one.
        if (error.empty())
            error = "problem while unzipping file";
        unlink(output);
        WriteTrace("CFtpMgrBase::UnCompressFile Failed file=%s error=%s\n", tempName.c_str(), error.c_str());
        return 0;
    }
    // The temporary file is removed only after a successful rename; on failure it is left for the
    // caller to handle.
    unlink(tempName.c_str());
    return 1;
}
