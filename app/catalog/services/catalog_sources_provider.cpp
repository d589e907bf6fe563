/*
 * Keeps the connected catalogue sources in step with the tracker, Seerr and Plex accounts, and
 * answers which one is active and where an item can be watchlisted. Each binding holds a source
 * beside the account identity it was made for; update() and refreshPlexSession() replace the
 * source when that identity changes, and changedSources() then drops the watchlist candidates
 * before listeners hear of it. Work that waits carries tokens, so a result for an older profile,
 * session or set of sources is not kept.
 */
#include "app/catalog/services/catalog_sources_provider.h"

#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_source.h"
#include "app/connection/plex_account_connection.h"
#include "app/media/media_server_client.h"
#include "app/profiles/profile_scope.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/seerr/services/seerr_client.h"
#include "app/services/plex/active_plex_token.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace zorvan {

namespace {

// Stored per profile: reading and writing both pass it through profileScopedPrefsKey() first.
const QString kActiveSourceKey = QStringLiteral("catalog_active_source");

// A source together with the client it borrows: whoever still holds the
// source (a candidate's change in flight) keeps the client too.
template <typename Client>
std::shared_ptr<CatalogSource> holdWithClient(std::shared_ptr<Client> client, std::unique_ptr<CatalogSource> source)
{
    if (!source)
        return nullptr;
    // Members are destroyed in reverse order, so the source goes before the client it borrows.
    // Swapping the two would destroy the client first.
    struct Held
    {
        std::shared_ptr<Client> client;
        std::unique_ptr<CatalogSource> source;
    };
    auto held = std::make_shared<Held>(Held{.client = std::move(client), .source = std::move(source)});
    CatalogSource *raw = held->source.get();
    // The returned pointer addresses the source but shares the count of the whole holder, so the
    // last copy to go frees source and client together.
    return std::shared_ptr<CatalogSource>(std::move(held), raw);
}

// The new source is made before the old one is disposed.
void replaceSource(std::shared_ptr<CatalogSource> &slot, std::shared_ptr<CatalogSource> next)
{
    // The slot already holds the new source when the old one is disposed, so anything that
    // dispose() sets off and that reads the slot finds the new one. A null next only empties it.
    const std::shared_ptr<CatalogSource> old = std::exchange(slot, std::move(next));
    if (old)
        old->dispose();
}

} // namespace

// One binding per source kind; `Key` is what decides whether the source is
// still the right one.
template <typename Client>
struct CatalogSourcesProvider::Binding
{
    std::shared_ptr<Client> client;
    std::shared_ptr<CatalogSource> source;

    // Identity of the client object: a new object is a new account.
    bool update(std::shared_ptr<Client> next, const std::function<std::unique_ptr<CatalogSource>(Client &)> &make)
    {
        // Null against null is no change either, so an account that was never connected does not
        // notify anyone.
        if (next == client)
            return false;
        std::shared_ptr<CatalogSource> made;
        if (next && make)
            made = holdWithClient(next, make(*next));
        // Nothing in the binding has changed up to here, so a factory that throws leaves the old
        // client and source in place. Without a client or a factory the new source is null, which
        // removes the old one and still counts as a change.
        replaceSource(source, std::move(made));
        client = std::move(next);
        return true;
    }

    void dispose()
    {
        replaceSource(source, nullptr);
        client.reset();
    }
};

struct CatalogSourcesProvider::Bindings
{
    // Plex discovery: the same session by value keeps its source.
    struct Plex
    {
        std::optional<PlexDiscoverSession> session;
        std::shared_ptr<CatalogSource> source;

        bool update(std::optional<PlexDiscoverSession> next, const CatalogSourceFactories &factories)
        {
            // Two absent sessions are equal too, so a repeated refresh without Plex changes
            // nothing.
            if (next == session)
                return false;
            std::shared_ptr<CatalogSource> made;
            if (next && factories.plex)
                made = std::shared_ptr<CatalogSource>(factories.plex(*next));
            replaceSource(source, std::move(made));
            session = std::move(next);
            return true;
        }
        void dispose()
        {
            replaceSource(source, nullptr);
            session.reset();
        }
    };

    // Seerr: the account provider owns the client; a client deleted and a
    // new one made at the same address still count as different.
    struct Seerr
    {
        QPointer<SeerrClient> client;
        bool bound = false;
        std::shared_ptr<CatalogSource> source;

