/*
 * Fills the season list and the episode rows of MediaDetailEpisodes. A seasons load sets the list
 * and picks a season, and only then can episodes load, since the page loads look the season up by
 * index. From there rows take one of two paths: a pager that keeps a state per season id, or a
 * single EpisodeListState for a flattened list; m_episodes is copied from whichever is in use.
 * Code that resumes after a request checks that this object and the screen are still there, and
 * the loads of shown episodes also hold a generation token, so a late answer cannot overwrite a
 * newer load.
 */
#include "app/i18n/translations.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/items/episode_collection.h"
#include "app/screens/media_detail/media_detail_episodes.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/plex/plex_season_display.h"
#include "app/utils/text/optional_text.h"

#include <QPointer>

#include <algorithm>
#include <map>

// The seasons of a show and the paged episodes of its seasons, or of one
// flattened list, online and from the downloads.

namespace zorvan {

namespace {

// Orders by index, with a missing index counted as 0: indexes 2, none, 1 come out as none, 1, 2.
// The sort is stable, so items with equal or missing indexes keep the order they came in.
void sortByIndex(QList<MediaItem> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const MediaItem &a, const MediaItem &b) {
        return a.index().value_or(0) < b.index().value_or(0);
    });
}

// The pager key of a season made from downloads: its id, else one per number.
QString offlineSeasonKey(const std::optional<QString> &seasonId, int number)
{
    // An empty id counts as missing, because it could not tell two seasons apart in the pager.
    // Season 3 without an id gets "offline-season-3", the same key on each load.
    if (nonEmpty(seasonId))
        return *seasonId;
    return QStringLiteral("offline-season-") + QString::number(number);
}

} // namespace

// The list is the QObject parent, so it deletes this object with itself. Both references are kept
// for the whole life of the object, so the screen has to outlive it too.
MediaDetailEpisodePaging::MediaDetailEpisodePaging(MediaDetailScreenState &screen, MediaDetailEpisodes &list)
    : QObject(&list), m_screen(screen), m_list(list)
{}

// Lets a caller wait for a running seasons load, for at most timeoutMs. Returns at once when no
// load is running. A timeout is swallowed, so the caller has to cope with a season list that is
// still empty or old; other exceptions pass through.
QCoro::Task<void> MediaDetailEpisodePaging::awaitSeasonsLoad(int timeoutMs)
{
    if (!m_list.m_isLoadingSeasons || !m_seasonsLoadCompleter)
        co_return;
    // The future is taken before the wait, as a later load replaces m_seasonsLoadCompleter; this
    // caller stays with the load it found running.
    const SharedFuture<> seasonsDone = m_seasonsLoadCompleter->future();
    try {
        co_await m_life.guard(namedTimeout(seasonsDone, timeoutMs, QStringLiteral("Seasons load")));
    } catch (const TimeoutException &) {
        // Goes on with the seasons there are.
    }
}

// ---- seasons ----

