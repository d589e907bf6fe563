#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/seerr/core/seerr_models.h"
#include "app/seerr/services/seerr_client.h"
#include "app/utils/async/life_guard.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>

namespace zorvan {

// A signed-in Seerr server as a catalogue source: trending, popular and
// upcoming rows, search, details with cast and recommendations, and on every
// entry the availability and request state the server reports for it. It has
// no watchlist. The client is borrowed: the Seerr account provider owns it and
// replaces this source when it changes; once the client is gone every read
// fails with StateError. Images are TMDB's, at "<image host>/t/p/<size><path>".
// UI thread only.
class SeerrCatalogSource final : public CatalogSource
{
public:
    // `tmdbImageHost` is an https base such as "https://image.tmdb.org"; any
    // other scheme falls back to the build's TMDB image host.
    explicit SeerrCatalogSource(SeerrClient &client, QUrl tmdbImageHost = defaultTmdbImageHost());
    ~SeerrCatalogSource() override;

    // The build's TMDB image host.
    static QUrl defaultTmdbImageHost();

    CatalogSourceId id() const override { return CatalogSourceId::seerr; }
    QString displayName() const override;
    QList<CatalogRowId> supportedRows() const override;

    // The server's page `page` of the row (`limit` is the server's to choose);
    // another row fails with ArgumentError "Seerr does not serve <row>" before
    // any request. The client's failures reach the caller unchanged.
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page = 1) override;
    // The first page of the search; a blank query answers nothing at once.
    QCoro::Task<QList<CatalogItem>> search(QString query) override;
    // The details and the first 20 recommendations, asked together. A failed
    // call is logged and degrades (the entry unchanged with no cast, or no
    // recommendations); an entry without a TMDB id asks nothing.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override;
    // The TMDB, IMDb and TVDB ids when a TMDB id is among them; no request.
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind kind, ExternalIds externalIds) override;

    void dispose() override;

    // Never fires.
    WatchlistChangeNotifier &watchlistChanges() override { return m_watchlistChanges; }
    bool supportsWatchlist() const override { return false; }
    // Completes at once.
    QCoro::Task<void> ensureWatchlistLoaded() override;
    // false: nothing is ever on it.
    std::optional<bool> isOnWatchlist(MediaKind kind, const CatalogItemIds &ids) const override;
    // Fail with StateError "Seerr has no watchlist".
    QCoro::Task<void> addToWatchlist(MediaKind kind, CatalogItemIds ids) override;
    QCoro::Task<void> removeFromWatchlist(MediaKind kind, CatalogItemIds ids) override;

    // Whether the signed-in user may request an entry of `kind` (the client's
    // session as it is now); false once the client is gone.
    bool canRequest(MediaKind kind) const;
    // The client every read goes through (the request sheet's too); null once it is gone.
    SeerrClient *client() const { return m_client; }

    // "<host>/t/p/<size><path>"; none for an absent or empty path.
    std::optional<QString> tmdbImageUrl(const std::optional<QString> &path, QStringView size) const;
    // Width to URL; none for an absent or empty path.
    std::optional<std::map<int, QString>> tmdbPosterVariants(const std::optional<QString> &path) const;
    std::optional<std::map<int, QString>> tmdbBackdropVariants(const std::optional<QString> &path) const;

    // The entry of a list record.
    CatalogItem toCatalogItem(const SeerrMedia &media) const;
    // The entry of a detail record, of the listed entry's `kind`.
    CatalogItem toDetailCatalogItem(const SeerrDetails &details, MediaKind kind) const;
    // The first 20 cast members with a name.
    QList<CatalogCastMember> toCast(const SeerrDetails &details) const;

private:
    SeerrClient &requireClient() const;
    CatalogPage toCatalogPage(const SeerrPage<SeerrMedia> &page) const;

    QPointer<SeerrClient> m_client;
    QString m_imageBase; // without a trailing "/"
    WatchlistChangeNotifier m_watchlistChanges;
    LifeGuard m_life;
};

} // namespace zorvan
