#pragma once
// The file-sending feature's relayed kinds, read into typed records, the bodies this client
// sends, and their registration on the room's relay table. Qt-free.
//
// TD_FILE_OFFER form 0 (offer): byte 0, char[37] transfer id, u32 file size, byte n, n
// bytes of the file name (GBK), byte 0. Forms 1 (offer withdrawn) and 2 (start receiving):
// byte form, char[37] transfer id. TD_FILE_REPLY: byte answer 0 refuse / 1 accept / 2
// stop, char[37] transfer id. Called on the UI thread only.

#include <string>
#include <vector>

#include "client/room/RelayTable.h"

enum class FileOfferForm : BYTE { Offer = 0, Withdrawn = 1, StartReceive = 2 };
// Other values arrive as they are.
enum class FileAnswer : BYTE { Refused = 0, Accepted = 1, Stopped = 2 };

struct FileOffer {
    WORD sender = 0;
    FileOfferForm form = FileOfferForm::Offer;
    std::string transferId;  // at most 36 characters
    // Form 0 only.
    DWORD size = 0;
    std::string name;  // GBK, as sent
};

struct FileReply {
    WORD sender = 0;
    FileAnswer answer = FileAnswer::Refused;
    std::string transferId;  // at most 36 characters
};

// False when the form is unknown or an offer's name does not lie inside the body.
bool DecodeFileOffer(WORD sender, const BYTE* data, WORD length, FileOffer* offer);
// Any answer byte is kept (the receiver ignores the unknown ones).
bool DecodeFileReply(WORD sender, const BYTE* data, WORD length, FileReply* reply);
// name: GBK, cut to 255 bytes; size and name are sent with form 0 only.
std::vector<BYTE> EncodeFileOffer(FileOfferForm form, const std::string& transferId, DWORD size,
                                  const std::string& name);
std::vector<BYTE> EncodeFileReply(FileAnswer answer, const std::string& transferId);

class IFileRelayReceiver {
public:
    virtual void OnFileOffer(const FileOffer& offer) = 0;
    virtual void OnFileReply(const FileReply& reply) = 0;

protected:
    ~IFileRelayReceiver() = default;
};

// Anyone may offer or answer; the receiver must outlive the table's use of it.
void RegisterFileRelay(CRelayTable& table, IFileRelayReceiver& receiver);
