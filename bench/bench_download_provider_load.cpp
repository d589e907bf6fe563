// The downloads state's initial load at start-up: 5,000 completed downloads of
// the active profile with their metadata pinned in the response cache (see
// bench_downloads.h), from attaching a fresh DownloadProvider to the running
// engine until its load has ended (owners, records, the pinned metadata of
// the profile decoded into items, each download's item and its parents
// hydrated, the offline watch overlay), against the yardstick: the same
// queries through the sqlite3 C API on the same file (owner keys, all records,
// the completed records, the pinned cache rows, the profile's offline watch
// actions of the items and their parents by IN lists), the pinned rows decoded with decodeCachedMediaRows through the
// Plex mapper, and the progress and metadata maps filled from them. Both run
// in turn within each iteration. Target: the load within 1.5 times the
// yardstick's time.
// Run: QT_QPA_PLATFORM=offscreen ./bench_download_provider_load

#include "app/database/query_conditions.h"
#include "app/media/events/global_key_utils.h"
#include "app/models/download_status.h"
#include "app/services/plex/plex_mappers.h"
#include "app/services/servers/api_cache.h"
#include "app/utils/json/plex_cache_parser.h"
#include "bench/bench_downloads.h"
#include "bench/bench_support.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace zorvan;
using zorvan::bench::DownloadsBenchContext;

// One load of the provider over the context's engine, as the context builds
// its own; the number of metadata entries it holds afterwards.
qsizetype providerLoad(DownloadsBenchContext &bench)
{
    AppContext &context = *bench.context;
    DownloadProvider provider(
            DownloadProviderServices{.database = [&context]() -> AppDatabase & { return context.database(); },
                                     .caches = &context.apiCaches(),
                                     .storage = &context.downloadStorage(),
                                     .watchEvents = &context.watchStateNotifier(),
                                     .watchPromotions = &context.watchPatchPromotionNotifier(),
                                     .deletions = &context.deletionNotifier()});
    provider.setActiveProfileId(DownloadsBenchContext::profile);
    provider.attachEngine(*context.downloadEngine());
    bench::runToEnd(provider.ensureLoaded());
    return provider.metadataSnapshot().size();
}

