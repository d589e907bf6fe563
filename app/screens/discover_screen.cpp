/*
 * Builds the home screen from what the discover and trending providers hold, and steers focus and
 * the hero's automatic paging. Provider and settings changes end in rebuild, which refills the
 * rows, the hero pages and the TV inputs from the same data. Views attach their sections, rail and
 * spotlight as they come into being, and each attachment hands over the current inputs. Focus
 * requests that no view can answer yet wait in pending flags until an attachment or a later change
 * applies them. Callbacks given to those views check a life token before they use this object,
 * because they can outlast it.
 */
#include "app/screens/discover_screen.h"

#include "app/focus/focus_memory.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/services/home/discover_provider.h"
#include "app/services/home/trending_provider.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/hubs/hub_icons.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/hubs/tv_browse_rail.h"
#include "app/widgets/hubs/tv_spotlight_scaffold.h"
#include "app/widgets/media_parts/tmdb_logo_resolver.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zorvan {

// ---- row model ----

QVariant DiscoverRowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return int(row.kind);
    case HubIndexRole:
        return row.hubIndex;
    case RowKeyRole:
        return row.key;
    default:
        return {};
    }
}

QHash<int, QByteArray> DiscoverRowModel::roleNames() const
{
    return {{KindRole, "kind"}, {HubIndexRole, "hubIndex"}, {RowKeyRole, "rowKey"}};
}

// Rows are compared by kind and key. When these match in order, the delegates stay and only their
// data is announced, which keeps focus and scroll position in the view; otherwise the whole model
// is reset. The result is true only for a reset, and rebuild uses that to know that a focused row
// was lost.
bool DiscoverRowModel::setRows(QList<Row> rows)
{
    bool sameShape = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameShape && i < rows.size(); ++i)
        sameShape = rows.at(i).kind == m_rows.at(i).kind && rows.at(i).key == m_rows.at(i).key;
    if (sameShape) {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return false;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

// ---- hero model ----

QVariant DiscoverHeroModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Page &page = m_pages.at(index.row());
    switch (role) {
    case TitleRole:
        return page.title;
    case MetadataRole:
        return page.metadata;
    case DescriptionRole:
        return page.description;
    case DescriptionPrefixRole:
        return page.descriptionPrefix;
    case HasDescriptionRole:
        return page.hasDescription;
    case HasProgressRole:
        return page.hasProgress;
    case ProgressRole:
        return page.progress;
    case PlayLabelRole:
        return page.playLabel;
    case ItemKeyRole:
        return page.item.globalKey();
    case RotationPathsRole:
        return page.item.heroRotationPaths(m_aspectRatio);
    case ArtCandidatesRole:
        return page.item.heroArtCandidates(m_aspectRatio);
    case ServerIdRole:
        return page.item.serverId().value_or(QString());
    case LogoRole:
        return page.logo;
    case AccessibleLabelRole:
        return page.accessibleLabel;
    default:
        return {};
    }
}

QHash<int, QByteArray> DiscoverHeroModel::roleNames() const
{
    return {{TitleRole, "title"},
            {MetadataRole, "metadata"},
            {DescriptionRole, "description"},
            {DescriptionPrefixRole, "descriptionPrefix"},
            {HasDescriptionRole, "hasDescription"},
            {HasProgressRole, "hasProgress"},
            {ProgressRole, "progress"},
            {PlayLabelRole, "playLabel"},
            {ItemKeyRole, "itemKey"},
            {RotationPathsRole, "rotationPaths"},
            {ArtCandidatesRole, "artCandidates"},
            {ServerIdRole, "serverId"},
            {LogoRole, "logo"},
            {AccessibleLabelRole, "accessibleLabel"}};
}

void DiscoverHeroModel::setPages(QList<Page> pages)
{
    beginResetModel();
    m_pages = std::move(pages);
    endResetModel();
}

// Lets updatePages skip pages whose shown values are equal. The rotation paths are compared at one
// fixed ratio, because a change of the real ratio is announced by setAspectRatio itself.
bool DiscoverHeroModel::Page::showsTheSame(const Page &other) const
{
    return item.globalKey() == other.item.globalKey() && title == other.title && metadata == other.metadata
            && description == other.description && descriptionPrefix == other.descriptionPrefix
            && hasDescription == other.hasDescription && hasProgress == other.hasProgress && progress == other.progress
            && playLabel == other.playLabel && logo == other.logo && accessibleLabel == other.accessibleLabel
            && item.serverId() == other.item.serverId()
            && item.heroRotationPaths(16.0 / 9.0) == other.item.heroRotationPaths(16.0 / 9.0);
}

// Keeps the view's current page when the same items come back in the same order: only pages that
// show something new are replaced and announced. If the count or a key differs, matching by
// position would put one item's data on another's page, so the model is reset instead.
void DiscoverHeroModel::updatePages(QList<Page> pages)
{
    bool sameItems = pages.size() == m_pages.size();
    for (qsizetype i = 0; sameItems && i < pages.size(); ++i)
        sameItems = pages.at(i).item.globalKey() == m_pages.at(i).item.globalKey();
    if (!sameItems) {
        setPages(std::move(pages));
        return;
    }
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages.at(i).showsTheSame(m_pages.at(i)))
            continue;
        m_pages[i] = std::move(pages[i]);
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

void DiscoverHeroModel::setLogo(const QString &globalKey, const QString &logo)
{
    // Every page with the key is updated, not just the first. Naming only the logo role spares
    // bindings on the other roles, and an equal logo emits nothing.
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        if (m_pages.at(i).item.globalKey() == globalKey && m_pages.at(i).logo != logo) {
            m_pages[i].logo = logo;
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {LogoRole});
        }
    }
}

bool DiscoverHeroModel::setAspectRatio(double aspectRatio)
{
    // A layout not yet sized can give a ratio of zero, infinity or NaN; these are refused so that
    // the stored ratio stays usable for picking art. A good ratio is stored even with no pages,
    // and pages set later are read with it.
    if (!std::isfinite(aspectRatio) || aspectRatio <= 0 || aspectRatio == m_aspectRatio)
        return false;
    m_aspectRatio = aspectRatio;
    if (!m_pages.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_pages.size()) - 1), {RotationPathsRole, ArtCandidatesRole});
    return true;
}

