#pragma once

#include "app/companion_remote/models/remote_command.h"

#include <QPointF>
#include <QString>

#include <array>
#include <optional>

namespace zorvan {

// The remote screen's round D-pad: four quarter rings (up, right, down,
// left) between the inner radius and the pad's edge, parted by straight gaps,
// and a centre disc that selects. Angles are in degrees, clockwise from the
// positive x axis with y pointing down; points are in the pad's own square.
class DPadGeometry
{
public:
    static constexpr qreal defaultSize = 220;
    static constexpr qreal innerRadius = 43;
    static constexpr qreal centreRadius = 40;
    // Width of the straight gap between two neighbouring zones.
    static constexpr qreal gap = 3;
    static constexpr qreal iconSize = 28;
    // How far out a zone's icon sits, as a fraction of the free room.
    static constexpr qreal iconAlignment = 0.78;

    struct Zone
    {
        qreal startAngle;
        RemoteCommandType command;
    };
    // Up from -135 degrees, right from -45, down from 45, left from 135.
    static constexpr std::array<Zone, 4> zones{{{-135, RemoteCommandType::dpadUp},
                                                {-45, RemoteCommandType::dpadRight},
                                                {45, RemoteCommandType::dpadDown},
                                                {135, RemoteCommandType::dpadLeft}}};

    explicit DPadGeometry(qreal size = defaultSize) : m_size(size) {}

    qreal size() const { return m_size; }
    qreal outerRadius() const { return m_size / 2; }

    // The command of the zone or the centre under `point`; none in a gap,
    // between the centre disc and the zones, or outside the pad.
    std::optional<RemoteCommandType> hitTest(QPointF point) const;

    // The outline of the zone starting at `startAngle` as SVG path data: out
    // along one gap's edge, along the pad's edge, in along the other gap's
    // edge and back along the inner circle.
    QString zoneOutline(qreal startAngle) const;
    // The top-left corner of a zone's icon of `side` pixels.
    QPointF iconOrigin(qreal startAngle, qreal side = iconSize) const;

private:
    qreal m_size;
};

} // namespace zorvan
