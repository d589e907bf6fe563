/*
 * Backs a rating sheet for one media item: a server row with stars or a favorite flag, plus a row
 * for each connected tracker. A rebuild reads the connected sources, queues a load of their scores
 * and refreshes the row model. A local edit changes the shown value at once and starts a per-row
 * timer, whose expiry starts the save; the submit methods save without that wait. Loads and saves
 * are coroutines that mark their row busy, and after each wait they check that the sheet is still
 * open before touching its state. Closing turns edits still waiting on a timer into detached
 * saves.
 */
#include "app/widgets/sheets/rating_bottom_sheet.h"

#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/trackers/services/app_trackers.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_id_resolver.h"
#include "app/trackers/services/tracker_service_info.h"
#include "app/trackers/services/trackers_log.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// Plex is both its own case and the fallback after the switch. Having no default label lets a
// compiler warn when a new backend is added but not handled here.
QString backendLabel(MediaBackend backend)
{
    switch (backend) {
    case MediaBackend::jellyfin:
        return QStringLiteral("Jellyfin");
    case MediaBackend::emby:
        return QStringLiteral("Emby");
    case MediaBackend::plex:
        break;
    }
    return QStringLiteral("Plex");
}

// Every score handled in units lies in 0 to 10, where 0 means no rating. A step below 0 or above
// 10 is pulled back here, so 11 becomes 10 and -1 becomes 0.
int clampUnits(int units)
{
    return std::clamp(units, 0, 10);
}

// The rating target of `item` through `resolver`; "no match" fails as the
// trackers' own rating calls do.
QCoro::Task<TrackerRatingContext> resolveTarget(std::shared_ptr<RatingTargetResolver> resolver, MediaItem item)
{
    // A null resolver is what ratingResolver() hands over when there is no client or no trackers
    // object. It fails exactly like a lookup without a match, so callers handle one exception type
    // for both.
    if (!resolver)
        throw TrackerRatingUnavailableException(QStringLiteral("tracker"));
    std::optional<TrackerRatingContext> target = co_await resolver->resolveForRating(std::move(item));
    if (!target)
        throw TrackerRatingUnavailableException(QStringLiteral("tracker"));
    co_return std::move(*target);
}

// Turns a source that has no rating role into the "unavailable" exception, carrying the tracker's
// label. The reference points at the tracker object itself, not into `source`, so it does not
// depend on how long `source` lives.
TrackerRatingSource &ratingRole(const RatingTrackerSource &source)
{
    if (!source.source)
        throw TrackerRatingUnavailableException(source.label);
    return *source.source;
}

// A tracker's new score, or its rating cleared at 0.
QCoro::Task<void> writeTrackerScore(TrackerRatingSource &tracker, TrackerRatingContext target, int score)
{
    if (score > 0)
        co_await tracker.rate(std::move(target), score);
    else
        co_await tracker.clearRating(std::move(target));
}

QCoro::Task<void> saveTrackerScore(std::shared_ptr<RatingTargetResolver> resolver, MediaItem item,
                                   RatingTrackerSource source, int score)
{
    // The role is checked before the target lookup, so a tracker that cannot rate fails at once
    // without asking the resolver. The parameters are taken by value because the coroutine frame
    // must own them while it is suspended.
    TrackerRatingSource &tracker = ratingRole(source);
    TrackerRatingContext target = co_await resolveTarget(std::move(resolver), std::move(item));
    co_await writeTrackerScore(tracker, std::move(target), score);
}

// `rating` -1 clears it; the callback hears of it once the server took it,
// whether or not the sheet is still open.
QCoro::Task<void> saveServerRating(std::shared_ptr<MediaServerClient> client, MediaItem item, double rating,
                                   std::function<void(double)> onChanged)
{
    co_await client->rate(item, rating);
    // The callback works on a scale where 0 means unrated, unlike the call above: a rating of 7 is
    // reported as 7, while -1 is reported as 0. If the server call throws, this line is not
    // reached and nothing is reported.
    if (onChanged)
        onChanged(rating > 0 ? rating : 0);
}

QCoro::Task<void> saveServerFavorite(std::shared_ptr<MediaServerClient> client, MediaItem item, bool favorite,
                                     std::function<void(bool)> onChanged)
{
    co_await client->setFavorite(item, favorite);
    if (onChanged)
        onChanged(favorite);
}

QCoro::Task<void> detachedTrackerSave(std::shared_ptr<RatingTargetResolver> resolver, MediaItem item,
                                      RatingTrackerSource source, int score)
{
    // These saves start while the sheet is closing, so there is no row left to show a failure.
    // Catching everything here makes the log the only place where one appears.
    try {
        co_await saveTrackerScore(std::move(resolver), std::move(item), std::move(source), score);
    } catch (...) {
        appLogger(lcTrackers())
                .warning(QStringLiteral("Failed to update tracker rating after sheet close"),
                         errorText(std::current_exception()));
    }
}

