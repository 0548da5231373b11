/*
 * Implements the geometry shared by all drawing objects: handle and bounds hit-tests, moves
 * clamped to the coordinate range, and drawing that checks its inputs before calling the
 * subclass's DrawShape. It also covers the eight-point box handles and repaint areas that cover
 * both the current and the previous extent. Records wrap the subclass's Pack/Unpack body in a type
 * byte, an id and a body length. Two static tests, one for a thick segment and one for a polygon
 * region, serve subclasses answering IntersectsRect.
 */
#include "whiteboard/DrawObj.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {
// Relaxed order is enough because only the uniqueness of each serial is used.
std::atomic<std::uint64_t> g_serials{0};
}  // namespace

// fetch_add returns the old value, so the first object made gets serial 1.
CDrawObj::CDrawObj(LONG id, DWORD type)
    : m_id(id), m_type(type), m_serial(g_serials.fetch_add(1, std::memory_order_relaxed) + 1)
{
    // The font is all zeros until SetFont or CopyFrom sets it.
    std::memset(&m_font, 0, sizeof(m_font));
}

// Copies appearance, text and points, but keeps this object's id, serial, creating flag and last
// repaint area.
void CDrawObj::CopyFrom(const CDrawObj& other)
{
    m_type = other.m_type;
    m_color = other.m_color;
    m_penWidth = other.m_penWidth;
    m_penStyle = other.m_penStyle;
    m_fillStyle = other.m_fillStyle;
    m_font = other.m_font;
    m_text = other.m_text;
    m_points = other.m_points;
}

// Each handle is a square reaching 5 pixels each way from its point. The first match in point
// order wins, and -1 means none.
int CDrawObj::HitTestHandle(WBPoint p) const
{
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const WBRect square{m_points[i].x - 5, m_points[i].y - 5, m_points[i].x + 5, m_points[i].y + 5};
        if (square.Contains(p))
            return static_cast<int>(i);
    }
    return -1;
}

// Uses the bounds inflated by 1, so an object without points is never hit.
BOOL CDrawObj::HitTest(WBPoint p) const
{
    WBRect bounds;
    return GetBounds(&bounds) && bounds.Contains(p);
}

void CDrawObj::MoveHandle(int handle, WBPoint delta)
{
    // An out-of-range handle is ignored.
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_points.size())
        return;
    WBPoint& p = m_points[handle];
    // The sum is done in 64 bits and clamped to plus or minus 2^28, so a large delta cannot
    // overflow LONG.
    p = ClampPoint(static_cast<long long>(p.x) + delta.x, static_cast<long long>(p.y) + delta.y);
}

void CDrawObj::Offset(WBPoint delta)
{
    for (auto& p : m_points) {
        p = ClampPoint(static_cast<long long>(p.x) + delta.x, static_cast<long long>(p.y) + delta.y);
    }
}

void CDrawObj::DrawScaled(IWBPainter& painter, int numerator, int denominator) const
{
    // A denominator of zero or less, an unknown pen style or an empty point list draws nothing;
    // this is what DrawShape relies on.
    if (denominator <= 0 || m_penStyle > kMaxPenStyle || m_points.empty())
        return;
    DrawShape(painter, Scale{true, numerator, denominator});
}

void CDrawObj::Draw(IWBPainter& painter) const
{
    if (m_penStyle > kMaxPenStyle || m_points.empty())
        return;
    DrawShape(painter, Scale{});
}

void CDrawObj::DrawHandlesWith(IWBPainter& painter, const Scale& scale, int half) const
{
    for (const auto& point : m_points) {
        const WBPoint c = scale.Map(point);
        painter.InvertRect({c.x - half, c.y - half, c.x + half, c.y + half});
    }
}

void CDrawObj::DrawHandlesScaled(IWBPainter& painter, int numerator, int denominator) const
{
    if (denominator <= 0)
        return;
    // Scales the half-size of 5 by the zoom: numerator 3 and denominator 2 give 30 / 4 = 7.
    const int half = static_cast<int>(static_cast<long long>(numerator) * 10 / (2LL * denominator));
    DrawHandlesWith(painter, Scale{true, numerator, denominator}, half);
}

