#pragma once
// File sending: the offers and answers relayed between members (TD_FILE_OFFER,
// TD_FILE_REPLY) and the file-transfer panel's link to them and to the room. The panel
// gets this controller as its IFileSend; what arrives is read into typed records and shown
// on the panel, which is brought up centred over the window; a reply only when it answers
// an offer made to its sender. The main frame owns one and hands it the panel once the
// panels exist.
//
// UI thread only.

#include <QPointer>
#include <set>
#include <string>
#include <utility>

#include "client/panels/IFileSend.h"
#include "client/room/FileRelay.h"

class CDlgFileTransfer;
class CRoomMembers;
class IConfCommand;
class QWidget;

// What file sending needs of the window.
class IFileSendHost {
public:
    // Shows the panel centred over the window.
    virtual void ShowPanelCentred(QWidget* panel) = 0;

protected:
    ~IFileSendHost() = default;
};

class CFileSendController : public IFileSend, private IFileRelayReceiver {
public:
    // Registers the file kinds on relay; members is read for names and the file server.
    CFileSendController(IFileSendHost& host, IConfCommand& command, CRelayTable& relay, const CRoomMembers& members);
    CFileSendController(const CFileSendController&) = delete;
    CFileSendController& operator=(const CFileSendController&) = delete;

    void AttachPanel(CDlgFileTransfer* panel);
    // A member left: his transfers end.
    void OnMemberLeft(WORD userId);

    // IFileSend. The file name goes out in GBK, at most 255 bytes of it.
    void SendFileOffer(WORD userId, const char* transferId, const char* fileName, DWORD size, BYTE form) override;
    void SendFileReply(WORD userId, const char* transferId, BYTE answer) override;
    std::string MemberName(WORD userId) override;
    std::vector<std::pair<WORD, std::string>> OtherMembers() override;
    bool FileServer(std::string* address, WORD* port) override;
    std::string ReceiveFolder() override;
    DWORD FilePassword() override;

private:
    void OnFileOffer(const FileOffer& offer) override;
    void OnFileReply(const FileReply& reply) override;

    IFileSendHost& m_host;
    IConfCommand& m_command;
    const CRelayTable& m_relay;
    const CRoomMembers& m_members;
    QPointer<CDlgFileTransfer> m_panel;
    // The offers this client made: transfer id and the member it went to. A reply is taken
    // only for one of them.
    std::set<std::pair<std::string, WORD>> m_offersMade;
};
