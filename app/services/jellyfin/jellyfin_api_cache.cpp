/*
 * Reads and edits cached Jellyfin and Emby item rows in the api_cache table without a request to a
 * server. A read goes from scope and item id through the resolver to a row and its stored
 * connection, then through serverContext for address, token and names, and last through the mapper
 * to a MediaItem. Pinning, patching and deleting build the same key predicate for an item, so they
 * reach the same item rows. initialize has to run before instance, which looks up what was
 * registered. A connection configuration that cannot be read is logged and may leave a result out
 * instead of throwing.
 */
#include "app/services/jellyfin/jellyfin_api_cache.h"

#include "app/media/events/global_key_utils.h"
#include "app/services/jellyfin/jellyfin_mappers.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/services_log.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/clock.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"

#include <QDateTime>
#include <QSet>

namespace zorvan {

namespace {

// One tick is 100 ns, so a position of 90,000 ms is stored as 900,000,000 ticks.
constexpr qint64 kJellyfinApiCacheTicksPerMs = 10'000;

// ISO-8601 in UTC with milliseconds, ending in "Z".
QString isoUtcJellyfinApiCache(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The row's data with the watch state patched into its "UserData".
std::string patchedRow(std::string_view data, const CachedWatchState &state, const QString &now)
{
    // Throwing here makes applyWatchState skip the row and leave its stored text as it was.
    Json object = parseJson(data);
    if (!object.is_object())
        throw FormatException(QStringLiteral("Cached item is not a JSON object"));
    // An existing object is copied so that the fields not set below survive the patch; a missing
    // or non-object value is replaced by an empty object.
    Json userData = object.contains("UserData") && object["UserData"].is_object() ? object["UserData"] : Json::object();
    userData["Played"] = state.watched;
    // Without an offset the position becomes 0 in both branches below, which clears an earlier
    // resume point. An offset of 61,500 ms gives 615,000,000 ticks.
    const qint64 ticks = state.viewOffsetMs.value_or(0) * kJellyfinApiCacheTicksPerMs;
    const std::optional<QString> lastPlayed = state.lastViewedAt
            ? std::optional(isoUtcJellyfinApiCache(QDateTime::fromSecsSinceEpoch(*state.lastViewedAt, Qt::UTC)))
            : std::nullopt;
    if (state.watched) {
        qint64 playCount = 1;
        if (const auto it = userData.find("PlayCount"); it != userData.end() && it->is_number()) {
            // Read as a double because the stored number may be an integer or a fraction. The
            // upper bound lies below the qint64 maximum of about 9.22e18, so the conversion is
            // defined. A stored 3 stays 3, 0 becomes 1, and 0.5 passes the check, truncates to 0
            // and is raised to 1.
            const double stored = it->get<double>();
            if (stored > 0 && stored < 9.0e18)
                playCount = std::max<qint64>(1, qint64(stored));
        }
        userData["PlayCount"] = playCount;
        userData["PlaybackPositionTicks"] = ticks;
        // A watched row gets a date in any case, the current time if the state has none. The
        // unwatched branch writes a date just when the state brings one and otherwise keeps what
        // the row had.
        userData["LastPlayedDate"] = toStd(lastPlayed.value_or(now));
    } else {
        userData["PlayCount"] = 0;
        userData["PlaybackPositionTicks"] = ticks;
        if (lastPlayed)
            userData["LastPlayedDate"] = toStd(*lastPlayed);
    }
    object["UserData"] = std::move(userData);
    return object.dump();
}

} // namespace

// Bases are constructed before members, so ApiCache gets the pointer before m_database takes it by
// move. The vault is held by reference and has to outlive the cache.
JellyfinApiCache::JellyfinApiCache(std::shared_ptr<AppDatabase> database, CredentialVault &vault)
    : ApiCache(database), m_database(std::move(database)), m_vault(vault)
{}

std::shared_ptr<JellyfinApiCache>
JellyfinApiCache::initialize(ApiCacheRegistry &registry, std::shared_ptr<AppDatabase> database, CredentialVault &vault)
{
    auto cache = std::make_shared<JellyfinApiCache>(std::move(database), vault);
    // One instance answers for both backends, which is why instance can look it up under jellyfin
    // alone.
    registry.registerInstance(cache, {MediaBackend::jellyfin, MediaBackend::emby});
    return cache;
}

std::shared_ptr<JellyfinApiCache> JellyfinApiCache::instance(const ApiCacheRegistry &registry)
{
    // Two cases leave this null: the registry throws StateError, or the registered cache is of
    // another type and the cast fails. Both end in the same StateError below.
    std::shared_ptr<JellyfinApiCache> cache;
    try {
        cache = std::dynamic_pointer_cast<JellyfinApiCache>(registry.forBackend(MediaBackend::jellyfin));
    } catch (const StateError &) {
        appLogger(lcCache()).debug(QStringLiteral("No cache registered for jellyfin"),
                                   errorText(std::current_exception()));
    }
    if (!cache)
        throw StateError(QStringLiteral("JellyfinApiCache not initialized. Call JellyfinApiCache.initialize() first."));
    return cache;
}

QString JellyfinApiCache::mediaSegmentsEndpoint(const QString &itemId)
{
    // Encoding keeps the id one path segment: "a/b" becomes "a%2Fb". pinForOffline and
    // deleteForItem match the resulting key exactly, so a changed encoding would miss rows stored
    // under the old form.
    return QStringLiteral("/MediaSegments/") + QString::fromLatin1(encodeUriComponent(itemId));
}

QCoro::Task<std::optional<JellyfinServerContext>> JellyfinApiCache::serverContext(db::ConnectionRow connection,
                                                                                  QString fallbackMachineId) const
{
    JellyfinServerContext context;
    // Any kind other than exactly "emby" is read as Jellyfin.
    context.dialect =
            connection.kind == QStringLiteral("emby") ? MediaBrowserDialect::emby : MediaBrowserDialect::jellyfin;
    std::optional<QString> serverName;
    std::optional<QString> machineId;
    // The results are declared outside the try so that they survive a throw. If accessToken is a
    // number, the context is still returned, with an empty token; if baseUrl is a number, the URL
    // stays empty and the result is none.
    try {
        const RevealedConnectionConfig revealed =
                co_await m_vault.revealConnectionConfig(connection.kind, parseJson(connection.configJson));
        const Json &config = revealed.config;
        if (!config.is_object())
            throw FormatException(QStringLiteral("The connection configuration is not an object"));
        // Read in this order; a fault keeps what was read before it.
        const auto read = [&config](const char *name, bool nullable) -> std::optional<QString> {
            const auto it = config.find(name);
            // An absent key is no error. A null is accepted for the two names but is a TypeError
            // for baseUrl and accessToken.
            if (it == config.end() || (nullable && it->is_null()))
                return std::nullopt;
            if (!it->is_string())
                throw TypeError(QStringLiteral("The connection's ") + QString::fromLatin1(name)
                                + QStringLiteral(" is not a text"));
            return fromStd(it->get_ref<const std::string &>());
        };
        serverName = read("serverName", true);
        machineId = read("serverMachineId", true);
        context.baseUrl = read("baseUrl", false).value_or(QString());
        context.accessToken = read("accessToken", false).value_or(QString());
    } catch (...) {
        appLogger(lcCache()).debug(QStringLiteral("JellyfinApiCache: unreadable configuration of connection ")
                                           + connection.id,
                                   errorText(std::current_exception()));
    }
    if (context.baseUrl.isEmpty())
        co_return std::nullopt;
    // The fallback applies when the configuration gave no machine id; a stored empty one is kept.
    // The name below differs, as an empty server name also gives way to the display name.
    context.machineId = machineId.value_or(fallbackMachineId);
    context.name = serverName && !serverName->isEmpty() ? *serverName : connection.displayName;
    co_return context;
}

QCoro::Task<void> JellyfinApiCache::pinForOffline(QString scope, QString itemId)
{
    // The condition's text and its params belong together and must reach the same statement.
    const SqlCondition items = JellyfinCacheResolver::itemKeyPredicate("cache_key", scope, itemId);
    const std::string sql = "UPDATE api_cache SET pinned = 1 WHERE " + items.sql;
    // The lambda and what it captures by reference live in the coroutine frame, so they stay valid
    // until the awaited job is done.
    auto pinItems = [&](db::Connection &c) { c.execute(sql, items.params); };
    co_await m_database->run(pinItems);
    // The segments have their own path, which the item predicate is not built for, so they are
    // pinned by key. An exception from the update above ends the call before this step.
    co_await pin(scope, mediaSegmentsEndpoint(itemId));
}

QCoro::Task<void> JellyfinApiCache::applyWatchState(CachedWatchState state)
{
    // Keys are collected first, so the check for several users is finished before a row is
    // changed.
    const SqlCondition items = JellyfinCacheResolver::itemKeyPredicate("cache_key", state.serverId, state.itemId);
    const std::string select = "SELECT cache_key FROM api_cache WHERE " + items.sql;
    auto selectKeys = [&](db::Connection &c) {
        QStringList keys;
        db::Statement stmt = c.prepare(select);
        stmt.bindAllRef(items.params);
        while (stmt.step())
            keys.append(stmt.text(0));
        return keys;
    };
    const QStringList keys = co_await m_database->run(selectKeys);
    if (keys.isEmpty())
        co_return;

    if (!state.serverId.contains(QLatin1Char('/'))) {
        // A bare scope reaches the rows of every user: one user's watch state
        // must not be written over another's.
        QSet<QString> users;
        // With the scope "m1" and rows of users u1 and u2 the set holds two ids and nothing is
        // written; with rows of u1 alone the patch goes ahead. A key that does not parse adds no
        // user. A scope such as "m1/u1" skips this check.
        for (const QString &key : keys) {
            if (const auto parsed = JellyfinCacheResolver::parseItemKey(key))
                users.insert(parsed->userId);
        }
        if (users.size() > 1) {
            appLogger(lcCache()).warning(
                    QStringLiteral("Skipping ambiguous bare-scope MediaBrowser watch-state cache write (serverId: ")
                    + state.serverId + QStringLiteral(", itemId: ") + state.itemId + QStringLiteral(", userCount: ")
                    + QString::number(users.size()) + QLatin1Char(')'));
            co_return;
        }
    }

    // Taken once, so all rows that need the fallback date get the same one.
    const QString now = isoUtcJellyfinApiCache(appClock().now());
    auto patchRows = [&](db::Connection &c) {
        for (const QString &key : keys) {
            try {
                const db::SqlValue keyValue = db::sqlText(key);
                db::Statement read = c.prepare("SELECT data FROM api_cache WHERE cache_key = ?");
                read.bindRef(1, keyValue);
                // The keys come from an earlier job, so a row may have been deleted since; it is
                // passed over.
                if (!read.step())
                    continue;
                // The text view points into the statement's current row, so the patched copy has
                // to be made before reset. The reset then ends the read before the same row is
                // updated.
                const db::SqlValue data = patchedRow(read.textView(0), state, now);
                read.reset();
                c.execute("UPDATE api_cache SET data = ? WHERE cache_key = ?", {data, keyValue});
            } catch (...) {
                // One unreadable row must not keep the others stale.
                appLogger(lcCache()).debug(QStringLiteral("JellyfinApiCache: watch state not written to ") + key,
                                           errorText(std::current_exception()));
            }
        }
    };
    co_await m_database->run(patchRows);
}

QCoro::Task<void> JellyfinApiCache::deleteForItem(QString scope, QString itemId)
{
    SqlCondition rows = JellyfinCacheResolver::itemKeyPredicate("cache_key", scope, itemId);
    // The segment key is appended after the predicate's own values because its placeholder comes
    // last in the statement.
    rows.params.push_back(db::sqlText(buildKey(scope, mediaSegmentsEndpoint(itemId))));
    // AND binds tighter than OR in SQL, so a predicate joined by AND stays one unit beside the
    // segment key. A single statement removes the item rows and the segments together.
    const std::string sql = "DELETE FROM api_cache WHERE " + rows.sql + " OR cache_key = ?";
    auto job = [&](db::Connection &c) { c.execute(sql, rows.params); };
    co_await m_database->run(job);
}

namespace {

// The item of a cached row under a connection's context, or none.
std::optional<MediaItem> cachedItem(const Json &row, const JellyfinServerContext &context,
                                    const JellyfinImageAbsolutizer &absolutizer)
{
    // getMetadata and getAllPinnedMetadata both map through here, so a row gives the same item in
    // either. A row the mapper declines becomes none, not an error.
    std::optional<JellyfinMediaItem> item =
            JellyfinMappers::mediaItem(row, &absolutizer, context.dialect, context.machineId, context.name);
    if (!item)
        return std::nullopt;
    return MediaItem(std::move(*item));
}

} // namespace

QCoro::Task<std::optional<MediaItem>> JellyfinApiCache::getMetadata(QString scope, QString itemId)
{
    // The lookup and the context are awaited outside the try below, so an exception that leaves
    // them reaches the caller. Parsing and mapping errors are logged and give none.
    const std::optional<JellyfinResolvedItem> resolved = co_await resolver().findResolvedItem(scope, itemId);
    if (!resolved)
        co_return std::nullopt;
    const std::optional<JellyfinServerContext> context =
            co_await serverContext(resolved->connection, resolved->key.machineId);
    if (!context)
        co_return std::nullopt;
    try {
        const Json row = parseJson(resolved->row.data);
        if (!row.is_object())
            co_return std::nullopt;
        const JellyfinImageAbsolutizer absolutizer(context->baseUrl, context->accessToken);
        co_return cachedItem(row, *context, absolutizer);
    } catch (...) {
        appLogger(lcCache()).debug(QStringLiteral("JellyfinApiCache: cached item does not decode"),
                                   errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::map<QString, MediaItem>>
JellyfinApiCache::getAllPinnedMetadata(std::optional<std::set<QString>> scopes)
{
    std::vector<JellyfinResolvedItem> rows = co_await resolver().findPinnedItems();
    if (scopes) {
        // A row with scope "m1" and user "u1" is kept for either "m1" or "m1/u1". An empty set
        // removes all rows, unlike no set, which keeps them all.
        std::erase_if(rows, [&](const JellyfinResolvedItem &row) {
            return !scopes->contains(row.key.scopeId)
                    && !scopes->contains(row.key.machineId + QLatin1Char('/') + row.key.userId);
        });
    }
    if (rows.empty())
        co_return std::map<QString, MediaItem>();

    // One context per connection; a connection without one is tried again on its next row.
    struct Reader
    {
        JellyfinServerContext context;
        JellyfinImageAbsolutizer absolutizer;
    };
    // Ten rows of one connection reveal its configuration once. The context is built with the
    // first usable row's machine id as fallback and then serves the connection's other rows too.
    std::map<QString, std::shared_ptr<const Reader>> readers;
    std::vector<std::pair<JellyfinResolvedItem, std::shared_ptr<const Reader>>> decodable;
    for (JellyfinResolvedItem &row : rows) {
        auto reader = readers.find(row.connection.id);
        if (reader == readers.end()) {
            std::optional<JellyfinServerContext> context = co_await serverContext(row.connection, row.key.machineId);
            if (!context)
                continue;
            JellyfinImageAbsolutizer absolutizer(context->baseUrl, context->accessToken);
            reader =
                    readers.emplace(row.connection.id,
                                    std::make_shared<const Reader>(Reader{std::move(*context), std::move(absolutizer)}))
                            .first;
        }
        // The row is moved last because its connection and key are read above. The pairs are later
        // moved into the job, which therefore owns its rows and shares read-only readers, with no
        // reference to this coroutine's locals.
        decodable.emplace_back(std::move(row), reader->second);
    }
    // Every row is decoded in one job off the calling thread.
    auto decodeAll = [decodable = std::move(decodable)]() {
        using Entry = std::pair<JellyfinResolvedItem, std::shared_ptr<const Reader>>;
        auto toEntry = [](const Entry &entry, const Json &row) -> std::optional<std::pair<QString, MediaItem>> {
            std::optional<MediaItem> item = cachedItem(row, entry.second->context, entry.second->absolutizer);
            if (!item)
                return std::nullopt;
            // The key uses the row's own scope, not the scope it was asked by, so one item cached
            // under two scopes gets two keys.
            return std::pair<QString, MediaItem>(buildGlobalKey(entry.first.key.scopeId, entry.first.key.itemId),
                                                 std::move(*item));
        };
        auto dataOf = [](const Entry &entry) -> const QString & { return entry.first.row.data; };
        return decodeCachedMediaRows<MediaItem>(decodable, toEntry, dataOf);
    };
    co_return co_await runInPool(std::move(decodeAll));
}

} // namespace zorvan
