#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_api_cache_rows.h"

#include "app/database/plex_metadata_recovery.h"
#include "app/media/events/global_key_utils.h"
#include "app/services/plex/plex_mappers.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/clock.h"
#include "app/utils/http/active_client_scope.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/plex_cache_parser.h"
#include "app/utils/plex/plex_library_section_utils.h"

#include <QRegularExpression>

namespace zorvan {

namespace {

QString metadataPathPlexApiCache(const QString &ratingKey)
{
    return QStringLiteral("/library/metadata/") + encodePathSegment(ratingKey);
}

// The row key of a path under a scope, as the cache builds it.
QString plexCacheKey(const QString &scope, const QString &path)
{
    return scope + QLatin1Char(':') + path;
}

// The rating key of an item's metadata row; children rows and other paths do not match.
QRegularExpression metadataKeyPattern()
{
    return QRegularExpression(QStringLiteral("/library/metadata/([^/]+)$"));
}

// The public server id of a profile or transfer scope; any other scope is a server id itself.
QString serverIdOfScope(const QString &scope)
{
    return publicPlexServerIdFromCacheScope(scope).value_or(scope);
}

// The metadata with the container's library section id and title where its own are missing.
Json withContainerLibrary(const Json &metadata, const Json *container)
{
    std::optional<qint64> id = plexLibrarySectionIdFromJson(metadata);
    if (!id && container)
        id = plexLibrarySectionIdFromJson(*container);
    std::optional<QString> title = plexLibrarySectionTitleFromJson(metadata);
    if (!title && container)
        title = plexLibrarySectionTitleFromJson(*container);
    if (!id && !title)
        return metadata;
    Json merged = metadata;
    auto missing = [&merged](const char *name) {
        const auto it = merged.find(name);
        return it == merged.end() || it->is_null();
    };
    if (id && missing("librarySectionID"))
        merged["librarySectionID"] = *id;
    if (title && missing("librarySectionTitle"))
        merged["librarySectionTitle"] = toStd(*title);
    return merged;
}

// The item of a cached response, or none when it holds no metadata.
std::optional<MediaItem> itemOfResponse(const Json &response, const QString &scope)
{
    const Json *metadata = PlexCacheParser::extractFirstMetadata(&response);
    if (!metadata)
        return std::nullopt;
    return MediaItem(PlexMappers::mediaItemFromCacheJson(
            withContainerLibrary(*metadata, PlexCacheParser::extractMediaContainer(&response)),
            serverIdOfScope(scope)));
}

} // namespace

PlexApiCache::PlexApiCache(std::shared_ptr<AppDatabase> database) : ApiCache(std::move(database)) {}

std::shared_ptr<PlexApiCache> PlexApiCache::initialize(ApiCacheRegistry &registry,
                                                       std::shared_ptr<AppDatabase> database)
{
    auto cache = std::make_shared<PlexApiCache>(std::move(database));
    registry.registerInstance(cache, {MediaBackend::plex});
    return cache;
}

std::shared_ptr<PlexApiCache> PlexApiCache::instance(const ApiCacheRegistry &registry)
{
    std::shared_ptr<PlexApiCache> cache;
    try {
        cache = std::dynamic_pointer_cast<PlexApiCache>(registry.forBackend(MediaBackend::plex));
    } catch (const StateError &) {
        // No cache at all: the error below says what to do.
        appLogger(lcCache()).debug(QStringLiteral("No cache registered for plex"), errorText(std::current_exception()));
    }
    if (!cache)
        throw StateError(QStringLiteral("PlexApiCache not initialized. Call PlexApiCache.initialize() first."));
    return cache;
}

QCoro::Task<std::optional<MediaItem>> PlexApiCache::getMetadata(QString scope, QString ratingKey)
{
    const std::optional<Json> response = co_await get(scope, metadataPathPlexApiCache(ratingKey));
    if (!response)
        co_return std::nullopt;
    co_return itemOfResponse(*response, scope);
}

QCoro::Task<void> PlexApiCache::pinForOffline(QString scope, QString ratingKey)
{
    co_await pin(scope, metadataPathPlexApiCache(ratingKey));
}

QCoro::Task<std::map<QString, MediaItem>> PlexApiCache::getAllPinnedMetadata(std::optional<std::set<QString>> scopes)
{
    std::vector<PinnedRowRecord> rows = co_await listPinnedRowsByPattern(metadataKeyPattern());
    if (scopes)
        std::erase_if(rows, [&](const PinnedRowRecord &row) { return !scopes->contains(row.serverId); });
    if (rows.empty())
        co_return std::map<QString, MediaItem>();
    // One job decodes and maps every row.
    auto decodeAll = [rows = std::move(rows)]() {
        auto toEntry = [](const PinnedRowRecord &row,
                          const Json &response) -> std::optional<std::pair<QString, MediaItem>> {
            std::optional<MediaItem> item = itemOfResponse(response, row.serverId);
            if (!item)
                return std::nullopt;
            return std::pair<QString, MediaItem>(buildGlobalKey(serverIdOfScope(row.serverId), row.id),
                                                 std::move(*item));
        };
        auto dataOf = [](const PinnedRowRecord &row) -> const QString & { return row.data; };
        return decodeCachedMediaRows<MediaItem>(rows, toEntry, dataOf);
    };
    co_return co_await runInPool(std::move(decodeAll));
}

QCoro::Task<bool> PlexApiCache::copyPinnedMetadata(QString targetScope, QString ratingKey, QString sourceScope,
                                                   bool stripProfileState)
{
    const QDateTime now = appClock().now();
    auto job = [&](db::Connection &c) {
        return copyPinnedPlexMetadataOn(c, targetScope, ratingKey, sourceScope, stripProfileState, now);
    };
    co_return co_await database().transaction(job);
}

bool copyPinnedPlexMetadataOn(db::Connection &c, const QString &targetScope, const QString &ratingKey,
                              const QString &sourceScope, bool stripProfileState, const QDateTime &now)
{
    const QString path = metadataPathPlexApiCache(ratingKey);
    const db::SqlValue sourceKey = db::sqlText(plexCacheKey(sourceScope, path));
    db::Statement read = c.prepare("SELECT data FROM api_cache WHERE cache_key = ?");
    read.bindRef(1, sourceKey);
    if (!read.step())
        return false;
    Json response = parseJson(read.textView(0));
    read.reset();
    if (!response.is_object())
        throw FormatException(QStringLiteral("Cached data is not a JSON object"));
    if (stripProfileState)
        response = sanitizePlexMetadataMapForOwnerlessTransfer(response);
    db::ColumnMap columns(db::ApiCacheData::table());
    columns.set("cache_key", db::sqlText(plexCacheKey(targetScope, path)));
    columns.set("data", response.dump());
    columns.set("cached_at", db::detail::toSql(now));
    columns.set("pinned", db::SqlValue(qint64(1)));
    db::insertColumns(c, columns, {.mode = db::InsertMode::onConflictUpdate});
    return true;
}

QCoro::Task<void> PlexApiCache::applyWatchState(CachedWatchState state)
{
    const QString path = metadataPathPlexApiCache(state.itemId);
    std::optional<Json> response = co_await get(state.serverId, path);
    if (!response)
        co_return;
    Json *metadata = PlexCacheParser::extractFirstMetadata(&*response);
    if (!metadata)
        co_return;
    const auto viewCount = metadata->find("viewCount");
    const bool hasCount = viewCount != metadata->end() && !viewCount->is_null();
    if (hasCount && !viewCount->is_number())
        throw TypeError(QStringLiteral("The cached viewCount is not a number"));
    if (state.watched) {
        if (!hasCount || !(viewCount->get<double>() > 0))
            (*metadata)["viewCount"] = 1;
        (*metadata)["lastViewedAt"] = state.lastViewedAt.value_or(appClock().nowMs() / 1000);
    } else {
        (*metadata)["viewCount"] = 0;
        if (state.lastViewedAt)
            (*metadata)["lastViewedAt"] = *state.lastViewedAt;
    }
    (*metadata)["viewOffset"] = state.viewOffsetMs.value_or(0);
    if (state.viewedLeafCount)
        (*metadata)["viewedLeafCount"] = *state.viewedLeafCount;
    co_await put(state.serverId, path, std::move(*response));
}

QCoro::Task<void> PlexApiCache::deleteForItem(QString scope, QString ratingKey)
{
    auto job = [&](db::Connection &c) { deletePlexItemRowsOn(c, scope, ratingKey); };
    co_await database().run(job);
}

void deletePlexItemRowsOn(db::Connection &c, const QString &scope, const QString &ratingKey)
{
    const std::array<db::SqlValue, 2> keys = {
            db::sqlText(plexCacheKey(scope, metadataPathPlexApiCache(ratingKey))),
            db::sqlText(plexCacheKey(scope, metadataPathPlexApiCache(ratingKey) + QStringLiteral("/children")))};
    c.execute("DELETE FROM api_cache WHERE cache_key IN (?, ?)", keys);
}

QCoro::Task<void> PlexApiCache::deleteAllProfileRowsForItem(QString serverId, QString ratingKey)
{
    auto job = [&](db::Connection &c) { deleteAllPlexProfileRowsForItemOn(c, serverId, ratingKey); };
    co_await database().transaction(job);
}

void deleteAllPlexProfileRowsForItemOn(db::Connection &c, const QString &serverId, const QString &ratingKey)
{
    const QString path = metadataPathPlexApiCache(ratingKey);
    std::vector<QString> scopes;
    db::Statement pinned = c.prepare("SELECT cache_key FROM api_cache WHERE pinned = 1");
    while (pinned.step()) {
        const QString key = pinned.text(0);
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon < 0 || QStringView(key).mid(colon + 1) != path)
            continue;
        const QString scope = key.left(colon);
        if (PlexProfileScopeId::tryParse(scope) && PlexProfileScopeId::publicServerId(scope) == serverId)
            scopes.push_back(scope);
    }
    pinned.reset();
    for (const QString &scope : scopes)
        deletePlexItemRowsOn(c, scope, ratingKey);
}

} // namespace zorvan
