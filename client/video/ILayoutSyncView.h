#pragma once
// What the layout synchronisation asks of the main dialog. Called on the UI thread only,
// from inside CLayoutSync's operations; an implementation never calls back into the
// CLayoutSync that called it, except to read its state.

#include "client/video/LayoutState.h"

class ILayoutSyncView {
public:
    // Presenter side: relays the state to the room (TD_LAYOUT_STATE, 56 bytes).
    virtual void SendLayout(const ST_LAYOUT_STATE& state) = 0;
    virtual bool IsVideoBroadcast(WORD mediaId) = 0;

    // Member side. The media id the window of a slot shows (0 empty).
    virtual WORD WindowMember(int slot) = 0;
    // Exchanges the places and slots of two windows; the caller updates the state's ids.
    virtual void SwapVideoWindows(int slotA, int slotB) = 0;
    // Asks the server to start or stop receiving a camera.
    virtual void RequestVideo(WORD mediaId, bool on) = 0;
    // The state's layout id, panels and full-screen field changed: lay out again.
    virtual void ApplyFullScreenState(const ST_LAYOUT_STATE& state) = 0;
    // The main display or the chat changed: lay out again, chat as the state says.
    virtual void RelayoutMainDisplay(bool chatHidden) = 0;
    virtual void ApplySplitPosition() = 0;
    virtual void SwitchFullScreenVideo(WORD mediaId, bool on) = 0;
    // The applied state, for a conference recording while one runs.
    virtual void RecordLayoutState(const ST_LAYOUT_STATE& state) = 0;

protected:
    ~ILayoutSyncView() = default;
};
