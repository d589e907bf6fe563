#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_watchlist_machinery.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/json/decoded_json.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

class MdblistClient;

// The signed-in MDBList account as a catalogue source: one row, its
// watchlist, plus search of movies and shows and watchlist changes. It reads
// the API's answers directly and has no details of its own (a detail is the
// entry as listed). The client is borrowed (the MDBList tracker owns and
// closes it) and must outlive this source. The watchlist snapshot covers at
// most 4 pages of 250 entries. UI thread only.
class MdblistCatalogSource final : public WatchlistCatalogSource
{
public:
    explicit MdblistCatalogSource(MdblistClient &client);
    ~MdblistCatalogSource() override;

    CatalogSourceId id() const override { return CatalogSourceId::mdblist; }
    QString displayName() const override;
    QList<CatalogRowId> supportedRows() const override;

    // The watchlist page; another row fails with ArgumentError "MDBList does
    // not serve <row>" before any request.
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page = 1) override;
    // At most 30 movies and shows; a blank query answers nothing at once.
    QCoro::Task<QList<CatalogItem>> search(QString query) override;
    // The entry as given, with nothing else; no request.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override;
    // For a movie or show, the IMDb, TMDB and TVDB ids when one of them is present; no request.
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind kind, ExternalIds externalIds) override;

    // Disposes the watchlist notifier; the client stays open.
    void dispose() override;

    // The entry of one MDBList media object of `kind`; none without a title or an id.
    static std::optional<CatalogItem> itemFor(const JsonValue &entry, MediaKind kind);
    // The Trakt, IMDb, TMDB and TVDB ids of a media object.
    static CatalogItemIds idsFor(const JsonValue &entry);

private:
    QCoro::Task<CatalogPage> fetchWatchlistPage(int page, int limit);

    // CatalogWatchlistHooks
    QCoro::Task<WatchlistKeyPage> fetchWatchlistKeyPage(int page, int limit) override;
    int watchlistPageLimit() const override { return 250; }
    int watchlistMaxPages() const override { return 4; }
    QString watchlistLogLabel() const override;
    QStringList membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const override;
    // Only movies and shows, and only with an IMDb, TMDB, TVDB or Trakt id:
    // anything else fails with ArgumentError before any request.
    QCoro::Task<void> performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add) override;

    MdblistClient &m_client;
    LifeGuard m_life;
};

} // namespace zorvan
