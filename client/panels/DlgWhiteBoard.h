#pragma once
// The whiteboard host (dialog 131), the main display's whiteboard page. The whiteboard
// object and its server session come with the whiteboard library; until then the login
// answers 0 and the page is blank.

#include "client/panels/PanelWindow.h"

class IWBNotify;

class CDlgWhiteBoard : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 131;
    explicit CDlgWhiteBoard(QWidget* parent);

    void SetNotify(IWBNotify* notify) { m_pNotify = notify; }
    void* GetFileTrsMgr() const { return nullptr; }
    int Login(const char* address, WORD port, DWORD roomId, DWORD value, DWORD password);
    void Logout() {}
    BOOL EnableDraw(BOOL enable);
    void SetMode(int mode) { m_mode = mode; }
    void OnKey(int) {}
    void SetFullScreen(BOOL) {}

    BOOL CanDraw() const { return m_bDraw; }
    int Mode() const { return m_mode; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IWBNotify* m_pNotify = nullptr;
    BOOL m_bDraw = FALSE;
    int m_mode = 0;
};