QCoro::Task<void> MediaDetailEpisodePaging::loadSeasons()
{
    // Taken before the first await, because afterwards this object may be gone and the token is
    // the only thing left to ask. That is why self.alive() is tested ahead of anything reached
    // through a member.
    const LifeGuard::Token self = m_life.token();
    // The load keeps its own handle on the promise, next to the member that awaitSeasonsLoad
    // reads. If another load starts and replaces the member, this one still completes the promise
    // its own waiters hold.
    Promise<> done;
    m_seasonsLoadCompleter = done;
    m_list.update([this] {
        m_list.m_isLoadingSeasons = true;
        m_list.m_seasonsLoadFailed = false;
        m_list.m_seasonsSettled = false;
    });
    const MediaItem show = m_screen.metadata();
    const std::optional<QString> serverId = m_screen.screenServerId();
    const std::shared_ptr<MediaServerClient> client = m_screen.clientForServer(serverId);
    // Without a client the load settles with the seasons as they were and does not count as
    // failed. The promise is completed here as well, or waiters would sit until their timeout.
    if (!client) {
        m_list.update([this] {
            m_list.m_isLoadingSeasons = false;
            m_list.m_seasonsSettled = true;
        });
        done.setValue();
        co_return;
    }
    try {
        const bool plex = client->backend() == MediaBackend::plex;
        QMap<QString, QString> preferences;
        // QCoro tasks start running when they are made, so the children request is already under
        // way while the preferences are awaited below. The two overlap instead of adding up their
        // waiting times.
        QCoro::Task<QList<MediaItem>> childrenRequest = client->fetchChildren(show.id());
        if (plex && nonEmpty(show.libraryId())) {
            // The preferences only help to decide on flattening, so their failure is caught here
            // and the load goes on with an empty map. Without this inner try the outer handler
            // would mark the whole seasons load as failed.
            try {
                preferences = co_await self.guard(
                        m_screen.environment().librarySectionPreferences(*serverId, *show.libraryId()));
            } catch (...) {
                appLogger(lcMediaDetail())
                        .debug(QStringLiteral("Section preferences failed"), errorText(std::current_exception()));
            }
        }
        QList<MediaItem> children = co_await std::move(childrenRequest);
        if (!self.alive() || !m_screen.isMounted())
            co_return;
        QList<MediaItem> seasons;
        seasons.reserve(children.size());
        for (const MediaItem &child : std::as_const(children)) {
            // Each child gets the server id of the show, whatever it carried itself, and the
            // show's server name when that is not empty. Later lookups by server id therefore lead
            // to the same client as the show.
            seasons << MediaDetailItem::withFallbackLibrary(
                    child.copyWith(
                            {.serverId = serverId, .serverName = firstNonEmpty(show.serverName(), child.serverName())}),
                    show);
        }
        // Flattening means the page lists episodes without a season choice. Plex decides from the
        // section preferences, the number of seasons and the show's raw data. For other backends
        // the count is enough: 0 or 1 season flattens, 2 do not.
        bool flatten = false;
        if (plex) {
            const Json raw = show.raw() ? show.raw()->get() : Json();
            flatten = shouldShowPlexEpisodesDirectly(preferences, seasons.size(), raw);
        } else {
            flatten = seasons.size() < 2;
        }
        // Worked out on the local list, so that the seasons, the flatten flag and the selected
        // index can change together in the update below. Setting them one by one would let an old
        // index meet the new list.
        const int chosen = findOnDeckSeasonIndex(seasons);
        m_list.update([&] {
            m_list.m_seasons = seasons;
            m_list.m_isLoadingSeasons = false;
            m_list.m_seasonsSettled = true;
            m_list.m_showEpisodesDirectly = flatten;
            m_list.m_selectedSeasonIndex = chosen;
        });
        // A flattened show loads its single list and waits for it, because the fallback on-deck
        // episode is looked for among the loaded rows.
        if (flatten) {
            co_await fetchAllEpisodes();
            if (!self.alive() || !m_screen.isMounted())
                co_return;
            ensureFallbackOnDeckEpisode();
        } else if (!m_list.m_seasons.isEmpty()) {
            // On a TV the first page is part of the seasons load, so waiters on the promise also
            // wait for it. Elsewhere the page loads detached and the promise completes as soon as
            // the seasons are in.
            if (m_screen.environment().isTv()) {
                co_await fetchSeasonEpisodes(chosen);
                if (!self.alive() || !m_screen.isMounted())
                    co_return;
                ensureFallbackOnDeckEpisode();
            } else {
                // The lambda captures nothing and takes all it needs as parameters. Parameters are
                // copied into the coroutine frame, while captures would stay in the lambda object,
                // which is destroyed at the end of this block while the task may still be running.
                auto firstPage = [](MediaDetailEpisodePaging *paging, LifeGuard::Token life,
                                    int index) -> QCoro::Task<void> {
                    co_await life.guard(paging->fetchSeasonEpisodes(index));
                    if (paging->m_screen.isMounted())
                        paging->ensureFallbackOnDeckEpisode();
                };
                m_screen.startDetached(firstPage(this, self, chosen), "Season episodes load failed");
            }
        }
    } catch (...) {
        appLogger(lcMediaDetail()).warning(QStringLiteral("Seasons load failed"), errorText(std::current_exception()));
        // A load that failed still counts as settled, so the page can tell "failed" from "still
        // loading". Nothing is touched once the screen has gone.
        if (self.alive() && m_screen.isMounted()) {
            m_list.update([this] {
                m_list.m_isLoadingSeasons = false;
                m_list.m_seasonsLoadFailed = true;
                m_list.m_seasonsSettled = true;
            });
        }
    }
    // Reached after success and after a caught failure alike. Waiters learn only that the load has
    // ended; whether it worked is in m_seasonsLoadFailed.
    done.setValue();
}

// The route's initial season, by id or index, and the on-deck episode are what the choice is made
// from, so an on-deck episode set after this call does not move the selection.
int MediaDetailEpisodePaging::findOnDeckSeasonIndex(const QList<MediaItem> &seasons) const
{
    return preferredSeasonIndex(seasons, m_screen.screen().initialSeasonId, m_screen.screen().initialSeasonIndex,
                                m_screen.item()->onDeckEpisode());
}

void MediaDetailEpisodePaging::ensureFallbackOnDeckEpisode()
{
    // An on-deck episode that is already set wins; this only fills the gap.
    if (!m_screen.isMounted() || m_screen.item()->onDeckEpisode())
        return;
    // Looks at the loaded rows only, with the newest watch state laid over them, so an episode
    // watched since its page was fetched is not offered. If no loaded episode is unwatched, the
    // on-deck episode stays unset.
    const std::optional<MediaItem> next = firstUnwatchedEpisode(m_screen.freshAll(m_list.m_episodes));
    if (next)
        m_screen.item()->setOnDeckEpisode(next);
}

// ---- a season's pages ----

