#pragma once
// The main frame as the control panel's host: the state its menus read, the own private
// group, the document upload, the layout pop-up, the chat area, the sizing frame and the
// two start-up size flags. UI thread only; the frame owns it and outlives the panel.

#include "client/panels/IControlPanelHost.h"

class QMainFrame;

class CControlPanelHost final : public IControlPanelHost {
public:
    explicit CControlPanelHost(QMainFrame& frame) : m_frame(frame) {}

    void GetPanelMenuState(PanelMenuInput* in) override;
    bool IsOwnInPrivateGroup() override;
    int OwnGroupMemberCount() override;
    void LeaveOwnPrivateGroup() override;
    void UploadDocument() override;
    void ShowLayoutPopupPage(int page, int seconds) override;
    void ToggleChatArea() override;
    void ToggleSizingFrame() override;
    bool StartSizeFlag(int which) const override;
    void ClearStartSizeFlag(int which) override;

private:
    QMainFrame& m_frame;
    bool m_bStartSize[2] = {true, true};  // both set when the main window is made
};