void CDrawObj::DrawHandles(IWBPainter& painter) const
{
    DrawHandlesWith(painter, Scale{}, 5);
}

// Box objects keep eight points around the box: 0 and 4 are opposite corners, and the rest are the
// other corners and the edge midpoints derived from them. With fewer than eight points nothing
// changes.
void CDrawObj::RecomputeBoxHandles()
{
    if (m_points.size() < 8)
        return;
    const WBPoint a = m_points[0];
    const WBPoint b = m_points[4];
    // The midpoint is computed as a + (b - a) / 2: a.x 10 and b.x 15 give 12.
    const LONG mx = a.x + (b.x - a.x) / 2;
    const LONG my = a.y + (b.y - a.y) / 2;
    m_points[1] = {mx, a.y};
    m_points[2] = {b.x, a.y};
    m_points[3] = {b.x, my};
    m_points[5] = {mx, b.y};
    m_points[6] = {a.x, b.y};
    m_points[7] = {a.x, my};
}

void CDrawObj::SetBoxPoints(WBPoint topLeft, WBPoint bottomRight)
{
    // Both corners are clamped before the derived handles are computed, so all eight points stay
    // in range.
    m_points.assign(8, WBPoint{});
    m_points[0] = ClampPoint(topLeft.x, topLeft.y);
    m_points[4] = ClampPoint(bottomRight.x, bottomRight.y);
    RecomputeBoxHandles();
}

void CDrawObj::SetBox(const WBRect& box)
{
    SetBoxPoints({box.left, box.top}, {box.right, box.bottom});
}

void CDrawObj::SetFont(const LOGFONTA* font)
{
    if (font)
        m_font = *font;
}

int CDrawObj::GetHandleCursor(int handle) const
{
    // Every valid handle gives cursor code 4; an invalid one gives 0.
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_points.size())
        return 0;
    return 4;
}