// Saves either the rating or the favorite flag, picked by `usesStars`; the value of the other kind
// is passed along but ignored. `callbacks` is a copy held in the coroutine frame, so it can still
// be called after the sheet's state is gone.
QCoro::Task<void> detachedServerSave(std::shared_ptr<MediaServerClient> client, MediaItem item, bool usesStars,
                                     double rating, bool favorite, RatingBottomSheetState::Callbacks callbacks)
{
    try {
        if (usesStars)
            co_await saveServerRating(std::move(client), std::move(item), rating, callbacks.onRatingChanged);
        else
            co_await saveServerFavorite(std::move(client), std::move(item), favorite, callbacks.onFavoriteChanged);
    } catch (...) {
        appLogger(lcTrackers())
                .warning(QStringLiteral("Failed to update rating after sheet close"),
                         errorText(std::current_exception()));
    }
}

// Adapts TrackerIdResolver to the interface the sheet uses, and owns it, so the resolver's cache
// lives as long as this object.
class IdRatingTargetResolver final : public RatingTargetResolver
{
public:
    IdRatingTargetResolver(std::shared_ptr<MediaServerClient> client, PallixMappingStore &pallix,
                           AnimeListsMappingStore &animeLists, std::function<bool()> animeMappingEnabled)
        : m_resolver(std::move(client), pallix, animeLists, std::move(animeMappingEnabled))
    {}

    QCoro::Task<std::optional<TrackerRatingContext>> resolveForRating(MediaItem item) override
    {
        return m_resolver.resolveForRating(std::move(item));
    }
    void clearCache() override { m_resolver.clearCache(); }

private:
    TrackerIdResolver m_resolver;
};

// Three outcomes rather than a flag, because the sheet treats them differently: `unavailable` is
// shown in the row only, while `failed` also goes to the error callback.
enum class RatingSaveOutcome { saved, unavailable, failed };

// Runs a rating's save; a failure is logged and told as the outcome.
QCoro::Task<RatingSaveOutcome> saveRating(std::function<QCoro::Task<void>()> save)
{
    try {
        // The specific handler has to come before the catch-all, otherwise an unavailable rating
        // would be logged as a warning and reported as a failure.
        co_await save();
    } catch (const TrackerRatingUnavailableException &) {
        appLogger(lcTrackers()).debug(QStringLiteral("Rating unavailable"), errorText(std::current_exception()));
        co_return RatingSaveOutcome::unavailable;
    } catch (...) {
        appLogger(lcTrackers()).warning(QStringLiteral("Failed to update rating"), errorText(std::current_exception()));
        co_return RatingSaveOutcome::failed;
    }
    co_return RatingSaveOutcome::saved;
}

} // namespace

RatingTargetResolver::~RatingTargetResolver() = default;

// ---- The trackers provider's view ------------------------------------------------

TrackersProviderRatingSheetTrackers::TrackersProviderRatingSheetTrackers(
        const i18n::Translations &texts, TrackersProvider *provider, AppTrackers *trackers,
        PallixMappingStore &pallixStore, AnimeListsMappingStore &animeListsStore, QObject *parent)
    : RatingSheetTrackers(parent),
      m_texts(texts),
      m_provider(provider),
      m_trackers(trackers),
      m_pallixStore(pallixStore),
      m_animeListsStore(animeListsStore)
{
    // Forwards the provider's signal as this object's own, so a sheet listening here rebuilds when
    // a tracker connects or disconnects.
    if (provider)
        connect(provider, &TrackersProvider::changed, this, &RatingSheetTrackers::changed);
}

std::vector<RatingTrackerSource> TrackersProviderRatingSheetTrackers::connectedSources() const
{
    std::vector<RatingTrackerSource> sources;
    // A disposed provider is treated like a missing one and yields no sources, before any of the
    // per-service functions below get to query it.
    if (!m_provider || m_provider->isDisposed())
        return sources;
    for (const TrackerServiceInfo &info : TrackerServiceInfo::all(m_texts, m_trackers)) {
        // A service without an isConnected function counts as not connected and gets no row.
        if (!info.isConnected || !info.isConnected(*m_provider))
            continue;
        // The cast yields null for a service whose object does not implement rating. Such a source
        // is still listed; ratingRole() later turns the null into "unavailable", so the row shows
        // that instead of vanishing.
        sources.push_back(RatingTrackerSource{
                .service = info.service,
                .label = info.label,
                .username = info.usernameOf ? info.usernameOf(*m_provider) : std::nullopt,
                .connectedText = m_texts.trakt()->connected(),
                .catalogSourceId = info.catalogSourceId,
                .source = dynamic_cast<TrackerRatingSource *>(info.ratingSource),
        });
    }
    return sources;
}