// ---- screen ----

namespace {

QString discoverHeroMetadata(const i18n::Translations &texts, const MediaItem &item)
{
    // Without a year, content rating or rating the line stays empty, so the movie or show word
    // does not stand alone. With only the year 1999 the result is that word followed by " • 1999".
    if (!item.year() && !item.contentRating() && !item.rating())
        return {};
    QStringList parts;
    parts << (item.isMovie() ? texts.discover()->movie() : texts.discover()->tvShow());
    if (item.rating())
        parts << QStringLiteral("★ ") + formatRating(*item.rating());
    if (item.contentRating())
        parts << formatContentRating(*item.contentRating());
    if (item.year())
        parts << QString::number(*item.year());
    return parts.join(QStringLiteral(" • "));
}

bool discoverIsTrendingHub(const MediaHub &hub)
{
    return hub.hubKey == u"trending_movies" || hub.hubKey == u"trending_shows";
}

} // namespace

// The app bar takes a reference to the given environment or to the screen's own, so the own one
// has to be built before it. The content generation is noted at the start so that content already
// there is not taken for new. Rows are built before a load is asked for, which gives the view its
// loading or existing rows at once.
DiscoverScreenState::DiscoverScreenState(DiscoverScreenEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_env(environment),
      m_rows(new DiscoverRowModel(this)),
      m_hero(new DiscoverHeroModel(this)),
      m_ownAppBarEnvironment(environment.appBar() ? nullptr : std::make_unique<DiscoverAppBarEnvironment>()),
      m_appBar(new DiscoverAppBarState(environment,
                                       environment.appBar() ? *environment.appBar() : *m_ownAppBarEnvironment, this)),
      m_hubFocusMemory(std::make_unique<HubFocusMemory>()),
      m_spotlightController(new TvSpotlightController(this))
{
    if (DiscoverProvider *discover = m_env.discover()) {
        m_seenContentGeneration = discover->contentGeneration();
        connect(discover, &DiscoverProvider::changed, this, &DiscoverScreenState::onDiscoverChanged);
    }
    if (TrendingProvider *trending = m_env.trending())
        connect(trending, &TrendingProvider::changed, this, &DiscoverScreenState::onDiscoverChanged);
    connect(&m_env, &DiscoverScreenEnvironment::settingsChanged, this, &DiscoverScreenState::rebuild);
    rebuild();
    // A pass already running (the servers' arrival started it), or one that
    // has just brought every server's rows, gives this screen its rows;
    // asking again would only repeat it.
    if (DiscoverProvider *discover = m_env.discover();
        discover && !discover->isLoadInFlight() && !discover->hasCurrentContent())
        discover->load();
    startAutoScroll();
}

DiscoverScreenState::~DiscoverScreenState()
{
    // Ending the life first makes the callbacks held by sections, rail and spotlight do nothing by
    // the time the controller is disposed.
    m_life.end();
    m_spotlightController->dispose();
}

bool DiscoverScreenState::isTv() const
{
    return m_env.isTv();
}

QList<MediaItem> DiscoverScreenState::onDeckItems() const
{
    DiscoverProvider *discover = m_env.discover();
    return discover ? *discover->onDeck() : QList<MediaItem>();
}

bool DiscoverScreenState::isLoading() const
{
    // No provider counts as loading, so the screen shows its loading row instead of an empty or
    // failed state. The initial state counts too, since the first load has not answered yet.
    DiscoverProvider *discover = m_env.discover();
    return !discover || discover->onDeckLoadState() == DiscoverLoadState::initial
            || discover->onDeckLoadState() == DiscoverLoadState::loading;
}

bool DiscoverScreenState::areHubsLoading() const
{
    DiscoverProvider *discover = m_env.discover();
    return !discover || discover->hubsLoadState() == DiscoverLoadState::initial
            || discover->hubsLoadState() == DiscoverLoadState::loading;
}

QString DiscoverScreenState::errorMessage() const
{
    DiscoverProvider *discover = m_env.discover();
    if (!discover || !discover->errorMessage())
        return {};
    const i18n::Translations &texts = m_env.texts();
    return texts.errors()->unableToLoad({.context = texts.discover()->title()});
}

QString DiscoverScreenState::retryLabel() const
{
    return m_env.texts().common()->retry();
}

QString DiscoverScreenState::emptyTitle() const
{
    return m_env.texts().discover()->noContentAvailable();
}

QString DiscoverScreenState::emptySubtitle() const
{
    return m_env.texts().discover()->addMediaToLibraries();
}

QString DiscoverScreenState::autoScrollLabel() const
{
    const auto *accessibility = m_env.texts().accessibility();
    return m_isAutoScrollPaused ? accessibility->autoScrollPlay() : accessibility->autoScrollPause();
}

// Merges the provider's hubs with the ranked trending rows and returns a reference into
// m_hubsCache. The reference holds until a later call replaces the cache, so callers must not keep
// it across changes.
const QList<MediaHub> &DiscoverScreenState::composedHubs()
{
    static const QList<MediaHub> none;
    DiscoverProvider *discover = m_env.discover();
    if (!discover)
        return none;
    const std::shared_ptr<const QList<MediaHub>> hubs = discover->hubs();
    TrendingProvider *trending = m_env.trending();
    const TrendingRows *rows = trending ? trending->rows().get() : nullptr;
    if (m_hubsCache && m_hubsCache->hubs == hubs && m_hubsCache->trending == rows)
        return m_hubsCache->composed;
    QList<MediaHub> ranked;
    const i18n::Translations &texts = m_env.texts();
    const auto rankedHub = [&ranked](const QList<RankedItem> &entries, const QString &key, const QString &title,
                                     const QString &type) {
        if (entries.isEmpty())
            return;
        MediaHub hub;
        hub.hubKey = key;
        hub.hubIdentifier = QLatin1Char('_') + key;
        hub.title = title;
        hub.type = type;
        for (const RankedItem &entry : entries)
            hub.items << entry.item;
        hub.size = int(entries.size());
        hub.isRanked = true;
        ranked << hub;
    };
    if (rows) {
        rankedHub(rows->movies, QStringLiteral("trending_movies"), texts.discover()->topTrendingMovies(),
                  QStringLiteral("movie"));
        rankedHub(rows->shows, QStringLiteral("trending_shows"), texts.discover()->topTrendingShows(),
                  QStringLiteral("show"));
    }
    QList<MediaHub> composed;
    if (ranked.isEmpty()) {
        composed = *hubs;
    } else {
        // The first hub whose title holds "recently added", in upper or lower case, leads, then
        // come the ranked rows, then the rest. Hubs A, Recently Added Movies and B with both
        // rankings give Recently Added Movies, the ranked movies, the ranked shows, A, B. Without
        // a match the ranked rows come first.
        QList<MediaHub> rest = *hubs;
        const auto recent = std::find_if(rest.begin(), rest.end(), [](const MediaHub &hub) {
            return hub.title.toLower().contains(u"recently added");
        });
        if (recent != rest.end()) {
            composed << *recent;
            rest.erase(recent);
        }
        composed += ranked;
        composed += rest;
    }
    m_hubsCache = HubsCache{hubs, rows, std::move(composed)};
    return m_hubsCache->composed;
}

// Counts distinct servers among the rows in m_rowHubs, so rebuild has to fill that list before
// sections are attached. Rows without a server and the trending rows are left out because they say
// nothing about how many servers take part.
bool DiscoverScreenState::hubsSpanMultipleServers() const
{
    QSet<QString> servers;
    for (const MediaHub &hub : m_rowHubs)
        if (hub.serverId && !discoverIsTrendingHub(hub))
            servers.insert(*hub.serverId);
    return servers.size() > 1;
}

// Gives each hub an identity for its row key, made of the server id and the hub identifier.
// Repeats are numbered from the second on: three hubs with the base s1:x become s1:x, s1:x#1 and
// s1:x#2. Without the suffix two rows would share a key. The list runs parallel to composedHubs,
// and rebuild reads it by the same position.
void DiscoverScreenState::updateHubKeys()
{
    QHash<QString, int> seen;
    QStringList identities;
    for (const MediaHub &hub : composedHubs()) {
        const QString base =
                hub.serverId.value_or(QString()) + QLatin1Char(':') + hub.hubIdentifier.value_or(hub.hubKey);
        const int n = seen.value(base, 0);
        seen[base] = n + 1;
        identities << (n == 0 ? base : base + QLatin1Char('#') + QString::number(n));
    }
    m_hubIdentities = identities;
}

QList<DiscoverHeroModel::Page> DiscoverScreenState::heroPages() const
{
    const i18n::Translations &texts = m_env.texts();
    QList<DiscoverHeroModel::Page> pages;
    const bool hideSpoilers = m_env.hideSpoilers();
    for (const MediaItem &item : onDeckItems()) {
        DiscoverHeroModel::Page page{.item = item};
        page.title = item.isEpisode() && item.grandparentTitle() ? *item.grandparentTitle() : item.displayTitle();
        page.metadata = discoverHeroMetadata(texts, item);
        const bool numbered = item.parentIndex() && item.index();
        const QString prefix =
                numbered ? QStringLiteral("S%1, E%2: ").arg(*item.parentIndex()).arg(*item.index()) : QString();
        // A hidden summary leaves only the number and the title: season 2, episode 5 gives "S2,
        // E5: " and the item's title. If either number is missing there is no description at all.
        // When the summary may be shown, the prefix is kept apart from it and given to episodes
        // only.
        if (hideSpoilers && item.shouldHideSpoiler()) {
            page.hasDescription = numbered;
            page.description = numbered ? prefix + item.title().value_or(QString()) : QString();
        } else if (item.summary()) {
            page.hasDescription = true;
            page.descriptionPrefix = item.isEpisode() ? prefix : QString();
            page.description = item.summary()->isEmpty() ? texts.messages()->noDescriptionAvailable() : *item.summary();
        }
        // The duration is tested above zero because it is the divisor below. With 6,000,000 ms and
        // an offset of 1,500,000 the bar stands at 0.25 and 4,500,000 ms are handed to the label.
        // The clamp holds the bar at 1 for an offset past the end.
        if (item.hasActiveProgress() && item.durationMs() && *item.durationMs() > 0) {
            const qint64 duration = *item.durationMs();
            const qint64 offset = item.viewOffsetMs().value_or(0);
            page.hasProgress = true;
            page.progress = std::clamp(double(offset) / double(duration), 0.0, 1.0);
            page.playLabel = formatMinutesLeft(texts, duration - offset, MinutesLeftRounding::nearest);
        } else {
            page.playLabel = texts.common()->play();
        }
        page.logo = item.clearLogoPath().value_or(QString());
        page.accessibleLabel =
                item.isEpisode() ? page.title + QStringLiteral(", ") + item.title().value_or(QString()) : page.title;
        pages << page;
    }
    return pages;
}

MediaHub DiscoverScreenState::continueWatchingHub() const
{
    MediaHub continueWatching;
    DiscoverProvider *discover = m_env.discover();
    const bool more = discover && discover->hasMoreContinueWatching();
    const QList<MediaItem> onDeck = onDeckItems();
    continueWatching.hubKey = QStringLiteral("continue_watching");
    continueWatching.hubIdentifier = QStringLiteral("_continue_watching_");
    continueWatching.title = m_env.texts().discover()->continueWatching();
    continueWatching.type = QStringLiteral("mixed");
    continueWatching.items = onDeck;
    // One more than the cards at hand when the provider has further items, so the size tells that
    // the list is not complete: 20 items with more to come give 21.
    continueWatching.size = int(onDeck.size()) + (more ? 1 : 0);
    continueWatching.more = more;
    return continueWatching;
}

// Resolvers are reused by item key across rebuilds, so an answer already found is at hand at once.
// Those whose item left the hero are missing from kept and are released when it replaces
// m_heroLogos.
void DiscoverScreenState::applyHeroLogos(QList<DiscoverHeroModel::Page> &pages)
{
    QHash<QString, std::shared_ptr<TmdbLogoResolver>> kept;
    for (DiscoverHeroModel::Page &page : pages) {
        const QString key = page.item.globalKey();
        std::shared_ptr<TmdbLogoResolver> resolver = m_heroLogos.value(key);
        if (!resolver) {
            // The resolvers belong to this state: a late answer finds it.
            resolver = std::make_shared<TmdbLogoResolver>(m_env.tmdbLogos(), [this, key] {
                if (const std::shared_ptr<TmdbLogoResolver> found = m_heroLogos.value(key))
                    m_hero->setLogo(key, found->logo().value_or(QString()));
            });
        }
        // An answer given during setItem finds no new resolver in m_heroLogos yet, because kept is
        // stored only after the loop; reading the logo on the next line picks it up.
        resolver->setItem(TmdbLogoResolver::Request{.item = page.item, .client = m_env.clientForItem(page.item)});
        page.logo = resolver->logo().value_or(QString());
        kept.insert(key, resolver);
    }
    m_heroLogos = std::move(kept);
}

// Works from the providers' present state each time, so it can be repeated after each change. The
// order matters: the identities come before the row keys that use them, m_rowHubs before the
// sections that look up their hub by index, and the row model before focus is moved.
void DiscoverScreenState::rebuild()
{
    const QList<MediaItem> onDeck = onDeckItems();
    const bool heroShown = !onDeck.isEmpty() && m_env.showHeroSection() && !isTv();
    updateHubKeys();
    const QList<MediaHub> &hubs = composedHubs();

    m_rowHubs.clear();
    QList<DiscoverRowModel::Row> rows;
    rows << DiscoverRowModel::Row{heroShown ? DiscoverRowModel::Kind::hero : DiscoverRowModel::Kind::topSpacer, -1,
                                  QStringLiteral("top")};
    const bool hasError = !errorMessage().isEmpty();
    if (isLoading())
        rows << DiscoverRowModel::Row{DiscoverRowModel::Kind::loading, -1, QStringLiteral("loading")};
    if (hasError)
        rows << DiscoverRowModel::Row{DiscoverRowModel::Kind::error, -1, QStringLiteral("error")};
    if (!isLoading() && !hasError) {
        if (!onDeck.isEmpty()) {
            m_rowHubs << continueWatchingHub();
            rows << DiscoverRowModel::Row{DiscoverRowModel::Kind::hub, 0, QStringLiteral("continue_watching")};
        }
        // A row's hub index is its place in m_rowHubs, not in hubs: with continue watching present
        // the first provider hub gets index 1. Reading the size before the append makes the two
        // agree.
        for (qsizetype i = 0; i < hubs.size(); ++i) {
            rows << DiscoverRowModel::Row{DiscoverRowModel::Kind::hub, int(m_rowHubs.size()),
                                          QStringLiteral("hub:") + m_hubIdentities.value(i)};
            m_rowHubs << hubs.at(i);
        }
        if (areHubsLoading() && hubs.isEmpty())
            for (int i = 0; i < 3; ++i)
                rows << DiscoverRowModel::Row{DiscoverRowModel::Kind::skeleton, -1,
                                              QStringLiteral("skeleton") + QString::number(i)};
        // The empty row appears only once both loads have ended, so it does not flash up between
        // the on-deck answer and the hubs.
        if (onDeck.isEmpty() && hubs.isEmpty() && !areHubsLoading())
            rows << DiscoverRowModel::Row{DiscoverRowModel::Kind::empty, -1, QStringLiteral("empty")};
    }
    rows << DiscoverRowModel::Row{DiscoverRowModel::Kind::bottom, -1, QStringLiteral("bottom")};

    QList<DiscoverHeroModel::Page> pages = heroPages();
    applyHeroLogos(pages);
    m_hero->updatePages(std::move(pages));
    m_sections.resize(m_rowHubs.size());
    // Rows made afresh drop the focus of the row that held it: the top of the
    // new rows takes it once they are there, unless it went elsewhere.
    const bool focusInRows = m_env.focusIsInScreen();
    // setRows stands first so that it runs whether or not focus is inside. The flag is used up by
    // the section at index 0 when it attaches, or by the block further down when there are no
    // hubs.
    if (m_rows->setRows(std::move(rows)) && focusInRows)
        m_pendingTopBoundaryFocus = true;
    // Rows kept in place get their hub again.
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (m_sections.at(i))
            attachHubSection(int(i), m_sections.at(i));
    // Rows settled without a hub (an error, or nothing to show) bring no first
    // row to take the focus: the top boundary takes it now, so that it does
    // not stay on the row that went.
    if (m_pendingTopBoundaryFocus && m_rowHubs.isEmpty() && !isLoading() && !areHubsLoading() && m_isTabVisible
        && m_env.focusIsInScreen()) {
        m_pendingTopBoundaryFocus = false;
        focusTopBoundary();
    }
    updateTvLayout();
    Q_EMIT contentChanged();
}

// Serves the change signals of both providers. The old generation and hero position are compared
// before rebuild, because they decide afterwards whether the hero is sent back to its first page.
void DiscoverScreenState::onDiscoverChanged()
{
    DiscoverProvider *discover = m_env.discover();
    if (!discover)
        return;
    const bool generationChanged = discover->contentGeneration() != m_seenContentGeneration;
    m_seenContentGeneration = discover->contentGeneration();
    const bool heroOutOfRange = m_currentHeroIndex >= discover->onDeck()->size();
    if (generationChanged || heroOutOfRange)
        setCurrentHeroIndex(0);
    rebuild();
    applyPendingTvBrowseRailFocus();
    if (discover->hubsLoadState() == DiscoverLoadState::loaded && !discover->hubs()->isEmpty())
        if (TrendingProvider *trending = m_env.trending())
            trending->load();
    const bool hasOnDeck = !discover->onDeck()->isEmpty();
    if ((generationChanged || heroOutOfRange) && hasOnDeck)
        Q_EMIT heroPageRequested(0, 0);
    if (generationChanged && !isTv() && hasOnDeck && m_env.isRouteCurrent() && m_env.showHeroSection())
        Q_EMIT heroFocusRequested();
    // The rest places the first focus, and does so once. The flag stays false while there is
    // nothing to focus, so a later change tries again. On TV a hub is enough; elsewhere only
    // on-deck items count.
    if (m_initialFocusApplied)
        return;
    if (isTv()) {
        if (hasOnDeck || !composedHubs().isEmpty()) {
            m_initialFocusApplied = true;
            focusTvBrowseRailWhenReady();
        }
        return;
    }
    if (hasOnDeck) {
        m_initialFocusApplied = true;
        if (m_env.showHeroSection())
            Q_EMIT heroFocusRequested();
        else
            focusFirstRow();
    }
}

// Called for a new section and again by rebuild for sections kept in place, so it replaces all of
// the section's inputs each time. An index outside m_rowHubs is ignored, since the rows may have
// become fewer in the meantime.
void DiscoverScreenState::attachHubSection(int hubIndex, HubSectionState *section)
{
    if (hubIndex < 0 || hubIndex >= m_rowHubs.size() || !section)
        return;
    if (m_sections.size() <= hubIndex)
        m_sections.resize(hubIndex + 1);
    m_sections[hubIndex] = section;
    const MediaHub &hub = m_rowHubs.at(hubIndex);
    const bool isContinueWatching = hub.hubKey == u"continue_watching";
    const LifeGuard::Token life = m_life.token();
    DiscoverProvider *discover = m_env.discover();
    HubSectionInputs inputs;
    inputs.hub = hub;
    inputs.focusMemory = m_hubFocusMemory.get();
    inputs.cards = m_env.cards();
    inputs.navigation = m_env.browseNavigation();
    inputs.icon = hubIconFor(hub).glyph;
    inputs.onRefresh = [discover = QPointer<DiscoverProvider>(discover)](const MediaItem &item) {
        if (discover)
            runDetached(discover->updateItem(item), QStringLiteral("Home item refresh failed"));
    };
    if (isContinueWatching) {
        inputs.onRemoveFromContinueWatching = [discover = QPointer<DiscoverProvider>(discover)] {
            if (discover)
                discover->refreshContinueWatching();
        };
        inputs.loadAllItems = [discover = QPointer<DiscoverProvider>(discover)]() -> QCoro::Task<QList<MediaItem>> {
            if (!discover)
                co_return {};
            co_return co_await discover->loadAllContinueWatching();
        };
    }
    inputs.isInContinueWatching = isContinueWatching;
    inputs.playDirectly = isContinueWatching;
    inputs.showServerName = !isContinueWatching && (m_env.showServerNameOnHubs() || hubsSpanMultipleServers());
    // The row count and m_sections are read at the key press, not at attachment, so rows added or
    // removed since then are respected. Once the screen has ended, the answer is nullopt before a
    // member is touched.
    inputs.onVerticalNavigation = [this, life, hubIndex](bool up) -> std::optional<bool> {
        if (!life.alive())
            return std::nullopt;
        return navigateVerticalHubRows(VerticalHubStep{
                .rowCount = int(m_rowHubs.size()),
                .currentIndex = hubIndex,
                .up = up,
                .focusRow =
                        [this](int row) {
                            if (HubSectionState *target = m_sections.value(row))
                                target->requestFocusFromMemory();
                        },
                .onTopBoundary = [this] { navigateUpFromFirstRow(); },
        });
    };
    if (hubIndex == 0)
        inputs.onNavigateUp = [this, life] {
            if (life.alive())
                navigateUpFromFirstRow();
        };
    inputs.onNavigateLeft = [this, life] {
        if (life.alive())
            m_env.focusSidebar();
    };
    inputs.cardSizing = HubCardSizing::shelf;
    section->setInputs(std::move(inputs));
    // The index is tested first so that only the first section uses up the request. The exchange
    // clears it even when the tab is hidden or focus is elsewhere, so an outdated request cannot
    // take the focus later.
    if (hubIndex == 0 && std::exchange(m_pendingTopBoundaryFocus, false) && m_isTabVisible && m_env.focusIsInScreen())
        focusTopBoundary();
}

bool DiscoverScreenState::isHeroSectionVisible() const
{
    return !onDeckItems().isEmpty() && m_env.showHeroSection() && !isTv();
}

// Sends focus to the hero when it is shown, else to the app bar. While the first rows are loading,
// the view itself holds it, and the pending flag brings this method back from attachHubSection or
// rebuild. Nothing happens under another route, whose focus would be taken away.
void DiscoverScreenState::focusTopBoundary()
{
    if (!m_env.isRouteCurrent())
        return;
    if (isHeroSectionVisible()) {
        Q_EMIT heroFocusRequested();
    } else if (!isTv() && m_sections.isEmpty() && (isLoading() || areHubsLoading())) {
        // The first row decides once it is there: the hero may come with it.
        m_pendingTopBoundaryFocus = true;
        Q_EMIT viewFocusRequested();
    } else {
        focusTopActions();
    }
    Q_EMIT scrollToTopRequested();
}

void DiscoverScreenState::navigateUpFromFirstRow()
{
    if (!m_env.isRouteCurrent())
        return;
    if (isHeroSectionVisible()) {
        focusTopBoundary();
        return;
    }
    Q_EMIT scrollToTopRequested();
    Q_EMIT appBarFocusRequested();
}

void DiscoverScreenState::focusContentFromAppBar()
{
    if (isTv())
        focusTvBrowseRailWhenReady(true);
    else if (isHeroSectionVisible())
        Q_EMIT heroFocusRequested();
    else
        focusFirstRow();
}

void DiscoverScreenState::focusTopActions()
{
    if (m_env.isRouteCurrent())
        Q_EMIT appBarFocusRequested();
}

void DiscoverScreenState::focusSidebar()
{
    m_env.focusSidebar();
}

void DiscoverScreenState::focusFirstRow()
{
    if (HubSectionState *first = m_sections.value(0))
        first->requestFocusFromMemory();
}

void DiscoverScreenState::retry()
{
    if (DiscoverProvider *discover = m_env.discover())
        discover->load();
}

// ---- TV layout ----

std::shared_ptr<const QList<MediaHub>> DiscoverScreenState::tvBrowseHubs()
{
    DiscoverProvider *discover = m_env.discover();
    const QList<MediaHub> &composed = composedHubs();
    TrendingProvider *trending = m_env.trending();
    // The signature holds what the list is made of; if all five parts match, the same shared
    // pointer is returned. updateTvLayout relies on this, as it compares pointers to decide
    // whether the rail needs new inputs.
    TvHubsCache signature{.onDeck = discover ? discover->onDeck().get() : nullptr,
                          .providerHubs = discover ? discover->hubs().get() : nullptr,
                          .trending = trending ? trending->rows().get() : nullptr,
                          .hasMore = discover && discover->hasMoreContinueWatching(),
                          .title = m_env.texts().discover()->continueWatching()};
    if (m_tvHubsCache && m_tvHubsCache->onDeck == signature.onDeck
        && m_tvHubsCache->providerHubs == signature.providerHubs && m_tvHubsCache->trending == signature.trending
        && m_tvHubsCache->hasMore == signature.hasMore && m_tvHubsCache->title == signature.title)
        return m_tvHubsCache->list;
    auto hubs = std::make_shared<QList<MediaHub>>();
    if (!onDeckItems().isEmpty())
        *hubs << continueWatchingHub();
    // Hubs without items are dropped here, unlike in rebuild, which gives each hub a row.
    for (const MediaHub &hub : composed)
        if (!hub.items.isEmpty())
            *hubs << hub;
    signature.list = std::move(hubs);
    m_tvHubsCache = std::move(signature);
    return m_tvHubsCache->list;
}

bool DiscoverScreenState::isTvLoading()
{
    return isLoading() || (areHubsLoading() && tvBrowseHubs()->isEmpty());
}

bool DiscoverScreenState::isTvEmpty()
{
    return !isLoading() && errorMessage().isEmpty() && tvBrowseHubs()->isEmpty() && !areHubsLoading();
}

void DiscoverScreenState::attachTvRail(TvBrowseRailState *rail)
{
    // Forgetting the hubs last given makes updateTvLayout treat the new rail as having none;
    // otherwise its early return could leave the rail without inputs. The waiting focus request
    // comes last, because tvRailReady needs those hubs.
    m_tvRail = rail;
    m_tvRailHubs.reset();
    updateTvLayout();
    applyPendingTvBrowseRailFocus();
}

void DiscoverScreenState::attachSpotlight(TvSpotlightScaffoldState *spotlight)
{
    m_spotlight = spotlight;
    updateTvLayout();
}

void DiscoverScreenState::updateTvLayout()
{
    if (!isTv() || (!m_tvRail && !m_spotlight))
        return;
    const std::shared_ptr<const QList<MediaHub>> hubs = tvBrowseHubs();
    bool serverNames = m_env.showServerNameOnHubs();
    // Names are shown by setting, or when the rows come from more than one server: two hubs of s1
    // and one of s2 leave two entries in the set and turn the names on.
    if (!serverNames) {
        QSet<QString> servers;
        for (const MediaHub &hub : *hubs)
            if (hub.serverId && !discoverIsTrendingHub(hub) && hub.hubKey != u"continue_watching")
                servers.insert(*hub.serverId);
        serverNames = servers.size() > 1;
    }
    if (m_spotlight) {
        MediaCardEnvironment *cards = m_env.cards();
        // The spotlight gets its inputs on every pass, because a setting such as hideSpoilers may
        // have changed while the hub list stayed the same.
        m_spotlight->setInputs(TvSpotlightScaffoldInputs{
                .hubs = *hubs,
                .controller = m_spotlightController,
                .hideSpoilers = m_env.hideSpoilers(),
                .logos = m_env.tmdbLogos(),
                .clientFor = [this,
                              life = m_life.token()](const MediaItem &item) -> std::shared_ptr<MediaServerClient> {
                    return life.alive() ? m_env.clientForItem(item) : nullptr;
                },
                .cardSettings = cards ? std::optional(cards->settings()) : std::nullopt,
                .cornerBackdrop = m_env.tvCornerSpotlightBackdrop()});
    }
    // The rail is given new inputs only for a new hub list or flag, so it
    // keeps its position, focus and animations across the screen's rebuilds.
    if (!m_tvRail || (m_tvRailHubs == hubs && m_tvRailServerNames == serverNames))
        return;
    m_tvRailHubs = hubs;
    m_tvRailServerNames = serverNames;
    const LifeGuard::Token life = m_life.token();
    QPointer<DiscoverProvider> discover(m_env.discover());
    TvBrowseRailInputs inputs;
    inputs.hubs = *hubs;
    inputs.focusMemory = m_hubFocusMemory.get();
    inputs.navigation = m_env.browseNavigation();
    inputs.cards = m_env.cards();
    inputs.iconForHub = [](const MediaHub &hub, int) { return hubIconFor(hub).glyph; };
    inputs.showServerName = serverNames;
    inputs.onFocusedItemChanged = [this, life](const MediaHub &, const MediaItem &item) {
        if (life.alive())
            m_spotlightController->select(item);
    };
    inputs.onItemUpdated = [discover](const MediaItem &item) {
        if (discover)
            runDetached(discover->updateItem(item), QStringLiteral("Home item refresh failed"));
    };
    inputs.onRefreshContinueWatching = [discover] {
        if (discover)
            discover->refreshContinueWatching();
    };
    inputs.isContinueWatchingHub = [](const MediaHub &hub) { return hub.isContinueWatchingHub(); };
    inputs.usesContinueWatchingAction = [](const MediaHub &hub) { return hub.usesContinueWatchingAction(); };
    // Other hubs answer with the items they already carry. Continue watching asks the provider for
    // its full list, and gives an empty one if the provider has gone.
    inputs.loadAllHubItems = [discover](const MediaHub &hub) -> QCoro::Task<QList<MediaItem>> {
        if (hub.hubKey != u"continue_watching")
            co_return QList<MediaItem>(hub.items);
        if (!discover)
            co_return {};
        co_return co_await discover->loadAllContinueWatching();
    };
    inputs.onNavigateLeft = [this, life] {
        if (life.alive())
            m_env.focusSidebar();
    };
    inputs.onNavigateUp = [this, life] {
        if (life.alive())
            focusTopActions();
    };
    inputs.initialHubId = QStringLiteral("continue_watching");
    m_tvRail->setInputs(std::move(inputs));
}

bool DiscoverScreenState::tvRailReady() const
{
    return m_tvRail && m_tvRailHubs && !m_tvRailHubs->isEmpty();
}

// Asks for focus on the rail and remembers the wish until the rail can take it. A hidden tab or
// another route cancels it. With immediate and a ready rail it is done within this call; otherwise
// a post-frame callback tries. If the rail is still not ready then, the flag stays set for
// attachTvRail or the next provider change.
void DiscoverScreenState::focusTvBrowseRailWhenReady(bool immediate)
{
    if (!isTv())
        return;
    if (!m_isTabVisible || !m_env.isRouteCurrent()) {
        m_pendingTvBrowseRailFocus = false;
        return;
    }
    m_pendingTvBrowseRailFocus = true;
    if (immediate && tvRailReady()) {
        m_pendingTvBrowseRailFocus = false;
        m_tvRail->requestFocus();
        return;
    }
    FrameScheduler *frames = m_env.frames();
    if (!frames)
        return; // no window yet: the rail's attachment applies the request
    const LifeGuard::Token life = m_life.token();
    frames->addPostFrameCallback([this, life] {
        if (!life.alive())
            return;
        // Tested again because a frame lies between: the tab may have been hidden or another page
        // opened since the request.
        if (!m_isTabVisible || !m_env.isRouteCurrent()) {
            m_pendingTvBrowseRailFocus = false;
        } else if (tvRailReady()) {
            m_pendingTvBrowseRailFocus = false;
            m_tvRail->requestFocus();
        }
    });
    frames->scheduleFrame();
}

void DiscoverScreenState::applyPendingTvBrowseRailFocus()
{
    if (m_pendingTvBrowseRailFocus)
        focusTvBrowseRailWhenReady();
}

// ---- hero ----

std::pair<int, int> DiscoverScreenState::visibleDotRange() const
{
    // The pair holds the last dot first, then the first one. Up to five pages show every dot, and
    // no pages give 0 and 0. Beyond that a window of five follows the current page: with 10 pages,
    // index 0 gives dots 0 to 4, index 6 gives 4 to 8 and index 9 gives 5 to 9.
    const int n = int(m_hero->pages().size());
    if (n <= 5)
        return {std::max(n - 1, 0), 0};
    const int start = std::clamp(m_currentHeroIndex - 2, 0, n - 5);
    return {start + 4, start};
}

// An edge dot shrinks only when pages lie beyond it. With 10 pages at index 6, dots 4 and 8 get
// size 5; at index 0, dot 0 stays at 8 and dot 4 gets 5.
int DiscoverScreenState::dotSize(int index) const
{
    const int n = int(m_hero->pages().size());
    if (n <= 5)
        return 8;
    const auto [end, start] = visibleDotRange();
    if ((index == start && start > 0) || (index == end && end < n - 1))
        return 5;
    return 8;
}

// With side navigation the band takes three quarters of the window. Otherwise it is capped before
// the inset is added: a height of 800 gives 496, while 900 would give 558 and is held at 500, each
// plus topInset.
double DiscoverScreenState::heroBandHeight(double windowWidth, double windowHeight, double topInset) const
{
    const FormFactorContext context{.windowSize = QSizeF(windowWidth, windowHeight), .platform = m_env.themePlatform()};
    if (PlatformDetector::shouldUseSideNavigation(context))
        return windowHeight * 0.75;
    return std::min(windowHeight * 0.62, 500.0) + topInset;
}

void DiscoverScreenState::setCurrentHeroIndex(int index)
{
    if (m_currentHeroIndex == index)
        return;
    m_currentHeroIndex = index;
    Q_EMIT heroIndexChanged();
}

// Restarts the countdown even when the index stays the same, so the page in view gets its full
// time. setCurrentHeroIndex leaves the timers alone, which is why data changes use that one.
void DiscoverScreenState::setHeroIndex(int index)
{
    if (index < 0 || index >= m_hero->pages().size())
        return;
    setCurrentHeroIndex(index);
    resetAutoScrollTimer();
}

void DiscoverScreenState::activateHero(int index)
{
    if (index < 0 || index >= m_hero->pages().size())
        return;
    m_env.openItem(m_hero->pages().at(index).item, true);
}

void DiscoverScreenState::playHero(int index)
{
    if (index < 0 || index >= m_hero->pages().size())
        return;
    m_env.playItem(m_hero->pages().at(index).item);
}

void DiscoverScreenState::toggleAutoScroll()
{
    if (m_isAutoScrollPaused)
        resumeAutoScroll();
    else
        pauseAutoScroll();
}

// Returns whether the key was used. Back keys act on release, but their press is claimed too, so
// that it does not travel on to another handler. Select keys act on the first press, so holding
// one opens the item once. Releases of the arrow keys are left alone.
bool DiscoverScreenState::heroKey(int key, bool isPress, bool isRepeat)
{
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
    case Qt::Key_Backspace:
        if (!isPress)
            m_env.focusSidebar();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
    case Qt::Key_Space:
        if (isPress && !isRepeat)
            activateHero(m_currentHeroIndex);
        return true;
    default:
        break;
    }
    if (!isPress)
        return false;
    switch (key) {
    case Qt::Key_Up:
        Q_EMIT scrollToTopRequested();
        Q_EMIT appBarFocusRequested();
        return true;
    case Qt::Key_Down:
        focusFirstRow();
        return true;
    case Qt::Key_Left:
        // The arrows only ask the view for a page, with 300 ms for the move; the index stays until
        // setHeroIndex is called. At the first page, left leaves for the sidebar; at the last,
        // right is claimed but does nothing.
        if (m_currentHeroIndex > 0)
            Q_EMIT heroPageRequested(m_currentHeroIndex - 1, 300);
        else
            m_env.focusSidebar();
        return true;
    case Qt::Key_Right:
        if (m_currentHeroIndex + 1 < m_hero->pages().size())
            Q_EMIT heroPageRequested(m_currentHeroIndex + 1, 300);
        return true;
    default:
        return false;
    }
}

