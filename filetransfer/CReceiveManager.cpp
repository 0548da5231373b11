/*
 * Downloads files in one of two modes: in order, or by page on request. RecFile checks the
 * parameters, gives the task a negative id and starts both threads. The control thread connects,
 * then reacts to signals. Request sends a file request and reads the result; Data lets the pump
 * write the stream to disk; FileDone truncates the file, sends the end message and uncompresses
 * it; Reconnect restores the link and requests again. Sequential mode walks the indices upward,
 * and page mode takes them from m_pageList. dwSendPos counts only bytes already on disk, so every
 * resume continues from there.
 */
#include "filetransfer/CReceiveManager.h"

#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TraceLog.h"
#include "platform/qtcpc/qtcpc.h"

namespace {
// Starts at -2 and is pre-decremented, so task ids run -3, -4 and onwards: always negative, never
// the 0 that the manager reads as a failure.
std::atomic<int> g_recvTaskCounter{-2};
}

CReceiveManager::CReceiveManager()
{
    // -1 means no file has been chosen yet, so GetState reports a bad task, or a failed connect,
    // until the first file starts.
    m_CurFileIndex = -1;
    // NextPage is not among the signals that StartThreads clears, so a page-mode task pops its
    // first page as soon as it connects.
    m_signals.Set(TaskSignals::NextPage);
}

CReceiveManager::~CReceiveManager()
{
    StopTask();
    // The file is closed only after StopTask has joined the pump, so no write can reach a closed
    // descriptor.
    CloseLocalFile();
    // A compressed file that did not arrive whole leaves no temporary copy behind.
    for (int i = 0; i < m_nFileCount; ++i) {
        const ST_FTP_FILE_ITEM& item = m_items[std::size_t(i)];
        if (!item.szTempFile.empty())
            unlink(item.szTempFile.c_str());
    }
}

void CReceiveManager::CloseLocalFile()
{
    if (m_hFile >= 0) {
        close(m_hFile);
        m_hFile = -1;
    }
}

int CReceiveManager::RecFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                             const char* szServerIp, int port, int filecount, BOOL cmpFlag, WORD extra)
{
    m_wExtra = extra;
    if (!GetFileInfo(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag))
        return 0;
    m_nTaskId = --g_recvTaskCounter;
    StartThreads();
    // Request is raised after StartThreads, because StartThreads clears that signal. Raising it
    // earlier would leave the sequential task waiting forever.
    if (!m_bPageMode) {
        m_CurFileIndex = 0;
        m_signals.Set(TaskSignals::Request);
    }
    WriteTrace("CReceiveManager::RecFile() start rece task result=%d\n", m_nTaskId.load());
    return m_nTaskId;
}

int CReceiveManager::RecFileByPage(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd,
                                   const char* const* lpszlocalfile, const char* szServerIp, int port, int filecount,
                                   BOOL cmpFlag)
{
    SetPageMode(TRUE);
    // The limit equals the file count, so only indices 0 to filecount-1 can be requested.
    m_pageList.SetLimit(filecount);
    return RecFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag, 0);
}

void CReceiveManager::ThreadProcEx()
{
    // Named so that a profile or a process list tells the tasks apart.
    pthread_setname_np(pthread_self(), "qvf-recv");
    // Ten attempts, then the task ends as CONNECTFAILED without touching the file table; the pump
    // keeps waiting until StopTask.
    if (!ConnectServer(10)) {
        SetStatus(FTP_STATUS_CONNECTFAILED);
        return;
    }
    for (;;) {
        unsigned mask = TaskSignals::Stop | TaskSignals::FileDone | TaskSignals::Request | TaskSignals::Reconnect;
        if (m_bPageMode)
            mask |= TaskSignals::NextPage;
        const unsigned event = m_signals.WaitAny(mask);
        // Each handler returns 0 to end the task and 1 to keep waiting.
        if (!(m_bPageMode ? ThreadProcPage(event) : ThreadProc(event)))
            break;
    }
    CloseLocalFile();
    DisconnectLink();
    // A stopped task also ends as FINISHED, unless a file was refused as too large.
    SetStatus(m_bTooLarge ? FTP_STATUS_TOOLARGE : FTP_STATUS_FINISHED);
}