bool TrackersProviderRatingSheetTrackers::animeTrackerConnected() const
{
    // Either of the two anime services is enough. The sheet stores the answer at each rebuild, and
    // its resolver reads it to decide whether anime mapping applies.
    return m_provider && !m_provider->isDisposed()
            && (m_provider->isConnected(TrackerService::mal) || m_provider->isConnected(TrackerService::anilist));
}

std::unique_ptr<RatingTargetResolver>
TrackersProviderRatingSheetTrackers::makeResolver(std::shared_ptr<MediaServerClient> client,
                                                  std::function<bool()> animeMappingEnabled)
{
    return std::make_unique<IdRatingTargetResolver>(std::move(client), m_pallixStore, m_animeListsStore,
                                                    std::move(animeMappingEnabled));
}

// ---- The tracker rows ---------------------------------------------------------------

void RatingTrackerRowsModel::setRows(QList<Row> rows)
{
    // The count is taken before the update so that countChanged fires only when the number of rows
    // differs, not when just a score or a status has changed.
    const int before = count();
    // Rows are matched by service name, so a row keeps its identity while its contents change. The
    // roles listed are those that can differ between two rows with the same key; service and
    // focusName come from the key itself and are left out.
    updateKeyedRows(
            m_rows, std::move(rows), [](const Row &row) { return row.service; },
            [](const Row &a, const Row &b) { return a == b; },
            {LabelRole, SubtitleRole, SubtitleIsErrorRole, LogoRole, ScoreRole, BusyRole, StatusTextRole,
             StatusIsErrorRole});
    if (count() != before)
        Q_EMIT countChanged();
}

int RatingTrackerRowsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent means a row is being asked for children, and it has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RatingTrackerRowsModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index that outlived a shrinking list; an invalid QVariant is returned
    // instead of reading past the end.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case ServiceRole:
        return row.service;
    case LabelRole:
        return row.label;
    case SubtitleRole:
        return row.subtitle;
    case SubtitleIsErrorRole:
        return row.subtitleIsError;
    case LogoRole:
        return row.logo;
    case ScoreRole:
        return row.score;
    case BusyRole:
        return row.busy;
    case StatusTextRole:
        return row.statusText;
    case StatusIsErrorRole:
        return row.statusIsError;
    case FocusNameRole:
        // Derived from the service name, so it is stable across updates and distinct for distinct
        // services.
        return QStringLiteral("rating_") + row.service;
    default:
        return {};
    }
}

QHash<int, QByteArray> RatingTrackerRowsModel::roleNames() const
{
    return {{ServiceRole, "service"},
            {LabelRole, "label"},
            {SubtitleRole, "subtitle"},
            {SubtitleIsErrorRole, "subtitleIsError"},
            {LogoRole, "logo"},
            {ScoreRole, "score"},
            {BusyRole, "busy"},
            {StatusTextRole, "statusText"},
            {StatusIsErrorRole, "statusIsError"},
            {FocusNameRole, "focusName"}};
}

// ---- The sheet -------------------------------------------------------------------------

RatingBottomSheetState::RatingBottomSheetState(const i18n::Translations &texts, MediaItem item,
                                               std::shared_ptr<MediaServerClient> client, Callbacks callbacks,
                                               std::shared_ptr<RatingSheetTrackers> trackers, QObject *parent)
    : QObject(parent),
      m_texts(texts),
      m_item(std::move(item)),
      m_client(std::move(client)),
      m_callbacks(std::move(callbacks)),
      m_trackers(std::move(trackers))
{
    if (m_client) {
        // Stars win over the favorite flag: a server that supports both gets stars only, so the
        // two flags are not both set here.
        const ServerCapabilities capabilities = m_client->capabilities();
        m_usesStars = capabilities.supportsRating;
        m_usesFavorite = !m_usesStars && capabilities.supportsFavorites;
    }
    const double rating = m_item.userRating().value_or(0);
    // A missing or negative rating becomes 0 and anything above 10 becomes 10. Stars are half of
    // that: a rating of 7 gives 3.5 stars, and 12 is first cut to 10 and gives 5.
    m_serverRating = rating > 0 ? std::min(rating, 10.0) : 0;
    m_serverStars = m_serverRating / 2;
    m_serverFavorite = m_item.isFavorite().value_or(false);
    // Connected before the first rebuild, which fills the rows right away; later tracker changes
    // come back through the same method.
    if (m_trackers)
        connect(m_trackers.get(), &RatingSheetTrackers::changed, this, &RatingBottomSheetState::rebuild);
    rebuild();
}

RatingBottomSheetState::~RatingBottomSheetState()
{
    // Ends the lifetime that the tokens held by suspended coroutines refer to, so when they
    // resume, their alive() check stops them from using members of this destroyed object.
    m_life.end();
}

QString RatingBottomSheetState::title() const
{
    return m_texts.rateSheet()->title();
}

