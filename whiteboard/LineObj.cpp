/*
 * Builds a line from a press, moves and a release, hit-tests it with its pen width, and packs it
 * into a fixed 22-byte body that Unpack reads back.
 */
#include "whiteboard/LineObj.h"

BOOL CLineObj::IntersectsRect(const WBRect& r) const
{
    if (m_points.size() < 2)
        return FALSE;
    return SegmentTouchesRect(m_points[0], m_points[1], m_penWidth, r);
}

BOOL CLineObj::HitTest(WBPoint p) const
{
    // A point hits when the rectangle one unit around it touches the stroked segment.
    return IntersectsRect({p.x - 1, p.y - 1, p.x + 1, p.y + 1});
}

int CLineObj::CreateLButtonDown(WBPoint p)
{
    if (!m_points.empty() || m_creating)
        return kCreateGoOn;
    // Both ends start at the press point, so a release without movement leaves a zero-length line;
    // presses while a line exists change nothing.
    m_points.assign(2, p);
    m_creating = true;
    return kCreateGoOn;
}

int CLineObj::CreateMouseMove(WBPoint p)
{
    // A move or release with no press before it discards the object.
    if (!m_creating)
        return kCreateDiscard;
    m_points[1] = p;
    return kCreateGoOn;
}

int CLineObj::CreateLButtonUp(WBPoint p)
{
    if (!m_creating)
        return kCreateDiscard;
    m_points[1] = p;
    m_creating = false;
    return kCreateDone;
}

bool CLineObj::Unpack(const BYTE* body, DWORD length)
{
    if (length != kBodySize)
        return false;
    using namespace qv::wb;
    m_color = GetU32(body);
    m_penStyle = body[4];
    m_penWidth = body[5];
    // Body: colour at 0, pen style at 4, pen width at 5, then start x and y at 6 and 10, end x and
    // y at 14 and 18, giving 4 + 1 + 1 + 4 × 4 = 22 bytes.
    m_points = {ClampPoint(GetI32(body + 6), GetI32(body + 10)), ClampPoint(GetI32(body + 14), GetI32(body + 18))};
    return true;
}

DWORD CLineObj::Pack(BYTE* buffer, DWORD capacity) const
{
    if (m_points.size() < 2)
        return 0;
    // Capacity 0 only asks for the body size.
    if (capacity == 0)
        return kBodySize;
    if (!buffer || capacity < kBodySize)
        return 0;
    using namespace qv::wb;
    PutU32(buffer, m_color);
    buffer[4] = m_penStyle;
    buffer[5] = m_penWidth;
    PutU32(buffer + 6, static_cast<DWORD>(m_points[0].x));
    PutU32(buffer + 10, static_cast<DWORD>(m_points[0].y));
    PutU32(buffer + 14, static_cast<DWORD>(m_points[1].x));
    PutU32(buffer + 18, static_cast<DWORD>(m_points[1].y));
    return kBodySize;
}

void CLineObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 2)
        return;
    painter.SetPen(m_penStyle, scale.PenWidth(m_penWidth), m_color);
    painter.Line(scale.Map(m_points[0]), scale.Map(m_points[1]));
}
