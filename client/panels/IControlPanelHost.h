#pragma once
// What the control panel needs from the main window beyond the commands it sends: the state
// its drop-down menus read, the private chat group, the document upload, the layout pop-up,
// the chat area, the sizing frame and the two start-up size flags. UI thread only.

struct PanelMenuInput;

class IControlPanelHost {
public:
    // Every field of in but hasAudio, which the panel keeps itself.
    virtual void GetPanelMenuState(PanelMenuInput* in) = 0;
    virtual bool IsOwnInPrivateGroup() = 0;
    virtual int OwnGroupMemberCount() = 0;
    virtual void LeaveOwnPrivateGroup() = 0;
    // The document list's upload, when the list exists.
    virtual void UploadDocument() = 0;
    // The layout pop-up's page (1 layouts, 2 main display) for some seconds, when it exists.
    virtual void ShowLayoutPopupPage(int page, int seconds) = 0;
    virtual void ToggleChatArea() = 0;
    virtual void ToggleSizingFrame() = 0;
    // The start-up size flags (0 first, 1 second), both set when the main window is made:
    // the first press of maximise/restore goes to 920 x 690, the next maximises.
    virtual bool StartSizeFlag(int which) const = 0;
    virtual void ClearStartSizeFlag(int which) = 0;

protected:
    ~IControlPanelHost() = default;
};