QString RatingBottomSheetState::serverBackend() const
{
    return m_client ? enumName(m_client->backend()) : QString();
}

QString RatingBottomSheetState::serverTitle() const
{
    return m_texts.rateSheet()->server();
}

QString RatingBottomSheetState::serverSubtitle() const
{
    if (!m_client)
        return {};
    // The name falls back from the client to the item's own server name and then to the translated
    // "unknown", so the text after the dash is filled even when the server gives no name.
    QString name = m_client->serverName();
    if (name.isEmpty())
        name = m_item.serverName().value_or(QString());
    if (name.isEmpty())
        name = m_texts.common()->unknown();
    return backendLabel(m_client->backend()) + QStringLiteral(" - ") + name;
}

int RatingBottomSheetState::serverStarUnits() const
{
    // Half stars as whole units. A server rating of 7.5 is 3.75 stars, which doubles back to 7.5
    // and rounds to 8 units; m_serverStars keeps the unrounded value until the user picks another
    // one.
    return clampUnits(int(std::lround(m_serverStars * 2)));
}

QString RatingBottomSheetState::favoriteLabel() const
{
    return m_serverFavorite ? m_texts.rateSheet()->favorited() : m_texts.rateSheet()->favorite();
}

QString RatingBottomSheetState::noServicesText() const
{
    return m_texts.rateSheet()->noConnectedServices();
}

std::optional<RatingBottomSheetState::SectionStatus> RatingBottomSheetState::statusOf(const QString &key) const
{
    const auto found = m_statuses.constFind(key);
    if (found == m_statuses.cend())
        return std::nullopt;
    return *found;
}

int RatingBottomSheetState::trackerScore(const QString &service) const
{
    // An unknown service name and a service with no loaded score both read as 0, so callers cannot
    // tell "unrated" from "not loaded yet" through this value.
    const std::optional<TrackerService> known = trackerServiceFromName(service);
    if (!known)
        return 0;
    const auto found = m_trackerScores.find(*known);
    return found == m_trackerScores.end() ? 0 : found->second;
}

QStringList RatingBottomSheetState::trackerServices() const
{
    QStringList names;
    for (const RatingTrackerSource &source : m_sources)
        names << source.name();
    return names;
}

// The pointer leads into m_trackerSourcesByName and is invalid once rebuild() clears that map. Use
// it within the same turn, and copy the source if it must survive a wait.
const RatingTrackerSource *RatingBottomSheetState::sourceNamed(const QString &service) const
{
    const auto found = m_trackerSourcesByName.constFind(service);
    return found == m_trackerSourcesByName.cend() ? nullptr : &*found;
}

// ---- Building -------------------------------------------------------------------------

void RatingBottomSheetState::rebuild()
{
    // The provider can signal after the sheet has closed; rebuilding then would start loads nobody
    // can see.
    if (m_closed)
        return;
    m_sources = m_trackers ? m_trackers->connectedSources() : std::vector<RatingTrackerSource>{};
    m_trackerSourcesByName.clear();
    for (const RatingTrackerSource &source : m_sources)
        m_trackerSourcesByName.insert(source.name(), source);
    // Stored rather than asked for later, because the resolver's callback reads this member on
    // each lookup.
    m_animeTrackerConnected = m_trackers && m_trackers->animeTrackerConnected();
    queueTrackerScoreLoad(m_sources);
    refreshRows();
}

// Builds the whole row list from the sources, statuses, scores and busy set, then lets the model
// work out the differences. Whoever changes one of those must call this for the change to show.
void RatingBottomSheetState::refreshRows()
{
    QList<RatingTrackerRowsModel::Row> rows;
    for (const RatingTrackerSource &source : m_sources) {
        const QString name = source.name();
        const std::optional<SectionStatus> status = statusOf(name);
        // A failure replaces the account subtitle with its message as well as filling the status
        // text; a success such as "saved" fills the status text only and leaves the account
        // visible.
        const bool failed = status && status->isError;
        QString subtitle = source.username && !source.username->isEmpty()
                ? m_texts.services()->connectedAs({.username = *source.username})
                : source.connectedText;
        rows << RatingTrackerRowsModel::Row{
                .service = name,
                .label = source.label,
                .subtitle = failed ? status->message : subtitle,
                .subtitleIsError = failed,
                .logo = enumName(source.catalogSourceId),
                .score = trackerScore(name),
                .busy = isBusy(name),
                .statusText = status ? status->message : QString(),
                .statusIsError = failed,
        };
    }
    m_rows.setRows(std::move(rows));
}

void RatingBottomSheetState::changedRow(const QString &key)
{
    // The server row is not part of the tracker model, so its bindings are refreshed through
    // m_sections instead.
    if (key == serverKey)
        m_sections.notify();
    else
        refreshRows();
}

