#pragma once

#include "app/catalog/services/catalog_hub_source.h"
#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_watchlist_machinery.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorvan {

class PlexDiscoverClient;

// Plex's online catalogue (the Discover provider) as a catalogue source: the
// discovery home hubs and the pages of one hub, the account's watchlist (its
// only row, and the membership snapshot), title search, details with cast and
// related titles, and the lookup of a Plex rating key by outside ids. Entries
// are the provider's metadata records, read tolerantly: a value of an
// unexpected type only leaves its field empty, and a record that is no movie
// or show, has no title or no rating key gives no entry. The source owns its
// client; dispose() stops the watchlist notices, then closes the client.
// UI thread only.
class PlexCatalogSource final : public WatchlistCatalogSource, public CatalogHubSource
{
public:
    // `tvMode`: the hub requests keep the records' image lists.
    PlexCatalogSource(std::unique_ptr<PlexDiscoverClient> client, bool tvMode);
    ~PlexCatalogSource() override;

    CatalogSourceId id() const override { return CatalogSourceId::plex; }
    QString displayName() const override;
    // The watchlist only.
    QList<CatalogRowId> supportedRows() const override;

    // One page of the watchlist; another row fails with ArgumentError "Plex
    // does not serve <row>" before any request.
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page = 1) override;
    // Up to 30 movies and shows; a blank query answers nothing at once.
    QCoro::Task<QList<CatalogItem>> search(QString query) override;
    // The entry completed by its full record, with up to 20 cast members and
    // 20 related titles, both asked together; a failed load is logged and
    // counts as nothing. An entry without a rating key asks nothing.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override;
    // The rating key (with the outside ids) of the record matching the IMDb,
    // else TMDB, else TVDB id; none without such an id (nothing asked), when
    // nothing matches, or when the match is of another kind.
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind kind, ExternalIds externalIds) override;

    void dispose() override;

    // The home hubs with their first 25 entries, in the provider's order; hubs
    // without an entry left out. Remembers each hub's path for fetchHub (the
    // hubs of the last successful call only).
    QCoro::Task<QList<CatalogHub>> fetchHubs() override;
    // Up to `limit` entries of a hub of the last fetchHubs, never marked as
    // having more; page 2 and later, and an unknown hub, give an empty page
    // without a request.
    QCoro::Task<CatalogPage> fetchHub(QString hubId, int limit, int page = 1) override;

    // The entry of a provider record; none for a record that is not a movie or
    // show, or lacks a title or rating key.
    static std::optional<CatalogItem> toCatalogItem(const JsonValue &record);
    // The entries of records, in their order, the first of each identity kept.
    static QList<CatalogItem> fromMetadata(const QList<JsonValue> &records);
    // The ids of a record: the Plex rating key and the IMDb, TMDB and TVDB ids
    // of its guids (the first value of each wins).
    static CatalogItemIds idsFor(const JsonValue &record);

private:
    // Watchlist hooks.
    QCoro::Task<WatchlistKeyPage> fetchWatchlistKeyPage(int page, int limit) override;
    int watchlistPageLimit() const override { return 100; }
    int watchlistMaxPages() const override { return 50; }
    QString watchlistLogLabel() const override;
    QStringList membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const override;
    // Needs a rating key; one is looked up by the outside ids when the ids
    // carry none (StateError "Plex: no rating key for <key>" when there is none).
    QCoro::Task<void> performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add) override;
    QCoro::Task<CatalogItemIds> resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids) override;

    QCoro::Task<std::optional<JsonValue>> loadDetailMetadata(QString ratingKey);
    QCoro::Task<QList<JsonValue>> loadRelatedMetadata(QString ratingKey);

    std::unique_ptr<PlexDiscoverClient> m_client;
    const bool m_tvMode;
    // Hub id to its request path, from the last successful fetchHubs.
    QHash<QString, QString> m_hubKeys;
    LifeGuard m_life;
};

} // namespace zorvan
