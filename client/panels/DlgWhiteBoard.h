#pragma once
// The whiteboard host (dialog 131), the main display's whiteboard page: it makes the
// whiteboard object of libQuvlWBMT when it is created and frees it when it goes, keeps the
// whiteboard's frame filling it, and is the one way the rest of the client reaches the
// whiteboard. Every operation does nothing (or gives 0) while there is no whiteboard.
// UI thread only; the whiteboard's own threads report through the main window's IWBNotify.

#include "client/panels/PanelWindow.h"

class IFileTrsMgr;
class IQuvlDataCtr;
class IWBFrame;
class IWBNotify;

class CDlgWhiteBoard : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 131;
    // The whiteboard's text-entry control, which keeps Enter.
    static constexpr int kTextEntryId = 10001;

    explicit CDlgWhiteBoard(QWidget* parent);
    ~CDlgWhiteBoard() override;

    void SetNotify(IWBNotify* notify);
    IFileTrsMgr* GetFileTrsMgr() const { return m_pFileTrsMgr; }
    // 1 when the connection was started; the outcome arrives through IWBNotify.
    int Login(const char* pszServerIP, WORD wPort, DWORD dwMeetingID, DWORD dwUserID, DWORD dwReserved);
    void Logout();
    int EnableDraw(BOOL enable);
    void SetPointerSync(BOOL on);
    void OnKey(int vk);
    void UpdateLanguage() override;
    void UpdateSkin() override;
    void SetFullScreen(BOOL fullScreen);

    IQuvlDataCtr* DataCtr() const { return m_pDataCtr; }
    IWBFrame* Frame() const { return m_pFrame; }

protected:
    // The whiteboard's frame always fills the host. Enter and Escape are swallowed by the
    // panel base; the text entry takes its own keys before they get here.
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateWhiteboard();
    void DestroyWhiteboard();

    IQuvlDataCtr* m_pDataCtr = nullptr;  // the library's; freed only with DestroyQuvlDataCtr
    IWBFrame* m_pFrame = nullptr;
    IFileTrsMgr* m_pFileTrsMgr = nullptr;
};