QCoro::Task<void> MediaDetailEpisodePaging::fetchSeasonEpisodes(int index)
{
    // An index outside the list ends the call before any state changes, which also covers an empty
    // season list.
    if (index < 0 || index >= m_list.m_seasons.size())
        co_return;
    const LifeGuard::Token self = m_life.token();
    // A copy, not a reference: m_seasons can be replaced while the request is running, and the id
    // is needed afterwards to check what is selected by then.
    const MediaItem season = m_list.m_seasons.at(index);
    const QString seasonId = season.id();
    const EpisodeListState cached = m_list.m_seasonEpisodePager.stateFor(seasonId);
    // A season whose first page has arrived is shown from the pager without a request. One that is
    // still loading or has failed falls through, so choosing a failed season again retries it.
    if (m_list.m_seasonEpisodePager.hasState(seasonId) && !cached.isInitialLoading && !cached.initialLoadFailed) {
        m_list.update([&] {
            m_list.m_seasonEpisodePager.completeFirstPage(seasonId, cached.items, cached.totalCount);
            if (m_list.isSelectedSeason(index, seasonId))
                m_list.m_episodes = cached.items;
        });
        co_await prefetchAdjacentSeasonEpisodePages(index);
        co_return;
    }
    // The pager refuses a second first-page load for a season that has one running, such as a
    // prefetch. The season is then only marked as loading; a prefetch checks the selection when it
    // finishes and fills the shown rows itself.
    if (!m_list.m_seasonEpisodePager.beginFirstPageLoad(seasonId)) {
        if (m_list.isSelectedSeason(index, seasonId))
            m_list.update([&] { m_list.m_seasonEpisodePager.markFirstPageLoading(seasonId); });
        co_return;
    }
    // Starts a new generation only now that a request will really be made. Loads that hold an
    // older token find it dead and drop their results.
    const LifeGuard::Token generation = m_episodeLoads.begin();
    if (m_list.isSelectedSeason(index, seasonId))
        m_list.update([&] { m_list.m_seasonEpisodePager.markFirstPageLoading(seasonId); });
    const MediaItem show = m_screen.metadata();
    try {
        if (m_screen.isOffline()) {
            QList<MediaItem> items = co_await downloadedEpisodesForSeason(show.id(), season.index());
            if (!self.alive() || !m_screen.isMounted())
                co_return;
            // The downloads give the whole season at once, so the total equals the number of items
            // and there is no further page to ask for.
            completeSeasonEpisodesLoad(items, generation, seasonId, index, int(items.size()));
        } else {
            const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();
            // Throwing sends a missing client through the same handler as a failed request, so the
            // season ends up marked as failed and not as loading.
            if (!client)
                throw StateError(QStringLiteral("No client for the season's server"));
            LibraryPage<MediaItem> page = co_await fetchSeasonEpisodePage(*client, season, show, 0);
            if (!self.alive() || !m_screen.isMounted())
                co_return;
            if (generation.alive())
                completeSeasonEpisodesLoad(page.items, generation, seasonId, index, page.totalCount);
        }
    } catch (...) {
        appLogger(lcMediaDetail())
                .warning(QStringLiteral("Season episodes load failed"), errorText(std::current_exception()));
        // The failure is recorded only for the season still selected and only by the newest load,
        // so an old request that fails late does not put an error over a season opened since.
        if (self.alive() && m_screen.isMounted() && generation.alive() && m_list.isSelectedSeason(index, seasonId))
            m_list.update([&] { m_list.m_seasonEpisodePager.failFirstPage(seasonId); });
    }
    // Pairs with beginFirstPageLoad above and stands after the try block, so that success and
    // failure both reach it. If it were skipped, the pager would go on refusing first-page loads
    // for this season.
    if (self.alive())
        m_list.m_seasonEpisodePager.endFirstPageLoad(seasonId);
}

void MediaDetailEpisodePaging::completeSeasonEpisodesLoad(const QList<MediaItem> &items,
                                                          const LifeGuard::Token &generation, const QString &seasonId,
                                                          int index, int totalCount)
{
    // The offline path calls this without looking at the generation, so the check has to be made
    // here too.
    if (!generation.alive())
        return;
    const bool selected = m_list.isSelectedSeason(index, seasonId);
    m_list.update([&] {
        m_list.m_seasonEpisodePager.completeFirstPage(seasonId, items, totalCount);
        // The pager is filled for any season, but the shown rows change only when that season is
        // the selected one. They are read back from the pager, which keeps both in step.
        if (selected)
            m_list.m_episodes = m_list.m_seasonEpisodePager.stateFor(seasonId).items;
    });
    // Detached, so the load that has just finished does not wait for its neighbours.
    if (selected)
        m_screen.startDetached(prefetchAdjacentSeasonEpisodePages(index), "TV adjacent season episode prefetch failed");
}

