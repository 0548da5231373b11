/*
 * Places, moves, serialises and draws the pointer icon. Place clamps the position and derives the
 * box from it, Offset keeps the stored position in step with the moved box, and Pack writes the id
 * and position that Unpack passes back through Place.
 */
#include "whiteboard/IconObj.h"

void CIconObj::Place(LONG iconId, WBPoint at)
{
    m_iconId = iconId;
    m_position = ClampPoint(at.x, at.y);
    at = m_position;
    // Position (100, 50) gives the box (68, 35, 100, 67): 32 wide, with the position on its right
    // edge.
    SetBox({at.x - 32, at.y - 15, at.x, at.y + 17});
}

void CIconObj::Offset(WBPoint delta)
{
    CDrawObj::Offset(delta);
    // The sum is formed in long long, so ClampPoint sees the value before any wrap.
    m_position =
        ClampPoint(static_cast<long long>(m_position.x) + delta.x, static_cast<long long>(m_position.y) + delta.y);
}

void CIconObj::CopyFrom(const CDrawObj& other)
{
    CDrawObj::CopyFrom(other);
    if (const auto* icon = dynamic_cast<const CIconObj*>(&other)) {
        m_iconId = icon->m_iconId;
        m_position = icon->m_position;
    }
}

bool CIconObj::Unpack(const BYTE* body, DWORD length)
{
    using namespace qv::wb;
    if (length != kBodySize)
        return false;
    Place(GetI32(body), {GetI32(body + 4), GetI32(body + 8)});
    return true;
}

DWORD CIconObj::Pack(BYTE* buffer, DWORD capacity) const
{
    using namespace qv::wb;
    if (m_points.empty())
        return 0;
    // Capacity 0 only asks for the body size.
    if (capacity == 0)
        return kBodySize;
    if (!buffer || capacity < kBodySize)
        return 0;
    PutU32(buffer, static_cast<DWORD>(m_iconId));
    PutU32(buffer + 4, static_cast<DWORD>(m_position.x));
    PutU32(buffer + 8, static_cast<DWORD>(m_position.y));
    return kBodySize;
}

void CIconObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    painter.Icon(m_iconId, scale.Map(m_points[0]), 32);
}