        bool update(SeerrClient *next, const CatalogSourceFactories &factories)
        {
            // The QPointer is null both when there never was a client and when the client was
            // deleted, and bound tells these apart. Unbound, only a null next means no change;
            // bound, only the same living client does. After a deletion, a null next therefore
            // still goes on and removes the source.
            if (bound ? (next && client.data() == next) : !next)
                return false;
            std::shared_ptr<CatalogSource> made;
            if (next && factories.seerr)
                made = std::shared_ptr<CatalogSource>(factories.seerr(*next));
            replaceSource(source, std::move(made));
            client = next;
            bound = next != nullptr;
            return true;
        }
        void dispose()
        {
            replaceSource(source, nullptr);
            client.clear();
            bound = false;
        }
    };

    Plex plex;
    Binding<TraktClient> trakt;
    Binding<MalClient> mal;
    Binding<AnilistClient> anilist;
    Binding<SimklClient> simkl;
    Binding<MdblistClient> mdblist;
    Seerr seerr;
};

CatalogAccountClients CatalogAccountClients::of(const TrackersProvider &trackers, const SeerrAccountProvider *seerr)
{
    // Without a Seerr provider the client is null, which its binding takes as not connected.
    return CatalogAccountClients{
            .trakt = trackers.traktCatalogClient(),
            .mal = trackers.malCatalogClient(),
            .anilist = trackers.anilistCatalogClient(),
            .simkl = trackers.simklCatalogClient(),
            .mdblist = trackers.mdblistCatalogClient(),
            .seerr = seerr ? seerr->client() : nullptr,
    };
}

CatalogSourcesProvider::CatalogSourcesProvider(CatalogSourcesProviderServices services, QObject *parent)
    : DisposableChangeNotifier(parent), m_services(std::move(services)), m_bindings(std::make_unique<Bindings>())
{}

CatalogSourcesProvider::~CatalogSourcesProvider()
{
    // The guards end first, so work that resumes later finds its tokens dead. dispose() follows
    // only when the owner has not called it already.
    m_life.end();
    m_profiles.end();
    m_plexRefreshes.end();
    m_candidateGenerations.end();
    if (!isDisposed())
        dispose();
}

QList<std::shared_ptr<CatalogSource>> CatalogSourcesProvider::connectedSources() const
{
    QList<std::shared_ptr<CatalogSource>> sources;
    // This order decides the fallbacks, since activeSource() and watchlistCapableSource() take the
    // first match. With Trakt and Plex connected and no choice saved, Trakt is active.
    for (const std::shared_ptr<CatalogSource> *source :
         {&m_bindings->trakt.source, &m_bindings->mal.source, &m_bindings->anilist.source, &m_bindings->simkl.source,
          &m_bindings->mdblist.source, &m_bindings->plex.source, &m_bindings->seerr.source}) {
        if (*source)
            sources.append(*source);
    }
    return sources;
}

std::shared_ptr<CatalogSource> CatalogSourcesProvider::activeSource() const
{
    const QList<std::shared_ptr<CatalogSource>> sources = connectedSources();
    // A chosen source that is not connected keeps its id stored, so it becomes active again once
    // it is back; until then the first connected source stands in.
    if (m_activeSourceId) {
        for (const std::shared_ptr<CatalogSource> &source : sources) {
            if (source->id() == *m_activeSourceId)
                return source;
        }
    }
    return sources.isEmpty() ? nullptr : sources.first();
}

QCoro::Task<void> CatalogSourcesProvider::setActiveSource(CatalogSourceId id)
{
    if (m_activeSourceId == id)
        co_return;
    m_activeSourceId = id;
    safeNotifyListeners();
    if (!m_services.preferenceStore)
        co_return;
    // Built before the wait, so a profile change in the meantime cannot move the choice into
    // another profile's settings.
    const QString key = profileScopedPrefsKey(m_profileId, kActiveSourceKey);
    const std::shared_ptr<PreferenceStore> store = co_await m_life.guard(m_services.preferenceStore());
    if (store)
        co_await store->setString(key, enumName(id));
}

QList<std::shared_ptr<CatalogSource>> CatalogSourcesProvider::watchlistCapableSources() const
{
    QList<std::shared_ptr<CatalogSource>> capable;
    for (const std::shared_ptr<CatalogSource> &source : connectedSources()) {
        if (source->supportsWatchlist())
            capable.append(source);
    }
    return capable;
}

std::shared_ptr<CatalogSource> CatalogSourcesProvider::watchlistCapableSource() const
{
    const QList<std::shared_ptr<CatalogSource>> capable = watchlistCapableSources();
    return capable.isEmpty() ? nullptr : capable.first();
}

std::shared_ptr<CatalogSource> CatalogSourcesProvider::watchlistSourceFor(const CatalogItem &item) const
{
    // A connected source of the item's own decides alone: without watchlist support the answer is
    // null, not some other source. Only when that source is not connected does the first capable
    // one step in.
    for (const std::shared_ptr<CatalogSource> &source : connectedSources()) {
        if (source->id() == item.source)
            return source->supportsWatchlist() ? source : nullptr;
    }
    return watchlistCapableSource();
}