void DiscoverScreenState::startAutoScroll()
{
    // Stopping first makes a repeated call restart the countdown instead of continuing the old
    // one. A paused hero, or one on TV, gets neither the countdown nor the indicator.
    m_autoScrollTimer.stop();
    if (isTv() || m_isAutoScrollPaused)
        return;
    startIndicatorProgress();
    m_autoScrollTimer.start(
            kAutoAdvanceMs, [this] { autoAdvanceTick(); }, true);
}

void DiscoverScreenState::autoAdvanceTick()
{
    const int count = int(m_hero->pages().size());
    if (count == 0 || m_isAutoScrollPaused)
        return;
    if (m_currentHeroIndex >= count)
        setCurrentHeroIndex(0);
    // Wraps round: with 5 pages, index 4 asks for page 0. The index was brought into range first
    // because the pages may have become fewer.
    Q_EMIT heroPageRequested((m_currentHeroIndex + 1) % count, 500);
    // The indicator waits the same 500 ms that the page move was given, so it starts over once the
    // new page is in place.
    m_afterAdvance.start(500, [this] {
        if (!m_isAutoScrollPaused)
            startIndicatorProgress();
    });
}

void DiscoverScreenState::startIndicatorProgress()
{
    m_indicatorTimer.stop();
    m_indicatorSteps = 0;
    setIndicator(0);
    m_indicatorTimer.start(
            kIndicatorStepMs,
            [this] {
                // The fraction is worked out from the step count, so it ends at exactly 1 with no
                // rounding carried along. The timer then stops itself until the next start.
                ++m_indicatorSteps;
                setIndicator(std::clamp(double(m_indicatorSteps) / kIndicatorSteps, 0.0, 1.0));
                if (m_indicatorSteps >= kIndicatorSteps)
                    m_indicatorTimer.stop();
            },
            true);
}

