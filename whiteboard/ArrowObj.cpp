/*
 * Draws an arrow from the first point to the second: a shaft, then a filled triangle whose two
 * back corners lie length units behind the tip, kDelta either side of the shaft's direction.
 */
#include "whiteboard/ArrowObj.h"

#include <cmath>

void CArrowObj::DrawShape(IWBPainter& painter, const Scale& scale) const
{
    if (m_points.size() < 2)
        return;
    const WBPoint p0 = scale.Map(m_points[0]);
    const WBPoint p1 = scale.Map(m_points[1]);
    painter.SetPen(m_penStyle, scale.PenWidth(m_penWidth), m_color);
    painter.SetBrush(IWBPainter::kSolidBrush, m_color);
    if (p0 == p1) {
        // No direction, so no head: the angle would be 0/0.
        painter.Line(p0, p1);
        return;
    }
    // The head is 20 pen widths long, scaled in integer arithmetic and truncated: width 3 at 2/3
    // gives 3 * 20 * 2 / 3 = 40.
    const double length =
        scale.scaled
            ? static_cast<double>(static_cast<long long>(scale.numerator) * m_penWidth * 20 / scale.denominator)
            : 20.0 * m_penWidth;
    constexpr double kDelta = 0.1963495375;
    // A vertical line divides by 0.0, giving ±infinity and an angle of ±π/2, so only p0 == p1
    // needs excluding above.
    double theta = std::atan(static_cast<double>(p1.y - p0.y) / static_cast<double>(p1.x - p0.x));
    WBPoint c1, c2;
    // atan cannot tell a leftward line from a rightward one, so this branch mirrors the angle and
    // adds the cosine to place the corners behind a tip that points left.
    if (p1.x < p0.x) {
        theta = -theta;
        c1 = {p1.x + static_cast<LONG>(length * std::cos(theta - kDelta)),
              p1.y - static_cast<LONG>(length * std::sin(theta - kDelta))};
        c2 = {p1.x + static_cast<LONG>(length * std::cos(theta + kDelta)),
              p1.y - static_cast<LONG>(length * std::sin(theta + kDelta))};
    } else {
        c1 = {p1.x - static_cast<LONG>(length * std::cos(theta - kDelta)),
              p1.y - static_cast<LONG>(length * std::sin(theta - kDelta))};
        c2 = {p1.x - static_cast<LONG>(length * std::cos(theta + kDelta)),
              p1.y - static_cast<LONG>(length * std::sin(theta + kDelta))};
    }
    // The shaft stops at the middle of the head's base so a wide pen does not poke through the
    // tip.
    painter.Line(p0, {c1.x + (c2.x - c1.x) / 2, c1.y + (c2.y - c1.y) / 2});
    const WBPoint head[3] = {c1, c2, p1};
    painter.Polygon(head, 3);
}
