#include "app/services/servers/api_cache.h"

#include "app/media/items/server_id.h"
#include "app/services/services_log.h"
#include "app/utils/clock.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

namespace {

Json decodeObject(std::string_view text)
{
    Json object = parseJson(text);
    if (!object.is_object())
        throw FormatException(QStringLiteral("Cached data is not a JSON object"));
    return object;
}

} // namespace

ApiCache::ApiCache(std::shared_ptr<AppDatabase> database) : m_database(std::move(database)) {}

ApiCache::~ApiCache() = default;

QString ApiCache::buildKey(const QString &serverId, const QString &path)
{
    return serverId + QLatin1Char(':') + path;
}

namespace {

// JSON work on responses up to this size runs on the caller, where it takes
// well under a millisecond: handing such a response to another thread costs
// more than encoding or decoding it there. Larger responses are encoded and
// decoded on the database worker.
constexpr size_t kInlineJsonBytes = 128 * 1024;

// Stored times beyond this many seconds either side of the epoch are read as this.
constexpr qint64 kSecondsBound = qint64(1) << 50;

// Takes the size of value's JSON text, roughly, out of `budget`; false as soon
// as the budget runs out, so a large value is never walked whole.
bool fitsJsonBudget(const Json &value, size_t &budget)
{
    auto take = [&budget](size_t bytes) {
        if (bytes > budget)
            return false;
        budget -= bytes;
        return true;
    };
    switch (value.type()) {
    case Json::value_t::object:
        if (!take(2))
            return false;
        for (const auto &[name, member] : value.get_ref<const Json::object_t &>()) {
            if (!take(name.size() + 4) || !fitsJsonBudget(member, budget))
                return false;
        }
        return true;
    case Json::value_t::array:
        if (!take(2))
            return false;
        for (const Json &element : value.get_ref<const Json::array_t &>()) {
            if (!take(1) || !fitsJsonBudget(element, budget))
                return false;
        }
        return true;
    case Json::value_t::string:
        return take(value.get_ref<const std::string &>().size() + 2);
    case Json::value_t::binary:
        return take(value.get_ref<const Json::binary_t &>().size() * 4);
    case Json::value_t::number_float:
        return take(16);
    default:
        return take(8); // an integer, a boolean or null
    }
}

// A stored response: decoded already (large ones, on the worker) or its text
// (small ones, decoded by the caller).
struct StoredResponse
{
    std::optional<Json> decoded;
    std::string text;
};

std::optional<StoredResponse> readResponse(const db::Statement &stmt)
{
    const std::string_view text = stmt.textView(0);
    if (text.size() > kInlineJsonBytes)
        return StoredResponse{decodeObject(text), {}};
    return StoredResponse{std::nullopt, std::string(text)};
}

std::optional<Json> finish(std::optional<StoredResponse> stored)
{
    if (!stored)
        return std::nullopt;
    if (stored->decoded)
        return std::move(stored->decoded);
    return decodeObject(stored->text);
}

} // namespace

QCoro::Task<std::optional<Json>> ApiCache::get(QString serverId, QString path)
{
    const db::SqlValue key = db::sqlText(buildKey(serverId, path));
    auto job = [&](db::Connection &c) -> std::optional<StoredResponse> {
        db::Statement stmt = c.prepare("SELECT data FROM api_cache WHERE cache_key = ?");
        stmt.bindRef(1, key);
        if (!stmt.step())
            return std::nullopt;
        return readResponse(stmt);
    };
    auto stored = co_await m_database->run(job);
    co_return finish(std::move(stored));
}

QCoro::Task<std::optional<Json>> ApiCache::getIfFresh(QString serverId, QString path)
{
    const db::SqlValue key = db::sqlText(buildKey(serverId, path));
    // The age in milliseconds: a row 300.5 s old is stale. The stored time is cut
    // to the whole second, so the age read may exceed the true age, never fall short.
    const qint64 nowMs = appClock().nowMs();
    auto job = [&](db::Connection &c) -> std::optional<StoredResponse> {
        db::Statement stmt = c.prepare("SELECT data, cached_at FROM api_cache WHERE cache_key = ?");
        stmt.bindRef(1, key);
        if (!stmt.step())
            return std::nullopt;
        // Clamped first, so that a damaged time cannot overflow the product.
        const qint64 cachedAtSeconds = std::clamp<qint64>(stmt.int64(1), -kSecondsBound, kSecondsBound);
        if (nowMs - cachedAtSeconds * 1000 > kFreshnessSeconds * 1000)
            return std::nullopt; // a stale row is not decoded
        return readResponse(stmt);
    };
    auto stored = co_await m_database->run(job);
    co_return finish(std::move(stored));
}

