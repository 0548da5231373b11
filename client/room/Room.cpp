/*
 * Turns the conference manager's notifications into member list, prompt, audio and whiteboard
 * changes through IRoomView and IConfCommand. Relayed bodies go to the relay table, where the
 * room's own kinds are registered at construction. The groups, the layout follow and the relay
 * lookup all read the one CRoomMembers, so a sender's rights follow the table set by
 * SetConference. Speech is routed by group: another group's change only updates the list, while
 * this client's group chooses public or private handling.
 */
#include "client/room/Room.h"

#include <cstring>

#include "client/room/IConfCommand.h"
#include "client/room/IRelayReceiver.h"
#include "client/room/IRoomView.h"
#include "common/TraceLog.h"

namespace {

// Copies instead of casting, so the offset need not suit T's alignment. The caller must make sure
// offset plus sizeof(T) bytes exist.
template <typename T>
T ReadAt(const BYTE* data, std::size_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

// These main displays show a share; when the presenter role is taken away, the whiteboard replaces
// them.
bool ShowsShare(int display)
{
    return display == kMainDisplayScreenShare || display == kMainDisplayMediaShare;
}

}  // namespace

// m_members is declared before the members that take a reference to it. The relay's lambda looks
// members up only when a body is dispatched.
CRoom::CRoom(IRoomView& view, IConfCommand& command, CPrivateGroups::GroupWriter writer)
    : m_view(view),
      m_command(command),
      m_groups(m_members, view, command, std::move(writer)),
      m_layout(view, m_members),
      m_relay([this](WORD userId) -> const ST_USER_INFO* { return m_members.Find(userId); })
{
    // The room switch is not registered here; RegisterRelayKinds adds it once the receiver exists.
    RegisterRoomKinds();
}

void CRoom::SetConference(IConfUserManager* table, const ST_CONFERENCE_INFO* info)
{
    m_members.SetTable(table, info);
}

// ---------------------------------------------------------------- rights

CRoomRights CRoom::Rights() const
{
    return CRoomRights(CRoomRights::State{m_members.Info() != nullptr, m_members.RoomMode(), m_members.OwnUserType(),
                                          m_members.OwnLeadingStatus(), IsRecordFlagSet()});
}

bool CRoom::IsRecordFlagSet() const
{
    const ST_CONFERENCE_INFO* info = m_members.Info();
    // Only the value 1 counts as set; any other value, or no room information, reads as unset.
    return info != nullptr && info->bPrivateData[CPD_RECORD_FLAG] == 1;
}

// ---------------------------------------------------------------- members

void CRoom::OnUserAdd(const ST_USER_INFO& user)
{
    m_view.AddMember(user);
    m_view.ShowUserLine("IDS_NEWUSER", user.wUserID, "IDS_LOGIN");
}

void CRoom::OnUserRemove(WORD userId)
{
    // The member is still in the table: his group may fall apart with him.
    m_groups.OnMemberRemoved(userId);
    m_view.RemoveMember(userId);
}

void CRoom::OnUserDeviceInfo(const ST_USER_INFO& user)
{
    // Each member's cameras use consecutive ids from his user id. Example: if kCamerasPerMember is
    // 2, user 40 with bHasVideo 0b01 stops camera 41 only.
    for (int k = 0; k < kCamerasPerMember; ++k)
        if ((user.bHasVideo & (1u << k)) == 0)
            m_view.StopMemberCamera(static_cast<WORD>(user.wUserID + k));
    m_view.UpdateMember(user);
}

// ---------------------------------------------------------------- presenter and chair

void CRoom::OnUserLeadingStatus(WORD userId, BYTE status, BYTE extra)
{
    const bool self = m_members.IsOwn(userId);
    if (self) {
        // Lines about oneself are whole sentences; "[IDS_YOU] name(id) [B]" reads as
        // another member's line.
        if (status == kPresenter) {
            m_view.ShowKeyStatusAndPrompt("IDS_YOUGETPRE");
            // The own first present camera is shown.
            if (const ST_USER_INFO* own = m_members.Own()) {
                const ST_USER_INFO copy = *own;
                // Stops at the smaller of the device count and kCamerasPerMember and asks for the
                // first present camera. Example: bits 0b10 give camera userId + 1.
                for (int k = 0; k < copy.bVideoDevicesCount && k < kCamerasPerMember; ++k) {
                    if (copy.bHasVideo & (1u << k)) {
                        m_command.RecvVideo(static_cast<WORD>(userId + k), true);
                        break;
                    }
                }
            }
            m_view.HideScreenFrame(true);
        } else if (status == kLeadingWaiting) {
            m_view.ShowKeyStatusAndPrompt("IDS_YOUWAITPRE");
        } else {
            // A role taken away also takes a share off the main display and stops the own media
            // share. A role given up changes only the prompts. Every own end stops the own screen
            // broadcast.
            if (extra == kEndTakenAway) {
                m_view.HideScreenFrame(false);
                if (ShowsShare(m_view.CurrentMainDisplay()))
                    m_view.ShowOnMainDisplay(kMainDisplayWhiteboard);
                m_view.StopOwnMediaShare();
                m_view.ShowKeyStatusAndPrompt("IDS_YOULOSEPRE");
            } else if (extra == kEndGivenUp) {
                m_view.ShowKeyStatus("IDS_YOUABONDPRE");
                m_view.ShowKeyPrompt("IDS_YOULOSEPRE");
            }
            m_view.StopOwnScreenBroadcast();
        }
    } else if (status == kPresenter) {
        // For another member, only a removal from the role (kEndTakenAway) takes a share off the
        // main display and stops viewing shares here.
        m_view.HideScreenFrame(false);
        m_view.ShowUserLine("IDS_USER", userId, "IDS_GETPRE");
    } else if (status == kLeadingWaiting) {
        m_view.ShowUserLine("IDS_USER", userId, "IDS_WAITPRE");
    } else if (extra == kEndTakenAway) {
        m_view.HideScreenFrame(false);
        if (ShowsShare(m_view.CurrentMainDisplay()))
            m_view.ShowOnMainDisplay(kMainDisplayWhiteboard);
        m_view.StopViewingShares();
        m_view.ShowUserLine("IDS_USER", userId, "IDS_LOSEPRE");
    } else if (extra == kEndGivenUp) {
        m_view.ShowUserLine("IDS_USER", userId, "IDS_ABONDPRE");
    }
    m_view.SetUserLeadingStatus(userId, status);
    // A new presenter gives edit rights and whiteboard mode 1 only when it is this client. A
    // removal passes (true, false) and mode 0, while giving up changes neither.
    if (status == kPresenter) {
        m_view.GrantEditRight(self, self);
        m_view.SetWhiteboardMode(self ? 1 : 0);
    } else if (status == kLeadingNone && extra == kEndTakenAway) {
        m_view.GrantEditRight(true, false);
        m_view.SetWhiteboardMode(0);
    }
    if (self)
        m_view.ShowOwnLeadingStatus(status);
}

void CRoom::OnUserType(WORD userId, BYTE userType)
{
    // Any type other than chair counts as attendant. A paused layout follow is resumed on every
    // such change, whoever's type it is, and resuming applies a waiting state.
    if (userType != kUserTypeChair) {
        m_view.ShowUserLine("IDS_USER", userId, "IDS_USERTYPETURNATTEND");
        if (m_layout.IsPaused())
            m_layout.Toggle();
    } else {
        m_view.ShowUserLine("IDS_USER", userId, "IDS_USERTYPETURNCHAIR");
    }
    const bool self = m_members.IsOwn(userId);
    if (self) {
        if (userType == kUserTypeChair) {
            m_view.ShowKeyPrompt("IDS_BECHAIRMAN");
        } else {
            m_view.ShowKeyPrompt("IDS_LOSTCHAIR");
            // Losing the chair stops conference recording unless the room's record flag is set.
            if (!IsRecordFlagSet())
                m_view.StopConferenceRecording();
        }
    }
    m_view.SetUserType(userId, userType);
    if (self)
        m_view.ShowOwnUserType(userType);
}

void CRoom::OnConfMode(BYTE mode)
{
    if (mode == kRoomModeChair) {
        m_view.ShowKeyStatus("IDS_CHAIRMODETURN");
        // On the switch to chair mode, the presenter resends his layout state so the members get
        // it at once.
        if (m_members.OwnLeadingStatus() == kPresenter)
            m_view.SendOwnLayoutState();
    } else {
        m_view.GrantEditRight(true, false);
        m_view.ShowKeyStatus("IDS_FREEMODETURN");
        m_view.EndFullScreen();
    }
    if (!Rights().MayManage())
        m_view.StopVideoRotation();
    m_view.ShowRoomMode(mode);
}

// ---------------------------------------------------------------- speech

void CRoom::OnSpeekStatus(WORD userId, BYTE status, BYTE extra, DWORD value)
{
    const ST_USER_INFO* his = m_members.Find(userId);
    if (his == nullptr)
        return;
    // The speak parameter is stored before routing, so later group audio, which reads SpeakParam,
    // has it.
    if (status == kSpeaking)
        m_members.SetSpeakParam(userId, value);
    const DWORD hisGroup = CRoomMembers::GroupOf(his->bPrivateData);
    const DWORD ownGroup = m_members.OwnGroup();
    // A member of another group only changes his shown status. In this client's group, a non-zero
    // group means private speech and group 0 means public speech.
    if (hisGroup != ownGroup)
        m_view.SetUserSpeakStatus(userId, status);
    else if (hisGroup != kPublicGroup)
        OnPrivateSpeech(userId, status, value);
    else
        OnPublicSpeech(userId, status, extra, value);
}

void CRoom::StopAllSpeech()
{
    // Goes by the status the view shows, not the table, and skips the presenter. Each speaker or
    // requester is awarded none.
    for (const ST_USER_INFO& user : m_members.All()) {
        if (user.bLeadingStatus == kPresenter)
            continue;
        const BYTE shown = m_view.ShownSpeakStatus(user.wUserID);
        if (shown == kSpeaking || shown == kSpeakWaiting)
            m_command.AwardSpeek(user.wUserID, kSpeakNone);
    }
}

void CRoom::OnPublicSpeech(WORD userId, BYTE status, BYTE extra, DWORD value)
{
    m_view.SetUserSpeakStatus(userId, status);
    // The own branch returns early, so this client never starts receiving its own audio.
    if (m_members.IsOwn(userId)) {
        if (status == kSpeaking) {
            m_view.EnableSpeak(true);
            m_view.ShowKeyStatusAndPrompt("IDS_GETSPEAK");
        } else if (status == kSpeakWaiting) {
            m_view.ShowKeyStatusAndPrompt("IDS_WAITSPEAK");
        } else if (extra == kEndTakenAway) {
            m_view.EnableSpeak(false);
            m_view.ShowKeyStatusAndPrompt("IDS_LOSESPEAK");
        } else if (extra == kEndGivenUp) {
            m_view.ShowKeyStatusAndPrompt("IDS_ABONDSPEAK");
        }
        m_view.ShowOwnSpeakStatus(status);
        return;
    }
    if (status == kSpeaking)
        m_view.ShowUserLine("IDS_USER", userId, "IDS_GETSPEAKK");
    else if (status == kSpeakWaiting)
        m_view.ShowUserLine("IDS_USER", userId, "IDS_WAITSPEAKK");
    else if (extra == kEndTakenAway)
        m_view.ShowUserLine("IDS_USER", userId, "IDS_LOSESPEAKK");
    else if (extra == kEndGivenUp)
        m_view.ShowUserLine("IDS_USER", userId, "IDS_ABONDSPEAKK");
    const ST_USER_INFO* his = m_members.Find(userId);
    if (his == nullptr)
        return;
    // Audio starts only for a speaker in this client's group; any other status stops it. value is
    // the parameter passed to OnSpeekStatus.
    if (CRoomMembers::GroupOf(his->bPrivateData) == m_members.OwnGroup() && status == kSpeaking)
        m_view.StartRecvAudio(userId, value);
    else
        m_view.StopRecvAudio(userId);
}

void CRoom::OnPrivateSpeech(WORD userId, BYTE status, DWORD value)
{
    m_view.SetUserSpeakStatus(userId, status);
    if (m_members.IsOwn(userId)) {
        // In a private group the own speech is simply on or off, and any status other than
        // speaking reads as leaving private speech.
        m_view.EnableSpeak(status == kSpeaking);
        m_view.ShowKeyStatusAndPrompt(status == kSpeaking ? "IDS_ENTERPRIVATESPEAK" : "IDS_EXITPRIVATESPEAK");
        m_view.ShowOwnSpeakStatus(status);
        return;
    }
    // There is no group check here, because OnSpeekStatus routes here only when his group is this
    // client's non-public group.
    if (status == kSpeaking) {
        m_view.ShowUserLine("IDS_USER", userId, "IDS_ENTERPRIVATESPEAK_O");
        m_view.StartRecvAudio(userId, value);
    } else {
        m_view.ShowUserLine("IDS_USER", userId, "IDS_EXITPRIVATESPEAK_O");
        m_view.StopRecvAudio(userId);
    }
}

// ---------------------------------------------------------------- relayed data

bool CRoom::OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length)
{
    return m_relay.Dispatch(target, sender, kind, data, length);
}

