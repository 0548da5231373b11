/*
 * Packs and unpacks text boxes and works out the pixel height at which their text is drawn.
 * Drawing runs DrawShape, then FittedFor, then DrawHeight or ZoomedHeight, then FitHeight, which
 * searches heights using measures that MeasuredBy builds from the painter. FittedFor caches its
 * results in m_fitted. It converts again only when the text changes, fits the page height again
 * when the font or box changes, and fits the zoomed height again when the zoom changes.
 */
#include "whiteboard/TextObj.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/TextCodec.h"

void CTextObj::MoveHandle(int handle, WBPoint delta)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= m_points.size() || m_points.size() < 8)
        return;
    CRectObj::MoveHandle(handle, delta);
    // Resizing the box sets the font height to the new box height, so the text follows the box.
    m_font.lfHeight = std::abs(m_points[4].y - m_points[0].y);
}

bool CTextObj::Unpack(const BYTE* body, DWORD length)
{
    using namespace qv::wb;
    if (length < kBodyHead)
        return false;
    m_color = GetU32(body);
    // The font takes the bytes from offset 4 up to the u16 text length at 64.
    std::memcpy(&m_font, body + 4, sizeof(m_font));
    const DWORD n = GetU16(body + 64);
    const WBRect box{GetI32(body + 66), GetI32(body + 70), GetI32(body + 74), GetI32(body + 78)};
    SetBox(box.Normalized());
    // The font and box are always taken. The text is kept only when the length field matches the
    // body exactly and the body is at most kMaxBody; for example, 5 text bytes need an 87-byte
    // body. Otherwise the text is emptied and Unpack still succeeds.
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
    // The body carries GBK, so the UTF-8 text is converted on every pack.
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

WBSize CTextObj::TextRoom(WBSize box)
{
    return {box.cx - 2 * kTextMargin, box.cy - 2 * kTextMargin};
}

namespace {

// How painter measures the GBK text in the font at a pixel height.
CTextObj::Measure MeasuredBy(IWBPainter& painter, std::string_view gbk, const LOGFONTA& font)
{
    // Each measure copies the font with a negative lfHeight, which requests a character height of
    // that many pixels.
    const auto at = [font](int height) {
        LOGFONTA sized = font;
        sized.lfHeight = -height;
        return sized;
    };
    // The returned functions hold painter by reference, so they must not outlive it.
    return {[&painter, gbk, at](int height) { return painter.TextExtent(gbk, at(height)); },
            [&painter, gbk, at](int height) { return painter.TextLeastExtent(gbk, at(height)); }};
}

}  // namespace

int CTextObj::FitHeight(WBSize room, int cap, const Measure& measure)
{
    const auto within = [&](WBSize e) { return e.cx <= room.cx && e.cy <= room.cy; };
    // The least size when it already rules the height out, else the whole extent.
    const auto sizeAt = [&](int height) {
        if (measure.leastAt) {
            const WBSize least = measure.leastAt(height);
            if (!within(least))
                return least;
        }
        return measure.extentAt(height);
    };
    // hi starts at cap, clamped to the range 1 to kMaxTextHeight. If the text fits there, that
    // height is the answer.
    int hi = std::clamp(cap, 1, kMaxTextHeight);
    const WBSize atCap = sizeAt(hi);
    if (within(atCap))
        return hi;
    int lo = 1;  // fits, or nothing does
    // probe keeps lo at a height known to fit and hi at one known not to, so the answer always
    // lies between them.
    const auto probe = [&](int height) { (within(sizeAt(height)) ? lo : hi) = height; };
    if (hi - lo > 1) {
        // A text's extent grows about in step with its height: where that puts the fit, and
        // the height beside it, most often settle it in two measures; a bisection takes the
        // rest. Either way the answer is the largest height that fits.
        const auto share = [](LONG room, LONG extent) {
            return extent > 0 ? static_cast<double>(std::max<LONG>(room, 0)) / extent : 1.0;
        };
        // The guess scales hi by the tighter room-to-extent ratio. A room 100 wide against an
        // extent of 250 at hi = 40 gives 16, clamped strictly between lo and hi.
        const double scale = std::min(share(room.cx, atCap.cx), share(room.cy, atCap.cy));
        const int guess = std::clamp(static_cast<int>(hi * scale), lo + 1, hi - 1);
        probe(guess);
        // The probe beside the guess, on the unsettled side, often closes the gap to one: 17 is
        // tried if 16 fits, and 15 if it does not.
        const int beside = lo == guess ? guess + 1 : guess - 1;
        if (beside > lo && beside < hi)
            probe(beside);
    }
    while (hi - lo > 1)
        probe(lo + (hi - lo) / 2);
    return lo;
}

int CTextObj::ZoomedHeight(int height, WBSize extent, int numerator, int denominator, const Measure& measure)
{
    // An unzoomed scale, or a non-positive factor, keeps the page height.
    if (numerator == denominator || numerator <= 0 || denominator <= 0)
        return height;
    // The text starts a margin in and the box ends a margin past it; magnified and cut to
    // whole pixels, one margin is what is sure to be left of both.
    const auto room = [&](LONG v) {
        // For example, an extent of 100 at a zoom of 3/2 gives a room of (100 + 2) * 3 / 2 = 153.
        return static_cast<LONG>((static_cast<long long>(v) + kTextMargin) * numerator / denominator);
    };
    // cap is the height magnified and rounded to nearest: height 15 at 3/2 gives (90 + 2) / 4 =
    // 23.
    const int cap = static_cast<int>((2LL * height * numerator + denominator) / (2LL * denominator));
    return FitHeight({room(extent.cx), room(extent.cy)}, cap, measure);
}

int CTextObj::DrawHeight(IWBPainter& painter, std::string_view gbk) const
{
    const WBRect box = WBRect{m_points[0].x, m_points[0].y, m_points[4].x, m_points[4].y}.Normalized();
    int cap = std::abs(m_font.lfHeight);
    if (cap == 0) {
        // A font without a height: the box's share per line.
        int lines = 1;
        // Lines are counted by '\r' before the last byte, so a trailing '\r' adds no line. A
        // 44-pixel box with two lines gives a cap of (44 - 4) / 2 = 20.
        for (std::size_t i = 0; i + 1 < gbk.size(); ++i) {
            if (gbk[i] == '\r')
                ++lines;
        }
        cap = std::abs(box.bottom - box.top - 4) / lines;
    }
    return FitHeight(TextRoom({box.right - box.left, box.bottom - box.top}), cap, MeasuredBy(painter, gbk, m_font));
}

const CTextObj::Fitted& CTextObj::FittedFor(IWBPainter& painter, const Scale& scale) const
{
    Fitted& f = m_fitted;
    // Each stage clears what depends on it: new text clears the height, and a new height clears
    // the zoom.
    if (f.utf8 != m_text) {
        f.utf8 = m_text;
        f.gbk = qv::Utf8ToGbk(m_text);
        f.height = 0;
    }
    const WBRect box = WBRect{m_points[0].x, m_points[0].y, m_points[4].x, m_points[4].y}.Normalized();
    // The font is compared byte for byte with the cached copy.
    if (f.height == 0 || std::memcmp(&f.font, &m_font, sizeof m_font) != 0 || f.box != box) {
        f.font = m_font;
        f.box = box;
        f.height = DrawHeight(painter, f.gbk);
        f.numerator = f.denominator = 0;
    }
    if (scale.scaled && (f.numerator != scale.numerator || f.denominator != scale.denominator)) {
        const Measure measure = MeasuredBy(painter, f.gbk, m_font);
        // The zoom fit starts from the text's extent at the page height, measured with the same
        // font.
        f.zoomed = ZoomedHeight(f.height, measure.extentAt(f.height), scale.numerator, scale.denominator, measure);
        f.numerator = scale.numerator;
        f.denominator = scale.denominator;
    }
    return f;
}

void CTextObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 8 || m_text.empty())
        return;
    const Fitted& fitted = FittedFor(painter, scale);
    LOGFONTA font = m_font;
    // The font height is negative, as in MeasuredBy, so the drawn height matches the measured one.
    font.lfHeight = -(scale.scaled ? fitted.zoomed : fitted.height);
    const WBRect box = WBRect{m_points[0].x, m_points[0].y, m_points[4].x, m_points[4].y}.Normalized();
    // The text starts a margin inside the box's top-left, with the mapped box passed as its
    // bounds.
    painter.Text(scale.Map(WBPoint{box.left + kTextMargin, box.top + kTextMargin}), DrawBox(scale), fitted.gbk, font,
                 m_color);
}
