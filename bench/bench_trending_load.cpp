// A trending load (TrendingCatalog::trendingRows without its cache) over 5
// loopback Plex servers of 3 libraries (two of movies, one of shows) of
// 1,000 items each, every item with its TMDB id, and a loopback TMDB API
// whose weekly lists hold one held id a page, so both rows read all 5 pages;
// against the yardstick: the same requests made alone, each server's
// libraries and their 5 pages of 200 read through fetchLibraryPagedContent,
// then the 10 TMDB pages read through TmdbTrendingApi::trendingIds. Medians
// of the runs, side by side; the target is the load within 1.3x.
#include "app/composition/context/app_context.h"
#include "app/media/loading/library_query.h"
#include "app/services/home/tmdb_trending_api.h"
#include "app/services/home/trending_catalog.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/app_paths.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/json.h"
#include "bench/bench_support.h"
#include "bench/file_server.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace zorvan;
using zorvan::bench::FileServer;
using Clock = std::chrono::steady_clock;

// The fixture builds canned JSON pages for several fake Plex servers and one fake TMDB server,
// then connects real clients to them. Each iteration times two ways of reading that data: a
// catalog load that matches trending ids against library items, and a coroutine that makes the
// plain calls one after another. The TMDB ids tie the two sides together, since the library pages
// and the trending pages derive them from the same formula. Both ways check their result counts,
// so a short or failed read stops the benchmark instead of passing as a fast run.
constexpr int kServers = 5;
constexpr int kLibraries = 3;
constexpr int kItems = 1000;
constexpr int kPage = 200;
constexpr int kTrendingPages = 5;
constexpr int kTrendingPageSize = 20;

double trendingMsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <typename T>
T trendingRun(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The TMDB id of item `i` of library `library` on server `server`.
int trendingTmdbId(int server, int library, int i)
{
    // The ids are dense and unique over all servers: server 1, library 2, item 5 gives 1 + (1 * 3
    // + 2) * 1000 + 5 = 5006. The highest is 15,000, for item 999 of library 2 on server 4.
    return 1 + (server * kLibraries + library) * kItems + i;
}

bool trendingIsShows(int library)
{
    // The last library, index 2 of 3, is the one holding shows. The section list, the item pages
    // and the trending pages all ask here, so they agree on the kind.
    return library == kLibraries - 1;
}

QByteArray trendingSections()
{
    Json directories = Json::array();
    // Section keys start at 1, so library index 0 is section "1". The routes registered by the
    // fixture use the same l + 1.
    for (int l = 0; l < kLibraries; ++l)
        directories.push_back(
                Json{{"key", std::to_string(l + 1)},
                     {"title", trendingIsShows(l) ? "Shows " + std::to_string(l) : "Films " + std::to_string(l)},
                     {"type", trendingIsShows(l) ? "show" : "movie"}});
    return QByteArray::fromStdString(
            Json{{"MediaContainer", Json{{"size", kLibraries}, {"Directory", std::move(directories)}}}}.dump());
}

QByteArray trendingLibraryPage(int server, int library, int start)
{
    Json metadata = Json::array();
    const bool shows = trendingIsShows(library);
    for (int i = start; i < std::min(kItems, start + kPage); ++i) {
        // The key is unique within a server, because an item index below 1,000 cannot reach the
        // next multiple of 100,000: library 1, item 5 gives 200005. The server is not part of it,
        // so the same keys recur on each server.
        const std::string key = std::to_string(100000 * (library + 1) + i);
        metadata.push_back(Json{
                {"ratingKey", key},
                {"key", "/library/metadata/" + key},
                {"type", shows ? "show" : "movie"},
                {"title", "Title " + std::to_string(i)},
                {"year", 1990 + i % 30},
                {"duration", 5400000},
                {"thumb", "/library/metadata/" + key + "/thumb/1700000000"},
                {"librarySectionID", library + 1},
                {"Guid", Json::array({Json{{"id", "tmdb://" + std::to_string(trendingTmdbId(server, library, i))}}})}});
    }
    return QByteArray::fromStdString(
            Json{{"MediaContainer", Json{{"size", metadata.size()}, {"totalSize", kItems}, {"Metadata", metadata}}}}
                    .dump());
}

// One page of a weekly list: 19 ids no library holds and one that the
// servers hold (an item of the first server's libraries).
QByteArray trendingPage(bool shows, int page)
{
    Json results = Json::array();
    for (int i = 0; i < kTrendingPageSize; ++i) {
        // The held id sits in slot 10 of 20. For page 1 it is item 7 of the first server: 1 + 0 +
        // 7 = 8 for movies and 1 + 2000 + 7 = 2008 for shows. The other ids start at 5,000,100,
        // far above the highest library id of 15,000, so they match nothing.
        const int id = i == kTrendingPageSize / 2 ? trendingTmdbId(0, shows ? kLibraries - 1 : 0, page * 7)
                                                  : 5'000'000 + page * 100 + i;
        results.push_back(Json{{"id", id}, {"title", "Trending " + std::to_string(id)}});
    }
    return QByteArray::fromStdString(Json{{"page", page}, {"results", std::move(results)}}.dump());
}

// Member order matters here: destruction runs in reverse, so the clients go before the context
// whose locale settings they were given by pointer, and before the servers they talk to.
struct TrendingFixture
{
    std::vector<std::unique_ptr<FileServer>> servers;
    FileServer tmdb;
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;
    ServerClientList clients;
    std::unique_ptr<TmdbTrendingApi> api;

    TrendingFixture()
    {
        const QByteArray sections = trendingSections();
        for (int s = 0; s < kServers; ++s) {
            auto server = std::make_unique<FileServer>();
            server->on("GET", "/library/sections", {sections, "application/json"});
            for (int l = 0; l < kLibraries; ++l) {
                // The pages are serialised once during setup and captured by value, so a timed
                // request does not pay for building JSON and the handler does not depend on this
                // loop's local.
                std::vector<QByteArray> pages;
                for (int start = 0; start < kItems; start += kPage)
                    pages.push_back(trendingLibraryPage(s, l, start));
                server->onQuery(
                        "/library/sections/" + QByteArray::number(l + 1) + "/all", [pages](const QUrlQuery &query) {
                            const int start = query.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toInt();
                            return FileServer::Answer{
                                    pages.at(size_t(std::clamp(start / kPage, 0, int(pages.size()) - 1))),
                                    "application/json"};
                        });
            }
            servers.push_back(std::move(server));
        }
        for (const bool shows : {false, true}) {
            std::vector<QByteArray> pages;
            for (int page = 1; page <= kTrendingPages; ++page)
                pages.push_back(trendingPage(shows, page));
            tmdb.onQuery(shows ? "/3/trending/tv/week" : "/3/trending/movie/week", [pages](const QUrlQuery &query) {
                // TMDB pages count from 1, so page 1 is index 0. A missing page reads as 0, and
                // the resulting -1 is clamped to the first page.
                const int page = query.queryItemValue(QStringLiteral("page")).toInt();
                return FileServer::Answer{pages.at(size_t(std::clamp(page - 1, 0, int(pages.size()) - 1))),
                                          "application/json"};
            });
        }
        context = std::make_unique<AppContext>(AppPaths(dir.path()));
        // The database and the settings are opened during setup, so the first timed iteration does
        // not carry their cost.
        trendingRun(context->openDatabase(false));
        trendingRun(context->preferences().settings());
        for (int s = 0; s < kServers; ++s) {
            PlexConfig config;
            config.baseUrl = servers[size_t(s)]->url();
            config.token = QStringLiteral("bench-token");
            config.clientIdentifier = QStringLiteral("bench-device");
            config.version = QStringLiteral("1.0");
            config.platform = QStringLiteral("Linux");
            // Rating keys repeat from server to server, so a distinct id per server is needed to
            // tell their items apart.
            const QString serverId = QStringLiteral("bench-plex-%1").arg(s);
            PlexClientOptions options{
                    .serverId = serverId, .profileScopeId = QStringLiteral("p1"), .serverName = serverId};
            options.seedTranscoderVideoSupport = false;
            PlexClientEnvironment environment{.cache = PlexApiCache::instance(context->apiCaches()),
                                              .locale = &context->localeSettings()};
            clients.append(
                    {serverId,
                     trendingRun(PlexClient::create(std::move(config), std::move(options), std::move(environment)))});
        }
        api = std::make_unique<TmdbTrendingApi>(createPlatformClient(nullptr),
                                                TmdbConfig{.apiKey = QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                           .apiBase = QUrl(tmdb.url()),
                                                           .imageBase = QUrl(tmdb.url())});
    }
};

// The yardstick: every request of a load, made alone; the items read.
QCoro::Task<int> trendingRequestsAlone(const ServerClientList &clients, TmdbTrendingApi &api)
{
    // Each co_await finishes before the next call starts, so nothing overlaps: 5 library lists, 5
    // * 3 * 5 = 75 item pages and 10 trending pages. Both parameters are references held across
    // suspensions, so the caller must keep them alive until the task ends, as waiting on it does.
    int read = 0;
    for (const auto &[serverId, client] : clients) {
        const QList<MediaLibrary> libraries = co_await client->fetchLibraries();
        for (const MediaLibrary &library : libraries) {
            for (int offset = 0; offset < kItems; offset += kPage) {
                LibraryQuery query;
                query.offset = offset;
                query.limit = kPage;
                query.includeWatched = true;
                query.favoritesOnly = false;
                const LibraryPage<MediaItem> page =
                        co_await client->fetchLibraryPagedContent(library.id, library.kind, query, nullptr);
                read += int(page.items.size());
            }
        }
    }
    for (const bool shows : {false, true})
        for (int page = 1; page <= kTrendingPages; ++page)
            read += int((co_await api.trendingIds(page, shows)).size());
    co_return read;
}

void BM_TrendingLoadAgainstItsRequestsAlone(benchmark::State &state)
{
    TrendingFixture fixture;
    std::vector<double> loadMs, aloneMs;
    int iteration = 0;
    for (auto _ : state) {
        // Alternate which side goes first, so neither always finds the
        // connections warm.
        const auto load = [&] {
            // A new catalog for each load means no rows kept by an earlier one can answer it. It
            // is built before the clock starts.
            TrendingCatalog catalog(*fixture.api, [] { return QDateTime::currentDateTimeUtc(); });
            const auto t0 = Clock::now();
            const TrendingCatalog::Rows rows = trendingRun(catalog.trendingRows(fixture.clients, {}));
            loadMs.push_back(trendingMsSince(t0));
            // Each of the 5 pages of a list contributes one held id, so a correct load yields
            // exactly 5 movies and 5 shows.
            return rows->movies.size() == kTrendingPages && rows->shows.size() == kTrendingPages;
        };
        const auto alone = [&] {
            const auto t0 = Clock::now();
            const int read = trendingRun(trendingRequestsAlone(fixture.clients, *fixture.api));
            aloneMs.push_back(trendingMsSince(t0));
            // The expected total is 5 * 3 * 1000 = 15,000 library items plus 2 * 5 * 20 = 200
            // trending ids, 15,200 in all.
            return read == kServers * kLibraries * kItems + 2 * kTrendingPages * kTrendingPageSize;
        };
        // Even iterations run the load first, odd ones the plain calls. If the first of the pair
        // fails, && skips the second, since the benchmark ends anyway.
        const bool ok = iteration++ % 2 == 0 ? load() && alone() : alone() && load();
        if (!ok) {
            state.SkipWithError("a load or the requests alone did not read what the servers hold");
            return;
        }
        // Manual time is given in seconds and covers the load alone. The plain calls appear only
        // in the counters below.
        state.SetIterationTime(loadMs.back() / 1000.0);
    }
    const double load = bench::percentile(loadMs, 0.5);
    const double alone = bench::percentile(aloneMs, 0.5);
    state.counters["load_median_ms"] = load;
    state.counters["alone_median_ms"] = alone;
    // A ratio of 0 stands for no usable yardstick time. The target is reported beside it for the
    // reader, and exceeding it does not fail the run.
    state.counters["ratio"] = alone > 0 ? load / alone : 0;
    state.counters["target_ratio"] = 1.3;
}
// Ten iterations give each order five turns, so neither side has the advantage in the medians.
BENCHMARK(BM_TrendingLoadAgainstItsRequestsAlone)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QGuiApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.debug=false\nzorvan.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