void RatingBottomSheetState::setStatus(const QString &key, std::optional<SectionStatus> status)
{
    if (status)
        m_statuses.insert(key, *status);
    else
        m_statuses.remove(key);
}

void RatingBottomSheetState::setBusy(const QString &key, bool busy)
{
    if (busy)
        m_busy.insert(key);
    else
        m_busy.remove(key);
}

// ---- Score loads ----------------------------------------------------------------------

void RatingBottomSheetState::queueTrackerScoreLoad(const std::vector<RatingTrackerSource> &sources)
{
    QStringList names;
    for (const RatingTrackerSource &source : sources)
        names << source.name();
    // Identifies what would be loaded: server, item and source names in order. With sources a and
    // b and no client, the key is "null:", the item's id, then ":a,b". A provider signal that
    // leaves these the same does not trigger another load.
    const QString key = (m_client ? m_client->serverId().toString() : QStringLiteral("null")) + u':' + m_item.id()
            + u':' + names.join(u',');
    if (m_lastScoreLoadKey == key)
        return;
    // Stored before the check for an empty list. If the last tracker disconnects and then returns,
    // the key has changed in between, so its score is loaded again.
    m_lastScoreLoadKey = key;
    if (sources.empty())
        return;
    const LifeGuard::Token life = m_life.token();
    QPointer<RatingBottomSheetState> self(this);
    // By the next turn the sheet may be destroyed, closed or rebuilt with other sources. Comparing
    // the key drops a load that a newer one has replaced, so of several rebuilds in one turn only
    // the last set is loaded.
    runInNextTurn([self, life, key, sources] {
        if (!self || !life.alive() || self->m_closed || self->m_lastScoreLoadKey != key)
            return;
        runDetached(self->loadTrackerScores(sources), QStringLiteral("Failed to load rating"));
    });
}

QCoro::Task<void> RatingBottomSheetState::loadTrackerScores(std::vector<RatingTrackerSource> sources)
{
    const LifeGuard::Token life = m_life.token();
    // All rows turn busy before the shared lookup, which blocks edits that the loaded score would
    // otherwise overwrite.
    for (const RatingTrackerSource &source : sources) {
        setBusy(source.name(), true);
        setStatus(source.name(), std::nullopt);
    }
    refreshRows();
    std::optional<TrackerRatingContext> target;
    std::optional<SectionStatus> failure;
    try {
        // One lookup serves all the sources, since the target depends on the item and not on the
        // tracker. An exception here therefore fails every row at once.
        target = co_await life.guard(resolveTrackerContext());
    } catch (const TrackerRatingUnavailableException &) {
        failure = SectionStatus{m_texts.rateSheet()->notAvailable(), true};
    } catch (...) {
        // The target itself could not be looked up (the server's ids did not
        // come): no row can load, and none may stay busy.
        appLogger(lcTrackers()).warning(QStringLiteral("Failed to load rating"), errorText(std::current_exception()));
        failure = SectionStatus{m_texts.errors()->failedToRate(), true};
    }
    // The wait may have outlasted the sheet, so nothing below may touch its members until this
    // check has passed.
    if (!life.alive() || m_closed)
        co_return;
    if (failure) {
        for (const RatingTrackerSource &source : sources) {
            setBusy(source.name(), false);
            setStatus(source.name(), failure);
        }
        refreshRows();
        co_return;
    }
    // Each tracker gets its own task and a copy of the target, so a slow or failing tracker does
    // not hold up the others. Their rows are still busy from above, and each task releases its
    // own.
    for (const RatingTrackerSource &source : sources)
        runDetached(loadTrackerScore(source, *target), QStringLiteral("Failed to load rating"));
}

QCoro::Task<void> RatingBottomSheetState::loadTrackerScore(RatingTrackerSource source, TrackerRatingContext target)
{
    const LifeGuard::Token life = m_life.token();
    const QString name = source.name();
    std::optional<int> score;
    enum class Outcome { loaded, unavailable, failed } outcome = Outcome::loaded;
    try {
        // ratingRole() is called inside the try block, so a tracker without a rating role ends as
        // `unavailable` in the same way as one that reports it itself.
        score = co_await life.guard(ratingRole(source).getRating(std::move(target)));
    } catch (const TrackerRatingUnavailableException &) {
        appLogger(lcTrackers()).debug(QStringLiteral("Rating unavailable"), errorText(std::current_exception()));
        outcome = Outcome::unavailable;
    } catch (...) {
        appLogger(lcTrackers()).warning(QStringLiteral("Failed to load rating"), errorText(std::current_exception()));
        outcome = Outcome::failed;
    }
    if (!life.alive() || m_closed)
        co_return;
    switch (outcome) {
    case Outcome::loaded:
        // A tracker that has no score for the item gives an empty optional, which is stored as 0.
        // On the two failure paths the previous score is left as it was.
        m_trackerScores[source.service] = clampUnits(score.value_or(0));
        setStatus(name, std::nullopt);
        break;
    case Outcome::unavailable:
        setStatus(name, SectionStatus{m_texts.rateSheet()->notAvailable(), true});
        break;
    case Outcome::failed:
        setStatus(name, SectionStatus{m_texts.errors()->failedToRate(), true});
        break;
    }
    setBusy(name, false);
    refreshRows();
}

