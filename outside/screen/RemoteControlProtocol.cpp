#include "outside/screen/RemoteControlProtocol.h"

#include "platform/LittleEndian.h"

namespace {

class Writer {
public:
    explicit Writer(std::uint8_t type) { m_bytes.push_back(type); }
    Writer& U8(std::uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    Writer& U16(std::uint16_t v)
    {
        qv::AppendLe16(m_bytes, v);
        return *this;
    }
    Writer& U32(std::uint32_t v)
    {
        qv::AppendLe32(m_bytes, v);
        return *this;
    }
    Writer& U64(std::uint64_t v)
    {
        qv::AppendLe32(m_bytes, static_cast<std::uint32_t>(v));
        qv::AppendLe32(m_bytes, static_cast<std::uint32_t>(v >> 32));
        return *this;
    }
    Writer& Bytes(const std::uint8_t* data, std::size_t length)
    {
        m_bytes.insert(m_bytes.end(), data, data + length);
        return *this;
    }
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// A record of 1..65,535 bytes after a head of the given size.
bool TakeRecord(const std::uint8_t* data, std::size_t length, std::size_t head, RcMessage& out)
{
    if (length <= head || length - head > 0xFFFF)
        return false;
    out.record = data + head;
    out.recordLength = static_cast<std::uint16_t>(length - head);
    return true;
}

std::uint64_t GetLe64(const std::uint8_t* p)
{
    return qv::GetLe32(p) | static_cast<std::uint64_t>(qv::GetLe32(p + 4)) << 32;
}

}  // namespace

bool ParseRcMessage(const std::uint8_t* data, std::size_t length, RcMessage& out)
{
    out = RcMessage{};
    if (data == nullptr || length == 0)
        return false;
    out.type = data[0];
    const std::uint8_t* p = data + 1;
    const std::size_t body = length - 1;
    switch (out.type) {
    case kRcLogin:
    case kRcView:
        if (body != 6)
            return false;
        out.user = qv::GetLe16(p);
        out.password = qv::GetLe32(p + 2);
        return true;
    case kRcResume:
        if (body != 14)
            return false;
        out.user = qv::GetLe16(p);
        out.password = qv::GetLe32(p + 2);
        out.secret = GetLe64(p + 6);
        return true;
    case kRcSession:
        if (body != 9 || p[8] > 1)
            return false;
        out.secret = GetLe64(p);
        out.resumed = p[8] != 0;
        return true;
    case kRcPublish:
        if (body == 4) {
            out.password = qv::GetLe32(p);
            return out.password != 0;
        }
        return body == 0;
    case kRcUnpublish:
    case kRcUnview:
    case kRcLogout:
    case kRcKeyRequest: return body == 0;
    case kRcScreen:
        if (body < 2)
            return false;
        out.recordId = qv::GetLe16(p);
        return TakeRecord(data, length, 3, out);
    case kRcScreenFrom:
        if (body < 4)
            return false;
        out.user = qv::GetLe16(p);
        out.recordId = qv::GetLe16(p + 2);
        return TakeRecord(data, length, 5, out);
    case kRcInput:
        if (body != 12)
            return false;
        out.message = qv::GetLe32(p);
        out.wParam = qv::GetLe32(p + 4);
        out.lParam = qv::GetLe32(p + 8);
        return true;
    case kRcInputFrom:
        if (body != 14)
            return false;
        out.user = qv::GetLe16(p);
        out.message = qv::GetLe32(p + 2);
        out.wParam = qv::GetLe32(p + 6);
        out.lParam = qv::GetLe32(p + 10);
        return true;
    case kRcLoginAnswer:
    case kRcPublishAnswer:
    case kRcViewAnswer:
        if (body != 1)
            return false;
        out.result = p[0];
        return true;
    case kRcAllowInput:
    case kRcAllowTaken:
        if (body != 3 || p[2] > 1)
            return false;
        out.user = qv::GetLe16(p);
        out.allow = p[2] != 0;
        return true;
    case kRcSenderGone:
    case kRcViewEnded:
    case kRcViewerGone:
    case kRcRightEnded:
        if (body != 2)
            return false;
        out.user = qv::GetLe16(p);
        return true;
    default: return false;
    }
}

std::vector<std::uint8_t> RcLogin(std::uint16_t user, std::uint32_t password)
{
    return Writer(kRcLogin).U16(user).U32(password).Take();
}

std::vector<std::uint8_t> RcResume(std::uint16_t user, std::uint32_t password, std::uint64_t secret)
{
    return Writer(kRcResume).U16(user).U32(password).U64(secret).Take();
}

std::vector<std::uint8_t> RcSession(std::uint64_t secret, bool resumed)
{
    return Writer(kRcSession).U64(secret).U8(resumed ? 1 : 0).Take();
}

std::vector<std::uint8_t> RcView(std::uint16_t user, std::uint32_t password)
{
    return Writer(kRcView).U16(user).U32(password).Take();
}

std::vector<std::uint8_t> RcBare(RcMessageType type)
{
    return Writer(type).Take();
}

std::vector<std::uint8_t> RcPublish(std::uint32_t viewKey)
{
    return viewKey == 0 ? RcBare(kRcPublish) : Writer(kRcPublish).U32(viewKey).Take();
}

std::vector<std::uint8_t> RcAnswer(RcMessageType type, std::uint8_t result)
{
    return Writer(type).U8(result).Take();
}

std::vector<std::uint8_t> RcScreen(std::uint16_t recordId, const std::uint8_t* record, std::uint16_t length)
{
    return Writer(kRcScreen).U16(recordId).Bytes(record, length).Take();
}

std::vector<std::uint8_t> RcScreenFrom(std::uint16_t sender, std::uint16_t recordId, const std::uint8_t* record,
                                       std::uint16_t length)
{
    return Writer(kRcScreenFrom).U16(sender).U16(recordId).Bytes(record, length).Take();
}

std::vector<std::uint8_t> RcInput(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam)
{
    return Writer(kRcInput).U32(message).U32(wParam).U32(lParam).Take();
}

std::vector<std::uint8_t> RcInputFrom(std::uint16_t viewer, std::uint32_t message, std::uint32_t wParam,
                                      std::uint32_t lParam)
{
    return Writer(kRcInputFrom).U16(viewer).U32(message).U32(wParam).U32(lParam).Take();
}

std::vector<std::uint8_t> RcSenderGone(std::uint16_t sender)
{
    return Writer(kRcSenderGone).U16(sender).Take();
}

std::vector<std::uint8_t> RcViewEnded(std::uint16_t sender)
{
    return Writer(kRcViewEnded).U16(sender).Take();
}

std::vector<std::uint8_t> RcViewerGone(std::uint16_t viewer)
{
    return Writer(kRcViewerGone).U16(viewer).Take();
}

std::vector<std::uint8_t> RcAllowInput(std::uint16_t viewer, bool allow)
{
    return Writer(kRcAllowInput).U16(viewer).U8(allow ? 1 : 0).Take();
}

std::vector<std::uint8_t> RcRightEnded(std::uint16_t viewer)
{
    return Writer(kRcRightEnded).U16(viewer).Take();
}

std::vector<std::uint8_t> RcAllowTaken(std::uint16_t viewer, bool allow)
{
    return Writer(kRcAllowTaken).U16(viewer).U8(allow ? 1 : 0).Take();
}
