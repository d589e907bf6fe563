/*
 * Turns what a media server lists under a show, season or mixed list into ordered episode lists,
 * and picks the season or episode to open. The collecting and paging coroutines fetch items, drop
 * unwanted ones and fill missing references from the container. Both orderings go through one
 * stable sort, and the air-date comparator falls back on the specials-last one. The pickers keep
 * no state and work on lists already fetched, so an index they return is valid only for the list
 * they were given.
 */
#include "app/media/items/episode_collection.h"

#include <algorithm>

namespace zorvan {

namespace {

int seasonNumber(const MediaItem &episode)
{
    // An absent season number reads as 0, so an episode without one counts as a special.
    return episode.parentIndex().value_or(0);
}
int episodeNumber(const MediaItem &episode)
{
    return episode.index().value_or(0);
}
bool isSpecial(const MediaItem &episode)
{
    return seasonNumber(episode) == 0;
}
bool isSpecialsSeason(const MediaItem &season)
{
    return season.index().value_or(0) == 0;
}

// An empty date counts as none; otherwise it would sort ahead of real dates as the smallest text.
std::optional<QString> airDateKey(const MediaItem &episode)
{
    const auto &date = episode.originallyAvailableAt();
    return date && !date->isEmpty() ? date : std::nullopt;
}

int threeWay(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Only absence triggers the fallback; a value that is present but empty stays.
template <typename T>
std::optional<T> orElse(const std::optional<T> &own, const std::optional<T> &fallback)
{
    return own ? own : fallback;
}

// Fills the references an episode lacks from the container it was listed under.
MediaItem withFallbackLibrary(const MediaItem &episode, const std::optional<MediaItem> &container)
{
    if (!container)
        return episode;
    const MediaItem &c = *container;
    const bool isShow = c.isShow();
    const bool isSeason = c.isSeason();
    const std::optional<QString> containerId = c.id();
    // A show container is itself the grandparent. A season has its show as parent, so a season
    // with parent id "s1" and no grandparent id gives "s1".
    const std::optional<QString> showId = isShow ? containerId : orElse(c.grandparentId(), c.parentId());
    const std::optional<QString> showTitle = isShow ? c.title() : orElse(c.grandparentTitle(), c.parentTitle());
    // The episode's own values win, so the container adds references but replaces none. Parent
    // fields come from a season only.
    return episode.copyWith({
            .parentId = orElse(episode.parentId(), isSeason ? containerId : std::nullopt),
            .parentTitle = orElse(episode.parentTitle(), isSeason ? c.title() : std::nullopt),
            .grandparentId = orElse(episode.grandparentId(), showId),
            .grandparentTitle = orElse(episode.grandparentTitle(), showTitle),
            .libraryId = orElse(episode.libraryId(), c.libraryId()),
            .libraryTitle = orElse(episode.libraryTitle(), c.libraryTitle()),
            .serverId = orElse(episode.serverId(), c.serverId()),
            .serverName = orElse(episode.serverName(), c.serverName()),
    });
}

} // namespace

int compareEpisodesSpecialsLast(const MediaItem &a, const MediaItem &b)
{
    // This must precede the season comparison: specials are season 0 and by number alone would
    // come first.
    if (isSpecial(a) != isSpecial(b))
        return isSpecial(a) ? 1 : -1;
    if (const int c = threeWay(seasonNumber(a), seasonNumber(b)))
        return c;
    if (const int c = threeWay(episodeNumber(a), episodeNumber(b)))
        return c;
    return a.id().compare(b.id());
}

int compareEpisodesByWatchOrder(const MediaItem &a, const MediaItem &b)
{
    const auto da = airDateKey(a);
    const auto db = airDateKey(b);
    if (da && db) {
        // Dates are compared as text, which is chronological for a form such as 2021-03-09 but not
        // for 9.3.2021. Equal dates fall through to season and episode order.
        if (const int c = da->compare(*db))
            return c;
    } else if (da || db) {
        // Exactly one has a date here. Comparing such mixed pairs by number instead would make the
        // order intransitive, which the sort does not allow.
        return da ? -1 : 1;
    }
    return compareEpisodesSpecialsLast(a, b);
}

void sortEpisodesByWatchOrder(QList<MediaItem> &episodes, SpecialsOrdering ordering)
{
    const auto compare =
            ordering == SpecialsOrdering::airDate ? &compareEpisodesByWatchOrder : &compareEpisodesSpecialsLast;
    std::stable_sort(episodes.begin(), episodes.end(),
                     [compare](const MediaItem &a, const MediaItem &b) { return compare(a, b) < 0; });
}

bool isEpisodeDone(const MediaItem &episode)
{
    // Progress outweighs the watched mark: a watched episode stopped partway through a second
    // viewing is not done.
    return episode.isWatched() && !episode.hasActiveProgress();
}

QCoro::Task<void> collectEpisodes(MediaServerClient &client, QString itemId, std::optional<MediaItem> container,
                                  SpecialsOrdering ordering, QList<MediaItem> &out, EpisodeFilter filter)
{
    const QList<MediaItem> descendants = co_await client.fetchPlayableDescendants(itemId);
    QList<MediaItem> kept;
    for (const MediaItem &item : descendants) {
        if (!item.isEpisode() || (!filter.includeSpecials && isSpecial(item))
            || (filter.unwatchedOnly && isEpisodeDone(item)))
            continue;
        kept << withFallbackLibrary(item, container);
    }
    // Only this container's episodes are sorted. Sorting `out` instead would mix them with entries
    // appended earlier, such as the previous show of a playlist.
    sortEpisodesByWatchOrder(kept, ordering);
    out << kept;
}

// Awaits each fetch before the next item, so leaves land in list order. `items` is taken by value
// because its elements are still used after the coroutine suspends.
QCoro::Task<void> collectListLeaves(MediaServerClient &client, QList<MediaItem> items, SpecialsOrdering ordering,
                                    QList<MediaItem> &out, bool unwatchedOnly)
{
    const EpisodeFilter episodes{.unwatchedOnly = unwatchedOnly, .includeSpecials = true};
    for (const MediaItem &item : items) {
        switch (item.kind()) {
        case MediaKind::show:
        case MediaKind::season:
            // The item serves as its own container, so its episodes gain its show, season and
            // library references.
            co_await collectEpisodes(client, item.id(), item, ordering, out, episodes);
            break;
        case MediaKind::artist:
        case MediaKind::album: {
            // Music leaves keep the server's order and get no fallback references; only the
            // watched filter applies.
            const QList<MediaItem> leaves = co_await client.fetchPlayableDescendants(item.id());
            for (const MediaItem &leaf : leaves) {
                if (!unwatchedOnly || !isEpisodeDone(leaf))
                    out << leaf;
            }
            break;
        }
        case MediaKind::movie:
        case MediaKind::episode:
        case MediaKind::track:
            if (!unwatchedOnly || !isEpisodeDone(item))
                out << item;
            break;
        default:
            break;
        }
    }
}

QList<MediaItem> normalizeSeasonEpisodes(const QList<MediaItem> &episodes, const MediaItem &season,
                                         const MediaItem &show)
{
    const MediaItem &container = season.libraryId() ? season : show;
    QList<MediaItem> out;
    for (const MediaItem &episode : episodes) {
        if (!episode.isEpisode())
            continue;
        // The caller's show replaces the grandparent id, and its title and server fields win when
        // present; the season only fills gaps. Filling the season number keeps an episode listed
        // without one from counting as a special.
        const MediaItem filled = episode.copyWith({
                .parentId = orElse(episode.parentId(), std::optional<QString>(season.id())),
                .parentIndex = orElse(episode.parentIndex(), season.index()),
                .grandparentId = show.id(),
                .grandparentTitle = orElse(show.title(), episode.grandparentTitle()),
                .serverId = orElse(show.serverId(), episode.serverId()),
                .serverName = orElse(show.serverName(), episode.serverName()),
        });
        out << withFallbackLibrary(filled, container);
    }
    return out;
}

QCoro::Task<LibraryPage<MediaItem>> fetchSeasonEpisodePage(MediaServerClient &client, MediaItem season, MediaItem show,
                                                           int offset)
{
    LibraryPage<MediaItem> page =
            co_await client.fetchSeasonEpisodesPage(show.id(), season.id(), kSeasonEpisodePageSize, offset);
    // Dropping other kinds can leave fewer items than the server sent, so a short list does not by
    // itself mean the last page.
    page.items = normalizeSeasonEpisodes(page.items, season, show);
    co_return page;
}

QCoro::Task<std::optional<MediaItem>> fetchFirstEpisodeForSeason(MediaServerClient &client, QString seasonId,
                                                                 std::optional<QString> showId)
{
    // A single child is requested, so a season whose first child is not an episode gives none even
    // if episodes follow.
    LibraryPage<MediaItem> page;
    if (showId)
        page = co_await client.fetchSeasonEpisodesPage(*showId, seasonId, 1, 0);
    else
        page = co_await client.fetchChildrenPage(seasonId, 1, 0);
    for (const MediaItem &item : page.items) {
        if (item.isEpisode())
            co_return item;
    }
    co_return std::nullopt;
}

int defaultPlaybackSeasonIndex(const QList<MediaItem> &seasons)
{
    // Numbered seasons come first: for seasons 0, 1, 2 in that order the result is index 1.
    // Specials are taken only by the second pass.
    for (qsizetype i = 0; i < seasons.size(); ++i) {
        if (seasons[i].isSeason() && !isSpecialsSeason(seasons[i]))
            return int(i);
    }
    for (qsizetype i = 0; i < seasons.size(); ++i) {
        if (seasons[i].isSeason())
            return int(i);
    }
    // Also the answer for an empty list or one without seasons, so a caller must check before
    // indexing, as defaultPlaybackSeason does.
    return 0;
}

std::optional<MediaItem> defaultPlaybackSeason(const QList<MediaItem> &seasons)
{
    const int i = defaultPlaybackSeasonIndex(seasons);
    if (i < seasons.size() && seasons[i].isSeason())
        return seasons[i];
    return std::nullopt;
}

std::optional<int> firstUnwatchedSeasonIndex(const QList<MediaItem> &seasons)
{
    std::optional<int> firstSpecials;
    for (qsizetype i = 0; i < seasons.size(); ++i) {
        const MediaItem &season = seasons[i];
        if (!season.leafWatchTotal())
            continue;
        const auto fraction = season.leafWatchFraction();
        // With a fraction, 0.9 is unwatched and 1.0 is watched. Without one, a single view makes
        // the season watched.
        const bool unwatched = fraction ? *fraction < 1.0 : season.viewCount().value_or(0) < 1;
        if (!unwatched)
            continue;
        // A numbered season ends the search, while specials are only remembered. Unwatched
        // specials at index 0 and an unwatched season 2 at index 2 give 2.
        if (!isSpecialsSeason(season))
            return int(i);
        if (!firstSpecials)
            firstSpecials = int(i);
    }
    return firstSpecials;
}

// Tries the most explicit wish first: wanted id, wanted number, the item's own season, the first
// unwatched season, then the default. A wish that matches no season falls through to the next
// step.
int preferredSeasonIndex(const QList<MediaItem> &seasons, const std::optional<QString> &wantedId,
                         std::optional<int> wantedNumber, const std::optional<MediaItem> &item)
{
    if (seasons.isEmpty())
        return 0;
    const auto find = [&](auto &&matches) -> std::optional<int> {
        for (qsizetype i = 0; i < seasons.size(); ++i) {
            if (seasons[i].isSeason() && matches(seasons[i]))
                return int(i);
        }
        return std::nullopt;
    };
    const auto byId = [&](const std::optional<QString> &id) {
        return id ? find([&](const MediaItem &s) { return s.id() == *id; }) : std::nullopt;
    };
    const auto byNumber = [&](std::optional<int> number) {
        return number ? find([&](const MediaItem &s) { return s.index() == number; }) : std::nullopt;
    };
    if (const auto i = byId(wantedId))
        return *i;
    if (const auto i = byNumber(wantedNumber))
        return *i;
    if (item) {
        if (const auto i = byId(item->parentId()))
            return *i;
        if (const auto i = byNumber(item->parentIndex()))
            return *i;
    }
    if (const auto i = firstUnwatchedSeasonIndex(seasons))
        return *i;
    return defaultPlaybackSeasonIndex(seasons);
}

std::optional<MediaItem> firstUnwatchedEpisode(const QList<MediaItem> &items)
{
    // "First" means list order, so the list must already be in the order wanted.
    const auto it = std::find_if(items.cbegin(), items.cend(),
                                 [](const MediaItem &i) { return i.isEpisode() && !isEpisodeDone(i); });
    return it == items.cend() ? std::nullopt : std::optional<MediaItem>(*it);
}

std::optional<MediaItem> nextEpisodeSkippingSameFile(const QList<MediaItem> &episodes, int index)
{
    if (index < 0 || index >= episodes.size())
        return std::nullopt;
    // Each later entry is compared with the one at `index`, not with its neighbour. For files A,
    // A, B and index 0 the result is entry 2.
    for (qsizetype i = index + 1; i < episodes.size(); ++i) {
        if (!episodes[i].sharesFileWith(episodes[index]))
            return episodes[i];
    }
    return std::nullopt;
}

std::optional<MediaItem> previousEpisodeSkippingSameFile(const QList<MediaItem> &episodes, int index)
{
    if (index < 0 || index >= episodes.size())
        return std::nullopt;
    qsizetype found = index - 1;
    while (found >= 0 && episodes[found].sharesFileWith(episodes[index]))
        --found;
    if (found < 0)
        return std::nullopt;
    // Backs up to the first entry of the earlier file. For files A, A, B, B and index 3, `found`
    // stops at 1 and `earliest` at 0.
    qsizetype earliest = found;
    while (earliest > 0 && episodes[earliest - 1].sharesFileWith(episodes[found]))
        --earliest;
    return episodes[earliest];
}

} // namespace zorvan