std::shared_ptr<RatingTargetResolver> RatingBottomSheetState::ratingResolver()
{
    // Created on first use and then shared by loads and saves, so they all go through the same
    // cache. Without a client or trackers it stays null, which resolveTarget() turns into
    // "unavailable".
    if (!m_ratingResolver && m_client && m_trackers) {
        // Asked at each resolve: an anime account connected meanwhile counts.
        QPointer<RatingBottomSheetState> self(this);
        m_ratingResolver = m_trackers->makeResolver(m_client, [self] { return self && self->m_animeTrackerConnected; });
    }
    return m_ratingResolver;
}

QCoro::Task<TrackerRatingContext> RatingBottomSheetState::resolveTrackerContext()
{
    // The item is copied into the coroutine's parameter, so the lookup does not read this object
    // while it is suspended.
    return resolveTarget(ratingResolver(), m_item);
}

// ---- Local changes and auto-saves --------------------------------------------------------

void RatingBottomSheetState::scheduleAutoSave(const QString &key, std::function<void()> save)
{
    // The key stays in this set from the edit until the save starts or is cancelled; close() reads
    // the set to learn which edits have not been sent.
    m_pendingAutoSaves.insert(key);
    std::unique_ptr<ClockTimer> &timer = m_autoSaveTimers[key];
    if (!timer)
        timer = std::make_unique<ClockTimer>();
    // Restarting the row's timer merges quick edits: picking 3, 4 and 5 within the delay leads to
    // one save, with 5, because the save reads the current value when it runs. Other rows have
    // their own timers and are not delayed.
    timer->stop();
    QPointer<RatingBottomSheetState> self(this);
    // `save` captures a raw `this`, so it may run only after the `self` check in this callback.
    timer->start(kAutoSaveDelayMs, [self, key, save = std::move(save)] {
        if (!self)
            return;
        // The timer is forgotten after this turn: it is running its own callback.
        if (auto found = self->m_autoSaveTimers.find(key); found != self->m_autoSaveTimers.end())
            found->second->stop();
        // Removed before save() so that a close from then on does not send the same edit a second
        // time.
        self->m_pendingAutoSaves.remove(key);
        save();
    });
}

void RatingBottomSheetState::cancelAutoSave(const QString &key)
{
    // The timer object stays in the map for the next edit of this row; only its pending run is
    // stopped.
    if (auto found = m_autoSaveTimers.find(key); found != m_autoSaveTimers.end())
        found->second->stop();
    m_pendingAutoSaves.remove(key);
}

void RatingBottomSheetState::setServerStarUnits(int units)
{
    // Edits are refused while the row is busy, so a save in progress cannot finish and overwrite a
    // newer pick with the value it had sent.
    if (m_closed || !showsServerRow() || !m_usesStars || isBusy(serverKey))
        return;
    units = clampUnits(units);
    // Compared in rounded units: with 3.75 stars, picking 8 units changes nothing and schedules no
    // save.
    if (units == serverStarUnits())
        return;
    m_serverStars = units / 2.0;
    setStatus(serverKey, std::nullopt);
    // Passing no value makes the save read m_serverStars when the timer fires, not the stars at
    // the time of this edit.
    scheduleAutoSave(serverKey, [this] { submitServerStarsValue(std::nullopt); });
    m_sections.notify();
}

void RatingBottomSheetState::stepServerStars(int delta)
{
    // Going past either end is harmless: at 10 units a step of +1 asks for 11, which is clamped to
    // 10, equals the current value and saves nothing.
    setServerStarUnits(serverStarUnits() + delta);
}

void RatingBottomSheetState::setServerFavorite(bool favorite)
{
    // The mirror of the star check: this path applies only when the row does not use stars.
    // Setting the value it already has leaves any waiting save alone.
    if (m_closed || !showsServerRow() || m_usesStars || isBusy(serverKey) || favorite == m_serverFavorite)
        return;
    m_serverFavorite = favorite;
    setStatus(serverKey, std::nullopt);
    scheduleAutoSave(serverKey, [this] { submitServerFavoriteValue(std::nullopt); });
    m_sections.notify();
}

