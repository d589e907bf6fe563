/*
 * Answers catalogue requests by asking the Discover client for metadata records and turning them
 * into entries through toCatalogItem and fromMetadata. Client requests are awaited through m_life,
 * which the destructor ends. The rating key ties the parts together: details are loaded by it, and
 * a watchlist change first obtains one through resolveItemIds when its ids carry none. Hubs work
 * in two steps, as fetchHub can only find paths that fetchHubs has stored in m_hubKeys.
 */
#include "app/catalog/services/plex_catalog_source.h"

#include "app/catalog/services/catalog_log.h"
#include "app/services/plex/plex_discover_client.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "app/utils/json/flexible_json_readers.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

// The detail's cast and related titles.
constexpr qsizetype kPlexDetailListCap = 20;

// The rating key of ids; an empty one counts as none.
std::optional<QString> discoverRatingKey(const CatalogItemIds &ids)
{
    if (!ids.plex || ids.plex->isEmpty())
        return std::nullopt;
    return ids.plex;
}

// A value in its text form, trimmed; none when absent or empty.
std::optional<QString> discoverText(const JsonValue &value)
{
    const std::optional<QString> text = json_view::textOf(value);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

} // namespace

PlexCatalogSource::PlexCatalogSource(std::unique_ptr<PlexDiscoverClient> client, bool tvMode)
    : m_client(std::move(client)), m_tvMode(tvMode)
{}

PlexCatalogSource::~PlexCatalogSource()
{
    // Ended while the members still exist, because coroutines waiting here go on to use members
    // such as m_client and m_hubKeys.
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

QStringList PlexCatalogSource::membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const
{
    // Must build keys the same way as fetchWatchlistKeyPage. If only one side changed, titles on
    // the watchlist would no longer match the snapshot.
    return defaultMembershipKeys(kind, ids);
}

QCoro::Task<CatalogPage> PlexCatalogSource::fetchRow(CatalogRowId row, int limit, int page)
{
    if (row != CatalogRowId::watchlist)
        throw ArgumentError(QStringLiteral("Plex does not serve %1").arg(enumName(row)));
    const PlexDiscoverPage answer = co_await m_life.guard(m_client->getWatchlist(limit, page));
    // hasMore and the total are the provider's and count raw records, so a page with fewer entries
    // than the limit is not necessarily the last.
    co_return CatalogPage{fromMetadata(answer.items), answer.hasMore, answer.totalSize};
}

QCoro::Task<QList<CatalogItem>> PlexCatalogSource::search(QString query)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        co_return QList<CatalogItem>();
    const QList<PlexDiscoverSearchResult> results = co_await m_life.guard(m_client->search(trimmed));
    QList<JsonValue> records;
    records.reserve(results.size());
    for (const PlexDiscoverSearchResult &result : results)
        records.append(result.metadata);
    co_return fromMetadata(records);
}

QCoro::Task<CatalogDetail> PlexCatalogSource::fetchDetail(CatalogItem item)
{
    const std::optional<QString> ratingKey = discoverRatingKey(item.ids);
    if (!ratingKey)
        co_return CatalogDetail{std::move(item), {}, {}, {}};
    const LifeGuard::Token life = m_life.token();
    // Both loads are started before the first wait, so they overlap; awaiting one before creating
    // the other would run them in turn.
    const SharedFuture<std::optional<JsonValue>> recordCall = share(loadDetailMetadata(*ratingKey));
    const SharedFuture<QList<JsonValue>> relatedCall = share(loadRelatedMetadata(*ratingKey));
    const std::optional<JsonValue> record = co_await recordCall;
    const QList<JsonValue> related = co_await relatedCall;
    // The loaders catch every exception, one from their own guard included, and return an empty
    // result. This check is therefore separate, and comes before the results are used.
    co_await life.check();

    CatalogDetail out;
    std::optional<CatalogItem> detail;
    if (record)
        detail = toCatalogItem(*record);
    // A record can arrive and still give no entry, for example without a title. The listed entry
    // then stands unchanged, while the cast is still read from the record.
    out.item = detail ? item.enrichedWith(*detail) : std::move(item);
    if (record) {
        const QList<JsonValue> roles = flexible::mapList(record->member("Role"));
        // The cap counts roles examined, not members added: if 2 of the first 20 roles have no
        // name, the cast has 18 even when more roles follow.
        for (qsizetype i = 0; i < std::min(kPlexDetailListCap, roles.size()); ++i) {
            const JsonValue &role = roles[i];
            std::optional<QString> name = discoverText(role.member("tag"));
            if (!name)
                name = discoverText(role.member("name"));
            if (!name)
                continue;
            out.cast.append(CatalogCastMember{std::move(*name), discoverText(role.member("role")),
                                              discoverText(role.member("thumb"))});
        }
    }
    out.recommendations = fromMetadata(related);
    // Cut after mapping, so dropped and repeated records do not use up places: 30 records of which
    // 25 become entries still give 20.
    if (out.recommendations.size() > kPlexDetailListCap)
        out.recommendations.resize(kPlexDetailListCap);
    co_return out;
}