void DiscoverScreenState::stopIndicatorProgress()
{
    m_indicatorTimer.stop();
}

void DiscoverScreenState::setIndicator(double progress)
{
    // One is added to both sides because qFuzzyCompare does not work for values at zero, and zero
    // is where each run starts.
    if (qFuzzyCompare(progress + 1, m_indicatorProgress + 1))
        return;
    m_indicatorProgress = progress;
    Q_EMIT indicatorProgressChanged();
}

// Stops all three timers, including the delayed one that would start the indicator again. The
// indicator keeps its last fraction, and resuming starts it from zero.
void DiscoverScreenState::pauseAutoScroll()
{
    m_isAutoScrollPaused = true;
    Q_EMIT autoScrollPausedChanged();
    m_autoScrollTimer.stop();
    m_afterAdvance.stop();
    stopIndicatorProgress();
}

void DiscoverScreenState::resumeAutoScroll()
{
    m_isAutoScrollPaused = false;
    Q_EMIT autoScrollPausedChanged();
    startAutoScroll();
}

void DiscoverScreenState::resetAutoScrollTimer()
{
    m_autoScrollTimer.stop();
    startAutoScroll();
}

// ---- tab hooks ----

void DiscoverScreenState::refresh()
{
    if (DiscoverProvider *discover = m_env.discover())
        discover->refreshContinueWatching();
}

