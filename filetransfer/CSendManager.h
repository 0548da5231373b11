#pragma once
// The upload task: sends a list of local files under one file id on one connection,
// each optionally converted to JPEG and gzip-compressed first, resuming a file where
// the server's copy ends after a broken link.

#include <vector>

#include "filetransfer/CFtpMgrBase.h"

class CSendManager : public CFtpMgrBase {
public:
    static constexpr int kAllHandled = 9999;

    CSendManager();
    ~CSendManager() override;

    int SendFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                 const char* szServerIp, int port, int filecount, BOOL cmpFlag);

    void ThreadProcEx() override;

private:
    void RunPump() override;
    int SendCurRequestFile();
    int InternalDealRecData(const BYTE* data, int length);
    int InternalSendFileData(int index);
    void CloseLocalFile();

    static constexpr int kSlots = 16;  // 128 KB a read and a write

    int m_hFile = -1;           // the file being sent; opened and closed by the control thread only
    std::vector<BYTE> m_slots;  // the data pump's messages, filled by one read
};
