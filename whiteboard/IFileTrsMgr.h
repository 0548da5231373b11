#pragma once
// The whiteboard's page-file service as the client sees it: shared-folder operations,
// uploads into the folder and opening a folder document. UI thread only; answers arrive
// later through IFileTrsNotify. Names are GBK.

#include "platform/WinTypes.h"
#include "whiteboard/IFileTrsNotify.h"

// A document of the shared folder as the client opens it.
struct ST_WB_SERVER_FILE {
    BYTE key[16];
    DWORD password;
    BYTE compress;  // compression flag for the download
    WORD pageWidth;
    WORD pageHeight;
    WORD pageCount;
    const char* name;        // GBK
    const char* serverList;  // the file-server list text
};

class IFileTrsMgr {
public:
    virtual int SetDocListSink(IFileTrsNotify* sink) = 0;
    virtual int UploadFile(const BYTE* folderKey, const char* path, int nWbCopy, BOOL bOpen) = 0;
    virtual int CloseWB() = 0;
    virtual int RenameDoc(const BYTE* key, const char* name) = 0;
    virtual int DeleteDoc(const BYTE* key) = 0;
    virtual int MoveDoc(const BYTE* key, const BYTE* key2, const BYTE* targetKey) = 0;
    virtual int NewFolder(const BYTE* parentKey, const char* name) = 0;
    virtual int OpenServerFile(const ST_WB_SERVER_FILE* file) = 0;
    virtual int RefreshDocList() = 0;
    virtual ~IFileTrsMgr() = default;
};
