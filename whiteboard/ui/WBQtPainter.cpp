/*
 * Carries out the drawing objects' GDI-style calls on a QPainter, converting colours, pen styles,
 * brush kinds and box corners on each call. Pen and brush are stored on the wrapped QPainter, so,
 * as in GDI, they must be set first and then apply to every shape that follows. Every box passes
 * through ToQRect, which treats right and bottom as exclusive. Text is both measured and drawn
 * through CWBTextLayout built from the same arguments, so extents match what is drawn. Fonts come
 * from ToQFont, and icon pictures are cached across all painters.
 */
#include "whiteboard/ui/WBQtPainter.h"

#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QPainterPath>
#include <QPolygon>
#include <cmath>
#include <cstdlib>

#include "common/ui/SkinInfo.h"
#include "platform/TextCodec.h"
#include "whiteboard/ui/WBTextLayout.h"

namespace {

QRect ToQRect(const WBRect& r)
{
    // Normalizing first lets a box given with right < left still draw; {10,10,20,20} becomes the
    // QRect from (10,10) to (19,19), 10 pixels wide.
    const WBRect n = r.Normalized();
    // GDI shapes fill up to right - 1 and bottom - 1.
    return QRect(QPoint(n.left, n.top), QPoint(n.right - 1, n.bottom - 1));
}

Qt::PenStyle PenStyleOf(int style)
{
    // Any code outside 1..4 falls back to a solid line.
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

Qt::BrushStyle HatchOf(int kind)
{
    // Any kind outside 1..6 fills solid; SetBrush handles kNoBrush before reaching here.
    switch (kind) {
    case 1: return Qt::BDiagPattern;
    case 2: return Qt::CrossPattern;
    case 3: return Qt::DiagCrossPattern;
    case 4: return Qt::FDiagPattern;
    case 5: return Qt::HorPattern;
    case 6: return Qt::VerPattern;
    default: return Qt::SolidPattern;
    }
}

// Degrees of the ray from the box's centre through p, counter-clockwise from 3 o'clock.
double AngleOf(const QRectF& box, WBPoint p)
{
    const QPointF c = box.center();
    // The y difference is negated because device y grows downward: a point straight above the
    // centre gives 90.
    return std::atan2(-(p.y - c.y()), p.x - c.x()) * 180.0 / M_PI;
}

}  // namespace

// The origin is only reported through ViewportOrigin; this constructor does not translate the
// painter.
CWBQtPainter::CWBQtPainter(QPainter& painter, WBPoint origin) : m_painter(painter), m_origin(origin) {}

QColor CWBQtPainter::ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QFont CWBQtPainter::ToQFont(const LOGFONTA& lf)
{
    // Families named outright: for a face this system lacks ("宋体") fontconfig would choose
    // by the locale, and the editor and every member's board must lay a text out alike.
    static const QStringList installed = QFontDatabase::families();
    const QString face = QString::fromStdString(
        qv::GbkToUtf8(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName))));
    const QString text = QString::fromLatin1(kTextFamily);
    QStringList families;
    // The face is listed first only when it is installed and differs from kTextFamily, so
    // kTextFamily always ends the list and never appears twice.
    if (!face.isEmpty() && face.compare(text, Qt::CaseInsensitive) != 0 &&
        installed.contains(face, Qt::CaseInsensitive))
        families << face;
    families << text;
    QFont font;
    font.setFamilies(families);
    // The sign of lfHeight is dropped and 0 becomes 1: -16 and 16 both give 16 pixels.
    font.setPixelSize(std::max(1, static_cast<int>(std::labs(lf.lfHeight))));
    // Weights from 600 up are bold and lower ones normal, so 700 is bold while 400 and 500 are
    // not.
    font.setWeight(lf.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    return font;
}

void CWBQtPainter::SetPen(int style, int width, COLORREF color)
{
    QPen pen(ToQColor(color));
    // A width of 0 or below still draws one pixel wide, and every pen gets round caps and joins.
    pen.setWidth(std::max(1, width));
    // GDI draws styled lines only one pixel wide; wider ones are solid.
    pen.setStyle(width > 1 ? Qt::SolidLine : PenStyleOf(style));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    m_painter.setPen(pen);
}

void CWBQtPainter::SetBrush(int kind, COLORREF color)
{
    if (kind == kNoBrush) {
        m_painter.setBrush(Qt::NoBrush);
        return;
    }
    m_painter.setBrush(QBrush(ToQColor(color), HatchOf(kind)));
}

void CWBQtPainter::SetBrushOrigin(WBPoint origin)
{
    // Hatch patterns are aligned to this point, so shapes that share an origin have hatches that
    // line up.
    m_painter.setBrushOrigin(origin.x, origin.y);
}

void CWBQtPainter::Line(WBPoint from, WBPoint to)
{
    m_painter.drawLine(from.x, from.y, to.x, to.y);
}

void CWBQtPainter::Polyline(const WBPoint* points, int count)
{
    QPolygon poly(count);
    for (int i = 0; i < count; ++i)
        poly.setPoint(i, points[i].x, points[i].y);
    m_painter.drawPolyline(poly);
}

