#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/enum_traits.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

struct LyricLine
{
    QString text; // empty when the source has none
    std::optional<qint64> startMs; // set for synced lyrics, never below 0
};

// The lyrics of a track; `lines` is never empty.
struct Lyrics
{
    bool synced = false;
    QList<LyricLine> lines;

    // No lyrics for a source without lines; synced when any line has a start time.
    static std::optional<Lyrics> fromLines(QList<LyricLine> lines);
};

ZORVAN_ENUM(DiscographyGroupKind, albums, singlesAndEps, live, compilations)

struct ArtistDiscographyGroup
{
    DiscographyGroupKind kind = DiscographyGroupKind::albums;
    QList<MediaItem> items; // never empty
};

// The albums grouped by kind in the order albums, singles and EPs, live,
// compilations, each keeping the input order; empty groups are left out.
QList<ArtistDiscographyGroup>
buildArtistDiscographyGroups(const QList<MediaItem> &albums,
                             const std::function<DiscographyGroupKind(const MediaItem &)> &kindOf);

// One subtitle to fetch with a download.
struct DownloadSubtitleSpec
{
    int index = 0; // the subtitle stream's id on the server
    QString url;
    std::optional<QString> codec;
};

// Where the download engine fetches an item and its subtitles from.
struct DownloadResolution
{
    std::optional<QString> videoUrl;
    std::optional<QString> mediaSourceId;
    QList<DownloadSubtitleSpec> subtitles;
    bool subtitlesResolved = false; // false: the engine ignores `subtitles`
};

} // namespace zorvan
