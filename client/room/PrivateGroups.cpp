/*
 * Carries out the private group commands and keeps the received audio in step with group changes.
 * Group membership is read from each member's private data through CRoomMembers, and group records
 * are written back through the writer. A joined client swaps audio from its previous group to its
 * new one. Leaving writes group 0 and restores public speech, and a group that would keep only
 * this client is left.
 */
#include "client/room/PrivateGroups.h"

#include <cstring>

#include "client/room/IConfCommand.h"
#include "client/room/IRoomView.h"
#include "client/room/RoomMembers.h"
#include "common/TraceLog.h"

int CPrivateGroups::CountGroupMembers(DWORD groupId) const
{
    return m_members.CountGroupMembers(groupId);
}

int CPrivateGroups::CountOwnGroupMembers() const
{
    return CountGroupMembers(m_members.OwnGroup());
}

void CPrivateGroups::JoinPrivateGroup(WORD userId, DWORD groupId)
{
    ST_USER_INFO* user = m_members.Find(userId);
    if (user == nullptr)
        return;
    const BYTE speak = user->bSpeekStatus;
    // A speaking member first loses public speech and his audio stops here. His status before the
    // move is saved into his group record.
    if (speak == kSpeaking) {
        m_command.AwardSpeek(userId, kSpeakNone);
        m_view.StopRecvAudio(userId);
    }
    ST_PRIVATE_GROUP_INFO info = CRoomMembers::GroupInfo(user->bPrivateData);
    // The group he is in now becomes his previous group; his client's RestorePublicSpeech later
    // stops that group's audio and restores the saved status.
    info.dwPrevGroupID = info.dwGroupID;
    info.dwGroupID = groupId;
    info.bSpeekStatus = speak;
    m_writer(userId, info);
    // Only the moved member gets the join notice, and his OnPrivateGroupJoin switches his audio.
    // He is then awarded speech, which inside his group is private speech.
    m_command.SendUserData(userId, TD_PRIVATE_GROUP_JOIN, nullptr, 0);
    m_command.AwardSpeek(userId, kSpeaking);
}

void CPrivateGroups::DismissPrivateGroup(DWORD groupId)
{
    // No record is written here. Each notified member rewrites his own in LeavePrivateGroup when
    // TD_PRIVATE_GROUP_LEAVE reaches him.
    for (const ST_USER_INFO& user : m_members.All())
        if (CRoomMembers::GroupOf(user.bPrivateData) == groupId)
            m_command.SendUserData(user.wUserID, TD_PRIVATE_GROUP_LEAVE, nullptr, 0);
}

void CPrivateGroups::OnPrivateGroupJoin()
{
    const ST_USER_INFO* own = m_members.Own();
    const ST_PRIVATE_GROUP_INFO info = CRoomMembers::GroupInfo(own ? own->bPrivateData : nullptr);
    StopGroupAudio(info.dwPrevGroupID);
    StartGroupAudio(info.dwGroupID);
}

void CPrivateGroups::SetAudio(DWORD groupId, bool start)
{
    const WORD own = m_members.OwnId();
    for (const ST_USER_INFO& user : m_members.All()) {
        // Only members of the group who are speaking, other than this client, are changed. Each
        // one's audio and shown speak status change together.
        if (user.wUserID == own || CRoomMembers::GroupOf(user.bPrivateData) != groupId ||
            user.bSpeekStatus != kSpeaking)
            continue;
        if (start)
            m_view.StartRecvAudio(user.wUserID, CRoomMembers::SpeakParam(user));
        else
            m_view.StopRecvAudio(user.wUserID);
        WriteTrace(start ? "Add recv Audio %d\r\n" : "Del Audio %d\r\n", user.wUserID);
        m_view.SetUserSpeakStatus(user.wUserID, start ? kSpeaking : kSpeakNone);
    }
}

void CPrivateGroups::LeavePrivateGroup()
{
    ST_USER_INFO* own = m_members.Own();
    if (own == nullptr)
        return;
    ST_PRIVATE_GROUP_INFO info = CRoomMembers::GroupInfo(own->bPrivateData);
    info.dwPrevGroupID = info.dwGroupID;
    info.dwGroupID = kPublicGroup;
    // The table learns the change from the server; keep the own copy current meanwhile.
    std::memcpy(own->bPrivateData, &info, sizeof(info));
    const WORD ownId = m_members.OwnId();
    m_writer(ownId, info);
    RestorePublicSpeech();
    // Target 0 with this client's own id as the body; the receivers' TD_PRIVATE_SPEEK handler
    // refuses a body whose id differs from its sender.
    m_command.SendUserData(0, TD_PRIVATE_SPEEK, &ownId, sizeof(ownId));
}

void CPrivateGroups::RestorePublicSpeech()
{
    const ST_USER_INFO* own = m_members.Own();
    const ST_PRIVATE_GROUP_INFO info = CRoomMembers::GroupInfo(own ? own->bPrivateData : nullptr);
    // RequestSpeek toggles between asking and giving up.
    if (info.bSpeekStatus == kSpeakNone) {
        m_command.RequestSpeek();
    } else if (info.bSpeekStatus == kSpeakWaiting) {
        m_command.RequestSpeek();
        m_command.RequestSpeek();
    }
    // The previous group read here is the one LeavePrivateGroup just recorded, so the group being
    // left goes silent before the public speakers are taken.
    StopGroupAudio(info.dwPrevGroupID);
    StartGroupAudio(kPublicGroup);
    // The status is read back from the members after the requests, not from the saved record.
    const BYTE speak = m_members.OwnSpeakStatus();
    m_view.SetUserSpeakStatus(m_members.OwnId(), speak);
    m_view.ShowOwnSpeakStatus(speak);
}

void CPrivateGroups::OnMemberLeft(WORD userId)
{
    ST_USER_INFO* user = m_members.Find(userId);
    if (user == nullptr)
        return;
    const ST_PRIVATE_GROUP_INFO his = CRoomMembers::GroupInfo(user->bPrivateData);
    const BYTE speak = user->bSpeekStatus;
    const DWORD param = CRoomMembers::SpeakParam(*user);
    const DWORD ownGroup = m_members.OwnGroup();
    // Example: he leaves group 5 for public 0. A public client starts his audio if he speaks. A
    // client still in group 5 stops it, and if group 5 then counts 1 member, that client leaves
    // too.
    if (ownGroup == his.dwGroupID && speak == kSpeaking) {
        m_view.StartRecvAudio(userId, param);
    } else if (ownGroup == his.dwPrevGroupID) {
        m_view.StopRecvAudio(userId);
        if (ownGroup != kPublicGroup && CountGroupMembers(ownGroup) == 1) {
            m_view.ShowNotice("IDS_QUVELAN", "IDS_EXITPRIVATESPEAK");
            LeavePrivateGroup();
        }
    }
    m_view.SetUserSpeakStatus(userId, speak);
}

void CPrivateGroups::OnMemberRemoved(WORD userId)
{
    const ST_USER_INFO* his = m_members.Find(userId);
    const DWORD ownGroup = m_members.OwnGroup();
    // This runs while the leaver is still counted: a count of 2 is him and this client, so this
    // client would be left alone.
    if (his && ownGroup != kPublicGroup && CRoomMembers::GroupOf(his->bPrivateData) == ownGroup &&
        CountGroupMembers(ownGroup) == 2)
        LeavePrivateGroup();
}