void CWBQtPainter::Polygon(const WBPoint* points, int count)
{
    QPolygon poly(count);
    for (int i = 0; i < count; ++i)
        poly.setPoint(i, points[i].x, points[i].y);
    // Odd-even fill leaves overlapping parts of a self-crossing polygon unfilled, as GDI's default
    // alternate mode does.
    m_painter.drawPolygon(poly, Qt::OddEvenFill);
}

void CWBQtPainter::Rectangle(const WBRect& box)
{
    m_painter.drawRect(ToQRect(box));
}

void CWBQtPainter::RoundRect(const WBRect& box, int cornerWidth, int cornerHeight)
{
    // GDI gives the corner ellipse's full width and height while Qt takes radii, hence the
    // halving: 20 × 10 corners become radii 10 and 5.
    m_painter.drawRoundedRect(ToQRect(box), cornerWidth / 2.0, cornerHeight / 2.0);
}

void CWBQtPainter::Ellipse(const WBRect& box)
{
    m_painter.drawEllipse(ToQRect(box));
}

void CWBQtPainter::Arc(const WBRect& box, WBPoint start, WBPoint end)
{
    const QRectF r = ToQRect(box);
    // Equal start and end points draw the whole ellipse; Qt counts angles in sixteenths of a
    // degree, so 360 * 16 is a full turn.
    if (start == end) {
        m_painter.drawArc(r, 0, 360 * 16);
        return;
    }
    const double a0 = AngleOf(r, start);
    double span = AngleOf(r, end) - a0;
    // The arc always runs counter-clockwise from start to end: a start at 90 and an end at 0 give
    // a span of -90, which wraps to 270.
    if (span <= 0)
        span += 360.0;
    m_painter.drawArc(r, static_cast<int>(std::lround(a0 * 16)), static_cast<int>(std::lround(span * 16)));
}

void CWBQtPainter::Text(WBPoint at, const WBRect& clip, std::string_view gbkText, const LOGFONTA& font, COLORREF color)
{
    // Empty text draws nothing and builds no layout.
    if (gbkText.empty())
        return;
    const auto layout = CWBTextLayout::Of(gbkText, font);
    m_painter.save();
    const WBRect n = clip.Normalized();
    // The clip is intersected with any clip already set and removed again by restore(), so it
    // limits only this text.
    m_painter.setClipRect(QRect(n.left, n.top, n.right - n.left, n.bottom - n.top), Qt::IntersectClip);
    m_painter.setPen(ToQColor(color));
    layout->Draw(m_painter, QPointF(at.x, at.y));
    m_painter.restore();
}

WBSize CWBQtPainter::TextExtent(std::string_view gbkText, const LOGFONTA& font)
{
    const QSize size = CWBTextLayout::Of(gbkText, font)->Size();
    return {size.width(), size.height()};
}

WBSize CWBQtPainter::TextLeastExtent(std::string_view gbkText, const LOGFONTA& font)
{
    // The GBK text goes to UTF-8 and the LOGFONTA through ToQFont before CWBTextLayout measures
    // the least size.
    const QSize size = CWBTextLayout::LeastSize(QString::fromStdString(qv::GbkToUtf8(gbkText)), ToQFont(font));
    return {size.width(), size.height()};
}

void CWBQtPainter::Icon(int iconId, WBPoint at, int width)
{
    // Icons are drawn often (every repaint): one picture per id and width.
    static QHash<qint64, QPixmap> cache;
    // The id fills the high 32 bits and the width the low 32: id 5 at width 16 gives (5 << 32) |
    // 16, so each width of one id is cached separately.
    const qint64 key = (static_cast<qint64>(iconId) << 32) | static_cast<quint32>(width);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QIcon icon = LoadSkinIcon(iconId);
        // A null icon and an icon that yields no pixmap both take the fallback below.
        QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(width, width);
        if (pixmap.isNull()) {
            // Without a skin icon a pointing hand stands in: a red arrow to the right.
            pixmap = QPixmap(width, width);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(220, 30, 30));
            p.setPen(Qt::NoPen);
            // For width 24: h is 12 and width / 6 is 4, so the shaft spans y 8..16 from x 0 to 12,
            // and the head runs from (12,2) to (23,12) to (12,21).
            const int h = width / 2;
            const QPoint arrow[] = {{0, h - width / 6}, {h, h - width / 6}, {h, 2}, {width - 1, h}, {h, width - 3},
                                    {h, h + width / 6}, {0, h + width / 6}};
            p.drawPolygon(arrow, 7);
        }
        // The fallback is cached as well, so it is drawn once per id and width.
        it = cache.insert(key, pixmap);
    }
    m_painter.drawPixmap(at.x, at.y, *it);
}

void CWBQtPainter::InvertRect(const WBRect& box)
{
    const QPainter::CompositionMode old = m_painter.compositionMode();
    // XOR with white flips every colour channel, so inverting the same box twice restores it.
    m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // The extra pixel makes the fill include the box's right and bottom edges: {0,0,10,10} inverts
    // 11 × 11 pixels.
    m_painter.fillRect(ToQRect(box).adjusted(0, 0, 1, 1), Qt::white);
    // The previous mode is put back so that later drawing is not XORed.
    m_painter.setCompositionMode(old);
}
