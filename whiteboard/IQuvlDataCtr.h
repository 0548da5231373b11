#pragma once
// The whiteboard library libQuvlWBMT.so as the client sees it: one object per whiteboard
// host window, made by InitQuvlDataCtr and freed by DestroyQuvlDataCtr. All operations
// run on the client's UI thread. Session events arrive through IWBNotify on the
// whiteboard's command thread.

#include "platform/WinTypes.h"
#include "whiteboard/IFileTrsMgr.h"
#include "whiteboard/IWBFrame.h"
#include "whiteboard/IWBNotify.h"
#include "whiteboard/WBTypes.h"

class QWidget;

// Posted by the whiteboard to its host window's parent: toggle full screen.
constexpr UINT WM_WB_FULLSCREEN = 10025;

// Built by the client; the whiteboard reads the user id, meeting id, port and address.
struct ST_WB_LOGIN_INFO {
    char* lpszTitle;
    char* lpszTitle2;
    DWORD dwUserID;
    DWORD dwMeetingID;
    WORD wPort;
    WORD wUnused;
    char* lpszServerIP;
    DWORD dwReserved;
};

class IQuvlDataCtr {
public:
    virtual int Login(const ST_WB_LOGIN_INFO* info) = 0;
    virtual int Logout() = 0;
    virtual int SetFont(const LOGFONTA* font) = 0;
    virtual int SetLanguage(const char* langFile) = 0;
    virtual int ReloadSkin() = 0;
    virtual void SetFullScreen(BOOL fullScreen) = 0;
    virtual void SetNotify(IWBNotify* notify) = 0;
    virtual IWBFrame* GetFrame() = 0;
    virtual IFileTrsMgr* GetFileTrsMgr() = 0;
    virtual ~IQuvlDataCtr() = default;
};

extern "C" {
// The whiteboard for the host window; nullptr on failure.
QV_EXPORT IQuvlDataCtr* InitQuvlDataCtr(QWidget* parent);
// Always 1; nullptr is ignored.
QV_EXPORT int DestroyQuvlDataCtr(IQuvlDataCtr* ctr);
}