bool CDrawObj::GetBounds(WBRect* out) const
{
    if (m_points.empty())
        return false;
    WBRect r{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
    for (const auto& p : m_points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    *out = r.Inflated(1);
    return true;
}

// The previous extent is united with the current one, so moving or shrinking an object repaints
// where it used to be. An object without points adds an empty rectangle.
void CDrawObj::GetInvalidRect(WBRect* out)
{
    WBRect current;
    if (!GetBounds(&current))
        current = {};
    current = current.Normalized().Inflated(DrawReach());
    *out = current.United(m_lastInvalid).Inflated(kRepaintMargin);
    // Only the current area without the margin is remembered for the next call.
    m_lastInvalid = current;
}

void CDrawObj::StoreRecord(std::vector<BYTE>& out) const
{
    qv::wb::ByteWriter w(out);
    w.U8(static_cast<BYTE>(m_type));
    w.I32(m_id);
    // Pack is called twice, first without a buffer to get the length and then to fill the body.
    // The head records the length actually written, which may be 0.
    const DWORD length = Pack(nullptr, 0);
    std::vector<BYTE> body(length);
    const DWORD written = length ? Pack(body.data(), length) : 0;
    w.U32(written);
    w.Bytes(body.data(), written);
}

bool CDrawObj::LoadRecord(qv::wb::ByteReader& in)
{
    const BYTE type = in.U8();
    const LONG id = in.I32();
    const DWORD length = in.U32();
    // The whole head is read before the check. A type other than this class's refuses the record
    // without changing the object.
    if (!in.Ok() || type != static_cast<BYTE>(m_type))
        return false;
    m_id = id;
    // An empty body keeps the current geometry.
    if (length == 0)
        return true;
    const BYTE* body = in.Bytes(length);
    // A missing body fails the load, although m_id has already been updated.
    if (!body)
        return false;
    // Unpack's answer about taking the geometry is not passed on; any body that was read counts as
    // loaded.
    Unpack(body, length);
    return true;
}

bool CDrawObj::SegmentTouchesRect(WBPoint a, WBPoint b, int penWidth, const WBRect& rect)
{
    const WBRect r = rect.Normalized();
    const LONG h = penWidth / 2;
    const WBRect s = WBRect{a.x, a.y, b.x, b.y}.Normalized().Inflated(h + 1);
    // A segment box lying wholly inside the rectangle touches it, and one that misses the
    // rectangle's area cannot.
    if (r.left <= s.left && r.top <= s.top && s.right <= r.right && s.bottom <= r.bottom)
        return true;
    if (!r.Intersects(s))
        return false;
    // For a horizontal or vertical segment the box is the thickened segment itself, so overlap
    // decides.
    if (a.x == b.x || a.y == b.y)
        return true;
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    auto squareHits = [&](long long x, long long y) {
        const WBRect sq{static_cast<LONG>(x - h - 1), static_cast<LONG>(y - h - 1), static_cast<LONG>(x + h + 1),
                        static_cast<LONG>(y + h + 1)};
        return sq.Intersects(r);
    };
    // Walks the rectangle along the segment's major axis and tests a pen-sized square at the
    // line's point for each step. For the segment (0,0)-(10,5), the slope is 0.5 and x = 4 gives y
    // = 4 * 0.5 + (5 - 10 * 0.5) = 2.
    if (std::fabs(dy) < std::fabs(dx)) {
        const double k = dy / dx;
        for (long long x = r.left; x <= r.right; ++x) {
            const double y = std::trunc(static_cast<double>(x) * k + (b.y - b.x * k));
            // Points beyond plus or minus 2e9 are skipped so that the integer casts stay
            // meaningful.
            if (std::fabs(y) < 2e9 && squareHits(x, static_cast<long long>(y)))
                return true;
        }
    } else {
        const double k = dx / dy;
        for (long long y = r.top; y <= r.bottom; ++y) {
            const double x = std::trunc(static_cast<double>(y) * k + (b.x - b.y * k));
            if (std::fabs(x) < 2e9 && squareHits(static_cast<long long>(x), y))
                return true;
        }
    }
    return false;
}

namespace {

// Uses an even-odd ray cast to the right, with j trailing i so that each edge is visited once. A
// horizontal edge fails the first test, so the division never uses yj - yi = 0.
bool PointInPolygon(const WBPoint* pts, std::size_t n, double x, double y)
{
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = pts[i].x, yi = pts[i].y, xj = pts[j].x, yj = pts[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Gives twice the signed area of triangle abc; its sign tells which side of line ab the point c
// lies on.
double Cross(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Two segments cross when the ends of each lie on different sides of the other's line, or an end
// lies on that line.
bool SegmentsCross(WBPoint p1, WBPoint p2, double x3, double y3, double x4, double y4)
{
    const double d1 = Cross(x3, y3, x4, y4, p1.x, p1.y);
    const double d2 = Cross(x3, y3, x4, y4, p2.x, p2.y);
    const double d3 = Cross(p1.x, p1.y, p2.x, p2.y, x3, y3);
    const double d4 = Cross(p1.x, p1.y, p2.x, p2.y, x4, y4);
    return ((d1 > 0) != (d2 > 0) || d1 == 0 || d2 == 0) && ((d3 > 0) != (d4 > 0) || d3 == 0 || d4 == 0);
}

}  // namespace

// The rectangle touches the region in three ways: a vertex inside it, one of its corners inside
// the polygon, or an edge crossing one of its sides. Fewer than three points or an empty rectangle
// never touch.
bool CDrawObj::RegionTouchesRect(const WBPoint* pts, std::size_t n, const WBRect& rect)
{
    const WBRect r = rect.Normalized();
    if (n < 3 || r.IsEmpty())
        return false;
    // Pixels of r are [left, right) x [top, bottom); sample them as their interior.
    const double l = r.left, t = r.top, rr = r.right, b = r.bottom;
    for (std::size_t i = 0; i < n; ++i) {
        if (pts[i].x >= l && pts[i].x < rr && pts[i].y >= t && pts[i].y < b)
            return true;
    }
    const double cx[4] = {l, rr, rr, l}, cy[4] = {t, t, b, b};
    for (int c = 0; c < 4; ++c) {
        if (PointInPolygon(pts, n, cx[c], cy[c]))
            return true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const WBPoint p1 = pts[i], p2 = pts[(i + 1) % n];
        for (int c = 0; c < 4; ++c) {
            if (SegmentsCross(p1, p2, cx[c], cy[c], cx[(c + 1) % 4], cy[(c + 1) % 4]))
                return true;
        }
    }
    return false;
}