QCoro::Task<void> MediaDetailEpisodePaging::loadMoreSeasonEpisodes()
{
    // Offline seasons are loaded whole, so there is nothing to page. The index is checked because
    // it can point outside the list, for example when there are no seasons.
    if (m_screen.isOffline() || m_list.m_selectedSeasonIndex < 0
        || m_list.m_selectedSeasonIndex >= m_list.m_seasons.size())
        co_return;
    const LifeGuard::Token self = m_life.token();
    const int index = m_list.m_selectedSeasonIndex;
    const MediaItem season = m_list.m_seasons.at(index);
    const QString seasonId = season.id();
    const EpisodeListState state = m_list.m_seasonEpisodePager.stateFor(seasonId);
    // The next page starts after what is loaded: with 40 episodes held, the request goes out with
    // offset 40. The same value goes to completeMoreLoad, which tells the pager where the page
    // belongs.
    const int offset = int(state.items.size());
    // The order matters: beginMoreLoad is called only when there is more to fetch. Were it called
    // first, the return for a complete list would leave a load begun that is not ended.
    if (!state.hasMore() || !m_list.m_seasonEpisodePager.beginMoreLoad(seasonId))
        co_return;
    // Uses the current generation and does not begin one, since a further page belongs to the list
    // being shown. When another first page starts, this token dies and the page is dropped.
    const LifeGuard::Token generation = m_episodeLoads.current();
    if (m_list.isSelectedSeason(index, seasonId))
        m_list.update([&] { m_list.m_seasonEpisodePager.markMoreLoading(seasonId); });
    try {
        const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();
        if (!client)
            throw StateError(QStringLiteral("No client for the season's server"));
        LibraryPage<MediaItem> page = co_await fetchSeasonEpisodePage(*client, season, m_screen.metadata(), offset);
        if (self.alive() && m_screen.isMounted() && generation.alive()) {
            m_list.update([&] {
                m_list.m_seasonEpisodePager.completeMoreLoad(seasonId, page.items, offset, page.totalCount);
                if (m_list.isSelectedSeason(index, seasonId))
                    m_list.m_episodes = m_list.m_seasonEpisodePager.stateFor(seasonId).items;
            });
        }
    } catch (...) {
        appLogger(lcMediaDetail())
                .warning(QStringLiteral("Season episodes page load failed"), errorText(std::current_exception()));
        if (self.alive() && m_screen.isMounted() && generation.alive() && m_list.isSelectedSeason(index, seasonId))
            m_list.update([&] { m_list.m_seasonEpisodePager.failMoreLoad(seasonId); });
    }
    if (self.alive())
        m_list.m_seasonEpisodePager.endMoreLoad(seasonId);
}

QCoro::Task<void> MediaDetailEpisodePaging::prefetchAdjacentSeasonEpisodePages(int index)
{
    // Neighbours are fetched ahead only on a TV, online, and while seasons are shown one at a
    // time; in a flattened list the per-season pages are not what is shown.
    if (!m_screen.environment().isTv() || m_screen.isOffline() || m_list.m_showEpisodesDirectly
        || m_list.m_seasons.isEmpty())
        co_return;
    // Each side is checked against the ends of the list: of three seasons, index 0 prefetches only
    // 1, index 1 prefetches 0 and 2, and index 2 prefetches only 1.
    if (index - 1 >= 0)
        m_screen.startDetached(prefetchSeasonEpisodeFirstPage(index - 1), "TV adjacent season episode prefetch failed");
    if (index + 1 < m_list.m_seasons.size())
        m_screen.startDetached(prefetchSeasonEpisodeFirstPage(index + 1), "TV adjacent season episode prefetch failed");
}

