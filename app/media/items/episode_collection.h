#pragma once

#include "app/media/items/episode_options.h"
#include "app/media/items/media_item.h"
#include "app/media/loading/library_query.h"
#include "app/media/media_server_client.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Shows, seasons and lists turned into ordered episode lists, and the season
// and episode to open or play.

namespace zorvan {

// Specials (season 0 or none) after every other episode, then season, episode
// and id; negative when `a` comes first.
int compareEpisodesSpecialsLast(const MediaItem &a, const MediaItem &b);
// By air date where both have one (undated after dated), else specials last.
int compareEpisodesByWatchOrder(const MediaItem &a, const MediaItem &b);
// Air-date order for airDate; specials last for respectServer and specialsLast.
void sortEpisodesByWatchOrder(QList<MediaItem> &episodes, SpecialsOrdering ordering);

// Watched and not being re-watched.
bool isEpisodeDone(const MediaItem &episode);

// Which of a container's episodes are collected.
struct EpisodeFilter
{
    bool unwatchedOnly = false;
    bool includeSpecials = true;
};

// Appends the container's playable episodes, in `ordering` (the setting
// "specials_ordering"), to `out`. The caller keeps `client` and `out` alive
// until the task completes.
QCoro::Task<void> collectEpisodes(MediaServerClient &client, QString itemId, std::optional<MediaItem> container,
                                  SpecialsOrdering ordering, QList<MediaItem> &out, EpisodeFilter filter);
// Expands a playlist or collection into playable leaves appended to `out`;
// shows and seasons among them in `ordering`.
QCoro::Task<void> collectListLeaves(MediaServerClient &client, QList<MediaItem> items, SpecialsOrdering ordering,
                                    QList<MediaItem> &out, bool unwatchedOnly);

inline constexpr int kSeasonEpisodePageSize = 200;

// At most 200 of the season's episodes from the offset, normalized.
QCoro::Task<LibraryPage<MediaItem>> fetchSeasonEpisodePage(MediaServerClient &client, MediaItem season, MediaItem show,
                                                           int offset);
// The episodes (other kinds dropped) with their show and season references filled in.
QList<MediaItem> normalizeSeasonEpisodes(const QList<MediaItem> &episodes, const MediaItem &season,
                                         const MediaItem &show);
QCoro::Task<std::optional<MediaItem>> fetchFirstEpisodeForSeason(MediaServerClient &client, QString seasonId,
                                                                 std::optional<QString> showId);

int defaultPlaybackSeasonIndex(const QList<MediaItem> &seasons);
std::optional<MediaItem> defaultPlaybackSeason(const QList<MediaItem> &seasons);
std::optional<int> firstUnwatchedSeasonIndex(const QList<MediaItem> &seasons);
int preferredSeasonIndex(const QList<MediaItem> &seasons, const std::optional<QString> &wantedId,
                         std::optional<int> wantedNumber, const std::optional<MediaItem> &item);
std::optional<MediaItem> firstUnwatchedEpisode(const QList<MediaItem> &items);

// Neighbours for offline playback that skip episodes stored in the same file.
std::optional<MediaItem> nextEpisodeSkippingSameFile(const QList<MediaItem> &episodes, int index);
std::optional<MediaItem> previousEpisodeSkippingSameFile(const QList<MediaItem> &episodes, int index);

} // namespace zorvan
