/*
 * Builds the rail's hubs from the detail screen's item, seasons, episodes, cast, extras and
 * related hubs, and turns the rail's callbacks into calls on the host. The hub key ties the two
 * halves together: tvDetailHubs writes it, and the callbacks read it back to tell a season, the
 * flat episode list and the cast apart. A build passes through prepareBuild, which measures the
 * rail, schedules the reveal once the data has settled and keeps the reserve from shrinking below
 * the revealed height. The focused episode is shared state: rail focus sets it, the action row
 * clears it, and the foreground texts are computed from it on each read.
 */
#include "app/screens/media_detail/tv_detail_page.h"

#include "app/focus/frame_scheduler.h"
#include "app/i18n/translations.h"
#include "app/screens/media_detail/detail_sections.h"
#include "app/screens/media_detail/media_detail_host.h"
#include "app/screens/media_detail/tv_detail_foreground.h"
#include "app/utils/json.h"
#include "app/utils/layout_constants.h"
#include "app/widgets/hubs/tv_browse_rail_layout.h"
#include "app/widgets/media_parts/media_rating_badge.h"

#include <QPointer>
#include <QRectF>

#include <algorithm>

namespace zorvan {

namespace {

// `size` is passed apart from the items because a hub may hold only the pages loaded so far, or
// none, while its full count is already known.
MediaHub makeHub(const QString &id, const QString &title, const QString &type, QList<MediaItem> items, int size)
{
    MediaHub hub;
    hub.hubKey = id;
    hub.title = title;
    hub.type = type;
    hub.items = std::move(items);
    hub.size = size;
    return hub;
}

// A title that is present but empty counts as missing, so the tab falls through to the subtitle
// and then to the display title.
QString seasonHubTitle(const MediaItem &season)
{
    if (season.title() && !season.title()->isEmpty())
        return *season.title();
    if (const auto subtitle = season.displaySubtitle(); subtitle && !subtitle->isEmpty())
        return *subtitle;
    return season.displayTitle();
}

// A finished "false" task for the activation lambda in railInputs. It lets that lambda stay a
// plain function: if it were a coroutine itself, its captures would live in the closure object and
// not in the coroutine's frame.
QCoro::Task<bool> notHandled()
{
    co_return false;
}

// Compares ids only. The emptiness test has to come first, as last() must not be called on an
// empty list.
bool isLastById(const QList<MediaItem> &items, const MediaItem &item)
{
    return !items.isEmpty() && items.last().id() == item.id();
}

} // namespace

// The host, the sections and the scheduler are held by reference and not owned, so they must
// outlive this object.
TvDetailPageState::TvDetailPageState(MediaDetailHost &host, MediaDetailSections &sections, FrameScheduler &frames,
                                     QObject *parent)
    : QObject(parent), m_host(host), m_sections(sections), m_frames(frames)
{}

TvDetailPageState::~TvDetailPageState() = default;

// ---- hubs ----

std::optional<MediaItem> TvDetailPageState::actorItem(const MediaItem &item, const MediaRole &role, int position)
{
    if (role.tag.trimmed().isEmpty())
        return std::nullopt;
    const QString personId = role.id ? role.id->trimmed() : QString();
    Json raw = Json::object();
    if (!personId.isEmpty())
        raw[actorPersonIdKey.toStdString()] = personId.toStdString();
    // The card's id comes from the person when known, else from the place in the cast list: for
    // item "42", person "7" gives "42_actor_7", and a role without a person id at position 3 gives
    // "42_actor_3".
    const QString id =
            item.id() + QStringLiteral("_actor_") + (personId.isEmpty() ? QString::number(position) : personId);
    // The role travels inside an ordinary media item so that the rail can show it.
    // handleRailItemActivated reads the same fields and the raw person id back, so the two must
    // change together.
    return MediaItem::create(item.backend(), id, MediaKind::unknown,
                             {.title = role.tag,
                              .parentTitle = role.role,
                              .thumbPath = role.thumbPath,
                              .serverId = item.serverId(),
                              .serverName = item.serverName(),
                              .raw = SharedJson(std::move(raw))});
}

QList<MediaItem> TvDetailPageState::actorItems(const MediaItem &item)
{
    QList<MediaItem> actors;
    if (!item.roles())
        return actors;
    const QList<MediaRole> &roles = *item.roles();
    // The position counts skipped roles too: if the second of three roles has a blank tag, the
    // third still gets position 2.
    for (int i = 0; i < roles.size(); ++i) {
        if (auto actor = actorItem(item, roles[i], i))
            actors << *actor;
    }
    return actors;
}

QList<MediaHub> TvDetailPageState::tvDetailHubs(const i18n::Translations &texts) const
{
    QList<MediaHub> hubs;
    const MediaItem item = m_host.detailItem();
    const QList<MediaItem> seasons = m_host.seasons();
    const QList<MediaItem> episodes = m_host.episodes();
    const bool seasonTabs = item.isShow() && !m_host.showEpisodesDirectly();
    const QString episodeType = QStringLiteral("episode");
    // The branches exclude one another and their order matters: a failed season load gives the
    // error hub even if seasons or episodes are at hand, and the flat episode hub is reached only
    // when there are no season tabs to show.
    if (seasonTabs && m_host.seasonsLoadFailed()) {
        hubs << makeHub(seasonsErrorHubId, texts.libraries()->groupings()->seasons(), episodeType, {}, 0);
    } else if (seasonTabs && !seasons.isEmpty()) {
        const int selected = m_host.selectedSeasonIndex();
        for (int i = 0; i < seasons.size(); ++i) {
            const MediaItem &season = seasons[i];
            const PagedMediaListState<MediaItem> state = m_host.seasonPageState(season.id());
            // The selected season shows the host's current episode list; the others show whatever
            // their page state already holds, which may be nothing.
            QList<MediaItem> items = i == selected ? episodes : state.items;
            int size = state.totalCount;
            // The page total is used only while it exceeds what is loaded. With 20 items of 50 the
            // size is 50; with 20 of 20 and a leaf count of 24 it is 24; with nothing loaded and a
            // total of 0 it is the leaf count, or 0 without one.
            if (items.size() >= size)
                size = season.leafCount().value_or(int(items.size()));
            hubs << makeHub(seasonHubPrefix + QString::number(i), seasonHubTitle(season), episodeType, std::move(items),
                            size);
        }
    } else if (!episodes.isEmpty()) {
        // A total that is smaller than the loaded list is raised to the list's length.
        const int size = std::max(m_host.allEpisodesState().totalCount, int(episodes.size()));
        hubs << makeHub(episodesHubId, texts.libraries()->groupings()->episodes(), episodeType, episodes, size);
    } else if ((item.isShow() && m_host.showEpisodesDirectly()) || item.isSeason()) {
        const auto state = m_host.allEpisodesState();
        // An empty hub is added only while there is a loading or error state for trailingState to
        // report. A list that settled empty gets no hub.
        if (state.isInitialLoading || state.initialLoadFailed || state.pageLoadFailed)
            hubs << makeHub(episodesHubId, texts.libraries()->groupings()->episodes(), episodeType, {}, 0);
    }
    const QList<MediaItem> actors = actorItems(item);
    if (!actors.isEmpty())
        hubs << makeHub(actorsHubId, texts.discover()->cast(), QStringLiteral("person"), actors, int(actors.size()));
    if (m_sections.hasExtras()) {
        const QList<MediaItem> &extras = *m_sections.extras();
        hubs << makeHub(extrasHubId, texts.discover()->extras(), QStringLiteral("clip"), extras, int(extras.size()));
    }
    for (const MediaHub &related : m_sections.relatedHubs()) {
        if (!related.items.isEmpty())
            hubs << related;
    }
    return hubs;
}

// The ids answered here must be those tvDetailHubs gives the same hubs, or the rail has nothing to
// match the initial focus against.
std::optional<QString> TvDetailPageState::initialHubId() const
{
    const MediaItem item = m_host.detailItem();
    if (item.isShow() && !m_host.showEpisodesDirectly() && !m_host.seasons().isEmpty())
        return seasonHubPrefix + QString::number(m_host.selectedSeasonIndex());
    if ((item.isShow() && m_host.showEpisodesDirectly()) || item.isSeason())
        return episodesHubId;
    return std::nullopt;
}

std::optional<QString> TvDetailPageState::initialItemId() const
{
    // An episode the screen was opened for wins over the on-deck one, which is considered for
    // shows only.
    if (const auto initial = m_host.initialEpisodeId())
        return initial;
    if (m_host.detailItem().isShow()) {
        if (const auto onDeck = m_host.onDeckEpisode())
            return onDeck->id();
    }
    return std::nullopt;
}

bool TvDetailPageState::isEpisodeHub(const MediaHub &hub)
{
    // The error hub is not caught by the prefix test: "detail_seasons_error" has an "s" where
    // "detail_season_" has its last underscore.
    return hub.hubKey.startsWith(seasonHubPrefix) || hub.hubKey == episodesHubId;
}

std::optional<int> TvDetailPageState::seasonIndexOf(const MediaHub &hub) const
{
    if (!hub.hubKey.startsWith(seasonHubPrefix))
        return std::nullopt;
    bool ok = false;
    const int index = hub.hubKey.mid(seasonHubPrefix.size()).toInt(&ok);
    // For "detail_season_2" the index is 2, accepted only with three or more seasons. Callers use
    // the result in seasons().at() without another check, so the range test must stay.
    if (!ok || index < 0 || index >= m_host.seasons().size())
        return std::nullopt;
    return index;
}

bool TvDetailPageState::isSelectedSeasonHub(const MediaHub &hub) const
{
    const auto index = seasonIndexOf(hub);
    return index && *index == m_host.selectedSeasonIndex();
}

TvRailTrailing TvDetailPageState::trailingState(const MediaHub &hub) const
{
    if (hub.hubKey == seasonsErrorHubId)
        return TvRailTrailing::error;
    auto fromState = [](const PagedMediaListState<MediaItem> &state) {
        // Failure is tested before loading, so the error state wins when flags of both kinds are
        // set.
        if (state.initialLoadFailed || state.pageLoadFailed)
            return TvRailTrailing::error;
        if (state.isInitialLoading || state.isLoadingMore)
            return TvRailTrailing::loading;
        return TvRailTrailing::none;
    };
    if (hub.hubKey == episodesHubId)
        return fromState(m_host.allEpisodesState());
    if (hub.hubKey.startsWith(seasonHubPrefix)) {
        if (!isSelectedSeasonHub(hub))
            return TvRailTrailing::none;
        // The index is within the list here, because isSelectedSeasonHub is true only for a hub
        // whose index passed the range check.
        return fromState(m_host.seasonPageState(m_host.seasons().at(m_host.selectedSeasonIndex()).id()));
    }
    return hub.more ? TvRailTrailing::viewAll : TvRailTrailing::none;
}

EpisodePosterMode TvDetailPageState::posterModeForHub(const MediaHub &hub, EpisodePosterMode setting)
{
    return isEpisodeHub(hub) ? EpisodePosterMode::episodeThumbnail : setting;
}

double TvDetailPageState::widePosterScaleForHub(const MediaHub &hub)
{
    return isEpisodeHub(hub) || hub.hubKey == extrasHubId ? 0.8 : 1.0;
}

IconGlyph TvDetailPageState::hubIcon(const MediaHub &hub, int)
{
    if (hub.hubKey == seasonsErrorHubId)
        return IconGlyph{0xF8B6};
    if (isEpisodeHub(hub))
        return icons::tv;
    if (hub.hubKey == extrasHubId)
        return IconGlyph{0xE8DA};
    if (hub.hubKey == actorsHubId)
        return IconGlyph{0xEA21};
    return MediaDetailSections::relatedHubIcon(hub);
}

// ---- rail callbacks ----

void TvDetailPageState::setFocusedEpisode(std::optional<MediaItem> episode)
{
    // This has to be worked out before the move below empties `episode`. Two episodes are the same
    // when their global keys match, and two empty values are the same as well.
    const bool same = episode.has_value() == m_focusedEpisode.has_value()
            && (!episode || episode->globalKey() == m_focusedEpisode->globalKey());
    // Stored even when the key is unchanged, so newer data for the same episode replaces the old
    // copy, though no signal is sent for it.
    m_focusedEpisode = std::move(episode);
    if (!same) {
        Q_EMIT focusedEpisodeChanged();
        Q_EMIT foregroundChanged();
    }
}

void TvDetailPageState::clearFocusedEpisode()
{
    setFocusedEpisode(std::nullopt);
}

void TvDetailPageState::handleFocusedRailItemChanged(const MediaHub &hub, const MediaItem &item)
{
    // While the action row has the focus, a report from the rail must not bring an episode back
    // into the panel.
    if (m_actionRowFocused || !isEpisodeHub(hub) || !item.isEpisode()) {
        clearFocusedEpisode();
        return;
    }
    // A repeated report for the same card ends here, so the paging check below runs once on
    // arrival at a card.
    if (m_focusedEpisode && m_focusedEpisode->id() == item.id())
        return;
    setFocusedEpisode(item);
    const QList<MediaItem> episodes = m_host.episodes();
    if (hub.hubKey == episodesHubId) {
        const auto state = m_host.allEpisodesState();
        // Reaching the last loaded episode asks for the next page. After a failure it does not,
        // which leaves the next attempt to retryHub.
        if (!state.initialLoadFailed && !state.pageLoadFailed && isLastById(episodes, item))
            m_host.loadMoreAllEpisodes();
    } else if (isSelectedSeasonHub(hub)) {
        const auto state = m_host.seasonPageState(m_host.seasons().at(m_host.selectedSeasonIndex()).id());
        if (!state.pageLoadFailed && isLastById(episodes, item))
            m_host.loadMoreSeasonEpisodes();
    }
}

void TvDetailPageState::handleHubChanged(const MediaHub &hub, int)
{
    if (!isEpisodeHub(hub)) {
        clearFocusedEpisode();
        return;
    }
    // No card of an empty hub can take the focus and replace the old episode, so the panel is
    // cleared here.
    if (hub.items.isEmpty())
        clearFocusedEpisode();
    const auto index = seasonIndexOf(hub);
    if (!index)
        return;
    const QList<MediaItem> seasons = m_host.seasons();
    const QString seasonId = seasons.at(*index).id();
    const auto entry = m_host.seasonPageState(seasonId);
    // The presence of a page state separates a season that loaded empty from one that was never
    // requested; the flags alone would look the same.
    const bool ready = m_host.hasSeasonPageState(seasonId) && !entry.isInitialLoading && !entry.initialLoadFailed;
    if (*index == m_host.selectedSeasonIndex()) {
        // For the season already selected, only one that has no page state and no episodes goes on
        // to load. A failed one stays as it is until it is retried, or returning to its tab would
        // start the request again.
        if (ready || !m_host.episodes().isEmpty() || entry.isInitialLoading || entry.initialLoadFailed)
            return;
    }
    if (ready)
        m_host.selectCachedSeason(*index);
    else
        m_host.selectSeasonAndLoad(*index);
    m_host.prefetchAdjacentSeasonEpisodePages(*index);
}

// The arguments are taken by value because a coroutine keeps reference parameters as references,
// which could dangle after a suspension. The result tells the rail whether the activation was
// dealt with.
QCoro::Task<bool> TvDetailPageState::handleRailItemActivated(MediaHub hub, MediaItem item)
{
    if (isEpisodeHub(hub) && item.isEpisode()) {
        m_host.playEpisode(item);
        co_return true;
    }
    if (hub.hubKey == actorsHubId) {
        QString personId;
        if (item.raw()) {
            const Json &raw = item.raw()->get();
            // When the raw value is not an object, the search yields end() and the person id stays
            // empty.
            const auto found = raw.is_object() ? raw.find(actorPersonIdKey.toStdString()) : raw.end();
            if (found != raw.end() && found->is_string())
                personId = QString::fromStdString(found->get<std::string>());
        }
        if (!personId.isEmpty()) {
            const MediaRole role{.id = personId,
                                 .tag = item.displayTitle(),
                                 .role = item.parentTitle(),
                                 .thumbPath = item.thumbPath()};
            m_host.openPerson(role);
        }
        co_return true;
    }
    co_return false;
}

void TvDetailPageState::retryHub(const MediaHub &hub)
{
    if (hub.hubKey == seasonsErrorHubId) {
        m_host.loadSeasons();
        return;
    }
    if (hub.hubKey == episodesHubId) {
        // An empty list means the first page is what is missing, so it is fetched from the start;
        // otherwise the load continues after the episodes already there. The season branch below
        // makes the same choice from its page state.
        if (m_host.episodes().isEmpty())
            m_host.fetchAllEpisodes();
        else
            m_host.loadMoreAllEpisodes();
        return;
    }
    const auto index = seasonIndexOf(hub);
    if (!index)
        return;
    if (!m_host.seasonPageState(m_host.seasons().at(*index).id()).items.isEmpty())
        m_host.loadMoreSeasonEpisodes();
    else
        m_host.fetchSeasonEpisodes(*index);
}

void TvDetailPageState::focusActionRow()
{
    // The flag is set before the focus moves, so a rail focus report that arrives during the move
    // already meets the check in handleFocusedRailItemChanged.
    setActionRowFocus(true);
    m_host.focusPlayButton();
}

void TvDetailPageState::setActionRowFocus(bool focused)
{
    if (m_actionRowFocused != focused) {
        m_actionRowFocused = focused;
        Q_EMIT actionRowFocusedChanged();
    }
    // Outside the change test on purpose of effect: gaining focus clears the episode even if the
    // flag was already set. Losing it restores nothing; the next rail focus report does.
    if (focused)
        clearFocusedEpisode();
}

// ---- reveal ----

bool TvDetailPageState::hasLoadedSupplementalSections() const
{
    const MediaItem item = m_host.detailItem();
    // Offline, or for anything but a movie or a show, the reveal does not wait for extras and
    // related hubs.
    if (m_host.isOffline() || !(item.isMovie() || item.isShow()))
        return true;
    return m_sections.extrasLoaded() && m_sections.relatedHubsLoaded();
}

bool TvDetailPageState::isReadyToReveal() const
{
    if (m_host.isLoadingMetadata() || !hasLoadedSupplementalSections())
        return false;
    const MediaItem item = m_host.detailItem();
    const auto flatReady = [&] { return m_host.episodesSettled() && !m_host.allEpisodesState().isInitialLoading; };
    if (item.isShow()) {
        const QList<MediaItem> seasons = m_host.seasons();
        // Seasons already in the list are enough even if the host has not marked them settled, but
        // not while a load is running. This also holds for shows that list their episodes
        // directly.
        if (m_host.isLoadingSeasons() || !(m_host.seasonsSettled() || !seasons.isEmpty()))
            return false;
        if (m_host.showEpisodesDirectly())
            return flatReady();
        if (seasons.isEmpty())
            return true;
        const int selected = m_host.selectedSeasonIndex();
        // An out-of-range selection keeps the page hidden, and the test guards the at() below.
        if (selected < 0 || selected >= seasons.size())
            return false;
        const QString id = seasons.at(selected).id();
        const auto state = m_host.seasonPageState(id);
        // A failed first load counts as ready, so that the page appears with its error instead of
        // staying hidden.
        if (state.initialLoadFailed)
            return true;
        // Not loading is not enough: without a page state the request has not begun, and revealing
        // now would fix the rail's height too early.
        if (!state.isInitialLoading)
            return m_host.hasSeasonPageState(id);
        return false;
    }
    if (item.isSeason())
        return flatReady();
    return true;
}

void TvDetailPageState::scheduleReveal(bool isMovie, double railHeight)
{
    // Runs before the early return so that builds between scheduling and the callback can still
    // raise the height: 300, then 340, then 320 leaves 340 pending.
    m_pendingRailHeight = std::max(m_pendingRailHeight.value_or(railHeight), railHeight);
    if (m_revealed || m_revealScheduled)
        return;
    m_revealScheduled = true;
    QPointer<TvDetailPageState> self(this);
    // Runs after the frame, when the page state may be gone or the screen unmounted, hence the two
    // checks. `isMovie` is the value from the call that scheduled it, while the height is read
    // from the pending maximum.
    m_frames.addPostFrameCallback([self, isMovie, railHeight] {
        if (!self || !self->m_host.isMounted())
            return;
        self->m_railHeight = self->m_pendingRailHeight.value_or(railHeight);
        self->m_revealScheduled = false;
        self->m_revealed = true;
        Q_EMIT self->revealedChanged();
        // The focus moves one frame later than the reveal, so the content has been through a frame
        // as revealed before the play button or the rail takes it.
        self->m_frames.addPostFrameCallback([self, isMovie] {
            if (!self || !self->m_host.isMounted())
                return;
            if (isMovie)
                self->m_host.focusPlayButton();
            else
                self->m_host.focusTvRail();
        });
        self->m_frames.scheduleFrame();
    });
    m_frames.scheduleFrame();
}

double TvDetailPageState::estimateBrowseRailHeight(QSizeF screen, const QList<MediaHub> &hubs,
                                                   const TvDetailRailSettings &settings)
{
    // These two choices must match the ones railInputs gives the rail. If they differed, the
    // reserve would be computed for cards of another size than those shown.
    const EpisodePosterModeForHub modeFor = [mode = settings.episodePosterMode](const MediaHub &hub) {
        return std::optional(posterModeForHub(hub, mode));
    };
    const WidePosterScaleForHub scaleFor = [](const MediaHub &hub) {
        return std::optional(widePosterScaleForHub(hub));
    };
    return TvBrowseRailLayout::estimateHeight(settings.density, settings.episodePosterMode, settings.fullCardLayout,
                                              hubs, screen, modeFor, scaleFor);
}

// With no hubs to measure, the height of a rail with one placeholder movie card is used, so the
// foreground keeps its place on a page without a rail.
double TvDetailPageState::estimateEmptyRailReserveHeight(QSizeF screen, const MediaItem &item,
                                                         const TvDetailRailSettings &settings)
{
    const double s = TvLayoutConstants::scaleForSize(screen);
    const double available = screen.width() - TvBrowseRailLayout::horizontalInsetForScale(s);
    if (available <= 0)
        return 0;
    MediaHub hub = makeHub(
            emptyRailReserveHubId, QString(), QStringLiteral("movie"),
            {MediaItem::create(item.backend(), QStringLiteral("detail_empty_rail_reserve_item"), MediaKind::movie)}, 1);
    const auto metrics = TvBrowseRailLayout::metricsForHub(settings.density, settings.episodePosterMode,
                                                           settings.fullCardLayout, hub, available, s, 1.0);
    // The fixed parts add up to 56 × s: with s = 1 and a rail height of 200 the reserve is 256.
    return 12 * s + 36 * s + metrics.railHeight + 8 * s;
}

double TvDetailPageState::estimateRailHeight(QSizeF screen, const QList<MediaHub> &hubs, const MediaItem &item,
                                             const TvDetailRailSettings &settings)
{
    const double hubsHeight = estimateBrowseRailHeight(screen, hubs, settings);
    if (hubsHeight > 0)
        return hubsHeight;
    return estimateEmptyRailReserveHeight(screen, item, settings);
}

// The order matters: the height is estimated before the reveal is scheduled with it, and the fixed
// height is applied last. Once revealed at 340, a later estimate of 300 still answers 340, while
// 360 answers 360.
double TvDetailPageState::prepareBuild(QSizeF screen, const QList<MediaHub> &hubs, const TvDetailRailSettings &settings)
{
    if (m_host.initialEpisodeId())
        m_host.maybeLoadMoreForInitialEpisode();
    const MediaItem item = m_host.detailItem();
    double reserve = estimateRailHeight(screen, hubs, item, settings);
    if (!m_revealed && isReadyToReveal())
        scheduleReveal(item.isMovie(), reserve);
    if (m_railHeight)
        reserve = std::max(reserve, *m_railHeight);
    setRailReserve(reserve);
    return reserve;
}

TvBrowseRailInputs TvDetailPageState::railInputs(const QList<MediaHub> &hubs, EpisodePosterMode setting)
{
    TvBrowseRailInputs in;
    in.hubs = hubs;
    // The rail may keep these callbacks longer than this object lives, so they hold a guarded
    // pointer and test it on each call.
    QPointer<TvDetailPageState> self(this);
    in.iconForHub = [](const MediaHub &hub, int index) { return hubIcon(hub, index); };
    in.trailingStateForHub = [self](const MediaHub &hub) -> std::optional<TvRailTrailing> {
        if (!self)
            return std::nullopt;
        return self->trailingState(hub);
    };
    in.onRetryHub = [self](const MediaHub &hub) {
        if (self)
            self->retryHub(hub);
    };
    in.onActiveHubChanged = [self](const MediaHub &hub, int index) {
        if (self)
            self->handleHubChanged(hub, index);
    };
    in.onFocusedItemChanged = [self](const MediaHub &hub, const MediaItem &item) {
        if (self)
            self->handleFocusedRailItemChanged(hub, item);
    };
    in.onItemActivated = [self](const MediaHub &hub, const MediaItem &item) -> QCoro::Task<bool> {
        if (!self)
            return notHandled();
        // The references are copied into the coroutine's value parameters at this call, so the
        // rail's hub and item need not outlive it.
        return self->handleRailItemActivated(hub, item);
    };
    in.onNavigateUp = [self] {
        if (self)
            self->focusActionRow();
    };
    in.onBack = [self] {
        if (self)
            self->m_host.popIfBackNotSuppressed();
    };
    in.onItemUpdated = [self](const MediaItem &item) {
        if (self)
            self->m_host.refreshItemInPlace(item);
    };
    in.episodePosterModeForHub = [setting](const MediaHub &hub) {
        return std::optional(posterModeForHub(hub, setting));
    };
    in.widePosterScaleForHub = [](const MediaHub &hub) { return std::optional(widePosterScaleForHub(hub)); };
    // The initial ids are a snapshot taken at this build, unlike the callbacks, which read the
    // current state when called.
    in.initialHubId = initialHubId();
    in.initialItemId = initialItemId();
    return in;
}

void TvDetailPageState::setForegroundInputs(const i18n::Translations *texts, bool hideSpoilers)
{
    // The translations are compared by address and kept without ownership, so they must stay alive
    // while set, and a change inside the same object sends no signal.
    if (m_texts == texts && m_hideSpoilers == hideSpoilers)
        return;
    m_texts = texts;
    m_hideSpoilers = hideSpoilers;
    Q_EMIT foregroundChanged();
}

QVariantList TvDetailPageState::foregroundMetadataParts() const
{
    QVariantList parts;
    if (!m_texts)
        return parts;
    const MediaItem item = m_host.detailItem();
    const MediaItem shown = m_focusedEpisode.value_or(item);
    for (const MetadataLinePart &part : tv_detail_foreground::metadataParts(*m_texts, shown, item)) {
        // A part is either text or ratings, and the maps differ by key: "text" for one, "ratings"
        // for the other, with "dropPriority" in both. A further kind of part would need its own
        // branch, since std::get throws when another alternative is held.
        if (const auto *text = std::get_if<MetadataLineText>(&part)) {
            parts << QVariantMap{{QStringLiteral("text"), text->text},
                                 {QStringLiteral("dropPriority"), text->dropPriority}};
            continue;
        }
        const auto &ratings = std::get<MetadataLineRatings>(part);
        QVariantList list;
        for (const MediaRatingSource &rating : ratings.ratings)
            list << QVariantMap{{QStringLiteral("source"), rating.source}, {QStringLiteral("value"), rating.value}};
        parts << QVariantMap{{QStringLiteral("ratings"), list}, {QStringLiteral("dropPriority"), ratings.dropPriority}};
    }
    return parts;
}

QString TvDetailPageState::foregroundDescription() const
{
    return tv_detail_foreground::description(m_host.detailItem(), m_focusedEpisode, m_host.seasons(), m_hideSpoilers)
            .value_or(QString());
}

// Always the genres of the page's own item, so they stay the same as the focus moves between
// episodes.
QString TvDetailPageState::foregroundGenres() const
{
    return tv_detail_foreground::genresLine(m_host.detailItem());
}

QString TvDetailPageState::foregroundSemanticLabel() const
{
    if (!m_texts)
        return {};
    const MediaItem item = m_host.detailItem();
    const auto parts = tv_detail_foreground::metadataParts(*m_texts, m_focusedEpisode.value_or(item), item);
    const QString description = foregroundDescription();
    // foregroundDescription turns a missing description into an empty string for the property;
    // here it is turned back into "none".
    return tv_detail_foreground::informationSemanticLabel(*m_texts, item, m_focusedEpisode, parts,
                                                          description.isEmpty() ? std::nullopt
                                                                                : std::optional<QString>(description));
}

void TvDetailPageState::updateRail(TvBrowseRailState &rail, const QList<MediaHub> &hubs, EpisodePosterMode setting,
                                   TvBrowseRailInputs base)
{
    // Only the four fields copied below survive from `base`; whatever else it carries is dropped,
    // so another input supplied by the host must be copied here too.
    TvBrowseRailInputs own = railInputs(hubs, setting);
    own.focusMemory = base.focusMemory;
    own.navigation = base.navigation;
    own.cards = base.cards;
    own.showServerName = base.showServerName;
    rail.setInputs(std::move(own));
}

void TvDetailPageState::setRailReserve(double reserve)
{
    // prepareBuild sets the reserve on each build, so without this test an unchanged value would
    // still notify its readers.
    if (m_railReserve == reserve)
        return;
    m_railReserve = reserve;
    Q_EMIT railReserveChanged();
}

// With s = 1, a 1920 × 1080 screen and a reserve of 400, the top is 86.4 (8 % of the height,
// within 44 to 110), the right edge is 1094.4 and the bottom is 1080 − 392 = 688.
QRectF TvDetailPageState::foregroundBox(QSizeF screen, double railReserve)
{
    const double s = TvLayoutConstants::scaleForSize(screen);
    const double inset = TvBrowseRailLayout::horizontalInsetForScale(s);
    const double top = std::clamp(0.08 * screen.height(), 44 * s, 110 * s);
    const double right = screen.width() - 0.43 * screen.width();
    const double bottom = screen.height() - (railReserve - 8 * s);
    // A reserve that nearly fills the screen would put the bottom above the top: 1100 in the same
    // example gives −12. The box then has zero height instead of a negative one.
    return QRectF(QPointF(inset, top), QPointF(right, std::max(top, bottom)));
}

} // namespace zorvan