QCoro::Task<void> MediaDetailEpisodePaging::prefetchSeasonEpisodeFirstPage(int index)
{
    if (index < 0 || index >= m_list.m_seasons.size())
        co_return;
    const MediaItem season = m_list.m_seasons.at(index);
    const QString seasonId = season.id();
    // A season the pager already knows is left alone. hasState is tested first, so that
    // beginFirstPageLoad is not called for a season that is then skipped without its matching end
    // call.
    if (m_list.m_seasonEpisodePager.hasState(seasonId) || !m_list.m_seasonEpisodePager.beginFirstPageLoad(seasonId))
        co_return;
    const LifeGuard::Token self = m_life.token();
    try {
        const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();
        if (client) {
            LibraryPage<MediaItem> page = co_await fetchSeasonEpisodePage(*client, season, m_screen.metadata(), 0);
            // The seasons may have been reloaded during the request, so the index must still lead
            // to the same id; otherwise the page is dropped. No generation is checked, because a
            // prefetch has to survive the user choosing another season.
            if (self.alive() && m_screen.isMounted() && !m_list.m_showEpisodesDirectly
                && index < m_list.m_seasons.size() && m_list.m_seasons.at(index).id() == seasonId) {
                const bool selected = m_list.isSelectedSeason(index, seasonId);
                m_list.update([&] {
                    // Another load may have filled the season in the meantime, and its result
                    // stays. A state still in its first load with no items does not count as
                    // filled, so this page is stored; a state that has finished loading, even with
                    // no items, is kept.
                    const EpisodeListState now = m_list.m_seasonEpisodePager.stateFor(seasonId);
                    const bool settledMeanwhile = m_list.m_seasonEpisodePager.hasState(seasonId)
                            && (!now.isInitialLoading || !now.items.isEmpty());
                    if (!settledMeanwhile)
                        m_list.m_seasonEpisodePager.completeFirstPage(seasonId, page.items, page.totalCount);
                    if (selected)
                        m_list.m_episodes = m_list.m_seasonEpisodePager.stateFor(seasonId).items;
                });
                // The user moved to this season while it was being prefetched, so the prefetch
                // goes on from here with the seasons next to it.
                if (selected)
                    m_screen.startDetached(prefetchAdjacentSeasonEpisodePages(index),
                                           "TV adjacent season episode prefetch failed");
            }
        }
    } catch (...) {
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("TV adjacent season episode prefetch failed"),
                       errorText(std::current_exception()));
        // A failed prefetch matters to the page only if the user has chosen that season by now;
        // otherwise it just leaves a debug line.
        if (self.alive() && m_screen.isMounted() && m_list.isSelectedSeason(index, seasonId))
            m_list.update([&] { m_list.m_seasonEpisodePager.failFirstPage(seasonId); });
    }
    if (self.alive())
        m_list.m_seasonEpisodePager.endFirstPageLoad(seasonId);
}

// ---- the flattened list ----

std::optional<MediaItem> MediaDetailEpisodePaging::flattenedSeasonForDirectEpisodePaging() const
{
    const MediaItem item = m_screen.metadata();
    // Tells whether a flat list can be paged as one real season. The kind is checked as well as
    // the count, because a single child need not be a season. A flattened show with no season or
    // with several gets none, which makes fetchFlattenedEpisodePage page through all playable
    // descendants.
    const bool singleSeason = m_list.m_seasons.size() == 1 && m_list.m_seasons.first().isSeason();
    if (item.isSeason()) {
        if (singleSeason)
            return m_list.m_seasons.first();
        return item;
    }
    if (!m_list.m_showEpisodesDirectly)
        return std::nullopt;
    if (singleSeason)
        return m_list.m_seasons.first();
    return std::nullopt;
}

std::optional<QString> MediaDetailEpisodePaging::seriesIdForSeason(const MediaItem &season) const
{
    // A show on the screen is the series itself. Otherwise the first id that is not empty wins, in
    // the order season's grandparent, season's parent, item's grandparent, item's parent; with
    // none of them the caller pages the season's children instead.
    const MediaItem item = m_screen.metadata();
    if (item.isShow())
        return item.id();
    return firstNonEmpty(firstNonEmpty(firstNonEmpty(season.grandparentId(), season.parentId()), item.grandparentId()),
                         item.parentId());
}

QCoro::Task<LibraryPage<MediaItem>>
MediaDetailEpisodePaging::fetchFlattenedEpisodePage(std::shared_ptr<MediaServerClient> client, QString serverId,
                                                    int offset)
{
    // Decided anew for each page, from the current seasons and flags. Pages of one list fit
    // together only while those stay the same, which is why a seasons load that flattens starts
    // over at offset 0.
    const std::optional<MediaItem> season = flattenedSeasonForDirectEpisodePaging();
    LibraryPage<MediaItem> page;
    if (!season) {
        LibraryPage<MediaItem> fetched = co_await m_life.guard(
                client->fetchPlayableDescendantsPage(m_screen.metadata().id(), kSeasonEpisodePageSize, offset));
        page = std::move(fetched);
        page.items = enrichPlayableEpisodes(page.items, serverId);
        co_return page;
    }
    const std::optional<QString> seriesId = seriesIdForSeason(*season);
    if (seriesId) {
        LibraryPage<MediaItem> fetched = co_await m_life.guard(
                client->fetchSeasonEpisodesPage(*seriesId, season->id(), kSeasonEpisodePageSize, offset));
        page = std::move(fetched);
    } else {
        LibraryPage<MediaItem> fetched =
                co_await m_life.guard(client->fetchChildrenPage(season->id(), kSeasonEpisodePageSize, offset));
        page = std::move(fetched);
    }
    // Only the items are replaced. The total stays as the server gave it, since it decides whether
    // more pages are asked for.
    page.items = enrichDirectSeasonEpisodes(page.items, *season, serverId);
    co_return page;
}