void RatingBottomSheetState::setTrackerScore(const QString &service, int units)
{
    const RatingTrackerSource *source = sourceNamed(service);
    if (m_closed || !source || isBusy(service))
        return;
    units = clampUnits(units);
    if (units == trackerScore(service))
        return;
    // Stored before the tracker has accepted it, so the row shows the pick at once. If the save
    // fails, the pick stays in place with an error status beside it.
    m_trackerScores[source->service] = units;
    setStatus(service, std::nullopt);
    scheduleAutoSave(service, [this, service] {
        // Looked up again when the timer fires, since a rebuild may have replaced the map `source`
        // points into. If the tracker was disconnected meanwhile, there is no source and nothing
        // is sent.
        if (const RatingTrackerSource *current = sourceNamed(service))
            submitTracker(*current, std::nullopt);
    });
    refreshRows();
}

void RatingBottomSheetState::stepTrackerScore(const QString &service, int delta)
{
    setTrackerScore(service, trackerScore(service) + delta);
}

// ---- Saves -------------------------------------------------------------------------------------

void RatingBottomSheetState::submitServerStars()
{
    if (m_closed || !showsServerRow() || !m_usesStars || isBusy(serverKey))
        return;
    submitServerStarsValue(std::nullopt);
}

void RatingBottomSheetState::submitServerStarUnits(int units)
{
    if (m_closed || !showsServerRow() || !m_usesStars || isBusy(serverKey))
        return;
    // The value is sent without changing m_serverStars first, so the shown stars move only once
    // the save succeeds. 7 units are passed on as 3.5 stars.
    submitServerStarsValue(clampUnits(units) / 2.0);
}

void RatingBottomSheetState::toggleServerFavorite()
{
    if (m_closed || !showsServerRow() || m_usesStars || isBusy(serverKey))
        return;
    // The flag itself flips only after the server has accepted the change; until then the row is
    // busy and a second toggle is ignored.
    submitServerFavoriteValue(!m_serverFavorite);
}

void RatingBottomSheetState::submitTrackerRating(const QString &service)
{
    const RatingTrackerSource *source = sourceNamed(service);
    if (m_closed || !source || isBusy(service))
        return;
    submitTracker(*source, std::nullopt);
}

void RatingBottomSheetState::submitTrackerScore(const QString &service, int units)
{
    const RatingTrackerSource *source = sourceNamed(service);
    if (m_closed || !source || isBusy(service))
        return;
    submitTracker(*source, clampUnits(units));
}

void RatingBottomSheetState::submitTracker(const RatingTrackerSource &source, std::optional<int> given)
{
    const QString name = source.name();
    // A save is starting now, so a waiting timer for the same row must not send another one after
    // it.
    cancelAutoSave(name);
    const int score = clampUnits(given.value_or(trackerScore(name)));
    const TrackerService service = source.service;
    // Everything is captured by value, including a copy of the source and a share of the resolver,
    // so the save can run to its end without this object.
    std::function<QCoro::Task<void>()> save = [resolver = ratingResolver(), item = m_item, source, score] {
        return saveTrackerScore(resolver, item, source, score);
    };
    // The last argument of run() captures `this`, which is valid because run() calls it only after
    // checking that the sheet is alive and open. For a score picked by setTrackerScore() it stores
    // the same value again; for a given score this is where the row first takes it.
    runDetached(run(name, std::move(save), [this, service, score] { m_trackerScores[service] = score; }),
                QStringLiteral("Failed to update rating"));
}

void RatingBottomSheetState::submitServerStarsValue(std::optional<double> given)
{
    cancelAutoSave(serverKey);
    const double stars = given.value_or(m_serverStars);
    // -1 clears the server's rating.
    const double rating = stars > 0 ? stars * 2 : -1;
    const double saved = rating > 0 ? rating : 0;
    std::function<QCoro::Task<void>()> save = [client = m_client, item = m_item, rating,
                                               onChanged = m_callbacks.onRatingChanged] {
        return saveServerRating(client, item, rating, onChanged);
    };
    runDetached(run(serverKey, std::move(save),
                    [this, saved] {
                        m_serverRating = saved;
                        m_serverStars = saved / 2;
                    }),
                QStringLiteral("Failed to update rating"));
}

void RatingBottomSheetState::submitServerFavoriteValue(std::optional<bool> given)
{
    // Also drops a waiting edit when the value comes from toggleServerFavorite(), so one change
    // does not produce two saves.
    cancelAutoSave(serverKey);
    const bool value = given.value_or(m_serverFavorite);
    std::function<QCoro::Task<void>()> save = [client = m_client, item = m_item, value,
                                               onChanged = m_callbacks.onFavoriteChanged] {
        return saveServerFavorite(client, item, value, onChanged);
    };
    runDetached(run(serverKey, std::move(save), [this, value] { m_serverFavorite = value; }),
                QStringLiteral("Failed to update rating"));
}

