/*
 * Checks the geometry of the round control pad purely by numbers, with no window or session.
 * `polar` turns a radius and an angle into a pad point, and the tests feed such points to
 * `hitTest`, or compare them with the corners read out of `zoneOutline`. The last test feeds
 * `iconOrigin` back into `hitTest`, so drawing and hit testing are held to the same zones.
 */
#include "app/companion_remote/screens/dpad_geometry.h"
#include "app/utils/enum_names.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorvan {
namespace {

// Gives a point around (110, 110), the middle of the default pad. Since y grows downwards, angles
// run clockwise on screen: 0 is right, -90 is up, 90 is down.
QPointF polar(qreal radius, qreal degrees)
{
    const qreal a = degrees * std::numbers::pi / 180;
    return QPointF(110, 110) + QPointF(radius * std::cos(a), radius * std::sin(a));
}

TEST(DPadGeometryTest, HitTestFindsTheCentreTheFourZonesAndNothingInTheGaps)
{
    using T = RemoteCommandType;
    struct Case
    {
        const char *what;
        QPointF point;
        std::optional<T> expected;
    };
    const DPadGeometry pad;
    // The limits tried are the disc's radius of 40, the ring from 43 to 110, and gaps reaching 1.5
    // pixels to either side of each diagonal. Beside a gap, 2 degrees at radius 80 is 80 * sin(2°)
    // = 2.8 pixels off the ray, so a zone is hit. The offsets along (1, 1) / √2 stand square to
    // the up-right ray, at 1.0 and 1.6 pixels.
    const Case cases[] = {
            {"centre point", {110, 110}, T::select},
            {"edge of the centre disc", polar(40, 17), T::select},
            {"100 straight above", {110, 10}, T::dpadUp},
            {"100 straight right", {210, 110}, T::dpadRight},
            {"100 straight below", {110, 210}, T::dpadDown},
            {"100 straight left", {10, 110}, T::dpadLeft},
            {"inner edge of the up zone", polar(43, -90), T::dpadUp},
            {"up zone beside the gap", polar(80, -45 - 2.0), T::dpadUp},
            {"right zone beside the gap", polar(80, -45 + 2.0), T::dpadRight},
            {"between the disc and the ring", polar(41, 0), std::nullopt},
            {"just inside the inner radius", polar(42.9, -90), std::nullopt},
            {"diagonal up-right", polar(80, -45), std::nullopt},
            {"diagonal down-right", polar(60, 45), std::nullopt},
            {"diagonal down-left", polar(100, 135), std::nullopt},
            {"diagonal up-left", polar(50, -135), std::nullopt},
            {"within the gap's half width", polar(80, -45) + QPointF(1.0, 1.0) / std::sqrt(2.0), std::nullopt},
            {"just past the gap's half width", polar(80, -45) + QPointF(1.6, 1.6) / std::sqrt(2.0), T::dpadRight},
            {"corner of the square, outside the circle", {5, 5}, std::nullopt},
            {"outside the pad", {110, -1}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<T> hit = pad.hitTest(c.point);
        EXPECT_EQ(hit.has_value(), c.expected.has_value());
        // Names are compared rather than enum values so that a failure prints readable text. The
        // guard keeps an empty optional from being dereferenced.
        if (hit && c.expected) {
            EXPECT_EQ(enumName(*hit), enumName(*c.expected));
        }
    }
}

TEST(DPadGeometryTest, ZoneOutlinesCoverTheirZoneAndLeaveTheGapsAndTheCentreOut)
{
    const DPadGeometry pad;
    for (const DPadGeometry::Zone &zone : DPadGeometry::zones) {
        SCOPED_TRACE(zone.startAngle);
        const QString outline = pad.zoneOutline(zone.startAngle);
        // Path data of one closed shape: move, line, arc, line, arc, close.
        const QRegularExpression shape(QStringLiteral(
                R"(^M [-\d. ]+ L [-\d. ]+ A 110\.000 110\.000 0 0 1 [-\d. ]+ L [-\d. ]+ A 43\.000 43\.000 0 0 0 [-\d. ]+ Z$)"));
        EXPECT_TRUE(shape.match(outline).hasMatch()) << outline.toStdString();

        // The outline's straight edges lie 1.5 pixels off the zone's rays:
        // the first point is on the inner circle at A + asin(1.5 / 43).
        const QStringList numbers = outline.split(QLatin1Char(' '));
        // Element 0 is the letter M, so the first point's x and y are elements 1 and 2.
        const QPointF first(numbers[1].toDouble(), numbers[2].toDouble());
        // asin(1.5 / 43) is about 2 degrees, so the up zone's outline begins near -133 rather than
        // -135.
        const QPointF expected = polar(43, zone.startAngle + std::asin(1.5 / 43) * 180 / std::numbers::pi);
        EXPECT_NEAR(first.x(), expected.x(), 0.01);
        EXPECT_NEAR(first.y(), expected.y(), 0.01);
    }
    // A larger pad has a larger outer arc.
    EXPECT_TRUE(DPadGeometry(300).zoneOutline(-135).contains(QStringLiteral("A 150.000 150.000")));
}

TEST(DPadGeometryTest, IconsSitOutAlongEachZonesMiddle)
{
    const DPadGeometry pad;
    // (220 - 28) / 2 = 96 of room on each side; 0.78 of it outwards.
    const QPointF up = pad.iconOrigin(-135);
    EXPECT_NEAR(up.x(), 96, 1e-9);
    // That is 21.12. With half an icon added, the centre is at y = 35.12, which is 74.88 from the
    // pad's middle and so between 43 and 110.
    EXPECT_NEAR(up.y(), 96 * (1 - 0.78), 1e-9);
    const QPointF right = pad.iconOrigin(-45);
    EXPECT_NEAR(right.x(), 96 * (1 + 0.78), 1e-9);
    EXPECT_NEAR(right.y(), 96, 1e-9);
    // Every icon's centre lies in its own zone.
    for (const DPadGeometry::Zone &zone : DPadGeometry::zones) {
        const QPointF centre = pad.iconOrigin(zone.startAngle) + QPointF(14, 14);
        const std::optional<RemoteCommandType> hit = pad.hitTest(centre);
        // Fatal, because the next line dereferences the hit.
        ASSERT_TRUE(hit);
        EXPECT_EQ(*hit, zone.command);
    }
}

} // namespace
} // namespace zorvan
