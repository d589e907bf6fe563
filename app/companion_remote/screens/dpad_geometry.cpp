/*
 * Computes the D-pad's hit areas, zone outlines and icon places from the pad size and the class
 * constants. The hit test and the outline use the same radii and the same half gap, so the drawn
 * shape and the area that reacts agree; change them together.
 */
#include "app/companion_remote/screens/dpad_geometry.h"

#include <cmath>
#include <numbers>

namespace zorvan {

namespace {

constexpr qreal radians(qreal degrees)
{
    return degrees * std::numbers::pi / 180;
}

QString number(qreal value)
{
    // Fixed notation keeps exponents out of the path data.
    return QString::number(value, 'f', 3);
}

QString pointText(QPointF point)
{
    return number(point.x()) + QLatin1Char(' ') + number(point.y());
}

} // namespace

std::optional<RemoteCommandType> DPadGeometry::hitTest(QPointF point) const
{
    const QPointF centre(m_size / 2, m_size / 2);
    const QPointF d = point - centre;
    const qreal radius = std::hypot(d.x(), d.y());
    if (radius <= centreRadius)
        return RemoteCommandType::select;
    if (radius < innerRadius || radius > outerRadius())
        return std::nullopt;
    const qreal angle = std::atan2(d.y(), d.x()) * 180 / std::numbers::pi;
    // Adding 720 keeps the fmod argument positive. A point at -170 degrees tried against the left
    // zone at 135 gives 415, so 55, and is found across the 180-degree seam.
    for (const Zone &zone : zones) {
        // The angle from the zone's start, in [0, 360).
        const qreal into = std::fmod(angle - zone.startAngle + 720, 360);
        if (into >= 90)
            continue;
        // Inside the zone's quarter: it counts unless it lies within half the
        // gap of either bounding ray.
        const auto distanceTo = [&d](qreal rayAngle) {
            const qreal a = radians(rayAngle);
            // The cross product with the ray's unit vector is the distance to its line, so the gap
            // is as wide at the rim as near the centre.
            return std::abs(d.x() * std::sin(a) - d.y() * std::cos(a));
        };
        if (distanceTo(zone.startAngle) < gap / 2 || distanceTo(zone.startAngle + 90) < gap / 2)
            return std::nullopt;
        return zone.command;
    }
    return std::nullopt;
}

QString DPadGeometry::zoneOutline(qreal startAngle) const
{
    const QPointF centre(m_size / 2, m_size / 2);
    const qreal outer = outerRadius();
    // The inset angle grows toward the centre to keep the edge 1.5 from the ray: about 2.0 degrees
    // at radius 43, 0.8 at 110.
    const qreal innerInset = std::asin(gap / 2 / innerRadius) * 180 / std::numbers::pi;
    const qreal outerInset = std::asin(gap / 2 / outer) * 180 / std::numbers::pi;
    const auto at = [&centre](qreal radius, qreal degrees) {
        const qreal a = radians(degrees);
        return centre + QPointF(radius * std::cos(a), radius * std::sin(a));
    };
    const QPointF innerStart = at(innerRadius, startAngle + innerInset);
    const QPointF outerStart = at(outer, startAngle + outerInset);
    const QPointF outerEnd = at(outer, startAngle + 90 - outerInset);
    const QPointF innerEnd = at(innerRadius, startAngle + 90 - innerInset);
    // Increasing angles run clockwise on screen: SVG's positive sweep.
    return QStringLiteral("M %1 L %2 A %3 %3 0 0 1 %4 L %5 A %6 %6 0 0 0 %1 Z")
            .arg(pointText(innerStart), pointText(outerStart), number(outer), pointText(outerEnd), pointText(innerEnd),
                 number(innerRadius));
}

QPointF DPadGeometry::iconOrigin(qreal startAngle, qreal side) const
{
    const qreal middle = radians(startAngle + 45);
    // With size 220 and side 28 the room is 96; the right zone's middle is 0 degrees, so its icon
    // starts at (170.88, 96).
    const qreal room = (m_size - side) / 2;
    return {room * (1 + iconAlignment * std::cos(middle)), room * (1 + iconAlignment * std::sin(middle))};
}

} // namespace zorvan
