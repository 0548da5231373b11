/*
 * Reads and writes the file-sending bodies, each of which starts with a form or answer byte and a
 * 37-byte transfer id field. An offer (form 0) adds the size, a name-length byte and the name. The
 * decoders check lengths before filling the caller's record. The encoders build the common notice
 * first and extend it for form 0 only. RegisterFileRelay drops any body its decoder rejects.
 */
#include "client/room/FileRelay.h"

#include <cstring>

#include "client/room/RoomRules.h"
#include "common/TraceLog.h"

namespace {

// The id field holds 37 bytes; the text ends at its NUL or after 36 characters.
std::string TransferId(const BYTE* field)
{
    const char* text = reinterpret_cast<const char*>(field);
    // The bound of 36 keeps a field that has no NUL from being read past its end.
    return std::string(text, strnlen(text, kTransferIdSize - 1));
}

std::vector<BYTE> Notice(BYTE form, const std::string& transferId)
{
    // The zero fill leaves a shorter id NUL-padded, and since at most 36 bytes are copied, the id
    // field always ends with a NUL.
    std::vector<BYTE> body(kFileNoticeSize, 0);
    body[0] = form;
    std::memcpy(body.data() + 1, transferId.data(), std::min<std::size_t>(transferId.size(), kTransferIdSize - 1));
    return body;
}

}  // namespace

bool DecodeFileOffer(WORD sender, const BYTE* data, WORD length, FileOffer* offer)
{
    if (data == nullptr || length < kFileNoticeSize || data[0] > 2)
        return false;
    offer->sender = sender;
    offer->form = static_cast<FileOfferForm>(data[0]);
    offer->transferId = TransferId(data + 1);
    // Size and name are cleared so that a reused record carries nothing from an earlier offer into
    // forms 1 and 2.
    offer->size = 0;
    offer->name.clear();
    if (offer->form != FileOfferForm::Offer)
        return true;
    // The name and its NUL lie inside the body.
    if (length < kFileOfferHeadSize || length < kFileOfferHeadSize + data[kFileOfferNameLengthAt]) {
        WriteTrace("TD_FILE_OFFER from %d: name beyond the body, dropped\n", sender);
        return false;
    }
    // The size is copied in host byte order, and the name is exactly the number of bytes its
    // length byte gives.
    std::memcpy(&offer->size, data + kFileNoticeSize, 4);
    offer->name.assign(reinterpret_cast<const char*>(data + kFileOfferNameLengthAt + 1), data[kFileOfferNameLengthAt]);
    return true;
}

bool DecodeFileReply(WORD sender, const BYTE* data, WORD length, FileReply* reply)
{
    if (data == nullptr || length < kFileNoticeSize)
        return false;
    reply->sender = sender;
    // The answer byte is not range-checked.
    reply->answer = static_cast<FileAnswer>(data[0]);
    reply->transferId = TransferId(data + 1);
    return true;
}

std::vector<BYTE> EncodeFileOffer(FileOfferForm form, const std::string& transferId, DWORD size,
                                  const std::string& name)
{
    std::vector<BYTE> body = Notice(static_cast<BYTE>(form), transferId);
    if (form != FileOfferForm::Offer)
        return body;
    // The name length travels in one byte, so a 300-byte name is cut to 255.
    const std::size_t n = std::min<std::size_t>(name.size(), 255);
    body.resize(kFileOfferHeadSize + n, 0);
    std::memcpy(body.data() + kFileNoticeSize, &size, 4);
    body[kFileOfferNameLengthAt] = static_cast<BYTE>(n);
    std::memcpy(body.data() + kFileOfferNameLengthAt + 1, name.data(), n);
    return body;
}

std::vector<BYTE> EncodeFileReply(FileAnswer answer, const std::string& transferId)
{
    return Notice(static_cast<BYTE>(answer), transferId);
}

void RegisterFileRelay(CRelayTable& table, IFileRelayReceiver& receiver)
{
    IFileRelayReceiver* to = &receiver;
    // The table gets kFileNoticeSize for both kinds; an offer's longer part is checked by
    // DecodeFileOffer.
    table.Register(TD_FILE_OFFER, kFileNoticeSize, RelaySender::Anyone, [to](const RelayedData& r) {
        FileOffer offer;
        if (DecodeFileOffer(r.sender, r.data, r.length, &offer))
            to->OnFileOffer(offer);
    });
    table.Register(TD_FILE_REPLY, kFileNoticeSize, RelaySender::Anyone, [to](const RelayedData& r) {
        FileReply reply;
        if (DecodeFileReply(r.sender, r.data, r.length, &reply))
            to->OnFileReply(reply);
    });
}