void CRoom::OnLayoutState(const RelayedData& relayed)
{
    // Only one of the twelve layouts.
    if (relayed.data[0] > kLastLayoutId) {
        WriteTrace("TD_LAYOUT_STATE from %d refused\n", relayed.sender);
        return;
    }
    m_layout.Receive(relayed.data);
}

void CRoom::RegisterRoomKinds()
{
    // Minimum and maximum are both kLayoutStateSize, so only bodies of exactly that size reach
    // OnLayoutState.
    m_relay.Register(
        TD_LAYOUT_STATE, kLayoutStateSize, RelaySender::Presenter, [this](const RelayedData& r) { OnLayoutState(r); },
        kLayoutStateSize);
    // A member tells of his own leaving only.
    m_relay.Register(
        TD_PRIVATE_SPEEK, 2, RelaySender::Anyone,
        [this](const RelayedData& r) {
            // The registration fixes the length at 2, so this WORD read stays in bounds. A
            // mismatch is logged only once per sender.
            const WORD left = ReadAt<WORD>(r.data, 0);
            if (left != r.sender) {
                m_relay.Refuse("TD_PRIVATE_SPEEK", r.sender);
                return;
            }
            m_groups.OnMemberLeft(left);
        },
        2);
    // Groups are formed and taken apart by the chair's group dialogs only.
    m_relay.Register(TD_PRIVATE_GROUP_JOIN, 0, RelaySender::Chair,
                     [this](const RelayedData&) { m_groups.OnPrivateGroupJoin(); });
    // With minimum 0 and no maximum, a body of any length from a chair triggers the leave; its
    // bytes are never read.
    m_relay.Register(TD_PRIVATE_GROUP_LEAVE, 0, RelaySender::Chair,
                     [this](const RelayedData&) { m_groups.LeavePrivateGroup(); });
}

void CRoom::RegisterRelayKinds(IRelayReceiver& receiver)
{
    // The lambda keeps a pointer to the receiver, so the receiver must outlive the registration.
    IRelayReceiver* to = &receiver;
    // Only a chair's order of exactly one room record moves this client.
    m_relay.Register(
        TD_SWITCH_CONF, sizeof(ST_ROOM_INFO), RelaySender::Chair,
        [to](const RelayedData& r) {
            // The length is exactly sizeof(ST_ROOM_INFO), so memcpy reads one whole record into an
            // aligned local.
            ST_ROOM_INFO room;
            std::memcpy(&room, r.data, sizeof(room));
            to->OnSwitchRoom(room);
        },
        sizeof(ST_ROOM_INFO));
}