QCoro::Task<void> MediaDetailEpisodePaging::fetchAllEpisodes()
{
    const LifeGuard::Token self = m_life.token();
    // Begun before the early return below, so that even a call that ends with an empty list
    // retires the loads started earlier.
    const LifeGuard::Token generation = m_episodeLoads.begin();
    const std::optional<QString> serverId = m_screen.screenServerId();
    const std::shared_ptr<MediaServerClient> client = m_screen.clientForServer(serverId);
    // With no seasons or no client there is nothing to ask for. The list is marked as settled, so
    // the page can show it as empty and not as loading.
    if (m_list.m_seasons.isEmpty() || !client) {
        m_list.update([this] {
            m_list.m_allEpisodesState = EpisodeListState::empty();
            m_list.m_episodes.clear();
            m_list.m_episodesSettled = true;
        });
        co_return;
    }
    // The old rows go away before the request starts, so a refresh shows the loading state and not
    // the former list.
    m_list.update([this] {
        m_list.m_allEpisodesState = EpisodeListState::empty().startInitialLoad();
        m_list.m_episodes.clear();
        m_list.m_episodesSettled = false;
    });
    try {
        LibraryPage<MediaItem> page = co_await fetchFlattenedEpisodePage(client, *serverId, 0);
        // A newer load has taken over the state by now, so an old answer is dropped without
        // marking anything as settled.
        if (!self.alive() || !m_screen.isMounted() || !generation.alive())
            co_return;
        m_list.update([&] {
            m_list.m_allEpisodesState = m_list.m_allEpisodesState.completeInitialLoad(page.items, page.totalCount);
            m_list.m_episodes = m_list.m_allEpisodesState.items;
            m_list.m_episodesSettled = true;
        });
    } catch (...) {
        appLogger(lcMediaDetail())
                .warning(QStringLiteral("Failed to load episodes for all seasons"),
                         errorText(std::current_exception()));
        if (self.alive() && m_screen.isMounted() && generation.alive()) {
            m_list.update([this] {
                m_list.m_allEpisodesState = m_list.m_allEpisodesState.failInitialLoad();
                m_list.m_episodesSettled = true;
            });
        }
    }
}

QCoro::Task<void> MediaDetailEpisodePaging::loadMoreAllEpisodes()
{
    // isLoadingMore keeps repeated calls, such as those from scrolling, from asking for the same
    // offset twice. It is set below before the first await, so a second call already sees it.
    if (m_screen.isOffline() || !m_list.m_allEpisodesState.hasMore() || m_list.m_allEpisodesState.isLoadingMore)
        co_return;
    const std::optional<QString> serverId = m_screen.screenServerId();
    const std::shared_ptr<MediaServerClient> client = m_screen.clientForServer(serverId);
    if (!client)
        co_return;
    const LifeGuard::Token self = m_life.token();
    const LifeGuard::Token generation = m_episodeLoads.current();
    const int offset = int(m_list.m_allEpisodesState.items.size());
    m_list.update([this] { m_list.m_allEpisodesState = m_list.m_allEpisodesState.startLoadMore(); });
    try {
        LibraryPage<MediaItem> page = co_await fetchFlattenedEpisodePage(client, *serverId, offset);
        if (!self.alive() || !m_screen.isMounted() || !generation.alive())
            co_return;
        m_list.update([&] {
            m_list.m_allEpisodesState = m_list.m_allEpisodesState.completeLoadMore(offset, page.items, page.totalCount);
            m_list.m_episodes = m_list.m_allEpisodesState.items;
        });
    } catch (...) {
        appLogger(lcMediaDetail())
                .warning(QStringLiteral("Failed to load more episodes"), errorText(std::current_exception()));
        // Only the paging state changes on failure. m_episodes is left as it is, so the rows
        // loaded so far stay on the page.
        if (self.alive() && m_screen.isMounted() && generation.alive())
            m_list.update([this] { m_list.m_allEpisodesState = m_list.m_allEpisodesState.failLoadMore(); });
    }
}

QCoro::Task<void> MediaDetailEpisodePaging::refreshCurrentEpisodes()
{
    if (m_list.m_showEpisodesDirectly) {
        co_await m_life.guard(fetchAllEpisodes());
    } else if (!m_list.m_seasons.isEmpty() && m_list.m_selectedSeasonIndex < m_list.m_seasons.size()) {
        // The reset has to come first: with the old state in place fetchSeasonEpisodes would find
        // a finished page and show it again without asking the server.
        m_list.m_seasonEpisodePager.resetSeason(m_list.m_seasons.at(m_list.m_selectedSeasonIndex).id());
        co_await m_life.guard(fetchSeasonEpisodes(m_list.m_selectedSeasonIndex));
    }
}

QCoro::Task<void> MediaDetailEpisodePaging::loadMoreEpisodeList()
{
    // Two awaits, not one over a conditional: GCC 12 destroys the task a
    // conditional expression makes inside co_await twice.
    if (m_list.isFlattenEpisodeList())
        co_await m_life.guard(loadMoreAllEpisodes());
    else
        co_await m_life.guard(loadMoreSeasonEpisodes());
}

// ---- enrichment ----