// Clears Reconnect first so the same event is not handled again. Up to 10,000 attempts can take
// about 8.3 hours at 3 s pauses. Returns 1 in every case; when the link is not restored no signal
// is raised, and the thread waits for the next one, such as Stop.
int CReceiveManager::Reconnect()
{
    m_signals.Reset(TaskSignals::Reconnect);
    if (ConnectServer(10000))
        m_signals.Set(TaskSignals::Request);
    return 1;
}

int CReceiveManager::ThreadProc(unsigned event)
{
    switch (event) {
    case TaskSignals::Stop: WriteTrace("CReceiveManager::ThreadProc() receive stop msg and break\n"); return 0;
    case TaskSignals::FileDone: {
        m_signals.Reset(TaskSignals::FileDone);
        SetStatus(FTP_STATUS_RUNNING);
        // FinishFile gives 0 (file done, end sent), -1 (done, not sent), 1 (uncompress failed,
        // sent) or -2 (failed, not sent). A done file moves the index on, and a negative result
        // reconnects. For example, 1 requests the same file again.
        const int r = FinishFile(m_CurFileIndex);
        if (r == 0 || r == -1) {
            if (m_CurFileIndex + 1 >= m_nFileCount)
                return 0;
            ++m_CurFileIndex;
        }
        m_signals.Set(r < 0 ? TaskSignals::Reconnect : TaskSignals::Request);
        return 1;
    }
    case TaskSignals::Request:
        m_signals.Reset(TaskSignals::Request);
        // Files that RequestCurFile gives up on (returning 0) are skipped in turn, until one has
        // data or the last index is passed.
        for (;;) {
            if (m_signals.IsSet(TaskSignals::Stop))
                return 0;
            const int r = RequestCurFile(m_CurFileIndex);
            if (r < 0) {
                m_signals.Set(TaskSignals::Reconnect);
                return 1;
            }
            if (r > 0) {
                // A file already whole goes straight to FileDone without the pump; otherwise the
                // pump is woken to read the data.
                m_signals.Set(r == kAlreadyWhole ? TaskSignals::FileDone : TaskSignals::Data);
                return 1;
            }
            if (m_CurFileIndex + 1 >= m_nFileCount) {
                WriteTrace("Send Req has finish CurFileIndex=%d\n", m_CurFileIndex.load());
                return 0;
            }
            ++m_CurFileIndex;
        }
    case TaskSignals::Reconnect: return Reconnect();
    default: return 1;
    }
}

int CReceiveManager::ThreadProcPage(unsigned event)
{
    switch (event) {
    case TaskSignals::Stop: return 0;
    case TaskSignals::FileDone: {
        m_signals.Reset(TaskSignals::FileDone);
        SetStatus(FTP_STATUS_RUNNING);
        const int r = FinishFile(m_CurFileIndex);
        // A finished or abandoned page moves on to the next requested page; after a failed
        // uncompress, the same page is requested again.
        m_signals.Set(r == 0 || r == -1 ? TaskSignals::NextPage : TaskSignals::Request);
        return 1;
    }
    case TaskSignals::Request: {
        m_signals.Reset(TaskSignals::Request);
        if (m_signals.IsSet(TaskSignals::Stop))
            return 0;
        const int cur = m_CurFileIndex;
        // A page finished earlier is skipped instead of being fetched again.
        if (m_items[std::size_t(cur)].bFinished) {
            m_signals.Set(TaskSignals::NextPage);
            return 1;
        }
        const int r = RequestCurFile(cur);
        if (r < 0)
            m_signals.Set(TaskSignals::Reconnect);
        else if (r == kAlreadyWhole)
            m_signals.Set(TaskSignals::FileDone);
        else if (r > 0)
            m_signals.Set(TaskSignals::Data);
        else
            m_signals.Set(TaskSignals::NextPage);
        return 1;
    }
    case TaskSignals::Reconnect: return Reconnect();
    case TaskSignals::NextPage: {
        const int next = m_pageList.PopPage();
        if (next < 0) {
            // With no page queued, NextPage stays set. WaitAny therefore returns at once, and this
            // wait makes the thread poll the list about every 50 ms until Stop.
            m_signals.WaitAny(TaskSignals::Stop, 50);
            return 1;
        }
        m_signals.Reset(TaskSignals::NextPage);
        m_CurFileIndex = next;
        m_signals.Set(TaskSignals::Request);
        return 1;
    }
    default: return 1;
    }
}

