#include "client/main/FileSendController.h"

#include "client/room/IConfCommand.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/room/RoomRules.h"
#include "platform/TextCodec.h"

CFileSendController::CFileSendController(IFileSendHost& host, IConfCommand& command, CRelayTable& relay)
    : m_host(host), m_command(command)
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