QString CatalogSourcesProvider::watchlistItemKey(const MediaItem &item)
{
    // The server id is part of the key because two servers can use the same item id. An item 42
    // without a server gives "/42".
    return item.serverId().value_or(QString()) + QLatin1Char('/') + item.id();
}

namespace {

// Resolves the candidates and keeps them unless a source was rebuilt
// meanwhile (the generation moved on) or the provider is gone.
QCoro::Task<QList<WatchlistCandidate>> resolveAndKeep(std::function<void(QString, QList<WatchlistCandidate>)> keep,
                                                      LifeGuard::Token generation, QString key,
                                                      std::shared_ptr<MediaServerClient> client, MediaItem item,
                                                      QList<std::shared_ptr<CatalogSource>> sources)
{
    QList<WatchlistCandidate> candidates =
            co_await resolveWatchlistCandidates(std::move(client), std::move(item), std::move(sources));
    // A caller still waiting gets its candidates even when they are outdated; they are just not
    // stored.
    if (generation.alive())
        keep(std::move(key), candidates);
    co_return candidates;
}

} // namespace

QCoro::Task<QList<WatchlistCandidate>>
CatalogSourcesProvider::watchlistCandidatesFor(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    const QString key = watchlistItemKey(item);
    // A stored empty list counts as found, so an item without candidates is not resolved again
    // until the sources change.
    if (const auto found = m_candidates.constFind(key); found != m_candidates.constEnd())
        co_return QList<WatchlistCandidate>(*found);
    // Nothing is stored here, so a later call that brings a client can still resolve the item.
    if (!client)
        co_return QList<WatchlistCandidate>();
    // The run can outlast the provider, so it holds a pointer that turns null with it instead of a
    // plain this.
    QPointer<CatalogSourcesProvider> self(this);
    auto keep = [self](QString key, QList<WatchlistCandidate> candidates) {
        if (self && !self->isDisposed())
            self->m_candidates.insert(key, std::move(candidates));
    };
    // The token and the source list are taken together and so describe the same set of sources.
    // The lambda is no coroutine itself: it moves its captures into the parameters of
    // resolveAndKeep(), which live in that coroutine's frame, so the task does not depend on the
    // lambda staying alive.
    auto compute = [keep, generation = m_candidateGenerations.current(), key, client = std::move(client),
                    item = std::move(item), sources = watchlistCapableSources()]() mutable {
        return resolveAndKeep(keep, generation, key, std::move(client), std::move(item), std::move(sources));
    };
    const SharedFuture<QList<WatchlistCandidate>> running = m_candidateRuns.run(key, std::move(compute));
    co_return co_await running;
}

std::optional<QList<WatchlistCandidate>>
CatalogSourcesProvider::cachedWatchlistCandidatesFor(const MediaItem &item) const
{
    // None means not resolved yet, while an empty list means resolved without a candidate.
    if (const auto found = m_candidates.constFind(watchlistItemKey(item)); found != m_candidates.constEnd())
        return *found;
    return std::nullopt;
}

void CatalogSourcesProvider::update(const TrackersProvider &trackers, const SeerrAccountProvider *seerr)
{
    update(CatalogAccountClients::of(trackers, seerr));
}

void CatalogSourcesProvider::update(const CatalogAccountClients &clients)
{
    if (isDisposed())
        return;
    const CatalogSourceFactories &make = m_services.factories;
    bool changed = false;
    // The update stands left of the "||" so that it runs even when changed is already true. The
    // other way round, a new Trakt client would keep the MAL client and those after it from being
    // taken over. Listeners hear once for the whole batch.
    changed = m_bindings->trakt.update(clients.trakt, make.trakt) || changed;
    changed = m_bindings->mal.update(clients.mal, make.mal) || changed;
    changed = m_bindings->anilist.update(clients.anilist, make.anilist) || changed;
    changed = m_bindings->simkl.update(clients.simkl, make.simkl) || changed;
    changed = m_bindings->mdblist.update(clients.mdblist, make.mdblist) || changed;
    changed = m_bindings->seerr.update(clients.seerr, make) || changed;
    if (changed)
        changedSources();
}

void CatalogSourcesProvider::changedSources()
{
    // Candidates go first, so a listener that asks for them at once does not get those of a
    // replaced source.
    invalidateWatchlistCandidates();
    safeNotifyListeners();
}

