/*
 * Maps chat text between a client's script and the traditional forms used on the wire, and reads
 * or writes a TD_CHAT_TEXT body: a 4-byte colour, then little-endian UTF-16 units up to a NUL.
 * RegisterChatRelay hooks the decoder onto the relay table so the receiver gets every chat message
 * already decoded.
 */
#include "client/room/ChatRelay.h"

#include <cstring>

#include "client/room/RoomRules.h"
#include "platform/ChineseScript.h"

namespace {
constexpr std::size_t kColourSize = 4;
}  // namespace

std::u16string ChatTextToWire(std::u16string_view text, int codePage)
{
    return codePage == kTraditionalCodePage ? std::u16string(text) : qv::ToTraditionalChinese(text);
}

std::u16string ChatTextFromWire(std::u16string_view text, int codePage)
{
    return codePage == kTraditionalCodePage ? std::u16string(text) : qv::ToSimplifiedChinese(text);
}

ChatText DecodeChatText(WORD target, WORD sender, const BYTE* data, WORD length)
{
    ChatText chat;
    chat.target = target;
    chat.sender = sender;
    // A null pointer or a colour-only body returns with target and sender filled but readable
    // still false.
    if (data == nullptr || length <= kColourSize)
        return chat;
    chat.readable = true;
    std::memcpy(&chat.colour, data, kColourSize);
    // The colour is copied in host byte order and only its low 24 bits are kept; 0x12345678
    // becomes 0x345678.
    chat.colour &= 0xFFFFFF;
    // i + 1 < length drops an odd trailing byte: a 9-byte body yields units from bytes 4-5 and
    // 6-7, and byte 8 is ignored.
    for (std::size_t i = kColourSize; i + 1 < length; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        chat.text.push_back(unit);
    }
    return chat;
}

std::vector<BYTE> EncodeChatText(COLORREF colour, const std::u16string& text)
{
    // "hi" needs 4 + 3 * 2 = 10 bytes; the last two stay zero from the fill and form the NUL.
    const std::size_t size = kColourSize + (text.size() + 1) * 2;
    if (size > TRANSMIT_DATA_MAX)
        return {};
    std::vector<BYTE> body(size, 0);
    std::memcpy(body.data(), &colour, kColourSize);
    for (std::size_t i = 0; i < text.size(); ++i) {
        body[kColourSize + i * 2] = static_cast<BYTE>(text[i] & 0xFF);
        body[kColourSize + 1 + i * 2] = static_cast<BYTE>(text[i] >> 8);
    }
    return body;
}

void RegisterChatRelay(CRelayTable& table, IChatRelayReceiver& receiver)
{
    // The lambda holds a pointer to the receiver, not a copy.
    IChatRelayReceiver* to = &receiver;
    table.Register(TD_CHAT_TEXT, 0, RelaySender::Anyone, [to](const RelayedData& r) {
        to->OnChatText(DecodeChatText(r.target, r.sender, r.data, r.length));
    });
}
