/*
 * Encodes and decodes the file-transfer messages as fixed little-endian layouts, each starting
 * with a 16-bit command. Requests carry the 16-byte file id at offset 8, and data messages carry a
 * 16-bit length after the command, followed by the bytes. The Write functions build a fresh vector
 * sized by the message's constant, while PutDataHead writes a data head in place into a caller's
 * buffer. ReadRequest and ReadMessage check the length before reading any field of a command. Also
 * converts a file id to and from its 36-character GUID text.
 */
#include "filetransfer/FileCmd.h"

#include <cstdio>
#include <cstring>

namespace qvfile {

namespace {

// Low byte first: 0x1234 is stored as 34 12.
void Put16(std::vector<BYTE>& out, std::size_t at, WORD v)
{
    out[at] = BYTE(v);
    out[at + 1] = BYTE(v >> 8);
}

void Put32(std::vector<BYTE>& out, std::size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = BYTE(v >> (8 * i));
}

WORD Get16(const BYTE* p)
{
    return WORD(p[0] | (p[1] << 8));
}

// Each byte is widened to DWORD before shifting, so p[3] << 24 never goes through a signed int.
DWORD Get32(const BYTE* p)
{
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// Returns -1 for any non-hex character, which makes FileIdFromGuidText reject the text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Fields sit at command 0, version 2, ConfiD 4, file id 8, index 24, position 26, size 30 and
// dwFilepWd 34. Only CMD_FILE_CTOS_REQRECV_EX gets the longer size and wExtra at 38.
std::vector<BYTE> WriteRequest(const FileRequest& r)
{
    const bool ex = r.wCmd == CMD_FILE_CTOS_REQRECV_EX;
    std::vector<BYTE> out(ex ? kRequestExSize : kRequestSize);
    Put16(out, 0, r.wCmd);
    Put16(out, 2, r.wVersion);
    Put32(out, 4, r.ConfiD);
    std::memcpy(out.data() + 8, r.szFileId.data(), r.szFileId.size());
    Put16(out, 24, r.wIndex);
    Put32(out, 26, r.dwPosition);
    Put32(out, 30, r.dwSize);
    Put32(out, 34, r.dwFilepWd);
    if (ex)
        Put16(out, 38, r.wExtra);
    return out;
}

// Accepts only the three request commands, and only when the buffer holds the size that command
// needs. wExtra reads as 0 unless the message is the extended form.
bool ReadRequest(const BYTE* data, std::size_t length, FileRequest& r)
{
    if (data == nullptr || length < 2)
        return false;
    const WORD cmd = Get16(data);
    const std::size_t need = cmd == CMD_FILE_CTOS_REQRECV_EX ? kRequestExSize : kRequestSize;
    if ((cmd != CMD_FILE_CTOS_REQSEND && cmd != CMD_FILE_CTOS_REQRECV && cmd != CMD_FILE_CTOS_REQRECV_EX) ||
        length < need)
        return false;
    r.wCmd = cmd;
    r.wVersion = Get16(data + 2);
    r.ConfiD = Get32(data + 4);
    std::memcpy(r.szFileId.data(), data + 8, r.szFileId.size());
    r.wIndex = Get16(data + 24);
    r.dwPosition = Get32(data + 26);
    r.dwSize = Get32(data + 30);
    r.dwFilepWd = Get32(data + 34);
    r.wExtra = cmd == CMD_FILE_CTOS_REQRECV_EX ? Get16(data + 38) : 0;
    return true;
}

// The field order version, index, result matches what ReadMessage reads for
// CMD_FILE_STOC_REQSEND_RESULT.
std::vector<BYTE> WriteSendResult(WORD index, WORD result, WORD version)
{
    std::vector<BYTE> out(kSendResultSize);
    Put16(out, 0, CMD_FILE_STOC_REQSEND_RESULT);
    Put16(out, 2, version);
    Put16(out, 4, index);
    Put16(out, 6, result);
    return out;
}

// Shares the command, index, position layout with WriteEof, so ReadMessage decodes both in one
// branch.
std::vector<BYTE> WriteSendStatus(WORD index, DWORD position)
{
    std::vector<BYTE> out(kSendStatusSize);
    Put16(out, 0, CMD_FILE_STOC_SENDSTATU);
    Put16(out, 2, index);
    Put32(out, 4, position);
    return out;
}

// Takes the command, so the plain and extended results share one layout. Here the result comes
// before the index, unlike in the send result.
std::vector<BYTE> WriteRecvResult(WORD cmd, WORD result, WORD index, DWORD total, WORD version)
{
    std::vector<BYTE> out(kRecvResultSize);
    Put16(out, 0, cmd);
    Put16(out, 2, version);
    Put16(out, 4, result);
    Put16(out, 6, index);
    Put32(out, 8, total);
    return out;
}

std::vector<BYTE> WriteEof(WORD index, DWORD position)
{
    std::vector<BYTE> out(kEofSize);
    Put16(out, 0, CMD_FILE_TRANS_FILEEOF);
    Put16(out, 2, index);
    Put32(out, 4, position);
    return out;
}

// The head holds n as a WORD. ReadMessage accepts the message only when n is between 1 and
// kMaxData.
std::vector<BYTE> WriteData(const BYTE* data, std::size_t n)
{
    std::vector<BYTE> out(kDataHead + n);
    Put16(out, 0, CMD_FILE_TRANS_FILEDATA);
    Put16(out, 2, WORD(n));
    if (n > 0)
        std::memcpy(out.data() + kDataHead, data, n);
    return out;
}

// Writes the command and length that WriteData puts in front, but into a buffer the caller owns.
// Data already read in after them can then go out without a copy.
void PutDataHead(BYTE* buffer, WORD n)
{
    buffer[0] = BYTE(CMD_FILE_TRANS_FILEDATA);
    buffer[1] = BYTE(CMD_FILE_TRANS_FILEDATA >> 8);
    buffer[2] = BYTE(n);
    buffer[3] = BYTE(n >> 8);
}

// Clears m first, so fields a command does not carry read as their defaults. For data, pData
// points into data and is valid only while that buffer lives.
ReadResult ReadMessage(const BYTE* data, std::size_t length, FileMessage& m)
{
    m = FileMessage{};
    if (data == nullptr || length < 2)
        return ReadResult::Short;
    m.wCmd = Get16(data);
    switch (m.wCmd) {
    case CMD_FILE_STOC_REQSEND_RESULT:
        if (length < kSendResultSize)
            return ReadResult::Short;
        m.wVersion = Get16(data + 2);
        m.wIndex = Get16(data + 4);
        m.wResult = Get16(data + 6);
        return ReadResult::Ok;
    case CMD_FILE_STOC_SENDSTATU:
    case CMD_FILE_TRANS_FILEEOF:
        if (length < kEofSize)
            return ReadResult::Short;
        m.wIndex = Get16(data + 2);
        m.dwValue = Get32(data + 4);
        return ReadResult::Ok;
    case CMD_FILE_STOC_REQRECV_RESULT:
    case CMD_FILE_STOC_REQRECV_RESULT_EX:
        if (length < kRecvResultSize)
            return ReadResult::Short;
        m.wVersion = Get16(data + 2);
        m.wResult = Get16(data + 4);
        m.wIndex = Get16(data + 6);
        m.dwValue = Get32(data + 8);
        return ReadResult::Ok;
    case CMD_FILE_TRANS_FILEDATA:
        if (length < kDataHead + 1)
            return ReadResult::Short;
        m.wDataLen = Get16(data + 2);
        // The length must match exactly: 100 data bytes need length kDataHead + 100. One call thus
        // decodes one whole data message, never one joined to another.
        if (m.wDataLen > kMaxData || length != std::size_t(kDataHead) + m.wDataLen) {
            m.wDataLen = 0;
            return ReadResult::BadLength;
        }
        m.pData = data + kDataHead;
        return ReadResult::Ok;
    default: return ReadResult::Unknown;
    }
}

// Accepts 36 characters, or 38 wrapped in braces, with hyphens at 8, 13, 18 and 23 and hex digits
// of either case elsewhere. id is written only once all checks pass, so it is left untouched on
// failure.
bool FileIdFromGuidText(const char* text, FileId& id)
{
    if (text == nullptr)
        return false;
    std::size_t len = std::strlen(text);
    if (len == 38 && text[0] == '{' && text[37] == '}') {
        ++text;
        len = 36;
    }
    if (len != 36)
        return false;
    BYTE raw[16];
    int n = 0;
    // Each hex position reads the pair i and i+1, then skips i+1. Every group has an even length,
    // so a pair never straddles a hyphen, and 32 digits give 16 bytes.
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        raw[n++] = BYTE(hi << 4 | lo);
        ++i;
    }
    // The text shows Data1..Data3 most significant first; memory holds them little-endian.
    const BYTE order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // Text starting 00112233-4455-6677 stores id[0..7] as 33 22 11 00 55 44 77 66; the last eight
    // bytes keep text order.
    for (int i = 0; i < 16; ++i)
        id[i] = raw[order[i]];
    return true;
}

// The inverse of FileIdFromGuidText, written in lowercase without braces. The 36 characters plus
// the terminator fill text exactly.
std::string GuidTextFromFileId(const FileId& id)
{
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", id[3],
                  id[2], id[1], id[0], id[5], id[4], id[7], id[6], id[8], id[9], id[10], id[11], id[12], id[13], id[14],
                  id[15]);
    return text;
}

}  // namespace qvfile
