/*
 * Turns raw lyric lines into a checked Lyrics value and splits a flat album list into discography
 * groups.
 */
#include "app/media/playback/lyrics.h"

#include <algorithm>

namespace zorvan {

std::optional<Lyrics> Lyrics::fromLines(QList<LyricLine> lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    for (LyricLine &line : lines) {
        if (line.startMs && *line.startMs < 0)
            line.startMs = 0;
    }
    // One timed line is enough, so lines of synced lyrics may still lack a start and readers must
    // check each one.
    const bool synced =
            std::any_of(lines.cbegin(), lines.cend(), [](const LyricLine &l) { return l.startMs.has_value(); });
    return Lyrics{synced, std::move(lines)};
}

QList<ArtistDiscographyGroup>
buildArtistDiscographyGroups(const QList<MediaItem> &albums,
                             const std::function<DiscographyGroupKind(const MediaItem &)> &kindOf)
{
    QList<ArtistDiscographyGroup> groups;
    for (const DiscographyGroupKind kind : enumValues<DiscographyGroupKind>())
        groups.append(ArtistDiscographyGroup{kind, {}});
    // The kind's numeric value is the index, which works only while the list still holds a group
    // for each kind; empty groups are therefore removed afterwards.
    for (const MediaItem &album : albums)
        groups[qsizetype(kindOf(album))].items.append(album);
    groups.removeIf([](const ArtistDiscographyGroup &g) { return g.items.isEmpty(); });
    return groups;
}

} // namespace zorvan