QList<MediaItem> MediaDetailEpisodePaging::enrichPlayableEpisodes(const QList<MediaItem> &items,
                                                                  const QString &serverId) const
{
    // Fills gaps in the episodes from the item on the screen. Ids and titles an episode brings
    // itself are kept, while the server id is always overwritten and the item's server name is
    // preferred. On a season screen the show is the season's grandparent, or its parent when that
    // is empty; on a show screen no season id is filled in, as the episodes may come from several
    // seasons.
    const MediaItem item = m_screen.metadata();
    std::optional<QString> seasonId;
    std::optional<QString> showId;
    std::optional<QString> showTitle;
    if (item.isSeason()) {
        seasonId = item.id();
        showId = firstNonEmpty(item.grandparentId(), item.parentId());
        showTitle = firstNonEmpty(item.grandparentTitle(), item.parentTitle());
    } else if (item.isShow()) {
        showId = item.id();
        showTitle = item.title();
    }
    QList<MediaItem> result;
    result.reserve(items.size());
    for (const MediaItem &episode : items) {
        result << MediaDetailItem::withFallbackLibrary(
                episode.copyWith({.parentId = firstNonEmpty(episode.parentId(), seasonId),
                                  .grandparentId = firstNonEmpty(episode.grandparentId(), showId),
                                  .grandparentTitle = firstNonEmpty(episode.grandparentTitle(), showTitle),
                                  .serverId = serverId,
                                  .serverName = firstNonEmpty(item.serverName(), episode.serverName())}),
                item);
    }
    return result;
}

QList<MediaItem> MediaDetailEpisodePaging::enrichDirectSeasonEpisodes(const QList<MediaItem> &items,
                                                                      const MediaItem &season,
                                                                      const QString &serverId) const
{
    const MediaItem item = m_screen.metadata();
    // With a show on the screen, both the season and the show are known, and
    // normalizeSeasonEpisodes gets them directly.
    if (item.isShow())
        return normalizeSeasonEpisodes(items, season, item);
    QList<MediaItem> result;
    // Two passes: the screen's item fills gaps first, then the season fills what is still empty.
    // Values from the first pass therefore win over those of the season.
    for (const MediaItem &episode : enrichPlayableEpisodes(items, serverId)) {
        // Tests whether a number is present, not whether it is other than zero, so an episode of
        // season 0 keeps its 0 and only a missing number is taken from the season.
        std::optional<int> parentIndex = episode.parentIndex() ? episode.parentIndex() : season.index();
        result << MediaDetailItem::withFallbackLibrary(
                episode.copyWith(
                        {.parentId = firstNonEmpty(episode.parentId(), season.id()),
                         .parentTitle = firstNonEmpty(episode.parentTitle(), season.title()),
                         .parentIndex = parentIndex,
                         .grandparentId = firstNonEmpty(episode.grandparentId(),
                                                        firstNonEmpty(season.grandparentId(), season.parentId())),
                         .grandparentTitle =
                                 firstNonEmpty(episode.grandparentTitle(),
                                               firstNonEmpty(season.grandparentTitle(), season.parentTitle()))}),
                season);
    }
    return result;
}

// ---- offline ----

QCoro::Task<QList<MediaItem>> MediaDetailEpisodePaging::downloadedEpisodesForSeason(QString showId,
                                                                                    std::optional<int> seasonNumber)
{
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    if (!downloads)
        co_return QList<MediaItem>();
    // The lookup covers the whole show, and the season is picked out below.
    QList<MediaItem> all = co_await m_life.guard(downloads->getDownloadedEpisodesForShow(showId));
    QList<MediaItem> result;
    for (const MediaItem &episode : std::as_const(all)) {
        // A missing number counts as 0 on both sides, so episodes without a season number belong
        // to season 0, the same rule by which loadSeasonsFromDownloads groups them.
        if (episode.parentIndex().value_or(0) == seasonNumber.value_or(0))
            result << episode;
    }
    sortByIndex(result);
    co_return result;
}

