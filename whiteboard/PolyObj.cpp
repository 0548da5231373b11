/*
 * Builds, hit-tests, serialises and draws a polygon kept as a vector of vertices. While it is
 * being created, the last vertex floats: mouse moves drag it, a left click pins it and appends a
 * new floating copy, and a right click drops it and ends creation. Selection and hit tests use the
 * segment test for two vertices and the region test for more. The body is a 10-byte head (colour,
 * pen style, pen width, vertex count) followed by 8 bytes per vertex.
 */
#include "whiteboard/PolyObj.h"

void CPolyObj::Append(WBPoint p)
{
    // Growing only when the vector is full, by ten, gives capacities of 10, 20, 30 and so on,
    // instead of the vector's own growth.
    if (m_points.size() == m_points.capacity())
        m_points.reserve(m_points.size() + 10);
    m_points.push_back(p);
}

BOOL CPolyObj::IntersectsRect(const WBRect& r) const
{
    WBRect bounds;
    if (!GetBounds(&bounds))
        return FALSE;
    // A rect that already holds the whole bounds selects the shape without testing its outline.
    if (r.United(bounds) == r)
        return TRUE;
    if (m_points.size() == 2)
        return SegmentTouchesRect(m_points[0], m_points[1], m_penWidth, r);
    return RegionTouchesRect(m_points.data(), m_points.size(), r);
}

BOOL CPolyObj::HitTest(WBPoint p) const
{
    // Open shapes, and any shape with fewer than two vertices, use the base test; closed ones are
    // hit through a small box spanning one pixel either side of the point.
    if (!IsClosed() || m_points.size() < 2)
        return CDrawObj::HitTest(p);
    const WBRect r{p.x - 1, p.y - 1, p.x + 1, p.y + 1};
    if (m_points.size() == 2)
        return SegmentTouchesRect(m_points[0], m_points[1], m_penWidth, r);
    return RegionTouchesRect(m_points.data(), m_points.size(), r);
}

int CPolyObj::CreateLButtonDown(WBPoint p)
{
    // The first click seeds two copies of the point: the fixed first vertex and the floating one
    // that moves drag. A first click on an object that already has vertices changes nothing.
    if (!m_creating) {
        if (!m_points.empty())
            return kCreateGoOn;
        m_points.reserve(10);
        m_points.assign(2, p);
        m_creating = true;
        return kCreateGoOn;
    }
    // Pins the floating vertex at the click, then appends a new floating vertex at the same place.
    m_points.back() = p;
    Append(p);
    return kCreateGoOn;
}

int CPolyObj::CreateMouseMove(WBPoint p)
{
    if (m_creating && !m_points.empty())
        m_points.back() = p;
    return kCreateGoOn;
}

int CPolyObj::CreateRButtonDown(WBPoint)
{
    if (!m_creating)
        return kCreateDone;
    // The count is taken before the floating vertex is popped. 2 means only one fixed vertex, so
    // creation is discarded; 3 leaves a two-vertex line, which is kept.
    const std::size_t old = m_points.size();
    if (!m_points.empty())
        m_points.pop_back();
    m_creating = false;
    return old <= 2 ? kCreateDiscard : kCreateDone;
}

bool CPolyObj::Unpack(const BYTE* body, DWORD length)
{
    using namespace qv::wb;
    if (length < kBodyHead)
        return false;
    m_color = GetU32(body);
    m_penStyle = body[4];
    m_penWidth = body[5];
    // n is widened to 64 bits so that 8 * n cannot wrap before the exact-length check. For
    // example, n = 3 needs a body of 10 + 24 = 34 bytes.
    const std::uint64_t n = GetU32(body + 6);
    if (length != kBodyHead + 8 * n)
        return false;
    std::vector<WBPoint> points(n);
    // Each vertex is read as two signed 32-bit values, at 10 + 8i and 14 + 8i, and passed through
    // ClampPoint.
    for (std::uint64_t i = 0; i < n; ++i)
        points[i] = ClampPoint(GetI32(body + 10 + 8 * i), GetI32(body + 14 + 8 * i));
    m_points = std::move(points);
    return true;
}

DWORD CPolyObj::Pack(BYTE* buffer, DWORD capacity) const
{
    using namespace qv::wb;
    if (m_points.empty())
        return 0;
    const std::uint64_t size = kBodyHead + 8ULL * m_points.size();
    if (size > 0xFFFFFFFFULL)
        return 0;
    // A zero capacity only asks for the size, so a caller can size a buffer and then call again.
    if (capacity == 0)
        return static_cast<DWORD>(size);
    if (!buffer || capacity < size)
        return 0;
    PutU32(buffer, m_color);
    buffer[4] = m_penStyle;
    buffer[5] = m_penWidth;
    PutU32(buffer + 6, static_cast<DWORD>(m_points.size()));
    BYTE* p = buffer + kBodyHead;
    for (const auto& v : m_points) {
        PutU32(p, static_cast<DWORD>(v.x));
        PutU32(p + 4, static_cast<DWORD>(v.y));
        p += 8;
    }
    return static_cast<DWORD>(size);
}

void CPolyObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    painter.SetPen(m_penStyle, scale.PenWidth(m_penWidth), m_color);
    // A closed two-vertex polygon is drawn as one segment. Otherwise the mapped vertices are
    // joined, and a closed shape is ended with a copy of the first vertex.
    if (IsClosed() && m_points.size() == 2) {
        painter.Line(scale.Map(m_points[0]), scale.Map(m_points[1]));
        return;
    }
    std::vector<WBPoint> mapped;
    mapped.reserve(m_points.size() + 1);
    for (const auto& p : m_points)
        mapped.push_back(scale.Map(p));
    if (IsClosed())
        mapped.push_back(mapped.front());
    painter.Polyline(mapped.data(), static_cast<int>(mapped.size()));
}
