#pragma once
// What the upload and the download task share: parameters and id, the file table and
// page list, one connection with its connect-and-retry rule, the control thread and the
// data pump, the stop sequence and the state query.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filetransfer/CPageList.h"
#include "filetransfer/FileCmd.h"
#include "filetransfer/TaskSignals.h"
#include "platform/WinTypes.h"

constexpr DWORD FTP_STATUS_FINISHED = 0xF0000001;
constexpr DWORD FTP_STATUS_BADTASK = 0xF0000002;
constexpr DWORD FTP_STATUS_CREATED = 0xF0000003;
constexpr DWORD FTP_STATUS_RUNNING = 0xF0000004;
constexpr DWORD FTP_STATUS_CONNECTFAILED = 0xF0000005;
// A download whose control thread has ended after giving up a file that the server reported
// larger than the caller's ceiling; nothing of that file was written.
constexpr DWORD FTP_STATUS_TOOLARGE = 0xF0000006;

struct ST_FTP_FILE_ITEM {
    std::atomic<DWORD> dwNetPos{0};    // what the server reported holding (upload)
    std::atomic<DWORD> dwSendPos{0};   // bytes sent or written so far
    std::atomic<DWORD> dwFileSize{0};  // upload: of the file as sent; download: the server's total
    std::string szLocalFile;           // an upload replaces it by its converted/compressed copy
    std::string szTempFile;            // download with compression: the one temporary name of the file
    std::atomic<BYTE> bFinished{0};
    BOOL bCompressed = FALSE;
    BYTE bSendCount = 0;
    BOOL bToJpeg = FALSE;
    BOOL bResumeChecked = FALSE;  // download: the size already on disk has been taken
};

class CFtpMgrBase {
public:
    static constexpr std::size_t kMaxAddress = 31;  // the address is held in 32 bytes
    static constexpr std::size_t kMaxPath = 259;    // each path in 260
    static constexpr std::uint32_t kRetryWaitMs = 3000;

    CFtpMgrBase();
    virtual ~CFtpMgrBase();
    CFtpMgrBase(const CFtpMgrBase&) = delete;
    CFtpMgrBase& operator=(const CFtpMgrBase&) = delete;

    // Control thread body.
    virtual void ThreadProcEx() = 0;
    // Stops both threads (waits for them) and closes the connection; safe to repeat.
    virtual void StopTask();
    virtual DWORD GetState(int* pIndex, int* pPercent, int* pDone);
    virtual int GetTaskId();
    virtual int RequestPage(int index);

    int GetFileInfo(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                    const char* szServerIp, int port, int filecount, BOOL cmpFlag);
    void SetPageMode(BOOL on) { m_bPageMode = on; }
    void SetJpegFlag(BOOL on) { m_bJpeg = on; }
    // The pause between connect attempts (3,000 ms unless a test shortens it).
    void SetRetryWait(std::uint32_t ms) { m_retryWaitMs = ms; }

    int ConnectServer(int n);
    int InternalConnect();
    int ConnectAttempts() const { return m_connectAttempts.load(); }

    // For tests and callers that read the table while the task runs.
    int FileCount() const { return m_nFileCount; }
    const ST_FTP_FILE_ITEM& Item(int index) const { return m_items[std::size_t(index)]; }
    DWORD Status() const { return m_status.load(); }

protected:
    // Data pump body: runs one file's data for CurFileIndex; ends early when
    // m_signals.PumpCancelled().
    virtual void RunPump() = 0;
    void StartThreads();
    void SetStatus(DWORD status) { m_status.store(status); }
    std::uint32_t Handle() const { return m_handle.load(); }
    void DisconnectLink();

    // Makes the JPEG copy and the compressed copy of a file to upload, once per file.
    int CompressFile(int index);
    // Uncompresses a downloaded temporary file into the local path (replacing it by a rename).
    int UnCompressFile(const std::string& tempName, const std::string& localPath);

    std::atomic<int> m_nTaskId{0};
    int m_nFileCount = 0;
    std::atomic<int> m_CurFileIndex{0};
    std::atomic<int> m_nFinished{0};
    DWORD m_ConfiD = 0;
    qvfile::FileId m_szFileId{};
    DWORD m_dwFilepWd = 0;
    std::string m_szServerIp;
    int m_port = 0;
    BOOL m_cmpFlag = FALSE;
    std::unique_ptr<ST_FTP_FILE_ITEM[]> m_items;
    TaskSignals m_signals;
    BYTE m_buffer[qvfile::kMaxMessage] = {};  // data messages and download results
    BOOL m_bFirstFile = TRUE;
    BOOL m_bPageMode = FALSE;
    CPageList m_pageList;
    BOOL m_bJpeg = FALSE;

private:
    void PumpLoop();

    std::thread m_control;
    std::thread m_pump;
    std::atomic<std::uint32_t> m_handle{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<DWORD> m_status{FTP_STATUS_CREATED};
    std::atomic<std::uint32_t> m_retryWaitMs{kRetryWaitMs};
    std::atomic<int> m_connectAttempts{0};
};
