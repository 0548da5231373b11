/*
 * Runs an upload. SendFile queues each file index in order and starts the task's threads. The
 * control thread (ThreadProcEx) connects and asks the server to take the current file from its
 * last known position, then reads the server's replies. The data pump (RunPump) streams the file's
 * bytes after the control thread signals Data on the server's acceptance. The two threads share
 * m_CurFileIndex, each item's positions and m_hFile. The control thread cancels the pump before it
 * re-requests, reconnects or moves on, so a pump run belongs to one request.
 */
#include "filetransfer/CSendManager.h"

#include <algorithm>

#include <fcntl.h>
#include <pthread.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TraceLog.h"
#include "platform/qtcpc/qtcpc.h"

namespace {
// Taken before use from several starting threads at once.
std::atomic<int> g_sendTaskCounter{0};
}  // namespace

CSendManager::CSendManager() = default;

// The file is closed only after StopTask, since the pump reads through m_hFile.
CSendManager::~CSendManager()
{
    StopTask();
    CloseLocalFile();
}

void CSendManager::CloseLocalFile()
{
    if (m_hFile >= 0) {
        close(m_hFile);
        m_hFile = -1;
    }
}

// Returns 0 when GetFileInfo rejects the arguments. Otherwise it returns the new task id, which
// starts at 1 and stays distinct across concurrent starts through the atomic counter.
int CSendManager::SendFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                           const char* szServerIp, int port, int filecount, BOOL cmpFlag)
{
    if (!GetFileInfo(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag))
        return 0;
    m_nTaskId = ++g_sendTaskCounter;
    m_pageList.SetLimit(filecount);
    // Pushing to the front from the last index down leaves the queue in order. For filecount 3 it
    // pushes 2, 1, 0, so 0 is popped first.
    for (int i = filecount - 1; i >= 0; --i)
        m_pageList.PushFront(i);
    StartThreads();
    WriteTrace("CSendManager::SendFile start send task result=%d\n", m_nTaskId.load());
    return m_nTaskId;
}

void CSendManager::ThreadProcEx()
{
    // Named so that a profile or a process list tells the tasks apart.
    pthread_setname_np(pthread_self(), "qvf-send");
    // Only a failed first connect ends the task with FTP_STATUS_CONNECTFAILED; later link losses
    // reconnect inside the loop.
    if (!ConnectServer(10)) {
        CloseLocalFile();
        DisconnectLink();
        SetStatus(FTP_STATUS_CONNECTFAILED);
        return;
    }
    m_nFinished = 0;
    BYTE message[3072];
    for (;;) {
        // Any nonzero result from waiting on Stop ends the task, still reported as
        // FTP_STATUS_FINISHED.
        if (m_signals.WaitAny(TaskSignals::Stop, 10) != 0)
            break;
        // The first request is made here, after connecting. An empty page list ends the task
        // without sending anything.
        if (m_bFirstFile) {
            m_bFirstFile = FALSE;
            const int first = m_pageList.PopPage();
            if (first < 0)
                break;
            m_CurFileIndex = first;
            if (SendCurRequestFile() == kAllHandled)
                break;
        }
        // A positive count is handed on as one server message. A negative one is treated as a lost
        // link. Zero falls through and the loop waits again.
        const int got = qtcpc_RecvTimeoutEx(Handle(), message, sizeof message, 0, 500);
        if (got > 0) {
            const int r = InternalDealRecData(message, got);
            if (r == kAllHandled)
                break;
            // -1 means the server refused or garbled the request, or sent an end of file for
            // another index. The same file is requested again, which counts toward its five
            // requests. -2, a short status, is ignored.
            if (r == -1) {
                // A new request must not meet data of the run it replaces.
                m_signals.CancelPump();
                if (SendCurRequestFile() == kAllHandled)
                    break;
            }
        } else if (got < 0) {
            // The pump may still be writing the old run: end it before the new link
            // exists, or old data would land in it.
            m_signals.CancelPump();
            // If the reconnect fails, nothing is sent and the loop comes round to the receive
            // again.
            if (ConnectServer(100000) && SendCurRequestFile() == kAllHandled)
                break;
        }
    }
    // The pump is cancelled before m_hFile and the link are closed, since it reads and sends
    // through both.
    m_signals.CancelPump();
    CloseLocalFile();
    DisconnectLink();
    SetStatus(FTP_STATUS_FINISHED);
}

