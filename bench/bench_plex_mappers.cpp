// Reading a Plex listing of 5,000 entries (about 5 MB, each with a version,
// a part and its video, audio and subtitle streams, tags, roles and outside
// ids) into media items: decoding, the metadata record and the mappers,
// next to simdjson decoding the same bytes alone. The target is within three
// times the decoding alone; BM_MappedBesideSimdjson times both in turn and
// prints them side by side with their ratio.
#include "app/services/plex/plex_mappers.h"
#include "app/utils/json/decoded_json.h"
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>

using namespace zorvan;

namespace {

QByteArray makeAnswer(int entries)
{
    Json items = Json::array();
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        Json streams = Json::array();
        streams.push_back({{"id", 3 * i},
                           {"streamType", 1},
                           {"codec", "hevc"},
                           {"width", 3840},
                           {"height", 2160},
                           {"frameRate", 23.976},
                           {"colorTrc", "smpte2084"}});
        streams.push_back({{"id", 3 * i + 1},
                           {"streamType", 2},
                           {"codec", "eac3"},
                           {"channels", 6},
                           {"language", "English"},
                           {"selected", true}});
        streams.push_back({{"id", 3 * i + 2},
                           {"streamType", 3},
                           {"codec", "srt"},
                           {"language", "English"},
                           {"key", "/library/streams/" + n}});
        Json part = {{"id", 20000 + i},
                     {"key", "/library/parts/" + n + "/file.mkv"},
                     {"duration", 2700000},
                     {"file", "/tv/Show/S01E" + n + ".mkv"},
                     {"size", 2100000000},
                     {"container", "mkv"},
                     {"Stream", std::move(streams)}};
        Json media = {{"id", 10000 + i},
                      {"duration", 2700000},
                      {"bitrate", 8000},
                      {"width", 3840},
                      {"height", 2160},
                      {"audioChannels", 6},
                      {"audioCodec", "eac3"},
                      {"videoCodec", "hevc"},
                      {"videoResolution", "4k"},
                      {"container", "mkv"},
                      {"Part", Json::array({std::move(part)})}};
        Json item = {{"ratingKey", std::to_string(1000 + i)},
                     {"key", "/library/metadata/" + std::to_string(1000 + i)},
                     {"parentRatingKey", "900"},
                     {"type", "episode"},
                     {"title", "Episode title number " + n},
                     {"grandparentTitle", "The Show"},
                     {"index", i % 2 ? Json(i) : Json(n)},
                     {"audienceRating", 8.4},
                     {"year", 2021},
                     {"thumb", "/library/metadata/" + n + "/thumb"},
                     {"duration", 2700000},
                     {"addedAt", 1700000000},
                     {"librarySectionID", 2},
                     {"Media", Json::array({std::move(media)})},
                     {"Guid", {{{"id", "imdb://tt" + n}}, {{"id", "tmdb://" + n}}, {{"id", "tvdb://" + n}}}},
                     {"Genre", {{{"tag", "Drama"}}}},
                     {"Role", {{{"id", 1}, {"tag", "An Actor"}, {"role", "Lead"}}}}};
        items.push_back(std::move(item));
    }
    const Json answer = {{"MediaContainer", {{"size", entries}, {"Metadata", std::move(items)}}}};
    const std::string text = answer.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

const QByteArray &answer()
{
    static const QByteArray bytes = makeAnswer(5000);
    return bytes;
}

// The decoding as the Plex client decodes: with a parser of its HTTP
// client's pool, kept from one answer to the next.
void BM_DecodeOnly(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    const std::shared_ptr<JsonParserPool> parsers = JsonParserPool::create();
    for (auto _ : state) {
        const JsonValue root = DecodedJson::parse(bytes, parsers);
        benchmark::DoNotOptimize(root.member("MediaContainer").member("Metadata").size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["answerBytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

// The same with a parser made for each answer (its buffers allocated and
// their pages touched each time): what a decoding without a pool costs.
void BM_DecodeFreshParser(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    for (auto _ : state) {
        const JsonValue root = DecodedJson::parse(bytes);
        benchmark::DoNotOptimize(root.member("MediaContainer").member("Metadata").size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodeFreshParser)->Unit(benchmark::kMillisecond);

// The answer as the Plex client reads it: decoded, each entry read into its
// metadata record and mapped to a media item.
qsizetype decodeReadAndMap(const QByteArray &bytes, const std::shared_ptr<JsonParserPool> &parsers)
{
    const JsonValue root = DecodedJson::parse(bytes, parsers);
    QList<MediaItem> items;
    items.reserve(5000);
    root.member("MediaContainer").member("Metadata").forEachElement([&](const JsonValue &entry) {
        items.append(MediaItem(PlexMappers::mediaItem(
                PlexMetadataDto::fromJson(entry).copyWith({.serverId = QStringLiteral("server")}))));
    });
    return items.size();
}

void BM_DecodeReadAndMap(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    const std::shared_ptr<JsonParserPool> parsers = JsonParserPool::create();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeReadAndMap(bytes, parsers));
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DecodeReadAndMap)->Unit(benchmark::kMillisecond);

// The yardstick: simdjson's own parser over the same bytes, copied into its
// padded buffer as a body from the network would be, and the entry count read.
std::size_t simdjsonAlone(simdjson::dom::parser &parser, const QByteArray &bytes)
{
    const simdjson::padded_string padded(bytes.constData(), size_t(bytes.size()));
    const simdjson::dom::element root = parser.parse(padded);
    return simdjson::dom::array(root["MediaContainer"]["Metadata"]).size();
}

void BM_SimdjsonAlone(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    simdjson::dom::parser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(simdjsonAlone(parser, bytes));
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_SimdjsonAlone)->Unit(benchmark::kMillisecond);

void BM_MappedBesideSimdjson(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QByteArray &bytes = answer();
    simdjson::dom::parser parser;
    const std::shared_ptr<JsonParserPool> parsers = JsonParserPool::create();
    zorvan::bench::SideBySide times("mapped", "ms", 1e3);
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(decodeReadAndMap(bytes, parsers));
        times.ours(std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        benchmark::DoNotOptimize(simdjsonAlone(parser, bytes));
        times.peer(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    times.report(state);
}
BENCHMARK(BM_MappedBesideSimdjson)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
