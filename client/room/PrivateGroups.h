#pragma once
// Private chat groups: a set of members whose private data names the same non-zero group
// id; a member hears the speaking members of his own group only (the public room is group
// 0). Joining, dismissing, leaving, and which audio to take when a group changes.
// UI thread only.

#include <functional>

#include "client/room/RoomRules.h"

class CRoomMembers;
class IConfCommand;
class IRoomView;

class CPrivateGroups {
public:
    // Writes a member's group record into his private data (through the manager).
    using GroupWriter = std::function<void(WORD userId, const ST_PRIVATE_GROUP_INFO& info)>;

    CPrivateGroups(CRoomMembers& members, IRoomView& view, IConfCommand& command, GroupWriter writer)
        : m_members(members), m_view(view), m_command(command), m_writer(std::move(writer))
    {}

    // Commands of this client (the group dialogs).
    void JoinPrivateGroup(WORD userId, DWORD groupId);
    void DismissPrivateGroup(DWORD groupId);
    // This client was put into a group (TD_PRIVATE_GROUP_JOIN).
    void OnPrivateGroupJoin();
    // This client leaves its group (TD_PRIVATE_GROUP_LEAVE, or the group fell apart).
    void LeavePrivateGroup();
    void RestorePublicSpeech();
    // A member left a private group (TD_PRIVATE_SPEEK, his user id).
    void OnMemberLeft(WORD userId);
    // A member leaves the room (still in the table): the own group of two falls apart.
    void OnMemberRemoved(WORD userId);
    // The audio of the speaking members of a group (without this client).
    void StartGroupAudio(DWORD groupId) { SetAudio(groupId, true); }
    void StopGroupAudio(DWORD groupId) { SetAudio(groupId, false); }
    int CountGroupMembers(DWORD groupId) const;
    int CountOwnGroupMembers() const;

private:
    void SetAudio(DWORD groupId, bool start);

    CRoomMembers& m_members;
    IRoomView& m_view;
    IConfCommand& m_command;
    GroupWriter m_writer;
};
