#include "whiteboard/TextObj.h"

#include <cstdlib>

#include "platform/TextCodec.h"

void CTextObj::MoveHandle(int handle, WBPoint delta)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_points.size() || m_points.size() < 8)
        return;
    CRectObj::MoveHandle(handle, delta);
    m_font.lfHeight = std::abs(m_points[4].y - m_points[0].y);
}

bool CTextObj::Unpack(const BYTE* body, DWORD length)
{
    using namespace qv::wb;
    if (length < kBodyHead)
        return false;
    m_color = GetU32(body);
    std::memcpy(&m_font, body + 4, sizeof(m_font));
    const DWORD n = GetU16(body + 64);
    const WBRect box{GetI32(body + 66), GetI32(body + 70), GetI32(body + 74), GetI32(body + 78)};
    SetBox(box.Normalized());
    if (length == kBodyHead + n && length <= kMaxBody) {
        m_text = qv::GbkToUtf8(std::string_view(reinterpret_cast<const char*>(body + kBodyHead), n));
    } else {
        m_text.clear();
    }
    return true;
}

DWORD CTextObj::Pack(BYTE* buffer, DWORD capacity) const
{
    using namespace qv::wb;
    if (m_points.size() < 8)
        return 0;
    const std::string gbk = qv::Utf8ToGbk(m_text);
    if (gbk.size() > 0xFFFF)
        return 0;  // the length field is a u16
    const DWORD size = kBodyHead + static_cast<DWORD>(gbk.size());
    if (capacity == 0)
        return size;
    if (!buffer || capacity < size)
        return 0;
    PutU32(buffer, m_color);
    std::memcpy(buffer + 4, &m_font, sizeof(m_font));
    PutU16(buffer + 64, static_cast<WORD>(gbk.size()));
    PutU32(buffer + 66, static_cast<DWORD>(m_points[0].x));
    PutU32(buffer + 70, static_cast<DWORD>(m_points[0].y));
    PutU32(buffer + 74, static_cast<DWORD>(m_points[4].x));
    PutU32(buffer + 78, static_cast<DWORD>(m_points[4].y));
    std::memcpy(buffer + kBodyHead, gbk.data(), gbk.size());
    return size;
}

void CTextObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 8)
        return;
    const WBRect page = WBRect{m_points[0].x, m_points[0].y, m_points[4].x, m_points[4].y}.Normalized();
    int lines = 1;
    for (std::size_t i = 0; i + 1 < m_text.size(); ++i) {
        if (m_text[i] == '\r')
            ++lines;
    }
    LOGFONTA font = m_font;
    font.lfHeight = scale.Map(std::abs(page.bottom - page.top - 4) / lines);
    painter.Text(DrawBox(scale), qv::Utf8ToGbk(m_text), font, m_color);
}
