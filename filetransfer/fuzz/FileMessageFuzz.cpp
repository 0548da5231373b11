// The client's message reader and the request reader: every input is read as a server
// message and as a client request; what they take must lie inside the input.

#include <cstdint>
#include <cstring>
#include <vector>

#include "filetransfer/FileCmd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Its own copy, so that a read past the message is caught.
    std::vector<BYTE> copy(data, data + size);
    qvfile::FileMessage message;
    if (qvfile::ReadMessage(copy.data(), copy.size(), message) == qvfile::ReadResult::Ok &&
        message.wCmd == CMD_FILE_TRANS_FILEDATA) {
        volatile BYTE sum = 0;
        for (int i = 0; i < message.wDataLen; ++i)
            sum = BYTE(sum + message.pData[i]);
        if (std::size_t(message.wDataLen) + qvfile::kDataHead != copy.size())
            __builtin_trap();
    }
    qvfile::FileRequest request;
    if (qvfile::ReadRequest(copy.data(), copy.size(), request)) {
        // What is read writes back to the same bytes.
        const auto again = qvfile::WriteRequest(request);
        if (again.size() > copy.size() || std::memcmp(again.data(), copy.data(), again.size()) != 0)
            __builtin_trap();
    }
    return 0;
}