QCoro::Task<void> ApiCache::put(QString serverId, QString path, Json data)
{
    const QDateTime now = appClock().now();
    // cache_key, data and cached_at; the pinned column stays absent, so a new
    // row is unpinned and an existing one keeps its flag. The values live here,
    // so the text is freed by the thread that made it when it was encoded here.
    db::ColumnMap columns(db::ApiCacheData::table());
    columns.set("cache_key", db::sqlText(buildKey(serverId, path)));
    size_t budget = kInlineJsonBytes;
    const bool encodeHere = fitsJsonBudget(data, budget);
    if (encodeHere)
        columns.set("data", data.dump());
    auto job = [&](db::Connection &c) {
        if (!encodeHere)
            columns.set("data", data.dump()); // a large response, encoded on the worker
        columns.set("cached_at", db::detail::toSql(now));
        db::insertColumns(c, columns, {.mode = db::InsertMode::onConflictUpdate});
    };
    co_await m_database->run(job);
}

QCoro::Task<void> ApiCache::pin(QString serverId, QString path)
{
    const db::SqlValue key = db::sqlText(buildKey(serverId, path));
    auto job = [&](db::Connection &c) { c.execute("UPDATE api_cache SET pinned = 1 WHERE cache_key = ?", {&key, 1}); };
    co_await m_database->run(job);
}

QCoro::Task<void> ApiCache::clearVolatile()
{
    auto job = [](db::Connection &c) { c.execute("DELETE FROM api_cache WHERE pinned = 0"); };
    co_await m_database->run(job);
}

QCoro::Task<std::vector<PinnedRowRecord>> ApiCache::listPinnedRowsByPattern(QRegularExpression pattern)
{
    if (!pattern.isValid() || pattern.captureCount() < 1)
        throw ArgumentError(QStringLiteral("The pattern needs one capture group: ") + pattern.pattern());
    auto job = [](db::Connection &c) {
        std::vector<std::pair<QString, QString>> pinned;
        db::Statement stmt = c.prepare("SELECT cache_key, data FROM api_cache WHERE pinned = 1");
        while (stmt.step())
            pinned.emplace_back(stmt.text(0), stmt.text(1));
        return pinned;
    };
    auto rows = co_await m_database->run(job);
    std::vector<PinnedRowRecord> records;
    for (auto &[key, data] : rows) {
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QRegularExpressionMatch match = pattern.match(key);
        if (!match.hasMatch())
            continue;
        const QString scope = key.left(colon);
        if (!ServerId::isValid(scope) || !match.hasCaptured(1)) {
            // One unusable row must not hide the other pinned metadata.
            appLogger(lcCache()).warning(QStringLiteral("ApiCache: skipping pinned row that cannot be listed: ") + key);
            continue;
        }
        records.push_back({std::move(data), match.captured(1), scope});
    }
    co_return records;
}

namespace {

[[noreturn]] void refuseItemRows(const char *operation)
{
    throw StateError(QStringLiteral("This cache keeps no item rows: ") + QLatin1String(operation));
}

} // namespace

QCoro::Task<std::optional<MediaItem>> ApiCache::getMetadata(QString, QString)
{
    refuseItemRows("getMetadata");
    co_return std::nullopt;
}

QCoro::Task<void> ApiCache::pinForOffline(QString, QString)
{
    refuseItemRows("pinForOffline");
    co_return;
}

QCoro::Task<std::map<QString, MediaItem>> ApiCache::getAllPinnedMetadata(std::optional<std::set<QString>>)
{
    refuseItemRows("getAllPinnedMetadata");
    co_return {};
}

QCoro::Task<void> ApiCache::applyWatchState(CachedWatchState)
{
    refuseItemRows("applyWatchState");
    co_return;
}

QCoro::Task<void> ApiCache::deleteForItem(QString, QString)
{
    refuseItemRows("deleteForItem");
    co_return;
}

std::shared_ptr<ApiCache> ApiCacheRegistry::forBackend(MediaBackend backend) const
{
    for (MediaBackend wanted : {backend, MediaBackend::plex}) {
        for (const auto &[registered, cache] : m_byBackend) {
            if (registered == wanted)
                return cache;
        }
    }
    throw StateError(QStringLiteral("No ApiCache registered for backend ") + enumText(backend));
}

void ApiCacheRegistry::registerInstance(std::shared_ptr<ApiCache> cache, const std::set<MediaBackend> &backends)
{
    for (const auto &entry : m_byBackend) {
        if (&entry.second->database() != &cache->database()) {
            m_byBackend.clear();
            break;
        }
    }
    for (MediaBackend backend : backends) {
        auto it = std::find_if(m_byBackend.begin(), m_byBackend.end(),
                               [backend](const auto &entry) { return entry.first == backend; });
        if (it != m_byBackend.end())
            it->second = cache;
        else
            m_byBackend.emplace_back(backend, cache);
    }
}

QCoro::Task<void> ApiCacheRegistry::clearRegisteredVolatile()
{
    std::vector<std::shared_ptr<ApiCache>> firstOfEachDatabase;
    for (const auto &[backend, cache] : m_byBackend) {
        const bool seen = std::any_of(firstOfEachDatabase.begin(), firstOfEachDatabase.end(),
                                      [&](const auto &other) { return &other->database() == &cache->database(); });
        if (!seen)
            firstOfEachDatabase.push_back(cache);
    }
    for (const auto &cache : firstOfEachDatabase)
        co_await cache->clearVolatile();
}

} // namespace zorvan