// Walks the page list from m_CurFileIndex until one file gets a request, returning 1, or until the
// list runs out, returning kAllHandled. A file is passed over when CompressFile fails. It is also
// passed over when its size comes out as 0 (unopenable, not regular, empty or above 0xFFFFFFFF
// bytes), or after five requests. Its count is reset when it is passed over.
int CSendManager::SendCurRequestFile()
{
    for (;;) {
        const int index = m_CurFileIndex;
        ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
        if (!CompressFile(index)) {
            const int next = m_pageList.PopPage();
            if (next < 0)
                return kAllHandled;
            m_CurFileIndex = next;
            continue;
        }
        CloseLocalFile();
        m_hFile = open(item.szLocalFile.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        DWORD size = 0;
        // Sizes beyond what the messages carry are not sent.
        if (m_hFile >= 0 && fstat(m_hFile, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 0xFFFFFFFFLL)
            size = DWORD(st.st_size);
        item.dwFileSize = size;
        if (size == 0 || item.bSendCount >= 5) {
            CloseLocalFile();
            item.bSendCount = 0;
            const int next = m_pageList.PopPage();
            if (next < 0)
                return kAllHandled;
            m_CurFileIndex = next;
            continue;
        }
        qvfile::FileRequest request;
        request.wCmd = CMD_FILE_CTOS_REQSEND;
        request.ConfiD = m_ConfiD;
        request.szFileId = m_szFileId;
        // Indices travel 1-based: file 0 is requested as index 1, and replies are matched against
        // cur + 1.
        request.wIndex = WORD(index + 1);
        // dwNetPos is where the server's copy ends, so a repeated request resumes rather than
        // restarts.
        request.dwPosition = item.dwNetPos;
        request.dwSize = size;
        request.dwFilepWd = m_dwFilepWd;
        const auto bytes = qvfile::WriteRequest(request);
        // A failed send is only traced; the request still counts toward the five.
        if (qtcpc_Send(Handle(), bytes.data(), int(bytes.size())) != int(bytes.size()))
            WriteTrace("CSendManager::SendCurRequestFile send request failed index=%d\n", index);
        ++item.bSendCount;
        return 1;
    }
}

// Handles one server message for the current file. It returns 0 to keep going, -1 to have the
// caller re-request the current file, or -2 for a short status. After an end of file it returns
// whatever SendCurRequestFile returns for the next file. Unrecognised commands are traced and
// ignored.
int CSendManager::InternalDealRecData(const BYTE* data, int length)
{
    qvfile::FileMessage m;
    const qvfile::ReadResult read = qvfile::ReadMessage(data, std::size_t(length), m);
    const int cur = m_CurFileIndex;
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(cur)];
    switch (m.wCmd) {
    case CMD_FILE_STOC_REQSEND_RESULT:
        if (read != qvfile::ReadResult::Ok)
            return -1;
        if (m.wResult == 0 && m.wVersion == FILE_CMD_VERSION && m.wIndex == cur + 1) {
            // Acceptance wakes the pump, which seeks to dwNetPos and streams from there.
            m_signals.Set(TaskSignals::Data);
            return 0;
        }
        WriteTrace("CSendManager::InternalDealRecData send result=%u version=%#x index=%u cur=%d\n",
                   unsigned(m.wResult), unsigned(m.wVersion), unsigned(m.wIndex), cur);
        return -1;
    case CMD_FILE_STOC_SENDSTATU:
        if (read != qvfile::ReadResult::Ok)
            return -2;
        if (m.wIndex == cur + 1) {
            // A position past the file would make the pump seek beyond its end.
            item.dwNetPos = std::min(m.dwValue, item.dwFileSize.load());
        } else {
            WriteTrace("CSendManager::InternalDealRecData status for index=%u, cur=%d\n", unsigned(m.wIndex), cur);
        }
        return 0;
    case CMD_FILE_TRANS_FILEEOF: {
        if (read != qvfile::ReadResult::Ok || m.wIndex != cur + 1)
            return -1;
        // The pump has sent the whole file before the server can confirm it.
        m_signals.CancelPump();
        SetStatus(FTP_STATUS_RUNNING);
        item.dwNetPos = m.dwValue;
        item.bFinished = 1;
        ++m_nFinished;
        // With compression, the file opened was the compressed copy at szLocalFile. It is closed
        // and removed once the server has it.
        if (m_cmpFlag && item.bCompressed) {
            CloseLocalFile();
            unlink(item.szLocalFile.c_str());
        }
        const int next = m_pageList.PopPage();
        if (next < 0)
            return kAllHandled;
        m_CurFileIndex = next;
        return SendCurRequestFile();
    }
    default:
        WriteTrace("CSendManager::InternalDealRecData Receive unkonw cmd =%d, len=%d\n", int(m.wCmd), length);
        return 0;
    }
}

// Runs on the pump thread once per accepted request. A failed seek drops the link, so the control
// thread's next receive fails and it reconnects and re-requests.
void CSendManager::RunPump()
{
    pthread_setname_np(pthread_self(), "qvf-send-data");
    const int index = m_CurFileIndex;
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    const DWORD start = item.dwNetPos;
    item.dwSendPos = start;
    // Also at 0: a run that was cancelled may have read ahead.
    if (lseek(m_hFile, off_t(start), SEEK_SET) != off_t(start)) {
        WriteTrace("CSendManager InternalSeekFile failed index=%d pos=%u\n", index, unsigned(start));
        DisconnectLink();
        return;
    }
    InternalSendFileData(index);
}

// Returns 1 when dwSendPos reaches the announced size. It returns 0 on cancel or failure, and a
// failure also drops the link.
int CSendManager::InternalSendFileData(int index)
{
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    const DWORD size = item.dwFileSize;
    // One read fills several messages in place: each slot is a data head and its bytes.
    m_slots.resize(kSlots * qvfile::kMaxMessage);
    while (!m_signals.PumpCancelled()) {
        const DWORD pos = item.dwSendPos;
        if (pos >= size)
            return 1;  // the server's end of file follows
        // Never more than the announced size, even when the file grew meanwhile.
        DWORD left = size - pos;
        iovec iov[kSlots];
        int count = 0;
        // With 2.5 × kMaxData left, this builds three iov entries of kMaxData, kMaxData and
        // kMaxData/2. Each entry sits kDataHead bytes into its slot, so the head can later be
        // written in front without moving data.
        for (; count < kSlots && left > 0; ++count) {
            const std::size_t n = std::min<std::size_t>(qvfile::kMaxData, left);
            iov[count] = {m_slots.data() + std::size_t(count) * qvfile::kMaxMessage + qvfile::kDataHead, n};
            left -= DWORD(n);
        }
        ssize_t got = readv(m_hFile, iov, count);
        if (got <= 0) {
            WriteTrace("CSendManager::InternalSendFileData read nothing index=%d pos=%u\n", index, unsigned(pos));
            DisconnectLink();
            return 0;
        }
        // The messages of one read go out with one write.
        const void* messages[kSlots];
        int lengths[kSlots];
        int filled = 0;
        DWORD bytes = 0;
        // A short read fills the slots in order. If readv returned 1.2 × kMaxData, slot 0 carries
        // kMaxData, slot 1 carries 0.2 × kMaxData, and slot 2 is not sent. The next pass reads on
        // from the advanced position.
        for (; filled < count && got > 0; ++filled) {
            const std::size_t n = std::min<std::size_t>(iov[filled].iov_len, std::size_t(got));
            got -= ssize_t(n);
            BYTE* message = m_slots.data() + std::size_t(filled) * qvfile::kMaxMessage;
            qvfile::PutDataHead(message, WORD(n));
            messages[filled] = message;
            lengths[filled] = qvfile::kDataHead + int(n);
            bytes += DWORD(n);
        }
        // Only a full batch advances dwSendPos; anything less drops the link.
        if (qtcpc_SendBatch(Handle(), messages, lengths, filled) != filled) {
            WriteTrace("CSendManager::InternalSendFileData send failed index=%d\n", index);
            DisconnectLink();
            return 0;
        }
        item.dwSendPos = item.dwSendPos + bytes;
        // Returns without waiting for a cancel; the control thread cancels the pump when the
        // server's end of file arrives.
        if (item.dwSendPos == size)
            return 1;
    }
    return 0;
}