// One save of a row: the row is busy while it runs and shows how it ended.
// The save itself runs to its end even when the sheet closes meanwhile (its
// callbacks with it); `onSaved` and the row's status only while it is open.
QCoro::Task<void> RatingBottomSheetState::run(QString key, std::function<QCoro::Task<void>()> save,
                                              std::function<void()> onSaved)
{
    // The token is taken before the wait because afterwards this object may be gone and m_life
    // with it.
    const LifeGuard::Token life = m_life.token();
    setBusy(key, true);
    setStatus(key, std::nullopt);
    changedRow(key);
    const RatingSaveOutcome outcome = co_await saveRating(std::move(save));
    // `outcome` lives in the coroutine frame, but everything from here on belongs to the sheet. A
    // save that ends after closing stops here, having already told its own callback.
    if (!life.alive() || m_closed)
        co_return;
    switch (outcome) {
    case RatingSaveOutcome::saved:
        // Runs before the row is refreshed, so the refresh already shows the saved value. On the
        // other two outcomes it is skipped and the stored value stays as it was before the save.
        onSaved();
        setStatus(key, SectionStatus{m_texts.rateSheet()->saved(), false});
        break;
    case RatingSaveOutcome::unavailable:
        setStatus(key, SectionStatus{m_texts.rateSheet()->notAvailable(), true});
        break;
    case RatingSaveOutcome::failed:
        setStatus(key, SectionStatus{m_texts.errors()->failedToRate(), true});
        break;
    }
    setBusy(key, false);
    changedRow(key);
    // Called last, when the row is no longer busy and already shows the error. An unavailable
    // rating does not come here: its message stays in the row.
    if (outcome == RatingSaveOutcome::failed && m_callbacks.showError)
        m_callbacks.showError(m_texts.errors()->failedToRate());
}

// ---- Closing -------------------------------------------------------------------------------------

void RatingBottomSheetState::close()
{
    if (m_closed)
        return;
    // A copy, because cancelAutoSave() removes keys from the member set and would disturb a loop
    // over it.
    const QSet<QString> pending = m_pendingAutoSaves;
    for (const QString &key : pending)
        cancelAutoSave(key);
    m_pendingAutoSaves.clear();
    // Only edits still waiting on a timer are sent here. A save already running has left the set
    // and finishes by itself, so it is not repeated.
    for (const QString &key : pending) {
        if (key == serverKey) {
            saveServerRatingDetached();
        } else if (const RatingTrackerSource *source = sourceNamed(key)) {
            saveTrackerRatingDetached(*source);
        }
    }
    // Set last, after which edits, rebuilds and late results are turned away, and a second close()
    // returns at the top.
    m_closed = true;
    if (m_ratingResolver)
        m_ratingResolver->clearCache();
}

void RatingBottomSheetState::saveTrackerRatingDetached(const RatingTrackerSource &source)
{
    // Reads the score now and hands over copies plus a share of the resolver, so the task needs
    // nothing from the sheet once it has been created.
    runDetached(detachedTrackerSave(ratingResolver(), m_item, source, trackerScore(source.name())),
                QStringLiteral("Failed to update tracker rating after sheet close"));
}

void RatingBottomSheetState::saveServerRatingDetached()
{
    if (!m_client)
        return;
    // Uses the same scale as an ordinary save: 4 stars become 8 and 0 stars become -1, which
    // clears the rating. On a server with favorites this number is ignored and the flag is sent.
    const double rating = m_serverStars > 0 ? m_serverStars * 2 : -1;
    runDetached(detachedServerSave(m_client, m_item, m_usesStars, rating, m_serverFavorite, m_callbacks),
                QStringLiteral("Failed to update rating after sheet close"));
}

QCoro::Task<void> showRatingBottomSheet(QQuickItem *context, const i18n::Translations &texts, MediaItem item,
                                        std::shared_ptr<MediaServerClient> client,
                                        RatingBottomSheetState::Callbacks callbacks,
                                        std::shared_ptr<RatingSheetTrackers> trackers)
{
    // Without an engine the sheet's QML cannot be created, so this fails before any state is
    // built.
    if (!context || !qmlEngine(context))
        throw StateError(QStringLiteral("The rating sheet's caller is not part of a QML scene"));
    // The shared pointer in this coroutine's frame keeps the state alive while the sheet is shown,
    // as the QML side receives only a plain object pointer.
    auto sheet = std::make_shared<RatingBottomSheetState>(texts, std::move(item), std::move(client),
                                                          std::move(callbacks), std::move(trackers));
    // The object has no parent, so without this the QML engine could take ownership and delete it
    // while the shared pointer still holds it.
    QQmlEngine::setObjectOwnership(sheet.get(), QQmlEngine::CppOwnership);
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue<QObject *>(sheet.get())}};
    const AdaptiveSheetOptions options{.isScrollControlled = true, .showDragHandle = true};
    co_await OverlaySheetController::showAdaptivePage(
            context, widgetsFile(QStringLiteral("sheets/RatingBottomSheet.qml")), properties, options);
    // Changes not yet saved are saved now, without the sheet.
    sheet->close();
}

} // namespace zorvan