// Returns 0 when the file is given up, a negative value to reconnect, kAlreadyWhole when nothing
// needs to be read, or 1 when data follows. Any file still open from the previous index is closed
// first.
int CReceiveManager::RequestCurFile(int index)
{
    CloseLocalFile();
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    if (m_cmpFlag) {
        // One name per file, so a broken compressed transfer resumes into the same copy.
        if (item.szTempFile.empty())
            item.szTempFile = item.szLocalFile + ".part.zip";
        m_szLocalName = item.szTempFile;
    } else {
        m_szLocalName = item.szLocalFile;
    }
    // bSendCount is checked before the next request is sent, so at most 5 requests go out per file
    // before it is given up.
    if (!InternalCreateFile(index) || item.bSendCount >= 5)
        return GiveUp(index);
    const int r = InternalSendRecRequest(index);
    if (r != kTooLarge)
        return r;
    // The data that follows the result is never read: the link goes with the file.
    DisconnectLink();
    // This flag turns the task's final status into TOOLARGE.
    m_bTooLarge = true;
    return GiveUp(index);
}

int CReceiveManager::InternalCreateFile(int index)
{
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    // A link planted under the download's name is not followed out of the folder.
    m_hFile = open(m_szLocalName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {};
    if (m_hFile < 0 || fstat(m_hFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        WriteTrace("CReceiveManager::InternalCreateFile cannot open %s\n", m_szLocalName.c_str());
        CloseLocalFile();
        return 0;
    }
    // The first request of a file resumes what is already on disk; later ones resume
    // what this task wrote. Never beyond what the file really holds.
    const DWORD onDisk = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : DWORD(st.st_size);
    if (!item.bResumeChecked) {
        item.bResumeChecked = TRUE;
        item.dwSendPos = onDisk;
    } else if (item.dwSendPos > onDisk) {
        item.dwSendPos = onDisk;
    }
    if (lseek(m_hFile, off_t(item.dwSendPos.load()), SEEK_SET) < 0) {
        CloseLocalFile();
        return 0;
    }
    WriteTrace("Receive File and Seek fileindex=%d, filepos=%u\n", index, unsigned(item.dwSendPos.load()));
    return 1;
}

// Deletes whatever sits at the current name: the temporary copy when compressing, or otherwise the
// target path itself. It then zeroes the position, so a later attempt starts over. In page mode
// the send count is cleared, so the page can be requested again. Always returns 0.
int CReceiveManager::GiveUp(int index)
{
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    WriteTrace("Receive File Create Failed =%s Curindex=%d,sendCount=%d\n", m_szLocalName.c_str(), index,
               int(item.bSendCount));
    CloseLocalFile();
    unlink(m_szLocalName.c_str());
    item.dwSendPos = 0;
    if (m_bPageMode && item.bSendCount > 4)
        item.bSendCount = 0;
    return 0;
}

int CReceiveManager::InternalSendRecRequest(int index)
{
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    qvfile::FileRequest request;
    request.wCmd = m_wExtra != 0 ? CMD_FILE_CTOS_REQRECV_EX : CMD_FILE_CTOS_REQRECV;
    request.ConfiD = m_ConfiD;
    request.szFileId = m_szFileId;
    // The index is 1-based on the wire, so file 0 is sent as 1; the position asks the server to
    // resume there.
    request.wIndex = WORD(index + 1);
    request.dwPosition = item.dwSendPos;
    request.dwSize = 0;
    request.dwFilepWd = m_dwFilepWd;
    request.wExtra = m_wExtra;
    const auto bytes = qvfile::WriteRequest(request);
    // Counted before sending, so failed sends also use up the five tries.
    ++item.bSendCount;
    if (Handle() == 0 || qtcpc_Send(Handle(), bytes.data(), int(bytes.size())) != int(bytes.size())) {
        WriteTrace("CReceiveManager::InternalSendRecRequest send failed index=%d\n", index);
        return -1;
    }
    return InternalRecvReqResult(index);
}

// Accepts the result only with the expected command, result 0, the current version and the same
// 1-based index; its dwValue is the file's total size.
int CReceiveManager::InternalRecvReqResult(int index)
{
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    const int got = qtcpc_RecvTimeout(Handle(), m_buffer, sizeof m_buffer, 10);
    if (got <= 0) {
        WriteTrace("CReceiveManager::InternalRecvReqResult no result index=%d (%d)\n", index, got);
        return -1;
    }
    qvfile::FileMessage m;
    const WORD expected = m_wExtra != 0 ? CMD_FILE_STOC_REQRECV_RESULT_EX : CMD_FILE_STOC_REQRECV_RESULT;
    const bool ok = qvfile::ReadMessage(m_buffer, std::size_t(got), m) == qvfile::ReadResult::Ok &&
                    m.wCmd == expected && m.wResult == 0 && m.wVersion == FILE_CMD_VERSION && m.wIndex == index + 1;
    // Content longer than the file cannot be a part of it: fetch it again from the start.
    if (!ok || item.dwSendPos > m.dwValue) {
        CloseLocalFile();
        unlink(m_szLocalName.c_str());
        WriteTrace(
            "CReceiveManager::InternalRecvReqResult bad result cmd=%#x result=%u version=%#x index=%u "
            "total=%u pos=%u len=%d\n",
            unsigned(m.wCmd), unsigned(m.wResult), unsigned(m.wVersion), unsigned(m.wIndex), unsigned(m.dwValue),
            unsigned(item.dwSendPos.load()), got);
        item.dwSendPos = 0;
        m_signals.WaitAny(TaskSignals::Stop, 100);
        return -2;
    }
    // The header's default ceiling of 0xFFFFFFFF lets any size through.
    if (m.dwValue > m_dwMaxFileSize) {
        WriteTrace("CReceiveManager::InternalRecvReqResult index=%d is %u bytes, more than the %u taken\n", index,
                   unsigned(m.dwValue), unsigned(m_dwMaxFileSize));
        return kTooLarge;
    }
    item.dwFileSize = m.dwValue;
    // Nothing follows for an empty file or one already whole on disk.
    return item.dwSendPos == m.dwValue ? kAlreadyWhole : 1;
}

void CReceiveManager::RunPump()
{
    // Each run names the pump thread again, since it is the pump thread that calls RunPump.
    pthread_setname_np(pthread_self(), "qvf-recv-data");
    InternalRecFileData(m_CurFileIndex);
}

// Writes the buffered bytes and advances the position by them: 1000 on disk plus 4096 buffered
// becomes 5096. A short write drops the buffer and leaves the position as it was, so those bytes
// are requested again.
bool CReceiveManager::FlushWrites(ST_FTP_FILE_ITEM& item)
{
    if (m_writeFill == 0)
        return true;
    const ssize_t written = write(m_hFile, m_writeBuffer.data(), m_writeFill);
    if (written != ssize_t(m_writeFill)) {
        m_writeFill = 0;
        return false;
    }
    // Only what is on disk counts: a resume starts there.
    item.dwSendPos = item.dwSendPos + DWORD(m_writeFill);
    m_writeFill = 0;
    return true;
}

// Reads messages until the pump is cancelled, the link ends, a message is bad, data overruns the
// total, a write fails, or the total is reached. pos counts the bytes on disk plus those still
// buffered.
void CReceiveManager::InternalRecFileData(int index)
{
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    const DWORD total = item.dwFileSize;
    // Data is gathered and written in large pieces; the file position moves as it is written.
    m_writeBuffer.resize(kWriteBuffer);
    m_writeFill = 0;
    bool broken = true;
    while (!m_signals.PumpCancelled()) {
        const int got = qtcpc_Recv(Handle(), m_buffer, sizeof m_buffer);
        if (got <= 0) {
            WriteTrace("CReceiveManager::InternalRecFileData connection ended index=%d\n", index);
            break;
        }
        qvfile::FileMessage m;
        if (qvfile::ReadMessage(m_buffer, std::size_t(got), m) != qvfile::ReadResult::Ok ||
            m.wCmd != CMD_FILE_TRANS_FILEDATA) {
            WriteTrace("CReceiveManager::InternalRecFileData bad data cmd=%#x len=%d\n", unsigned(m.wCmd), got);
            break;
        }
        const DWORD pos = item.dwSendPos + DWORD(m_writeFill);
        // Data past the announced total is refused whole; nothing lands beyond the file.
        if (DWORD(m.wDataLen) > total - pos) {
            WriteTrace("CReceiveManager::InternalRecFileData data past the total index=%d pos=%u n=%u total=%u\n",
                       index, unsigned(pos), unsigned(m.wDataLen), unsigned(total));
            break;
        }
        // The buffer is flushed before a message that would not fit in the space left.
        if (m_writeFill + m.wDataLen > m_writeBuffer.size() && !FlushWrites(item)) {
            WriteTrace("CReceiveManager::InternalRecFileData write failed index=%d\n", index);
            break;
        }
        std::memcpy(m_writeBuffer.data() + m_writeFill, m.pData, m.wDataLen);
        m_writeFill += m.wDataLen;
        // Only an exact landing on the total completes the file. The file stays open so FinishFile
        // can truncate it.
        if (pos + m.wDataLen == total) {
            if (!FlushWrites(item)) {
                WriteTrace("CReceiveManager::InternalRecFileData write failed index=%d\n", index);
                break;
            }
            WriteTrace("CReceiveManager::InternalRecFileData Receive File Finish nIndex=%d, TotalSize=%u\n", index,
                       unsigned(total));
            m_signals.Set(TaskSignals::FileDone);
            broken = false;
            break;
        }
    }
    if (!broken)
        return;
    // What arrived whole before the break is kept, so the next request resumes after it.
    if (!FlushWrites(item))
        WriteTrace("CReceiveManager::InternalRecFileData write failed index=%d\n", index);
    // A stop must not trigger a reconnect, so the control thread is left to handle Stop.
    if (m_signals.IsSet(TaskSignals::Stop))
        return;
    // Dropping the link discards the rest of the stream; the reconnect then requests the file
    // again from the flushed position.
    DisconnectLink();
    m_signals.Set(TaskSignals::Reconnect);
}

// Truncates the file to the bytes received and closes it. It then sends the end message with the
// 1-based index and the size, and uncompresses the file when compression is on. The return value
// combines whether the file is done with whether the end message went out.
int CReceiveManager::FinishFile(int index)
{
    ST_FTP_FILE_ITEM& item = m_items[std::size_t(index)];
    // An existing file that was longer keeps no tail of its old content.
    if (m_hFile >= 0 && ftruncate(m_hFile, off_t(item.dwSendPos.load())) != 0)
        WriteTrace("CReceiveManager::FinishFile cannot cut %s\n", m_szLocalName.c_str());
    CloseLocalFile();
    const auto eof = qvfile::WriteEof(WORD(index + 1), item.dwSendPos);
    const bool sent = Handle() != 0 && qtcpc_Send(Handle(), eof.data(), int(eof.size())) == int(eof.size());
    // Without compression this returns 1 at once, since the data already sits at the local path.
    if (UnCompressFile(m_szLocalName, item.szLocalFile)) {
        if (m_cmpFlag)
            item.szTempFile.clear();  // renamed away by the uncompress
        item.bFinished = 1;
        ++m_nFinished;
        return sent ? 0 : -1;
    }
    // After a failed uncompress, the temporary copy is deleted and the position zeroed. szTempFile
    // keeps its name, so the retry downloads into the same name from the start.
    unlink(m_szLocalName.c_str());
    item.dwSendPos = 0;
    return sent ? 1 : -2;
}
