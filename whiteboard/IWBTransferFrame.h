#pragma once
// What the page-file service needs of the whiteboard frame and its views. UI thread only.

#include "platform/WinTypes.h"

struct ST_WB_SERVER_FILE;
class CFileSendJob;
class CFileRecJob;

class IWBTransferFrame {
public:
    virtual int OpenLocalFile(const char* path, const BYTE* folderKey, int nWbCopy) = 0;
    // Puts a document into the shared folder: a picture is measured and sent, anything
    // else converted first; the frame then calls CFileTrsMgr::SendFile.
    virtual void UploadToFolder(const char* path, const BYTE* folderKey, int nWbCopy) = 0;
    virtual int CloseWhiteBoard() = 0;
    virtual int OpenServerFile(const ST_WB_SERVER_FILE* file) = 0;
    // The view's pages are uploaded: the open-view record may go out now.
    virtual void AnnounceUploadedView(DWORD viewId, const BYTE* key, DWORD password, BYTE copyFlag,
                                      const char* serverList) = 0;
    // Which transfer carries a view's pages (nullptr: none any more); the view asks it
    // for the page on screen (RequestPage) at once and whenever it turns a page: a
    // download in page mode fetches nothing before it is asked for a page.
    virtual void SetViewUpload(DWORD viewId, CFileSendJob* job) = 0;
    virtual void SetViewDownload(DWORD viewId, CFileRecJob* job) = 0;
    // A view's download ended without all its pages: the pages that never came say why
    // instead of waiting.
    enum MissingReason { kMissingNone = 0, kMissingNoServer, kMissingIncomplete };
    virtual void SetViewPagesMissing(DWORD viewId, MissingReason reason) = 0;
    virtual DWORD ActiveViewId() = 0;
    // -1 when there is no such view.
    virtual int CurrentPage(DWORD viewId) = 0;
    virtual int PageCount(DWORD viewId) = 0;
    virtual void RepaintView(DWORD viewId) = 0;

protected:
    virtual ~IWBTransferFrame() = default;
};
