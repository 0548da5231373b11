#pragma once
// The file-transfer panel's side of file sending: the offers and answers it relays to other
// members, and what it needs to know of the room (members, the file server, the receive
// folder), handed to it when it is created. Called on the UI thread.

#include <string>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"

class IFileSend {
public:
    // userId 0: everyone. form 0 offers the file (name: UTF-8), 1 withdraws the offer,
    // 2 starts receiving.
    virtual void SendFileOffer(WORD userId, const char* transferId, const char* fileName, DWORD size, BYTE form) = 0;
    // answer 0 refused, 1 accepted, 2 stopped.
    virtual void SendFileReply(WORD userId, const char* transferId, BYTE answer) = 0;

    // The member's name (UTF-8); empty when he is not in the room.
    virtual std::string MemberName(WORD userId) = 0;
    // Every member but this user: {user id, name}, in the member table's order.
    virtual std::vector<std::pair<WORD, std::string>> OtherMembers() = 0;
    // The file server from the room information; false before login.
    virtual bool FileServer(std::string* address, WORD* port) = 0;
    // Where received files go (the options' receive folder).
    virtual std::string ReceiveFolder() = 0;
    // The file password every transfer of the panel carries.
    virtual DWORD FilePassword() = 0;

protected:
    ~IFileSend() = default;
};
