#pragma once

#include "app/media/items/media_version.h"

#include <QFont>
#include <QList>
#include <QString>

#include <limits>
#include <variant>

namespace zorvan {

// One part of a metadata line; a higher drop priority goes first when the
// line is too wide.
struct MetadataLineText
{
    QString text;
    int dropPriority = 0;
};
// Rating badges; they are dropped one at a time from the end.
struct MetadataLineRatings
{
    QList<MediaRatingSource> ratings;
    int dropPriority = 0;
};
using MetadataLinePart = std::variant<MetadataLineText, MetadataLineRatings>;

struct MetadataLineStyle
{
    QFont font;
    double textScale = 1;
    double iconSize = 13; // the font's size when not given
    double iconGap = 4;
    double badgeSpacing = 12;
};

// The separator between two shown parts: two spaces, a bullet, two spaces.
inline constexpr char16_t metadataLineSeparator[] = u"  •  ";

// How many items each part keeps so that the line fits `availableWidth`
// (unbounded: all). While too wide, the part with the highest drop priority
// (the later one on a tie) among those still shown loses an item: a text part
// disappears, a ratings part loses its last badge.
QList<int> fitMetadataLine(const QList<MetadataLinePart> &parts, const MetadataLineStyle &style,
                           double availableWidth = std::numeric_limits<double>::infinity());
// The width of the line with these kept counts.
double metadataLineWidth(const QList<MetadataLinePart> &parts, const QList<int> &kept, const MetadataLineStyle &style);

} // namespace zorvan