QCoro::Task<void> MediaDetailEpisodePaging::loadSeasonsFromDownloads()
{
    const LifeGuard::Token self = m_life.token();
    Promise<> done;
    m_seasonsLoadCompleter = done;
    m_list.update([this] { m_list.m_isLoadingSeasons = true; });
    const MediaItem show = m_screen.metadata();
    QList<MediaItem> downloaded;
    if (DownloadProviderActions *downloads = m_screen.environment().downloads()) {
        downloaded = co_await downloads->getDownloadedEpisodesForShow(show.id());
    }
    if (!self.alive() || !m_screen.isMounted())
        co_return;
    // Seasons are built from the episodes that were downloaded, grouped by season number. Numbers
    // 1, 1 and none give group 0 with one episode and group 1 with two. A group comes into being
    // with its first episode, so episodes.first() below has something to return.
    std::map<int, QList<MediaItem>> groups;
    for (const MediaItem &episode : std::as_const(downloaded))
        groups[episode.parentIndex().value_or(0)] << episode;

    QList<MediaItem> seasons;
    QList<std::pair<QString, QList<MediaItem>>> pages;
    for (auto &[number, episodes] : groups) {
        const MediaItem &first = episodes.first();
        const QString key = offlineSeasonKey(first.parentId(), number);
        std::optional<MediaItem> stored;
        // Stored metadata for the season is looked up only when both the server id and the season
        // id are known. Without a result, the season is put together from what its first episode
        // says about its parents.
        if (nonEmpty(show.serverId()) && nonEmpty(first.parentId())) {
            stored = co_await m_screen.environment().lookupOfflineMetadata(*show.serverId(), *first.parentId());
            if (!self.alive() || !m_screen.isMounted())
                co_return;
        }
        MediaItem season = stored
                ? MediaDetailItem::withFallbackLibrary(
                        stored->copyWith(
                                {.leafCount = stored->leafCount() ? *stored->leafCount() : int(episodes.size()),
                                 .serverId = show.serverId(),
                                 .serverName = firstNonEmpty(show.serverName(), stored->serverName())}),
                        show)
                : MediaItem::create(
                        show.backend(), key, MediaKind::season,
                        {.title = nonEmpty(first.parentTitle())
                                 ? *first.parentTitle()
                                 : m_screen.environment().texts().common()->seasonNumber({.number = number}),
                         .parentId = first.grandparentId(),
                         .index = number,
                         .thumbPath = first.parentThumbPath(),
                         .leafCount = int(episodes.size()),
                         .libraryId = firstNonEmpty(first.libraryId(), show.libraryId()),
                         .libraryTitle = firstNonEmpty(first.libraryTitle(), show.libraryTitle()),
                         .serverId = show.serverId(),
                         .serverName = show.serverName()});
        // A stored season can come without an id. It has to get one before the page is recorded
        // below, because the pager finds the episodes by the id the season carries in m_seasons.
        if (season.id().isEmpty())
            season = season.copyWith({.id = key});
        seasons << season;
        // Sorted only now, because first refers to the front of this list and would name another
        // episode after the sort.
        sortByIndex(episodes);
        pages << std::pair{season.id(), episodes};
    }
    // A stored season may carry another index than its group number, so the order of the map is
    // not enough. The pages are matched by id and are not affected by the sort.
    sortByIndex(seasons);
    // The pager is filled before any season is fetched, so fetchSeasonEpisodes below finds
    // finished pages and does not read the downloads again. The total is the number of episodes
    // held, so no further page is expected.
    for (const auto &[id, episodes] : std::as_const(pages))
        m_list.m_seasonEpisodePager.completeFirstPage(id, episodes, int(episodes.size()));
    const int chosen = findOnDeckSeasonIndex(seasons);
    m_list.update([&] {
        m_list.m_seasons = seasons;
        m_list.m_isLoadingSeasons = false;
        m_list.m_seasonsSettled = true;
        m_list.m_selectedSeasonIndex = chosen;
    });
    // This is what puts the chosen season's rows into m_episodes; the update above sets only the
    // seasons and the selection.
    if (!m_list.m_seasons.isEmpty())
        co_await self.guard(fetchSeasonEpisodes(chosen));
    done.setValue();
}

QCoro::Task<void> MediaDetailEpisodePaging::loadEpisodesFromDownloads()
{
    const LifeGuard::Token self = m_life.token();
    // The item on this screen is a season, so its parent is the show whose downloads are searched.
    const MediaItem season = m_screen.metadata();
    QList<MediaItem> episodes =
            co_await downloadedEpisodesForSeason(season.parentId().value_or(QString()), season.index());
    if (!self.alive() || !m_screen.isMounted())
        co_return;
    m_list.update([&] {
        // The downloads come in one piece, so the state goes from empty to complete in one step,
        // with the total equal to the count and nothing left to page.
        m_list.m_allEpisodesState = EpisodeListState::empty().completeInitialLoad(episodes, int(episodes.size()));
        m_list.m_episodes = m_list.m_allEpisodesState.items;
        m_list.m_episodesSettled = true;
    });
}

QCoro::Task<void> MediaDetailEpisodePaging::loadOfflineOnDeckEpisode()
{
    const LifeGuard::Token self = m_life.token();
    std::optional<MediaItem> next =
            co_await m_screen.environment().nextUnwatchedOfflineEpisode(m_screen.metadata().id());
    if (!self.alive() || !m_screen.isMounted())
        co_return;
    // Set even when there is none, which clears an earlier on-deck episode.
    // ensureFallbackOnDeckEpisode differs in this: it leaves an existing one alone.
    m_screen.item()->setOnDeckEpisode(next);
    if (next) {
        // Season 2, episode 5 is logged as "S2E5", and missing numbers as 0. The title is filled
        // in last, so a title that itself contains "%1" is not taken for a placeholder by a later
        // arg call.
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Offline OnDeck: S%1E%2 - %3")
                               .arg(next->parentIndex().value_or(0))
                               .arg(next->index().value_or(0))
                               .arg(next->displayTitle()));
    }
}

} // namespace zorvan
