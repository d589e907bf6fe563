// The Pallix anime id index built from a synthetic mapping file of 40,000 rows
// (about 5 MB), next to simdjson reading the same bytes into plain QHashes of
// the same ids (the yardstick), and the longest stall of the UI thread while a
// store loads that file from its disk copy (the parse runs in a worker).
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/utils/http/managed_http_client.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>

using namespace zorvan;

namespace {

constexpr int kRows = 40'000;

// Rows in the shape of the public file: most with a TVDB id and season, a
// TMDB id (some with TV and movie ids), an IMDb id or a list of them.
QByteArray makeFile()
{
    // Each kind of numeric id has a range of its own (AniList from 100000, MAL from 200000, TVDB
    // from 400000), so an id of one kind never equals an id of another.
    QByteArray out = "[\n";
    for (int i = 0; i < kRows; ++i) {
        if (i > 0)
            out += ",\n";
        out += "{\"anidb_id\":" + QByteArray::number(i + 1) + ",\"anilist_id\":" + QByteArray::number(100000 + i)
                + ",\"mal_id\":" + QByteArray::number(200000 + i);
        if (i % 6 == 0)
            out += ",\"simkl_id\":" + QByteArray::number(300000 + i);
        // Three neighbouring rows share a TVDB id and differ by season: rows 6, 7 and 8 get 400002
        // with seasons 1, 2 and 3. Rows divisible by 5 have none, so 400001 is left with two rows,
        // 3 and 4.
        if (i % 5 != 0)
            out += ",\"tvdb_id\":" + QByteArray::number(400000 + i / 3)
                    + ",\"season\":{\"tvdb\":" + QByteArray::number(1 + i % 3) + "}";
        if (i % 4 == 0)
            out += ",\"themoviedb_id\":{\"tv\":" + QByteArray::number(500000 + i / 3) + ",\"movie\":["
                    + QByteArray::number(600000 + i) + "]}";
        else if (i % 4 == 1)
            out += ",\"themoviedb_id\":" + QByteArray::number(500000 + i / 3);
        // The list form wins where both tests hold: row 14 gets two ids, row 2 a single string and
        // row 3 none.
        if (i % 7 == 0)
            out += ",\"imdb_id\":[\"tt" + QByteArray::number(1000000 + i) + "\",\"tt" + QByteArray::number(2000000 + i)
                    + "\"]";
        else if (i % 2 == 0)
            out += ",\"imdb_id\":\"tt" + QByteArray::number(1000000 + i) + "\"";
        out += ",\"type\":\"" + QByteArray(i % 9 == 0 ? "MOVIE" : "TV") + "\"}";
    }
    out += "\n]\n";
    return out;
}

const QByteArray &file()
{
    // Built on the first call and then kept. The benchmarks call this ahead of their timing loops,
    // which keeps the generation out of the figures.
    static const QByteArray bytes = makeFile();
    return bytes;
}

std::optional<qint64> idOf(simdjson::dom::element value)
{
    // A string, or a number that does not fit a signed 64-bit integer, gives nullopt rather than
    // an exception.
    int64_t n = 0;
    if (value.get_int64().get(n) == simdjson::SUCCESS)
        return n;
    return std::nullopt;
}

// The yardstick: the same ids into plain hashes of id to row number.
struct PlainIds
{
    // Each hash holds one row per id, and insert replaces an earlier value. TVDB id 400002 occurs
    // in rows 6, 7 and 8, so the value left is 8.
    QHash<qint64, qint64> tvdb, tmdb, mal, anidb;
    QHash<QString, qint64> imdb;
};

PlainIds plainIds(const QByteArray &bytes)
{
    PlainIds ids;
    // The parser owns the memory behind the document and its strings, so it must outlive the loop,
    // and the IMDb texts are copied into QStrings.
    simdjson::dom::parser parser;
    simdjson::dom::element document = parser.parse(bytes.constData(), size_t(bytes.size()));
    qint64 row = 0;
    for (simdjson::dom::element element : document.get_array()) {
        simdjson::dom::object object;
        // An element that is not an object is passed over without advancing `row`, which therefore
        // counts objects only.
        if (element.get_object().get(object) != simdjson::SUCCESS)
            continue;
        for (simdjson::dom::key_value_pair field : object) {
            if (field.key == "tvdb_id") {
                if (const auto id = idOf(field.value))
                    ids.tvdb.insert(*id, row);
            } else if (field.key == "anidb_id") {
                if (const auto id = idOf(field.value))
                    ids.anidb.insert(*id, row);
            } else if (field.key == "mal_id") {
                if (const auto id = idOf(field.value))
                    ids.mal.insert(*id, row);
            } else if (field.key == "themoviedb_id") {
                simdjson::dom::object tmdb;
                if (field.value.get_object().get(tmdb) == simdjson::SUCCESS) {
                    // Converting the result of a missing key to an element throws, so this relies
                    // on makeFile writing "tv" in each object form. The "movie" lookup below
                    // checks an error code instead.
                    if (const auto tv = idOf(tmdb["tv"]))
                        ids.tmdb.insert(*tv, row);
                    simdjson::dom::array movies;
                    if (tmdb["movie"].get_array().get(movies) == simdjson::SUCCESS) {
                        for (simdjson::dom::element movie : movies) {
                            if (const auto id = idOf(movie))
                                ids.tmdb.insert(*id, row);
                        }
                    }
                } else if (const auto id = idOf(field.value)) {
                    ids.tmdb.insert(*id, row);
                }
            } else if (field.key == "imdb_id") {
                std::string_view text;
                if (field.value.get_string().get(text) == simdjson::SUCCESS) {
                    ids.imdb.insert(QString::fromUtf8(text.data(), qsizetype(text.size())), row);
                } else {
                    simdjson::dom::array list;
                    if (field.value.get_array().get(list) == simdjson::SUCCESS) {
                        for (simdjson::dom::element item : list) {
                            if (item.get_string().get(text) == simdjson::SUCCESS)
                                ids.imdb.insert(QString::fromUtf8(text.data(), qsizetype(text.size())), row);
                        }
                    }
                }
            }
        }
        ++row;
    }
    return ids;
}

void BM_PallixIndex(benchmark::State &state)
{
    const QByteArray &bytes = file();
    for (auto _ : state) {
        // The index is built and destroyed within the iteration, so the time includes freeing it.
        PallixIndex index = parsePallixIndex(bytes);
        benchmark::DoNotOptimize(index.rows.size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_PallixIndex)->Unit(benchmark::kMillisecond);

void BM_SimdjsonIntoQHash(benchmark::State &state)
{
    const QByteArray &bytes = file();
    for (auto _ : state) {
        PlainIds ids = plainIds(bytes);
        benchmark::DoNotOptimize(ids.tvdb.size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_SimdjsonIntoQHash)->Unit(benchmark::kMillisecond);

QCoro::Task<void> markCheckedNow(PreferenceServices &preferences)
{
    // The caller must keep `preferences` alive until this is done; it does so by running the event
    // loop until the quit below.
    const std::shared_ptr<PreferenceStore> store = co_await preferences.sharedCache();
    co_await store->setInt(QStringLiteral("pallix_anime_list_last_check"), QDateTime::currentMSecsSinceEpoch());
    QCoreApplication::quit();
}

QCoro::Task<void> loadAndQuit(PallixMappingStore &store, int *rows)
{
    // Rows 6, 7 and 8 share this id, so a complete index answers with three rows.
    const PallixLookup lookup{.tvdb = 400002};
    const QList<PallixMappingRow> found = co_await store.lookup(lookup);
    *rows = int(found.size());
    QCoreApplication::quit();
}

// A store reads and parses its disk copy while the UI thread's event loop
// runs a 1 ms timer; the longest gap between two of its ticks is the longest
// stall the load causes there.
void BM_StoreLoadUiStall(benchmark::State &state)
{
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QDir().mkpath(paths.supportDir());
    QFile copy(QDir(paths.supportDir()).filePath(QStringLiteral("anime-list-mini.json")));
    copy.open(QIODevice::WriteOnly);
    copy.write(file());
    copy.close();
    PreferenceServices preferences(paths);
    double longest = 0;
    for (auto _ : state) {
        // Checked a moment ago, so no refresh goes out.
        markCheckedNow(preferences);
        QCoreApplication::exec();

        // Each iteration makes a new store, so the load is not answered from an index an earlier
        // store holds in memory. The loopback CDN base keeps a request to it on this machine.
        PallixMappingStore store(RemoteStoreEnvironment{.httpClients = [] { return createPlatformClient(nullptr); },
                                                        .supportDir = paths.supportDir(),
                                                        .preferences = &preferences,
                                                        .cdnBase = QStringLiteral("http://127.0.0.1:9")});
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer ticker;
        ticker.setInterval(1);
        // The callback runs on the event loop, so it comes late by as long as the loop is blocked.
        // An idle loop still shows gaps of about 1 ms, which makes that the floor of the result,
        // not 0.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        int rows = 0;
        // Started before the ticker and the load, so the work loadAndQuit does before it first
        // suspends falls into the first gap.
        sinceTick.start();
        ticker.start();
        loadAndQuit(store, &rows);
        QCoreApplication::exec();
        ticker.stop();
        // Counts the stretch after the last tick too, since quit can end the loop before the
        // ticker fires again.
        gap = std::max(gap, sinceTick.nsecsElapsed());
        if (rows != 3)
            state.SkipWithError("the loaded index does not hold the rows");
        // Nanoseconds become milliseconds (3,500,000 gives 3.5), and the counter keeps the worst
        // gap over the iterations, not an average.
        longest = std::max(longest, double(gap) / 1e6);
    }
    state.counters["longest_ui_stall_ms"] = longest;
}
BENCHMARK(BM_StoreLoadUiStall)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before the benchmarks, which run its event loop and a
    // timer.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
