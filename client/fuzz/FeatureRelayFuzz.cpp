// The chat, file-offer and file-reply bodies as they arrive from other members (the first
// byte picks the kind): what is read is written again and reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/panels/ReceiveFile.h"
#include "client/room/ChatRelay.h"
#include "client/room/FileRelay.h"
#include "client/room/RoomRules.h"

namespace {

// Calls abort() on a false condition, so the fuzzer records the input as a crash; unlike assert,
// this stays active when NDEBUG is defined.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void ReadChat(const BYTE* data, WORD length)
{
    const ChatText chat = DecodeChatText(1, 2, data, length);
    // Bodies the decoder rejects end the run with no checks.
    if (!chat.readable)
        return;
    // The colour must fit in 0xFFFFFF, and the text, counted at two bytes per character plus four,
    // must be no longer than the body it came from.
    Check(chat.colour <= 0xFFFFFF && chat.text.size() * 2 + 4 <= length);
    // Round trip: re-encoding and then decoding must give the same colour and text.
    const std::vector<BYTE> again = EncodeChatText(chat.colour, chat.text);
    const ChatText back = DecodeChatText(1, 2, again.data(), static_cast<WORD>(again.size()));
    Check(back.readable && back.colour == chat.colour && back.text == chat.text);
}

void ReadOffer(const BYTE* data, WORD length)
{
    FileOffer offer;
    if (!DecodeFileOffer(2, data, length, &offer))
        return;
    // The id stays shorter than kTransferIdSize and the name is at most 255 long.
    Check(offer.transferId.size() < kTransferIdSize && offer.name.size() <= 255);
    const std::vector<BYTE> again = EncodeFileOffer(offer.form, offer.transferId, offer.size, offer.name);
    FileOffer back;
    Check(DecodeFileOffer(2, again.data(), static_cast<WORD>(again.size()), &back));
    Check(back.form == offer.form && back.transferId == offer.transferId && back.size == offer.size &&
          back.name == offer.name);
    // The name it lands under stays one plain name inside the receive folder.
    const std::string landed = CleanReceiveName(offer.name);
    // The cleaned name is never empty, never too long and never begins with a dot; no character is
    // a slash, a backslash, a control character or DEL.
    Check(!landed.empty() && landed.size() <= kMaxReceiveName && landed[0] != '.');
    for (char c : landed)
        Check(c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void ReadReply(const BYTE* data, WORD length)
{
    FileReply reply;
    if (!DecodeFileReply(2, data, length, &reply))
        return;
    // A reply that decoded must re-encode and decode to the same answer and id.
    const std::vector<BYTE> again = EncodeFileReply(reply.answer, reply.transferId);
    FileReply back;
    Check(DecodeFileReply(2, again.data(), static_cast<WORD>(again.size()), &back));
    Check(back.answer == reply.answer && back.transferId == reply.transferId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no kind byte. The cap of 0x10000 keeps size - 1 within a 16-bit WORD.
    if (size == 0 || size > 0x10000)
        return 0;
    // A one-byte input gives the decoders a null body of length 0.
    const BYTE* body = size > 1 ? data + 1 : nullptr;
    const WORD length = static_cast<WORD>(size - 1);
    // The kind byte is taken modulo 3: 0x05 gives 2, a reply.
    switch (data[0] % 3) {
    case 0: ReadChat(body, length); break;
    case 1: ReadOffer(body, length); break;
    default: ReadReply(body, length); break;
    }
    return 0;
}
