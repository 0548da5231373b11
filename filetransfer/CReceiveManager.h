#pragma once
// The download task: fetches the files of one file id into local paths on one
// connection, in index order (sequential mode) or in the order the caller requests
// them (page mode), resuming a file after a broken link and uncompressing files that
// travelled gzip-compressed.

#include <string>
#include <vector>

#include "filetransfer/CFtpMgrBase.h"

class CReceiveManager : public CFtpMgrBase {
public:
    CReceiveManager();
    ~CReceiveManager() override;

    int RecFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                const char* szServerIp, int port, int filecount, BOOL cmpFlag, WORD extra);
    // Page mode: nothing is fetched until a page is requested.
    int RecFileByPage(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                      const char* szServerIp, int port, int filecount, BOOL cmpFlag);

    // The largest file the caller takes (before the start): a larger one is given up before
    // a byte of it is written, and the task then ends with FTP_STATUS_TOOLARGE.
    void SetMaxFileSize(DWORD bytes) { m_dwMaxFileSize = bytes; }

    void ThreadProcEx() override;

private:
    static constexpr int kAlreadyWhole = 2;  // the local file already holds the whole file
    static constexpr int kTooLarge = -3;     // the server reported more than the ceiling
    static constexpr std::size_t kWriteBuffer = 256 * 1024;

    void RunPump() override;
    int ThreadProc(unsigned event);
    int ThreadProcPage(unsigned event);
    int Reconnect();
    int RequestCurFile(int index);
    int InternalCreateFile(int index);
    int InternalSendRecRequest(int index);
    int InternalRecvReqResult(int index);
    int GiveUp(int index);
    int FinishFile(int index);
    void InternalRecFileData(int index);
    bool FlushWrites(ST_FTP_FILE_ITEM& item);
    void CloseLocalFile();

    int m_hFile = -1;           // the file being written; none between files
    std::string m_szLocalName;  // szLocalFile, or with compression the file's temporary name
    WORD m_wExtra = 0;
    DWORD m_dwMaxFileSize = 0xFFFFFFFFu;
    bool m_bTooLarge = false;         // a file was given up for its size
    std::vector<BYTE> m_writeBuffer;  // the data pump's, between two writes
    std::size_t m_writeFill = 0;
};
