/*
 * Presents Plex as a catalogue source whose single advertised row is the watchlist. The public
 * watchlist calls are forwarded to m_watchlist, which is constructed with a reference to this
 * object, so the two are tied to the same lifetime. The source owns its client and shuts it down
 * in dispose, after the watchlist helper; the destructor separately ends m_life.
 */
#include "app/services/catalog/plex_catalog_source.h"

#include "app/services/plex/plex_discover_client.h"
#include "app/utils/errors.h"

#include <utility>

namespace zorvan {

// Takes ownership of the client, which must not be null because dispose uses it unchecked.
// m_watchlist receives *this while the source is still being built, so its constructor must not
// rely on a complete object.
PlexCatalogSource::PlexCatalogSource(std::unique_ptr<PlexDiscoverClient> client, bool tvMode)
    : m_client(std::move(client)), m_tvMode(tvMode), m_watchlist(*this)
{}

PlexCatalogSource::~PlexCatalogSource()
{
    // The body runs before the members are destroyed, so m_life ends while m_watchlist and
    // m_client still exist.
    m_life.end();
}

QString PlexCatalogSource::displayName() const
{
    return QStringLiteral("Plex");
}

QList<CatalogRowId> PlexCatalogSource::supportedRows() const
{
    return {CatalogRowId::watchlist};
}

QString PlexCatalogSource::watchlistLogLabel() const
{
    return QStringLiteral("Plex: watchlist");
}

// Uses the common key scheme with no Plex-specific keys, so matching follows the shared rules for
// the kind and ids.
QStringList PlexCatalogSource::membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const
{
    return defaultMembershipKeys(kind, ids);
}

QCoro::Task<CatalogPage> PlexCatalogSource::fetchRow(CatalogRowId row, int limit, int page)
{
    Q_UNUSED(row);
    Q_UNUSED(limit);
    Q_UNUSED(page);
    throw StateError(QStringLiteral("Plex: not ready"));
    co_return CatalogPage{};
}

QCoro::Task<QList<CatalogItem>> PlexCatalogSource::search(QString query)
{
    Q_UNUSED(query);
    co_return QList<CatalogItem>();
}

QCoro::Task<CatalogDetail> PlexCatalogSource::fetchDetail(CatalogItem item)
{
    co_return CatalogDetail{std::move(item), {}, {}, {}};
}

QCoro::Task<std::optional<CatalogItemIds>> PlexCatalogSource::resolveItemIds(MediaKind kind, ExternalIds externalIds)
{
    Q_UNUSED(kind);
    Q_UNUSED(externalIds);
    co_return std::nullopt;
}

void PlexCatalogSource::dispose()
{
    // The watchlist helper stops first, while the client is still usable; the reverse order would
    // leave it running over a disposed client.
    m_watchlist.disposeWatchlistMachinery();
    m_client->dispose();
}

QCoro::Task<void> PlexCatalogSource::ensureWatchlistLoaded()
{
    // Waiting here, instead of starting the load and returning, passes a failure of the helper on
    // to the caller.
    co_await m_watchlist.ensureWatchlistLoaded();
}

// The optional is passed through unchanged, so callers must tell a missing answer from false.
std::optional<bool> PlexCatalogSource::isOnWatchlist(MediaKind kind, const CatalogItemIds &ids) const
{
    return m_watchlist.isOnWatchlist(kind, ids);
}

QCoro::Task<void> PlexCatalogSource::addToWatchlist(MediaKind kind, CatalogItemIds ids)
{
    // The ids belong to this coroutine's frame, so they can be moved on without affecting the
    // caller's copy.
    co_await m_watchlist.addToWatchlist(kind, std::move(ids));
}

QCoro::Task<void> PlexCatalogSource::removeFromWatchlist(MediaKind kind, CatalogItemIds ids)
{
    co_await m_watchlist.removeFromWatchlist(kind, std::move(ids));
}

QCoro::Task<QList<CatalogHub>> PlexCatalogSource::fetchHubs()
{
    co_return QList<CatalogHub>();
}

QCoro::Task<CatalogPage> PlexCatalogSource::fetchHub(QString hubId, int limit, int page)
{
    Q_UNUSED(hubId);
    Q_UNUSED(limit);
    Q_UNUSED(page);
    co_return CatalogPage{};
}

std::optional<CatalogItem> PlexCatalogSource::toCatalogItem(const JsonValue &record)
{
    Q_UNUSED(record);
    return std::nullopt;
}

QList<CatalogItem> PlexCatalogSource::fromMetadata(const QList<JsonValue> &records)
{
    Q_UNUSED(records);
    return {};
}

CatalogItemIds PlexCatalogSource::idsFor(const JsonValue &record)
{
    Q_UNUSED(record);
    return {};
}

QCoro::Task<WatchlistKeyPage> PlexCatalogSource::fetchWatchlistKeyPage(int page, int limit)
{
    Q_UNUSED(page);
    Q_UNUSED(limit);
    co_return WatchlistKeyPage{};
}

QCoro::Task<void> PlexCatalogSource::performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add)
{
    Q_UNUSED(kind);
    Q_UNUSED(ids);
    Q_UNUSED(add);
    co_return;
}

QCoro::Task<CatalogItemIds> PlexCatalogSource::resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids)
{
    Q_UNUSED(kind);
    co_return ids;
}

QCoro::Task<std::optional<JsonValue>> PlexCatalogSource::loadDetailMetadata(QString ratingKey)
{
    Q_UNUSED(ratingKey);
    co_return std::nullopt;
}

QCoro::Task<QList<JsonValue>> PlexCatalogSource::loadRelatedMetadata(QString ratingKey)
{
    Q_UNUSED(ratingKey);
    co_return QList<JsonValue>();
}

} // namespace zorvan
