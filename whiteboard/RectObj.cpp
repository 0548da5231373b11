/*
 * Implements what every box shape shares, on an eight-point handle array in which points 0 and 4
 * are opposite corners. Creation drags corner 4 from the pressed point and normalises the pair on
 * release. A handle move copies the moved edge or corner into point 0 or 4, then rebuilds the
 * other handles through RecomputeBoxHandles. Pack and Unpack choose the filled or outline body
 * layout by type code, writing the colour, the style byte or bytes, and the two corners.
 */
#include "whiteboard/RectObj.h"

BOOL CRectObj::IntersectsRect(const WBRect& r) const
{
    WBRect bounds;
    return GetBounds(&bounds) && bounds.Intersects(r);
}

void CRectObj::MoveHandle(int handle, WBPoint delta)
{
    // With fewer than eight points there is no box yet; a handle out of range is ignored.
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_points.size() || m_points.size() < 8)
        return;
    CDrawObj::MoveHandle(handle, delta);
    WBPoint& a = m_points[0];
    WBPoint& b = m_points[4];
    const WBPoint h = m_points[handle];
    // The handle's position after the base move is copied into the defining corners. For example,
    // dragging handle 2 sets the top of corner 0 and the right of corner 4. Handles 0 and 4 are
    // the corners themselves.
    switch (handle) {
    case 1: a.y = h.y; break;
    case 2:
        a.y = h.y;
        b.x = h.x;
        break;
    case 3: b.x = h.x; break;
    case 5: b.y = h.y; break;
    case 6:
        a.x = h.x;
        b.y = h.y;
        break;
    case 7: a.x = h.x; break;
    default: break;
    }
    RecomputeBoxHandles();
}

int CRectObj::CreateLButtonDown(WBPoint p)
{
    if (!m_points.empty() || m_creating)
        return kCreateGoOn;
    SetBoxPoints(p, p);
    m_creating = true;
    return kCreateGoOn;
}

int CRectObj::CreateMouseMove(WBPoint p)
{
    if (!m_creating)
        return kCreateDiscard;
    // During creation only corner 4 follows the mouse; the other handles are rebuilt on release.
    m_points[4] = p;
    return kCreateGoOn;
}

int CRectObj::CreateLButtonUp(WBPoint p)
{
    if (!m_creating)
        return kCreateDiscard;
    // Normalises so that corner 0 is the top-left. Pressing at (50,40) and releasing at (10,90)
    // gives (10,40) and (50,90).
    const WBPoint s = m_points[0];
    m_points[0] = {std::min(s.x, p.x), std::min(s.y, p.y)};
    m_points[4] = {std::max(s.x, p.x), std::max(s.y, p.y)};
    RecomputeBoxHandles();
    m_creating = false;
    return kCreateDone;
}

bool CRectObj::IsFilledType() const
{
    return m_type == WB_OBJ_RECTFILL || m_type == WB_OBJ_ROUNDRECTFILL || m_type == WB_OBJ_ELLIPSEFILL;
}

bool CRectObj::Unpack(const BYTE* body, DWORD length)
{
    using namespace qv::wb;
    WBRect box;
    // A filled body has one fill-style byte, so its corners start at offset 5 (21 bytes). An
    // outline body has pen style and width, so its corners start at 6 (22 bytes). Any other length
    // is refused.
    if (IsFilledType()) {
        if (length != kFilledBodySize)
            return false;
        m_color = GetU32(body);
        m_fillStyle = body[4];
        box = {GetI32(body + 5), GetI32(body + 9), GetI32(body + 13), GetI32(body + 17)};
    } else {
        if (length != kOutlineBodySize)
            return false;
        m_color = GetU32(body);
        m_penStyle = body[4];
        m_penWidth = body[5];
        box = {GetI32(body + 6), GetI32(body + 10), GetI32(body + 14), GetI32(body + 18)};
    }
    // Stored corners may come in either order, so they are normalised before use.
    SetBox(box.Normalized());
    return true;
}

DWORD CRectObj::Pack(BYTE* buffer, DWORD capacity) const
{
    using namespace qv::wb;
    DWORD size = 0;
    if (IsFilledType())
        size = kFilledBodySize;
    else if (m_type == WB_OBJ_RECT || m_type == WB_OBJ_ROUNDRECT || m_type == WB_OBJ_ELLIPSE)
        size = kOutlineBodySize;
    // A type that is neither a listed outline nor a filled code, or a box without eight points,
    // packs to nothing.
    if (size == 0 || m_points.size() < 8)
        return 0;
    if (capacity == 0)
        return size;
    if (!buffer || capacity < size)
        return 0;
    PutU32(buffer, m_color);
    BYTE* p = buffer + 4;
    if (size == kFilledBodySize) {
        *p++ = m_fillStyle;
    } else {
        *p++ = m_penStyle;
        *p++ = m_penWidth;
    }
    PutU32(p, static_cast<DWORD>(m_points[0].x));
    PutU32(p + 4, static_cast<DWORD>(m_points[0].y));
    PutU32(p + 8, static_cast<DWORD>(m_points[4].x));
    PutU32(p + 12, static_cast<DWORD>(m_points[4].y));
    return size;
}

int CRectObj::GetHandleCursor(int handle) const
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_points.size() || m_points.size() < 8)
        return 0;
    // The sign of the product of the corner differences tells which diagonal the corners lie on.
    // Handles 0/4 and 2/6 swap the two diagonal cursor codes accordingly; handles 1/5 get code 2,
    // and the rest get code 3.
    const long long p = static_cast<long long>(m_points[0].y - m_points[4].y) * (m_points[0].x - m_points[4].x);
    switch (handle) {
    case 0:
    case 4: return p >= 0 ? 4 : 5;
    case 2:
    case 6: return p >= 0 ? 5 : 4;
    case 1:
    case 5: return 2;
    default: return 3;
    }
}

bool CRectObj::GetBounds(WBRect* out) const
{
    if (m_points.size() < 8)
        return CDrawObj::GetBounds(out);
    *out = WBRect{m_points[0].x, m_points[0].y, m_points[4].x, m_points[4].y}.Normalized().Inflated(1);
    return true;
}

WBRect CRectObj::DrawBox(const Scale& scale) const
{
    const WBPoint a = scale.Map(m_points[0]);
    const WBPoint b = scale.Map(m_points[4]);
    return WBRect{a.x, a.y, b.x, b.y}.Normalized();
}

bool CRectObj::SetFillTools(IWBPainter& painter, const WBRect& box) const
{
    if (m_fillStyle > kMaxFillStyle)
        return false;
    painter.SetPen(0, 1, m_color);
    painter.SetBrush(m_fillStyle, m_color);
    // The brush origin is the box's top-left offset by the viewport, reduced modulo 8, so the
    // pattern lines up with the box wherever it lies.
    const WBPoint vp = painter.ViewportOrigin();
    // C++ % keeps the dividend's sign, as the brush alignment wants.
    painter.SetBrushOrigin({(box.left + vp.x) % 8, (box.top + vp.y) % 8});
    return true;
}

void CRectObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 8)
        return;
    const WBPoint a = scale.Map(m_points[0]);
    const WBPoint b = scale.Map(m_points[4]);
    painter.SetPen(m_penStyle, scale.PenWidth(m_penWidth), m_color);
    // Four lines from the two corners trace the outline.
    painter.Line(a, {b.x, a.y});
    painter.Line(a, {a.x, b.y});
    painter.Line(b, {b.x, a.y});
    painter.Line(b, {a.x, b.y});
}
