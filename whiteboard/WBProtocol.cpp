/*
 * Frames protocol messages: MakeMessage writes magic, a zero reserved field, command, result and
 * length, then the payload; ParseHead reads the five fields back from a received buffer.
 */
#include "whiteboard/WBProtocol.h"

#include "whiteboard/WBBytes.h"

namespace wbproto {

std::vector<BYTE> MakeMessage(WORD cmd, WORD result, const void* payload, std::size_t length)
{
    std::vector<BYTE> out;
    if (length > 0xFFFF)
        return out;
    out.reserve(kHeadSize + length);
    qv::wb::ByteWriter w(out);
    w.U16(kMagic);
    w.U16(0);
    w.U16(cmd);
    w.U16(result);
    w.U16(static_cast<WORD>(length));
    if (length)
        w.Bytes(payload, length);
    return out;
}

bool ParseHead(const BYTE* data, std::size_t size, Head* head)
{
    if (!data || size < kHeadSize)
        return false;
    head->magic = qv::wb::GetU16(data);
    head->reserved = qv::wb::GetU16(data + 2);
    head->cmd = qv::wb::GetU16(data + 4);
    head->result = qv::wb::GetU16(data + 6);
    head->dataLen = qv::wb::GetU16(data + 8);
    // The head fields are filled even when false is returned; with dataLen 4 only a 14-byte buffer
    // passes, and trailing extra bytes fail too.
    return size == kHeadSize + head->dataLen;
}

}  // namespace wbproto