void DiscoverScreenState::fullRefresh()
{
    // The screens are invalidated when the profile's binding ends; a pass
    // that asked the servers as that binding left them already answers.
    if (DiscoverProvider *discover = m_env.discover(); discover && !discover->isLoadInFlightSinceBinding())
        discover->load();
}

// Milder than fullRefresh: a load under way, whatever binding it began with, or content that is
// current is enough to leave the servers alone.
void DiscoverScreenState::primeRefresh()
{
    DiscoverProvider *discover = m_env.discover();
    if (discover && !discover->isLoadInFlight() && !discover->hasCurrentContent())
        fullRefresh();
}

void DiscoverScreenState::setHeroAspectRatio(double aspectRatio)
{
    if (m_hero->setAspectRatio(aspectRatio))
        Q_EMIT heroAspectRatioChanged();
}

void DiscoverScreenState::setTabVisible(bool visible)
{
    if (std::exchange(m_isTabVisible, visible) != visible)
        Q_EMIT heroBackdropRotatesChanged();
}

void DiscoverScreenState::onTabShown()
{
    setTabVisible(true);
    if (!m_isAutoScrollPaused)
        startAutoScroll();
}

void DiscoverScreenState::onTabHidden()
{
    setTabVisible(false);
    // Waiting focus requests are dropped with the tab, or a later data change could pull focus
    // into a screen that is not shown.
    m_pendingTvBrowseRailFocus = false;
    m_pendingTopBoundaryFocus = false;
    m_autoScrollTimer.stop();
    m_afterAdvance.stop();
    stopIndicatorProgress();
}

void DiscoverScreenState::focusActiveTabIfReady()
{
    if (isTv())
        focusTvBrowseRailWhenReady();
    else
        focusTopBoundary();
}

void DiscoverScreenState::setAppActive(bool active)
{
    if (active) {
        // Coming back to the foreground restarts only what was meant to run: a hidden tab or a
        // paused hero stays still.
        if (m_isTabVisible && !m_isAutoScrollPaused)
            startAutoScroll();
    } else {
        m_autoScrollTimer.stop();
        stopIndicatorProgress();
    }
}

} // namespace zorvan
