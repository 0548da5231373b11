#pragma once
// The messages between the file transfer client and the file server: writers that put
// every field at its byte offset (little-endian, no padding) and readers that check a
// received message's length before taking any field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

constexpr WORD FILE_CMD_VERSION = 0x9901;

constexpr WORD CMD_FILE_CTOS_REQSEND = 0x1301;
constexpr WORD CMD_FILE_CTOS_REQRECV = 0x1303;
constexpr WORD CMD_FILE_CTOS_REQRECV_EX = 0x1401;
constexpr WORD CMD_FILE_STOC_REQSEND_RESULT = 0x2301;
constexpr WORD CMD_FILE_STOC_SENDSTATU = 0x2304;
constexpr WORD CMD_FILE_STOC_REQRECV_RESULT = 0x2303;
constexpr WORD CMD_FILE_STOC_REQRECV_RESULT_EX = 0x2401;
constexpr WORD CMD_FILE_TRANS_FILEDATA = 0x2000;
constexpr WORD CMD_FILE_TRANS_FILEEOF = 0x2001;

namespace qvfile {

constexpr int kRequestSize = 38;
constexpr int kRequestExSize = 40;
constexpr int kSendResultSize = 8;
constexpr int kSendStatusSize = 8;
constexpr int kRecvResultSize = 12;
constexpr int kEofSize = 8;
constexpr int kDataHead = 4;
constexpr int kMaxData = 8186;
constexpr int kMaxMessage = kDataHead + kMaxData;  // 8,190

using FileId = std::array<BYTE, 16>;

// One of the three requests, as the client sends it.
struct FileRequest {
    WORD wCmd = CMD_FILE_CTOS_REQSEND;
    WORD wVersion = FILE_CMD_VERSION;
    DWORD ConfiD = 0;
    FileId szFileId{};
    WORD wIndex = 0;       // file index + 1
    DWORD dwPosition = 0;  // upload: what the server reported holding; download: bytes already received
    DWORD dwSize = 0;      // upload: the file's size as sent; download: reserved, 0
    DWORD dwFilepWd = 0;
    WORD wExtra = 0;  // only in CMD_FILE_CTOS_REQRECV_EX
};

std::vector<BYTE> WriteRequest(const FileRequest& request);
// Reads a request (the server's side): false unless the length fits the command (38, or
// 40 for the extended download request).
bool ReadRequest(const BYTE* data, std::size_t length, FileRequest& request);

std::vector<BYTE> WriteSendResult(WORD index, WORD result, WORD version = FILE_CMD_VERSION);
std::vector<BYTE> WriteSendStatus(WORD index, DWORD position);
std::vector<BYTE> WriteRecvResult(WORD cmd, WORD result, WORD index, DWORD total, WORD version = FILE_CMD_VERSION);
std::vector<BYTE> WriteEof(WORD index, DWORD position);
// A data message: 4 + n bytes. n is not limited here, so a test server can send a
// message that breaks the rules.
std::vector<BYTE> WriteData(const BYTE* data, std::size_t n);
// Writes the data head into buffer[0..3] for n bytes that already sit at buffer + 4.
void PutDataHead(BYTE* buffer, WORD n);

// Any message as read by the client (or by the server for data and end of file).
struct FileMessage {
    WORD wCmd = 0;
    WORD wVersion = 0;            // the two results only
    WORD wIndex = 0;              // file index + 1 (results, status, end of file)
    WORD wResult = 0;             // the two results
    DWORD dwValue = 0;            // status/end-of-file position, download total
    const BYTE* pData = nullptr;  // data messages: n bytes inside the message
    WORD wDataLen = 0;
};

enum class ReadResult {
    Ok,
    Short,      // shorter than its command needs
    BadLength,  // a data message whose length is not n + 4
    Unknown,    // a command the reader does not know (only wCmd is set)
};

// Reads a message of the server (or a data/end-of-file message of the client). A
// result needs its whole length: 8 bytes for the upload result, 12 for the download.
ReadResult ReadMessage(const BYTE* data, std::size_t length, FileMessage& message);

// The file id of a GUID text ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", braces allowed):
// the GUID's in-memory bytes (a little-endian u32, two little-endian u16, 8 bytes).
// false (and `id` left unchanged) when the text is not a GUID.
bool FileIdFromGuidText(const char* text, FileId& id);
std::string GuidTextFromFileId(const FileId& id);

}  // namespace qvfile
