/*
 * CFileSendController carries file-transfer messages between the file-transfer panel and the
 * conference command channel. Outgoing offers and replies are encoded and sent as user data. Each
 * offer records (transfer id, member) pairs in m_offersMade, so an incoming reply reaches the
 * panel only when it answers an offer this client made, and a member who leaves loses their pairs.
 * Incoming offers and replies arrive through the relay table the controller registers with at
 * construction; the panel is shown centred before they are forwarded. Until AttachPanel sets a
 * panel, incoming offers are dropped, and replies that match an offer are dropped too.
 */
#include "client/main/FileSendController.h"

#include <cstring>

#include "client/panels/ClientSettings.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/room/IConfCommand.h"
#include "client/room/RoomMembers.h"
#include "client/room/RoomRules.h"
#include "platform/TextCodec.h"

namespace {

std::string Field(const char* text, std::size_t size)
{
    // Reads at most size bytes and stops at the first NUL, so a fixed field with no terminator
    // still gives a bounded string.
    return std::string(text, strnlen(text, size));
}

}  // namespace

CFileSendController::CFileSendController(IFileSendHost& host, IConfCommand& command, CRelayTable& relay,
                                         const CRoomMembers& members)
    : m_host(host), m_command(command), m_relay(relay), m_members(members)
{
    RegisterFileRelay(relay, *this);
}

void CFileSendController::AttachPanel(CDlgFileTransfer* panel)
{
    m_panel = panel;
    if (m_panel)
        m_panel->SetFileSend(this);
}

void CFileSendController::OnMemberLeft(WORD userId)
{
    // Pairs naming the departed member are removed, so a later reply under that id is refused.
    std::erase_if(m_offersMade, [userId](const auto& offer) { return offer.second == userId; });
    if (m_panel)
        m_panel->OnUserLeave(userId);
}

void CFileSendController::SendFileOffer(WORD userId, const char* transferId, const char* fileName, DWORD size,
                                        BYTE form)
{
    if (transferId == nullptr)
        return;
    const std::vector<BYTE> body =
        EncodeFileOffer(static_cast<FileOfferForm>(form), transferId, size, qv::Utf8ToGbk(fileName ? fileName : ""));
    if (static_cast<FileOfferForm>(form) == FileOfferForm::Offer) {
        // The id as the body carries it; an offer to everyone goes to the members here now.
        const std::string id = Field(transferId, kTransferIdSize - 1);
        // userId 0 addresses everyone, so one pair is recorded for each other member present now;
        // members who join later are not covered.
        if (userId != 0)
            m_offersMade.insert({id, userId});
        else
            for (const auto& member : OtherMembers())
                m_offersMade.insert({id, member.first});
    }
    // The body size is narrowed to WORD for the send.
    m_command.SendUserData(userId, TD_FILE_OFFER, body.data(), static_cast<WORD>(body.size()));
}

void CFileSendController::SendFileReply(WORD userId, const char* transferId, BYTE answer)
{
    if (transferId == nullptr)
        return;
    const std::vector<BYTE> body = EncodeFileReply(static_cast<FileAnswer>(answer), transferId);
    m_command.SendUserData(userId, TD_FILE_REPLY, body.data(), static_cast<WORD>(body.size()));
}

void CFileSendController::OnFileOffer(const FileOffer& offer)
{
    if (m_panel == nullptr)
        return;
    switch (offer.form) {
    case FileOfferForm::Offer:
        m_host.ShowPanelCentred(m_panel);
        m_panel->OnFileOffer(offer);
        break;
    case FileOfferForm::Withdrawn: m_panel->OnOfferCancelled(offer); break;
    case FileOfferForm::StartReceive: m_panel->OnStartReceive(offer); break;
    }
}

void CFileSendController::OnFileReply(const FileReply& reply)
{
    // A reply with no matching offer pair is refused through the relay table and never reaches the
    // panel.
    if (m_offersMade.count({reply.transferId, reply.sender}) == 0) {
        m_relay.Refuse("TD_FILE_REPLY", reply.sender);
        return;
    }
    if (m_panel == nullptr)
        return;
    m_host.ShowPanelCentred(m_panel);
    switch (reply.answer) {
    case FileAnswer::Refused: m_panel->OnFileRefused(reply.transferId.c_str(), reply.sender); break;
    case FileAnswer::Accepted: m_panel->OnFileAccepted(reply.transferId.c_str(), reply.sender); break;
    case FileAnswer::Stopped: m_panel->OnFileStopped(reply.transferId.c_str(), reply.sender); break;
    default: break;
    }
}

std::string CFileSendController::MemberName(WORD userId)
{
    IConfUserManager* table = m_members.Table();
    char name[256] = {};
    // Returns an empty name when there is no user table or the lookup returns nothing.
    if (table == nullptr || table->GetUserName(userId, name, sizeof(name)) <= 0)
        return std::string();
    return Field(name, sizeof(name));
}

std::vector<std::pair<WORD, std::string>> CFileSendController::OtherMembers()
{
    std::vector<std::pair<WORD, std::string>> members;
    for (const ST_USER_INFO& user : m_members.All())
        if (!m_members.IsOwn(user.wUserID))
            members.emplace_back(user.wUserID, MemberName(user.wUserID));
    return members;
}

bool CFileSendController::FileServer(std::string* address, WORD* port)
{
    const ST_CONFERENCE_INFO* info = m_members.Info();
    if (info == nullptr)
        return false;
    *address = Field(info->szFTPServerIP, sizeof(info->szFTPServerIP));
    *port = info->wFTPServerPort;
    // Succeeds only with a nonempty address and a nonzero port, though both outputs are written
    // whenever the conference info exists.
    return !address->empty() && *port != 0;
}

std::string CFileSendController::ReceiveFolder()
{
    return g_clientSettings.receivePath;
}

DWORD CFileSendController::FilePassword()
{
    return g_clientSettings.filePassword;
}