std::string columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(statement, column))) : std::string();
}
QString columnQString(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

// Runs `sql` with the text parameters and calls `row` for each result row.
template <typename Row>
void query(sqlite3 *db, const char *sql, std::initializer_list<std::string> params, Row row)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        qFatal("prepare failed: %s", sqlite3_errmsg(db));
    int index = 1;
    for (const std::string &param : params)
        sqlite3_bind_text(statement, index++, param.data(), int(param.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW)
        row(statement);
    sqlite3_finalize(statement);
}

struct PinnedRow
{
    QString data;
    QString id;
    QString scope;
};

// The yardstick; the number of metadata entries it keeps.
qsizetype directLoad(const QString &file, const QString &profileId)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("open failed");
    const std::string profile = profileId.toStdString();

    QSet<QString> owned;
    query(db, "SELECT global_key FROM download_owners WHERE profile_id = ?", {profile},
          [&](sqlite3_stmt *s) { owned.insert(columnQString(s, 0)); });

    QHash<QString, DownloadProgress> progress;
    QList<QString> order;
    QHash<QString, QString> thumbs;
    query(db,
          "SELECT id, server_id, client_scope_id, rating_key, global_key, type, parent_rating_key, "
          "grandparent_rating_key, status, progress, total_bytes, downloaded_bytes, video_file_path, saf_root_uri, "
          "thumb_path, downloaded_at, error_message, retry_count, bg_task_id, media_index, media_source_id "
          "FROM downloaded_media",
          {}, [&](sqlite3_stmt *s) {
              DownloadProgress entry;
              entry.globalKey = columnQString(s, 4);
              entry.status = downloadStatusFromIndex(sqlite3_column_int64(s, 8)).value_or(DownloadStatus::queued);
              entry.progress = sqlite3_column_int(s, 9);
              entry.totalBytes = sqlite3_column_int64(s, 10);
              entry.downloadedBytes = sqlite3_column_int64(s, 11);
              if (sqlite3_column_type(s, 16) != SQLITE_NULL)
                  entry.errorMessage = columnQString(s, 16);
              thumbs.insert(entry.globalKey, columnQString(s, 14));
              order.append(entry.globalKey);
              progress.insert(entry.globalKey, std::move(entry));
          });

    // The scopes of the profile's completed downloads.
    std::set<QString> scopes;
    query(db, "SELECT global_key, client_scope_id FROM downloaded_media WHERE status = 3", {}, [&](sqlite3_stmt *s) {
        if (owned.contains(columnQString(s, 0)))
            scopes.insert(columnQString(s, 1));
    });

    const QRegularExpression pattern(QStringLiteral("/library/metadata/([^/]+)$"));
    std::vector<PinnedRow> rows;
    query(db, "SELECT cache_key, data FROM api_cache WHERE pinned = 1", {}, [&](sqlite3_stmt *s) {
        const QString key = columnQString(s, 0);
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        const QRegularExpressionMatch match = pattern.match(key);
        if (colon < 0 || !match.hasMatch())
            return;
        const QString scope = key.left(colon);
        if (scopes.contains(scope))
            rows.push_back({columnQString(s, 1), match.captured(1), scope});
    });
    auto toEntry = [](const PinnedRow &row, const Json &response) -> std::optional<std::pair<QString, MediaItem>> {
        const Json *metadata = PlexCacheParser::extractFirstMetadata(&response);
        if (!metadata)
            return std::nullopt;
        const QString serverId = PlexProfileScopeId::publicServerId(row.scope).value_or(row.scope);
        return std::pair<QString, MediaItem>(buildGlobalKey(serverId, row.id),
                                             MediaItem(PlexMappers::mediaItemFromCacheJson(*metadata, serverId)));
    };
    auto dataOf = [](const PinnedRow &row) -> const QString & { return row.data; };
    const std::map<QString, MediaItem> pinned = decodeCachedMediaRows<MediaItem>(rows, toEntry, dataOf);

    // The owned downloads' items and their parents.
    QHash<QString, MediaItem> metadata;
    for (const QString &key : std::as_const(order)) {
        if (!owned.contains(key))
            continue;
        const auto found = pinned.find(key);
        if (found == pinned.end())
            continue;
        metadata.insert(key, found->second);
        const QString serverId = found->second.serverId().value_or(QString());
        for (const std::optional<QString> &parent : {found->second.grandparentId(), found->second.parentId()}) {
            if (!parent)
                continue;
            const QString parentKey = buildGlobalKey(serverId, *parent);
            if (metadata.contains(parentKey))
                continue;
            if (const auto item = pinned.find(parentKey); item != pinned.end())
                metadata.insert(parentKey, item->second);
        }
    }
    // The profile's offline watch actions of those items and their parents,
    // by IN lists of the keys.
    std::set<QString> overlayKeys;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        overlayKeys.insert(it.key());
        const QString serverId = it->serverId().value_or(QString());
        for (const std::optional<QString> &parent : {it->parentId(), it->grandparentId()}) {
            if (parent)
                overlayKeys.insert(buildGlobalKey(serverId, *parent));
        }
    }
    std::vector<std::string> texts;
    for (const QString &key : overlayKeys)
        texts.push_back(key.toStdString());
    int actions = 0;
    for (size_t first = 0; first < texts.size(); first += db::kValuesPerInList) {
        const size_t end = std::min(texts.size(), first + db::kValuesPerInList);
        std::string sql = "SELECT id, profile_id, server_id, client_scope_id, rating_key, global_key, action_type, "
                          "view_offset, duration, should_mark_watched, created_at, updated_at, sync_attempts, "
                          "last_error FROM offline_watch_progress WHERE global_key IN (";
        for (size_t i = first; i < end; ++i)
            sql += i == first ? "?" : ", ?";
        sql += ") AND profile_id = ? ORDER BY updated_at DESC, id DESC";
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(db));
        int index = 1;
        for (size_t i = first; i < end; ++i)
            sqlite3_bind_text(statement, index++, texts[i].data(), int(texts[i].size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, index, profile.data(), int(profile.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++actions;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);

    benchmark::DoNotOptimize(actions);
    return metadata.size();
}

void BM_DownloadProviderInitialLoad5000(benchmark::State &state)
{
    DownloadsBenchContext bench(int(toIndex(DownloadStatus::completed)), 100);
    bench.context->startDownloadEngine();
    // The context's own provider (no profile yet) loads once the recovery is through.
    bench::runToEnd(bench.context->downloadProvider().ensureLoaded());
    const QString file = bench.context->database().file();
    bench::SideBySide sides("provider", "ms", 1e3);
    qsizetype ours = 0, peer = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ours = providerLoad(bench);
        sides.ours(double(clock.nsecsElapsed()) / 1e9);
        clock.restart();
        peer = directLoad(file, DownloadsBenchContext::profile);
        sides.peer(double(clock.nsecsElapsed()) / 1e9);
    }
    sides.report(state);
    state.counters["provider_entries"] = double(ours);
    state.counters["peer_entries"] = double(peer);
    state.counters["target_ratio"] = 1.5;
}
BENCHMARK(BM_DownloadProviderInitialLoad5000)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuietQtBenchmarks(argc, argv);
}