QCoro::Task<std::optional<CatalogItemIds>> PlexCatalogSource::resolveItemIds(MediaKind kind, ExternalIds externalIds)
{
    // Only the ids the provider matches on; numeric ones as the numbers they spell.
    CatalogItemIds asked = CatalogItemIds::fromExternal(externalIds);
    // A blank IMDb id is removed first, or it would pass the test below and cause a request with
    // nothing to match on.
    if (asked.imdb && asked.imdb->trimmed().isEmpty())
        asked.imdb.reset();
    if (!asked.imdb && !asked.tmdb && !asked.tvdb)
        co_return std::nullopt;
    const std::optional<JsonValue> record = co_await m_life.guard(m_client->match(asked.toExternalIds()));
    if (!record)
        co_return std::nullopt;
    const std::optional<QString> type = discoverText(record->member("type"));
    // TMDB numbers movies and shows separately, so one number can name a movie and an unrelated
    // show; without this test the wrong title's key could be returned.
    const bool sameKind =
            (kind == MediaKind::movie && type == u"movie") || (kind == MediaKind::show && type == u"show");
    if (!sameKind)
        co_return std::nullopt;
    const CatalogItemIds found = idsFor(*record);
    if (!discoverRatingKey(found))
        co_return std::nullopt;
    CatalogItemIds out;
    out.plex = found.plex;
    // The record's ids win and the asked ones fill gaps: asked with TMDB 603 and matched to a
    // record without a TMDB id, the result keeps 603.
    out.imdb = found.imdb ? found.imdb : asked.imdb;
    out.tmdb = found.tmdb ? found.tmdb : asked.tmdb;
    out.tvdb = found.tvdb ? found.tvdb : asked.tvdb;
    co_return out;
}

void PlexCatalogSource::dispose()
{
    // The watchlist machinery goes first because its page loads and changes call the client.
    disposeWatchlistMachinery();
    m_client->dispose();
}

QCoro::Task<QList<CatalogHub>> PlexCatalogSource::fetchHubs()
{
    const QList<PlexDiscoverHub> answer = co_await m_life.guard(m_client->getHomeHubs(m_tvMode));
    QList<CatalogHub> hubs;
    QHash<QString, QString> hubKeys;
    for (const PlexDiscoverHub &hub : answer) {
        QList<CatalogItem> items = fromMetadata(hub.page.items);
        if (items.isEmpty())
            continue;
        hubs.append(CatalogHub{hub.id, hub.title, CatalogPage{std::move(items), hub.page.hasMore, hub.page.totalSize},
                               catalogHubStyleFromText(hub.style)});
        // Reached only for hubs with entries, so a skipped hub has no path either. If an id occurs
        // twice, the later path replaces the earlier one.
        hubKeys.insert(hub.id, hub.key);
    }
    // Hubs that dropped out are forgotten; a failed call above keeps the old map.
    m_hubKeys = std::move(hubKeys);
    co_return hubs;
}

QCoro::Task<CatalogPage> PlexCatalogSource::fetchHub(QString hubId, int limit, int page)
{
    const auto path = m_hubKeys.constFind(hubId);
    if (page > 1 || path == m_hubKeys.cend())
        co_return CatalogPage{};
    // The path is read before the wait. The iterator must not be used afterwards, since a
    // fetchHubs finishing meanwhile replaces the map.
    const PlexDiscoverPage answer = co_await m_life.guard(m_client->getHub(path.value(), m_tvMode, limit));
    co_return CatalogPage{fromMetadata(answer.items), false, answer.totalSize};
}

QCoro::Task<WatchlistKeyPage> PlexCatalogSource::fetchWatchlistKeyPage(int page, int limit)
{
    const PlexDiscoverPage answer = co_await m_life.guard(m_client->getWatchlist(limit, page));
    WatchlistKeyPage keys;
    const QList<CatalogItem> items = fromMetadata(answer.items);
    keys.groups.reserve(items.size());
    for (const CatalogItem &item : items)
        keys.groups.append(defaultMembershipKeys(item.kind, item.ids));
    // Taken from the provider, not from the number of groups, so a page whose records were all
    // dropped does not end the snapshot early.
    keys.hasMore = answer.hasMore;
    co_return keys;
}

QCoro::Task<CatalogItemIds> PlexCatalogSource::resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids)
{
    if (discoverRatingKey(ids))
        co_return ids;
    // A separate copy is handed to the lookup because ids is still needed for the error text
    // below.
    ExternalIds external = ids.toExternalIds();
    const std::optional<CatalogItemIds> resolved = co_await m_life.guard(resolveItemIds(kind, std::move(external)));
    if (resolved && discoverRatingKey(*resolved))
        co_return CatalogItemIds(*resolved);
    throw StateError(
            QStringLiteral("Plex: no rating key for %1").arg(ids.canonicalKey().value_or(QStringLiteral("item"))));
}

QCoro::Task<void> PlexCatalogSource::performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add)
{
    // The rating key alone names the title to the provider.
    Q_UNUSED(kind);
    const std::optional<QString> ratingKey = discoverRatingKey(ids);
    if (!ratingKey)
        throw ArgumentError(QStringLiteral("Plex watchlist mutations require a Plex rating key"));
    co_await m_life.guard(m_client->setWatchlisted(*ratingKey, add));
}

QCoro::Task<std::optional<JsonValue>> PlexCatalogSource::loadDetailMetadata(QString ratingKey)
{
    try {
        // Awaiting inside the try block is what brings a failed request to the handler; the caller
        // then sees none instead of an exception.
        co_return co_await m_life.guard(m_client->getMetadata(std::move(ratingKey)));
    } catch (...) {
        appLogger(lcCatalog())
                .warning(QStringLiteral("Plex: detail metadata failed"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<JsonValue>> PlexCatalogSource::loadRelatedMetadata(QString ratingKey)
{
    try {
        // Caught apart from the metadata load, so losing the related titles does not cost the
        // detail its record, or the reverse.
        co_return co_await m_life.guard(m_client->getRelated(std::move(ratingKey)));
    } catch (...) {
        appLogger(lcCatalog())
                .warning(QStringLiteral("Plex: related metadata failed"), errorText(std::current_exception()));
    }
    co_return QList<JsonValue>();
}

} // namespace zorvan