void CatalogSourcesProvider::invalidateWatchlistCandidates()
{
    // A run still under way then finds its token dead and cannot put its result back into the
    // emptied cache.
    m_candidateGenerations.supersede();
    m_candidateRuns.clear();
    m_candidates.clear();
}

QCoro::Task<void> CatalogSourcesProvider::onActiveProfileChanged(std::optional<QString> profileId)
{
    // Token and profile id are set before the first wait. When two changes overlap, the older call
    // finds its token dead on resuming and stops before it touches the active source.
    const LifeGuard::Token profile = m_profiles.begin();
    m_profileId = profileId.value_or(QString());
    const QString key = profileScopedPrefsKey(m_profileId, kActiveSourceKey);
    std::optional<QString> saved;
    if (m_services.preferenceStore) {
        const std::shared_ptr<PreferenceStore> store = co_await profile.guard(m_services.preferenceStore());
        if (store)
            saved = store->getString(key);
    }
    if (!profile.alive() || isDisposed())
        co_return;
    // Without a saved name the choice of the previous profile is cleared, not carried over.
    m_activeSourceId = saved ? enumFromName<CatalogSourceId>(*saved) : std::nullopt;
    safeNotifyListeners();
    // Passing true makes a failed load remove the Plex source, which would otherwise still belong
    // to the previous profile.
    co_await refreshPlexSession(true, profile);
}

QCoro::Task<void> CatalogSourcesProvider::onProfileBindingStateChanged(bool binding)
{
    // Only the edges count. A first call with false does nothing, false to true outdates a refresh
    // under way, a repeated true does nothing, and true to false loads the session again.
    const std::optional<bool> previous = std::exchange(m_bindingInProgress, binding);
    if (binding && previous != true)
        m_plexRefreshes.supersede();
    if (previous == true && !binding)
        co_await refreshPlexSession(false, m_profiles.current());
}

QCoro::Task<void> CatalogSourcesProvider::refreshPlexSession(bool clearOnFailure, LifeGuard::Token profile)
{
    const LifeGuard::Token refresh = m_plexRefreshes.begin();
    // The provider lives and neither a profile change nor a newer refresh
    // (or the start of a binding) came meanwhile.
    const auto current = [&] { return profile.alive() && refresh.alive() && !isDisposed(); };
    std::optional<PlexDiscoverSession> session;
    try {
        // Thrown inside the try, so a missing loader takes the same path as a load that fails.
        if (!m_services.plexSessionLoader)
            throw StateError(QStringLiteral("No Plex Discover session loader"));
        session = co_await m_services.plexSessionLoader();
    } catch (...) {
        appLogger(lcCatalog())
                .warning(QStringLiteral("Plex Discover session hydrate failed"), errorText(std::current_exception()));
        // The tokens are locals and come before isDisposed(), so when the provider was destroyed
        // during the wait, the test stops before touching a member. With clearOnFailure false, as
        // after a binding, a failed load leaves the present Plex source in place.
        if (clearOnFailure && refresh.alive() && profile.alive() && !isDisposed()
            && m_bindings->plex.update(std::nullopt, m_services.factories))
            changedSources();
        co_return;
    }
    if (!current())
        co_return;
    // A load that succeeds without a session is an answer, not a failure, and removes the Plex
    // source whatever clearOnFailure says.
    if (m_bindings->plex.update(std::move(session), m_services.factories))
        changedSources();
}

void CatalogSourcesProvider::dispose()
{
    m_bindings->plex.dispose();
    m_bindings->trakt.dispose();
    m_bindings->mal.dispose();
    m_bindings->anilist.dispose();
    m_bindings->mdblist.dispose();
    m_bindings->simkl.dispose();
    m_bindings->seerr.dispose();
    // The candidate generation does not move on here; a run that finishes later is stopped by the
    // isDisposed() test in its keep function.
    m_candidateRuns.clear();
    m_candidates.clear();
    DisposableChangeNotifier::dispose();
}

QCoro::Task<std::optional<PlexDiscoverSession>>
resolvePlexDiscoverSession(ActiveProfileProvider &profiles, ConnectionRegistry &connections,
                           ProfileConnectionRegistry &profileConnections)
{
    const std::optional<ActivePlexToken> active =
            co_await resolveActivePlexToken(profiles, true, connections, profileConnections);
    if (!active)
        co_return std::nullopt;
    PlexDiscoverSession session{.token = active->token,
                                .clientIdentifier = active->identity.connection.clientIdentifier};
    // An unusable session is answered like a missing token, so the caller has one case for "no
    // Plex Discover". Errors while resolving the token are not turned into none but reach the
    // caller.
    if (!session.isUsable())
        co_return std::nullopt;
    co_return session;
}

} // namespace zorvan
