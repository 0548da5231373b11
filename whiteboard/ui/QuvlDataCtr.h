#pragma once
// The whiteboard object behind IQuvlDataCtr: owns the session (CCmdMgr), the page-file
// service and the frame, wires them, logs in and tears them down in order. UI thread only.

#include <QFont>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "whiteboard/CmdMgr.h"
#include "whiteboard/FileTrsMgr.h"
#include "whiteboard/IQuvlDataCtr.h"

class CWBFrame;

class CQuvlDataCtr : public IQuvlDataCtr {
public:
    // clock: the session's clock (tests pass a manual one); nullptr for the system clock.
    explicit CQuvlDataCtr(qv::IClock* clock = nullptr);
    ~CQuvlDataCtr() override;

    int Init(QWidget* parent);

    int Login(const ST_WB_LOGIN_INFO* info) override;
    int Logout() override;
    int SetFont(const LOGFONTA* font) override;
    int SetLanguage(const char* langFile) override;
    int ReloadSkin() override;
    void SetFullScreen(BOOL fullScreen) override;
    void SetNotify(IWBNotify* notify) override;
    IWBFrame* GetFrame() override;
    IFileTrsMgr* GetFileTrsMgr() override { return m_pFileTrsMgr.get(); }

    CWBFrame* Frame() { return m_pWbFrm; }
    CCmdMgr* CmdMgr() { return m_pCmdMgr.get(); }

private:
    void Teardown();

    qv::IClock* m_clock;
    std::unique_ptr<CCmdMgr> m_pCmdMgr;
    std::unique_ptr<CFileTrsMgr> m_pFileTrsMgr;
    CWBFrame* m_pWbFrm = nullptr;  // a child of the host window, deleted by teardown
    IWBNotify* m_pNotify = nullptr;
    int m_bInit = 0;
    DWORD m_dwUserID = 0;
    DWORD m_dwMeetingID = 0;
    WORD m_wPort = 0;
    std::string m_serverIP;
    DWORD m_dwLoginParam = 0;
    bool m_fullScreen = false;
};
