// Reading a Jellyfin "/Items" page of 500 episode rows, each with a media
// source and its video, audio and subtitle streams, images, people, genres
// and user data, into media items: decoding through the decoded-body reader,
// mapping the page as the client does (JellyfinMappers::mediaItems) and
// absolutizing, next to simdjson decoding the same bytes alone, and the
// mapping alone. The target is within three times the decoding alone. Times
// are wall-clock: the mapping of a large page may use more threads than the
// calling one. Two more decode the page after the last one was mapped, or
// only read by other threads, to show what those threads cost the decoding.
// The last maps a 200-row page, the size of one screen's load.
#include "app/services/jellyfin/jellyfin_mappers.h"
#include "app/utils/json/decoded_json.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace zorvan;

namespace {

constexpr int kRows = 500;

QByteArray makePage(int rows)
{
    Json items = Json::array();
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        const std::string id = "a1b2c3d4e5f6" + n;
        Json streams = Json::array();
        streams.push_back({{"Codec", "hevc"},
                           {"Type", "Video"},
                           {"Index", 0},
                           {"Width", 3840},
                           {"Height", 2160},
                           {"RealFrameRate", 23.976},
                           {"VideoRange", "HDR"},
                           {"VideoRangeType", "HDR10"},
                           {"ColorTransfer", "smpte2084"},
                           {"ColorPrimaries", "bt2020"},
                           {"ColorSpace", "bt2020nc"},
                           {"DisplayTitle", "4K HEVC HDR10"},
                           {"IsDefault", true}});
        streams.push_back({{"Codec", "eac3"},
                           {"Type", "Audio"},
                           {"Index", 1},
                           {"Channels", 6},
                           {"Language", "eng"},
                           {"DisplayLanguage", "English"},
                           {"DisplayTitle", "English - Dolby Digital+ - 5.1 - Default"},
                           {"IsDefault", true}});
        streams.push_back({{"Codec", "subrip"},
                           {"Type", "Subtitle"},
                           {"Index", 2},
                           {"Language", "eng"},
                           {"DisplayTitle", "English - SUBRIP"},
                           {"IsExternal", true},
                           {"DeliveryUrl", "/Videos/" + id + "/" + id + "/Subtitles/2/0/Stream.srt"}});
        Json source = {{"Id", id},
                       {"Name", "Episode " + n},
                       {"Path", "/tv/The Show/Season 1/S01E" + n + ".mkv"},
                       {"Container", "mkv"},
                       {"Size", 2100000000},
                       {"Bitrate", 8000000},
                       {"RunTimeTicks", 27000000000LL},
                       {"DefaultAudioStreamIndex", 1},
                       {"MediaStreams", std::move(streams)}};
        Json item = {{"Name", "Episode title number " + n},
                     {"ServerId", "f00dcafe"},
                     {"Id", id},
                     {"SortName", "episode " + n},
                     {"PremiereDate", "2021-03-04T00:00:00.0000000Z"},
                     {"DateCreated", "2024-01-02T03:04:05.1234567Z"},
                     {"OfficialRating", "TV-14"},
                     {"CommunityRating", 8.4},
                     {"RunTimeTicks", 27000000000LL},
                     {"ProductionYear", 2021},
                     {"IndexNumber", i + 1},
                     {"ParentIndexNumber", 1},
                     {"ProviderIds", {{"Tmdb", n}, {"Imdb", "tt" + n}, {"Tvdb", n}}},
                     {"Type", "Episode"},
                     {"Genres", {"Drama", "Mystery"}},
                     {"People",
                      {{{"Name", "An Actor"}, {"Id", "p" + n}, {"Role", "Lead"}, {"Type", "Actor"}},
                       {{"Name", "A Director"}, {"Id", "d" + n}, {"Type", "Director"}}}},
                     {"SeriesName", "The Show"},
                     {"SeriesId", "5e71e5"},
                     {"SeasonId", "5ea5o1"},
                     {"SeasonName", "Season 1"},
                     {"SeriesPrimaryImageTag", "ab12"},
                     {"UserData",
                      {{"PlaybackPositionTicks", 0},
                       {"PlayCount", 1},
                       {"IsFavorite", false},
                       {"LastPlayedDate", "2024-05-06T07:08:09.0000000Z"},
                       {"Played", true}}},
                     {"ImageTags", {{"Primary", "cd34" + n}}},
                     {"BackdropImageTags", Json::array()},
                     {"ParentBackdropItemId", "5e71e5"},
                     {"ParentBackdropImageTags", {"ef56"}},
                     {"MediaSources", Json::array({std::move(source)})}};
        items.push_back(std::move(item));
    }
    const Json page = {{"Items", std::move(items)}, {"TotalRecordCount", rows}, {"StartIndex", 0}};
    const std::string text = page.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

const QByteArray &page()
{
    static const QByteArray bytes = makePage(kRows);
    return bytes;
}

void BM_DecodeOnly(benchmark::State &state)
{
    const QByteArray &bytes = page();
    for (auto _ : state) {
        JsonValue root = DecodedJson::parse(bytes);
        benchmark::DoNotOptimize(root.member("Items").size());
        // Freeing the document is left out of the time, as the mapping's results are.
        state.PauseTiming();
        root = JsonValue();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["pageBytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a decode-and-map loop times.
enum class Timed { decodeAndMap, map, decode };

// Decodes and maps the page as the client does, timing both or one of the
// two. The page is freed when its screen lets it go, not as part of reading
// it: the items and the document are freed outside the time, as the decoding
// alone frees its document.
void decodeAndMap(benchmark::State &state, Timed timed)
{
    const QByteArray &bytes = page();
    const JellyfinImageAbsolutizer absolutizer(QStringLiteral("https://jf.example:8920"), QStringLiteral("token"));
    for (auto _ : state) {
        if (timed == Timed::map)
            state.PauseTiming();
        JsonValue root = DecodedJson::parse(bytes);
        const JsonValue rows = root.member("Items");
        if (timed == Timed::map)
            state.ResumeTiming();
        else if (timed == Timed::decode)
            state.PauseTiming();
        QList<MediaItem> items = JellyfinMappers::mediaItems(rows, &absolutizer, MediaBrowserDialect::jellyfin,
                                                             QStringLiteral("f00dcafe"), QStringLiteral("Den"));
        benchmark::DoNotOptimize(items.size());
        if (timed != Timed::decode)
            state.PauseTiming();
        items = QList<MediaItem>();
        root = JsonValue();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}

void BM_DecodeAndMap(benchmark::State &state)
{
    decodeAndMap(state, Timed::decodeAndMap);
}
BENCHMARK(BM_DecodeAndMap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mapping alone, the page decoded outside the time. Decoding a page
// after threads on other cores have read the last one's document takes
// longer than decoding it again and again alone, as BM_DecodeOnly does:
// its memory is reused, and the cores that read it must first give its
// cache lines up. This separates the mapping from that cost.
void BM_MapOnly(benchmark::State &state)
{
    decodeAndMap(state, Timed::map);
}
BENCHMARK(BM_MapOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding the page, with the last page mapped and freed outside the time:
// the decoding as it runs within BM_DecodeAndMap.
void BM_DecodeAfterMap(benchmark::State &state)
{
    decodeAndMap(state, Timed::decode);
}
BENCHMARK(BM_DecodeAfterMap)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every name, text and value below `value`, read and summed.
qint64 readAll(const JsonValue &value)
{
    qint64 sum = 0;
    switch (value.kind()) {
    case JsonValue::Kind::object:
        value.forEachMember(
                [&](std::string_view name, const JsonValue &member) { sum += qint64(name.size()) + readAll(member); });
        break;
    case JsonValue::Kind::list:
        value.forEachElement([&](const JsonValue &element) { sum += readAll(element); });
        break;
    case JsonValue::Kind::text: {
        const std::string_view text = value.utf8().value_or(std::string_view());
        for (const char c : text)
            sum += c;
        break;
    }
    default:
        sum += 1;
    }
    return sum;
}

// Decoding the page after other threads, one (0) or one per core (1), read
// the last page's rows through the readers, outside the time, mapping
// nothing: a decoding writes over the memory of the document before it, and
// must first take its cache lines back from the cores that read them.
void BM_DecodeAfterRead(benchmark::State &state)
{
    const QByteArray &bytes = page();
    const int readers = state.range(0) ? QThread::idealThreadCount() : 1;
    for (auto _ : state) {
        JsonValue root = DecodedJson::parse(bytes);
        state.PauseTiming();
        {
            const QList<JsonValue> rows = root.member("Items").list();
            std::atomic<qint64> sum{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < readers; ++t) {
                threads.emplace_back([&, t] {
                    qint64 part = 0;
                    for (qsizetype i = t; i < rows.size(); i += readers)
                        part += readAll(rows[i]);
                    sum += part;
                });
            }
            for (std::thread &thread : threads)
                thread.join();
            benchmark::DoNotOptimize(sum.load());
        }
        root = JsonValue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecodeAfterRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kScreenRows = 200;

const QByteArray &screenPage()
{
    static const QByteArray bytes = makePage(kScreenRows);
    return bytes;
}

// Maps the 200-row page decoded outside the time, as the client maps it.
void BM_MapScreenPage(benchmark::State &state)
{
    const QByteArray &bytes = screenPage();
    const JellyfinImageAbsolutizer absolutizer(QStringLiteral("https://jf.example:8920"), QStringLiteral("token"));
    qsizetype mapped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        JsonValue root = DecodedJson::parse(bytes);
        const JsonValue rows = root.member("Items");
        state.ResumeTiming();
        QList<MediaItem> items = JellyfinMappers::mediaItems(rows, &absolutizer, MediaBrowserDialect::jellyfin,
                                                             QStringLiteral("f00dcafe"), QStringLiteral("Den"));
        mapped = items.size();
        benchmark::DoNotOptimize(mapped);
        state.PauseTiming();
        items = QList<MediaItem>();
        root = JsonValue();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(mapped);
}
BENCHMARK(BM_MapScreenPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
