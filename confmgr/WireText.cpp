/*
 * Converts text fields between the program's UTF-8 and the wire's GBK, and copies secrets into
 * fixed fields.
 */
#include "confmgr/WireText.h"

#include <cstring>

#include "platform/TextCodec.h"

bool PutWireText(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text == nullptr)
        return true;
    const std::string gbk = qv::Utf8ToGbk(text);
    // A 16-byte field takes at most 15 GBK bytes, keeping room for the terminator the memset left.
    if (gbk.size() >= size)
        return false;
    std::memcpy(field, gbk.data(), gbk.size());
    return true;
}

std::string GetWireText(const char* field, std::size_t size)
{
    return qv::ReadGbkField(field, size);
}

void PutWireSecret(char* field, std::size_t size, const char* secret)
{
    std::memset(field, 0, size);
    if (secret != nullptr)
        std::memcpy(field, secret, strnlen(secret, size));
}
