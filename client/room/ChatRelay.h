#pragma once
// The chat feature's relayed kind, TD_CHAT_TEXT: its body read into a typed record, the
// body this client sends, and the registration on the room's relay table. Qt-free.
//
// Called on the UI thread only (inside the conference manager's poll).

#include <string>
#include <string_view>
#include <vector>

#include "client/room/RelayTable.h"

// A TD_CHAT_TEXT body: u32 text colour (COLORREF), the message as UTF-16LE with its NUL.
struct ChatText {
    WORD target = 0;  // 0: everyone
    WORD sender = 0;
    COLORREF colour = 0;  // 0x00BBGGRR
    std::u16string text;  // up to its NUL or the end of the body
    // False for a body of 4 bytes or less: there is no text to show.
    bool readable = false;
};

// The client's multi-byte code page (GBK); chat text travels in traditional forms, and
// only a client on code page 950 (Big5, traditional itself) leaves it unmapped.
constexpr int kChatCodePage = 936;
constexpr int kTraditionalCodePage = 950;
// What a sender on codePage puts on the wire for text, and what a receiver shows of it.
std::u16string ChatTextToWire(std::u16string_view text, int codePage = kChatCodePage);
std::u16string ChatTextFromWire(std::u16string_view text, int codePage = kChatCodePage);

// Reads a body of any length (data may be null when length is 0).
ChatText DecodeChatText(WORD target, WORD sender, const BYTE* data, WORD length);
// colour and text with its NUL; empty when the body would not fit one relayed message.
std::vector<BYTE> EncodeChatText(COLORREF colour, const std::u16string& text);

class IChatRelayReceiver {
public:
    // Every TD_CHAT_TEXT, readable or not: the receiver tells the user about a broken one.
    virtual void OnChatText(const ChatText& chat) = 0;

protected:
    ~IChatRelayReceiver() = default;
};

// Anyone may send chat; the receiver must outlive the table's use of it.
void RegisterChatRelay(CRelayTable& table, IChatRelayReceiver& receiver);
