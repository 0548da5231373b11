#pragma once
// What this client may do in the room, by name, from the room's state: the room mode, the
// own user type and presenter status, and the room's record flag. Every window, menu and
// list asks one of these instead of comparing the numbers itself. A value: build one from
// the state at hand and ask it; it holds no pointer and any thread may use its own copy.

#include "client/room/RoomRules.h"

class CRoomRights {
public:
    struct State {
        bool inRoom = false;                // the room information is held (after login)
        BYTE roomMode = kRoomModeFree;      // room information: bConfMode
        BYTE userType = 1;                  // own bUserType, kUserTypeChair for the chair
        BYTE leadingStatus = kLeadingNone;  // own bLeadingStatus
        bool recordFlag = false;            // the room's private data lets members record
    };

    CRoomRights() = default;
    explicit CRoomRights(const State& state) : m_state(state) {}

    // The chair's own commands: the management menu, removing and moving members.
    bool IsChair() const { return m_state.userType == kUserTypeChair; }
    bool IsPresenter() const { return m_state.leadingStatus == kPresenter; }

    // Layouts, the main display, full screen, the chat area and the video rotation: anyone
    // in a free room, else the presenter or the chair. Nothing before the room is known.
    bool MayManage() const;
    // Conference and window recordings: the room allows it, or the chair.
    bool MayRecord() const;
    // Drawing on the whiteboard and editing the document list: anyone in a free room, else
    // the presenter.
    bool MayEdit() const;
    // Sharing the own screen or a media file and steering the members' view of them: the
    // presenter.
    bool MayPresent() const { return IsPresenter(); }
    // The presenter of a chair-mode room leads every member's layout.
    bool LeadsLayout() const;
    // Directing other members (speech, presenter, their cameras and settings): the chair or
    // the presenter.
    bool MayDirectMembers() const { return IsChair() || IsPresenter(); }
    // Asking a member for control of his screen (remote assistance): the chair.
    bool MayControlScreen() const { return IsChair(); }

private:
    State m_state;
};
