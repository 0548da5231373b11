#pragma once
// One upload of page pictures (the logic of the upload dialog): waits for the server's
// answer, starts the file transfer task in page mode, polls it every 50 ms, announces the
// view once, and reports the number of files sent to its owner.
//
// Accept runs on the command thread under the owner's send lock and only stores the
// answer and posts to the window; everything else runs on the window's thread.

#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "whiteboard/ITransferWindow.h"
#include "whiteboard/IWBPageRequest.h"

class CFileTrsMgr;
class IQuvlFApi;

class CFileSendJob : public IWBPageRequest {
public:
    struct Params {
        DWORD viewId = 0;
        WORD uploadNumber = 0;
        std::string name;  // GBK
        BYTE folderKey[16] = {};
        BYTE folderUpload = 0;
        BYTE wbCopy = 0;
        int width = 0, height = 0;
        DWORD meetingId = 0;
        int announce = 0;
    };

    CFileSendJob(CFileTrsMgr* owner, IQuvlFApi& api, const Params& params);
    ~CFileSendJob() override;
    CFileSendJob(const CFileSendJob&) = delete;
    CFileSendJob& operator=(const CFileSendJob&) = delete;

    void Attach(ITransferWindow* window) { m_window = window; }
    ITransferWindow* Window() const { return m_window; }
    // False for no paths; the compression flag is 0 for a first file ending in .jpg,
    // .jpeg or .gif (any case), else 1.
    bool SetFiles(WORD count, const char* const* paths);

    // Command thread, under the owner's send lock.
    void Accept(const BYTE* key, const char* serverList, DWORD password);

    void OnTimer(int id);
    // The owner let go (timer 9898): stop and close without reporting.
    void OwnerGone();
    // The user confirmed the cancel: result 0, stop, close.
    void UserCancel();
    void RequestPage(int page) override;
    // Only the owner calls this, under its send lock, before it lets go.
    void DetachOwner() { m_owner = nullptr; }

    const Params& GetParams() const { return m_params; }
    WORD UploadNumber() const { return m_params.uploadNumber; }
    DWORD ViewId() const { return m_params.viewId; }
    BYTE CompressFlag() const { return m_compress; }
    const BYTE* FileKey() const { return m_fileKey; }
    DWORD Password() const { return m_password; }
    int Task() const { return m_task; }
    const char* ServerAddress() const { return m_address; }
    WORD ServerPort() const { return m_port; }

private:
    void StartTask();
    void Poll();
    void Announce();
    void End(int result);
    void Stop();

    CFileTrsMgr* m_owner;
    IQuvlFApi& m_api;
    ITransferWindow* m_window = nullptr;
    Params m_params;
    BYTE m_compress = 1;
    std::vector<std::string> m_paths;
    // Set by Accept (command thread) before the start is posted; read on the window's
    // thread after it.
    BYTE m_fileKey[16] = {};
    DWORD m_password = 0;
    std::string m_serverList;
    char m_address[64] = {};
    WORD m_port = 0;
    int m_task = 0;
};
