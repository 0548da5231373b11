#pragma once
// The file-transfer panel's side of file sending: the offers and answers it relays to other
// members, handed to it when it is created. Called on the UI thread.

#include "platform/WinTypes.h"

class IFileSend {
public:
    // userId 0: everyone. form 0 offers the file (name: UTF-8), 1 withdraws the offer,
    // 2 starts receiving.
    virtual void SendFileOffer(WORD userId, const char* transferId, const char* fileName, DWORD size, BYTE form) = 0;
    // answer 0 refused, 1 accepted, 2 stopped.
    virtual void SendFileReply(WORD userId, const char* transferId, BYTE answer) = 0;

protected:
    ~IFileSend() = default;
};
