#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/core/plex_discover_session.h"
#include "app/catalog/services/library_watchlist_candidates.h"
#include "app/media/items/media_item.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/http/plex_hosts.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class ActiveProfileProvider;
class AnilistClient;
class CatalogSource;
class HttpStreamClient;
class ConnectionRegistry;
class MalClient;
class MdblistClient;
class MediaServerClient;
class PallixMappingStore;
class PreferenceStore;
class ProfileConnectionRegistry;
class SeerrAccountProvider;
class SeerrClient;
class SimklClient;
class TrackersProvider;
class TraktClient;

// How each kind of catalogue source is made from its account's client. The
// client is borrowed by the source; the provider keeps it alive for as long
// as the source lives.
struct CatalogSourceFactories
{
    std::function<std::unique_ptr<CatalogSource>(const PlexDiscoverSession &)> plex;
    std::function<std::unique_ptr<CatalogSource>(TraktClient &)> trakt;
    std::function<std::unique_ptr<CatalogSource>(MalClient &)> mal;
    std::function<std::unique_ptr<CatalogSource>(AnilistClient &)> anilist;
    std::function<std::unique_ptr<CatalogSource>(SimklClient &)> simkl;
    std::function<std::unique_ptr<CatalogSource>(MdblistClient &)> mdblist;
    std::function<std::unique_ptr<CatalogSource>(SeerrClient &)> seerr;

    // The application's sources: Plex discovery over a Discover client (20 s
    // timeout) on `plexHosts` with an HTTP client of its own from
    // `makePlexHttpClient` (a platform client when none), in the TV mode
    // `isTvMode` answers when it is made; the anime sources over `mappings`;
    // every source on the system clock, Trakt's texts those `texts` gives.
    static CatalogSourceFactories standard(PallixMappingStore &mappings,
                                           std::function<const i18n::Translations *()> texts,
                                           std::function<bool()> isTvMode, PlexHosts plexHosts = PlexHosts::published(),
                                           std::function<std::shared_ptr<HttpStreamClient>()> makePlexHttpClient = {});
};

// The account clients the sources are made from, each null while its service
// is not connected.
struct CatalogAccountClients
{
    std::shared_ptr<TraktClient> trakt;
    std::shared_ptr<MalClient> mal;
    std::shared_ptr<AnilistClient> anilist;
    std::shared_ptr<SimklClient> simkl;
    std::shared_ptr<MdblistClient> mdblist;
    SeerrClient *seerr = nullptr;

    // The trackers provider's catalogue clients and the Seerr account's client.
    static CatalogAccountClients of(const TrackersProvider &trackers, const SeerrAccountProvider *seerr);
};

using PlexSessionLoader = std::function<QCoro::Task<std::optional<PlexDiscoverSession>>()>;

struct CatalogSourcesProviderServices
{
    // The shared preference store once it is open.
    std::function<QCoro::Task<std::shared_ptr<PreferenceStore>>()> preferenceStore;
    // The current Plex discovery session, or none; without a loader every
    // refresh fails (and is logged).
    PlexSessionLoader plexSessionLoader;
    CatalogSourceFactories factories;
};

// The profile's catalogue sources: one binding per source kind turns the
// current account client (for Plex discovery the current session) into a
// source and rebuilds it whenever the client object changes (Plex: whenever
// the session differs by value). On top of them: the connected sources, the
// one active on the explore screen (remembered per profile under
// "catalog_active_source"), the watchlist sources, and the watchlist entries
// of library items (cached per item until a source is rebuilt). Profile
// changes, Plex refreshes and candidate caches each have their own
// generation, so late results of an outdated request are dropped. Emits
// changed() after every change and never once disposed. UI thread only.
class CatalogSourcesProvider : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    explicit CatalogSourcesProvider(CatalogSourcesProviderServices services, QObject *parent = nullptr);
    ~CatalogSourcesProvider() override;

    // The bound sources in the order Trakt, MyAnimeList, AniList, Simkl,
    // MDBList, Plex discovery, Seerr.
    QList<std::shared_ptr<CatalogSource>> connectedSources() const;
    bool hasAnySource() const { return !connectedSources().isEmpty(); }
    // The chosen source when connected, else the first connected one, else null.
    std::shared_ptr<CatalogSource> activeSource() const;
    std::optional<CatalogSourceId> activeSourceId() const { return m_activeSourceId; }
    // Remembers the choice for the current profile; nothing for the same choice.
    QCoro::Task<void> setActiveSource(CatalogSourceId id);
    QList<std::shared_ptr<CatalogSource>> watchlistCapableSources() const;
    std::shared_ptr<CatalogSource> watchlistCapableSource() const;
    // The entry's own source when connected (null when it keeps no
    // watchlist), else the first watchlist-capable source.
    std::shared_ptr<CatalogSource> watchlistSourceFor(const CatalogItem &item) const;

    // The item's watchlist entries: the cached list when there is one; an
    // empty list (not cached) without a client; else resolved once for every
    // caller asking meanwhile and cached unless a source was rebuilt while it
    // ran. A failure is not cached and reaches every caller.
    QCoro::Task<QList<WatchlistCandidate>> watchlistCandidatesFor(MediaItem item,
                                                                  std::shared_ptr<MediaServerClient> client);
    std::optional<QList<WatchlistCandidate>> cachedWatchlistCandidatesFor(const MediaItem &item) const;
    // "<server id>/<item id>", the server id empty when the item has none.
    static QString watchlistItemKey(const MediaItem &item);

    // Rebinds the six account sources (Plex discovery is left alone).
    void update(const TrackersProvider &trackers, const SeerrAccountProvider *seerr);
    void update(const CatalogAccountClients &clients);
    // Reads the profile's saved choice, then refreshes Plex discovery (removed
    // when that refresh fails).
    QCoro::Task<void> onActiveProfileChanged(std::optional<QString> profileId);
    // A binding that starts outdates the Plex refresh in flight; one that
    // ends refreshes Plex discovery (kept when that refresh fails).
    QCoro::Task<void> onProfileBindingStateChanged(bool binding);
    const QString &profileId() const { return m_profileId; }

    void dispose() override;

private:
    template <typename C>
    struct Binding;
    struct Bindings;

    QCoro::Task<void> refreshPlexSession(bool clearOnFailure, LifeGuard::Token profile);
    void invalidateWatchlistCandidates();
    void changedSources();

    CatalogSourcesProviderServices m_services;
    std::unique_ptr<Bindings> m_bindings;
    std::optional<bool> m_bindingInProgress;
    std::optional<CatalogSourceId> m_activeSourceId;
    QString m_profileId;
    KeyedFutureCoalescer<QString, QList<WatchlistCandidate>> m_candidateRuns;
    QHash<QString, QList<WatchlistCandidate>> m_candidates;
    // Profile changes, Plex discovery refreshes, candidate cache generations.
    LifeGuard m_profiles;
    LifeGuard m_plexRefreshes;
    LifeGuard m_candidateGenerations;
    LifeGuard m_life;
};

// The active profile's Plex discovery session: its Plex token (the account's
// own token standing in where the profile may use it) with the client
// identifier of that token's Plex account; none without a token or when either
// text is empty.
QCoro::Task<std::optional<PlexDiscoverSession>>
resolvePlexDiscoverSession(ActiveProfileProvider &profiles, ConnectionRegistry &connections,
                           ProfileConnectionRegistry &profileConnections);

} // namespace zorvan
