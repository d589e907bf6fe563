// An AniList planning answer of 500 media with the full selection (the common
// media fields and the row characters), read into AnilistMedia by the client's
// planning reader, next to simdjson parsing the same bytes and copying the same
// members into QStrings and numbers of a plain struct (the yardstick).
#include "app/trackers/core/anilist/anilist_media.h"
#include "app/trackers/services/anilist/anilist_client.h"
#include "app/utils/json/decoded_json.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QList>
#include <QString>

using namespace zorvan;

namespace {

// Both benchmarks check their result against this count, so a reader that drops entries reports an
// error, not a good time.
constexpr int kMedia = 500;

// Adds the quotes but escapes nothing, so the text must hold no quote, backslash or control
// character, or the answer is no longer valid JSON.
QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}

// Builds one media object whose values follow from i alone, so they vary between media but are the
// same in each run. For i = 15 the id is 100015, the episodes are 12 + 15 % 14 = 13 and the
// averageScore is 60 + 15 % 30 = 75.
QByteArray makeMedia(int i)
{
    const QByteArray n = QByteArray::number(i);
    QByteArray m = "{\"id\":" + QByteArray::number(100000 + i) + ",\"idMal\":" + QByteArray::number(200000 + i);
    m += ",\"title\":{\"english\":" + quoted("Planet Voyage " + n) + ",\"romaji\":" + quoted("Wakusei Koukai " + n)
            + ",\"native\":\"\\u60d1\\u661f\\u822a\\u6d77\",\"userPreferred\":" + quoted("Wakusei Koukai " + n) + "}";
    m += ",\"synonyms\":[" + quoted("PV " + n) + "," + quoted("Voyage " + n) + "]";
    m += ",\"format\":\"TV\",\"status\":\"FINISHED\",\"episodes\":" + QByteArray::number(12 + i % 14)
            + ",\"duration\":24";
    m += ",\"description\":"
            + quoted("A crew of " + n
                     + " sails between planets.<br><br>Based on the novel by "
                       "<i>Someone</i> &amp; friends. (Source: a wiki)");
    m += ",\"averageScore\":" + QByteArray::number(60 + i % 30) + ",\"meanScore\":" + QByteArray::number(61 + i % 30)
            + ",\"popularity\":" + QByteArray::number(1000 * i) + ",\"favourites\":" + QByteArray::number(10 * i)
            + ",\"trending\":" + QByteArray::number(i % 50);
    m += ",\"season\":\"SPRING\",\"seasonYear\":" + QByteArray::number(1990 + i % 35);
    // The null day stands for a date known to the month; num() turns it into 0.
    m += ",\"startDate\":{\"year\":2004,\"month\":4,\"day\":" + QByteArray::number(1 + i % 28)
            + "},\"endDate\":{\"year\":2004,\"month\":9,\"day\":null}";
    m += ",\"genres\":[\"Action\",\"Adventure\",\"Sci-Fi\"],\"isAdult\":false,\"source\":\"NOVEL\","
         "\"countryOfOrigin\":\"JP\"";
    m += ",\"coverImage\":{\"extraLarge\":" + quoted("https://img.example/cover/bx" + n + "-xl.jpg")
            + ",\"large\":" + quoted("https://img.example/cover/bx" + n + "-l.jpg") + ",\"color\":\"#e4a15d\"}";
    m += ",\"bannerImage\":" + quoted("https://img.example/banner/" + n + ".jpg");
    m += ",\"studios\":{\"nodes\":[{\"name\":\"Studio Lantern\"},{\"name\":\"Northwind\"}]}";
    m += ",\"trailer\":{\"id\":" + quoted("yt" + n) + ",\"site\":\"youtube\"}";
    m += ",\"nextAiringEpisode\":null";
    m += ",\"rankings\":[{\"rank\":" + QByteArray::number(1 + i % 90)
            + ",\"type\":\"RATED\",\"format\":\"TV\",\"year\":2004,\"season\":null,\"allTime\":false,"
              "\"context\":\"highest rated\"},{\"rank\":5,\"type\":\"POPULAR\",\"format\":\"TV\",\"year\":null,"
              "\"season\":null,\"allTime\":true,\"context\":\"most popular all time\"}]";
    // Six characters a media: the first two get the role MAIN, the other four SUPPORTING.
    m += ",\"characters\":{\"edges\":[";
    for (int c = 0; c < 6; ++c) {
        if (c > 0)
            m += ',';
        const QByteArray cn = QByteArray::number(c);
        m += "{\"role\":\"" + QByteArray(c < 2 ? "MAIN" : "SUPPORTING")
                + "\",\"node\":{\"name\":{\"full\":" + quoted("Character " + n + "-" + cn)
                + "},\"image\":{\"large\":" + quoted("https://img.example/character/" + n + "-" + cn + "-l.jpg")
                + ",\"medium\":" + quoted("https://img.example/character/" + n + "-" + cn + "-m.jpg") + "}}}";
    }
    // Closes the edges array, the characters object and the media object, in that order.
    m += "]}}";
    return m;
}

// Wraps the media as entries of a single list under data.MediaListCollection, the path that both
// readers walk. The closing brackets must mirror the opening text if a level is added.
QByteArray makeAnswer()
{
    QByteArray out = "{\"data\":{\"MediaListCollection\":{\"hasNextChunk\":true,\"lists\":[{\"isCustomList\":false,"
                     "\"entries\":[";
    for (int i = 0; i < kMedia; ++i) {
        if (i > 0)
            out += ',';
        out += "{\"media\":" + makeMedia(i) + "}";
    }
    out += "]}]}}}";
    return out;
}

// Built on the first call and kept, so both benchmarks read the same bytes. They call it ahead of
// their timing loops, which keeps the building out of the figures.
const QByteArray &answer()
{
    static const QByteArray bytes = makeAnswer();
    return bytes;
}

// ---- the yardstick ----

struct PlainCharacter
{
    QString name, role, image, imageMedium;
};

// Owns copies of its texts and points at nothing in the parser, so it stays valid after the next
// parse. A member whose key is absent keeps its default: 0, false or empty.
struct PlainMedia
{
    qint64 id = 0, idMal = 0;
    QString english, romaji, native, userPreferred, format, status, description, season, source, country;
    QString coverXl, coverL, color, banner, trailerId, trailerSite;
    QList<QString> synonyms, genres, studios;
    qint64 episodes = 0, duration = 0, averageScore = 0, meanScore = 0, popularity = 0, favourites = 0, trending = 0;
    qint64 seasonYear = 0, startY = 0, startM = 0, startD = 0, endY = 0, endM = 0, endD = 0;
    bool isAdult = false;
    struct Ranking
    {
        qint64 rank = 0, year = 0;
        QString type, format, season, context;
        bool allTime = false;
    };
    QList<Ranking> rankings;
    QList<PlainCharacter> characters;
};

// Copies the text, because the view points into memory the parser owns and reuses. A null or other
// non-string value gives a null QString. A key that is missing never gets here: turning its failed
// lookup into the element argument throws first.
QString str(simdjson::dom::element e)
{
    std::string_view text;
    if (e.get_string().get(text) != simdjson::SUCCESS)
        return QString();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// False for a value that is not a boolean, as well as for a JSON false.
bool yes(simdjson::dom::element e)
{
    bool b = false;
    return e.get_bool().get(b) == simdjson::SUCCESS && b;
}

// Gives 0 for null and for a value that does not read as a 64-bit integer, so an absent number and
// a real 0 look alike in PlainMedia.
qint64 num(simdjson::dom::element e)
{
    int64_t n = 0;
    if (e.get_int64().get(n) != simdjson::SUCCESS)
        return 0;
    return n;
}

// A value that is not an array gives an empty list. An item that is not a string still takes its
// place, as a null QString, so positions match the JSON.
QList<QString> strings(simdjson::dom::element e)
{
    QList<QString> out;
    simdjson::dom::array array;
    if (e.get_array().get(array) == simdjson::SUCCESS)
        for (simdjson::dom::element item : array)
            out.append(str(item));
    return out;
}

// Walks the fields once in document order and picks the member by key. Looking up each key by name
// instead would scan the object from its start each time. Keys not named here, such as
// nextAiringEpisode, are passed over.
PlainMedia plainMedia(simdjson::dom::object o)
{
    PlainMedia m;
    for (simdjson::dom::key_value_pair f : o) {
        const std::string_view k = f.key;
        const simdjson::dom::element v = f.value;
        if (k == "id")
            m.id = num(v);
        else if (k == "idMal")
            m.idMal = num(v);
        else if (k == "title") {
            // These lookups need title to be an object that holds the four keys; a null value
            // inside it is fine and gives a null QString.
            m.english = str(v["english"]);
            m.romaji = str(v["romaji"]);
            m.native = str(v["native"]);
            m.userPreferred = str(v["userPreferred"]);
        } else if (k == "synonyms")
            m.synonyms = strings(v);
        else if (k == "format")
            m.format = str(v);
        else if (k == "status")
            m.status = str(v);
        else if (k == "episodes")
            m.episodes = num(v);
        else if (k == "duration")
            m.duration = num(v);
        else if (k == "description")
            m.description = str(v);
        else if (k == "averageScore")
            m.averageScore = num(v);
        else if (k == "meanScore")
            m.meanScore = num(v);
        else if (k == "popularity")
            m.popularity = num(v);
        else if (k == "favourites")
            m.favourites = num(v);
        else if (k == "trending")
            m.trending = num(v);
        else if (k == "season")
            m.season = str(v);
        else if (k == "seasonYear")
            m.seasonYear = num(v);
        else if (k == "startDate") {
            m.startY = num(v["year"]);
            m.startM = num(v["month"]);
            m.startD = num(v["day"]);
        } else if (k == "endDate") {
            m.endY = num(v["year"]);
            m.endM = num(v["month"]);
            m.endD = num(v["day"]);
        } else if (k == "genres")
            m.genres = strings(v);
        else if (k == "isAdult")
            m.isAdult = yes(v);
        else if (k == "source")
            m.source = str(v);
        else if (k == "countryOfOrigin")
            m.country = str(v);
        else if (k == "coverImage") {
            m.coverXl = str(v["extraLarge"]);
            m.coverL = str(v["large"]);
            m.color = str(v["color"]);
        } else if (k == "bannerImage")
            m.banner = str(v);
        else if (k == "studios") {
            simdjson::dom::array nodes;
            // get_array() is called on the lookup's result, which carries its error along, so a
            // missing nodes key leaves the studios empty and does not throw.
            if (v["nodes"].get_array().get(nodes) == simdjson::SUCCESS)
                for (simdjson::dom::element node : nodes)
                    m.studios.append(str(node["name"]));
        } else if (k == "trailer") {
            // Unlike the arrays, a null trailer would throw here, since a lookup in a null value
            // fails; makeMedia writes an object for each media.
            m.trailerId = str(v["id"]);
            m.trailerSite = str(v["site"]);
        } else if (k == "rankings") {
            simdjson::dom::array array;
            if (v.get_array().get(array) == simdjson::SUCCESS)
                for (simdjson::dom::element r : array)
                    m.rankings.append(PlainMedia::Ranking{num(r["rank"]), num(r["year"]), str(r["type"]),
                                                          str(r["format"]), str(r["season"]), str(r["context"]),
                                                          yes(r["allTime"])});
        } else if (k == "characters") {
            simdjson::dom::array edges;
            // The same carried error covers missing edges. Within an edge the lookups are strict:
            // node, name and image must be there, or the conversion to an element throws.
            if (v["edges"].get_array().get(edges) == simdjson::SUCCESS)
                for (simdjson::dom::element edge : edges)
                    m.characters.append(PlainCharacter{str(edge["node"]["name"]["full"]), str(edge["role"]),
                                                       str(edge["node"]["image"]["large"]),
                                                       str(edge["node"]["image"]["medium"])});
        }
    }
    return m;
}

// Parses the bytes and copies the media of each list into plain structs. The parsed document lives
// in the parser and is replaced by its next parse, which the returned list survives because it
// holds copies. Malformed JSON throws at the parse; an answer without the lists gives an empty
// list.
QList<PlainMedia> plainPlanning(simdjson::dom::parser &parser, const QByteArray &bytes)
{
    QList<PlainMedia> media;
    simdjson::dom::element document = parser.parse(bytes.constData(), size_t(bytes.size()));
    simdjson::dom::array lists;
    if (document["data"]["MediaListCollection"]["lists"].get_array().get(lists) != simdjson::SUCCESS)
        return media;
    for (simdjson::dom::element list : lists) {
        simdjson::dom::array entries;
        // A list without an entries array is skipped and the ones after it are still read.
        if (list["entries"].get_array().get(entries) != simdjson::SUCCESS)
            continue;
        for (simdjson::dom::element entry : entries) {
            simdjson::dom::object object;
            // An entry whose media is null or missing is left out, which then shows as a wrong
            // count in the benchmark.
            if (entry["media"].get_object().get(object) == simdjson::SUCCESS)
                media.append(plainMedia(object));
        }
    }
    return media;
}

// Times parsing and reading together, from the raw bytes to the finished page. The pool is made
// once, outside the loop, as the yardstick's parser is, so neither side pays for creating it in an
// iteration.
void BM_AnilistPlanningIntoMedia(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    const std::shared_ptr<JsonParserPool> pool = JsonParserPool::create();
    for (auto _ : state) {
        const JsonValue body = DecodedJson::parse(bytes, pool);
        const AnilistAnimePage page =
                AnilistClient::planningFromCollection(body.member("data").member("MediaListCollection"));
        if (page.items.size() != kMedia)
            state.SkipWithError("wrong media count");
        // Uses the result, so the compiler cannot drop the work that led to it.
        benchmark::DoNotOptimize(page.items.size());
    }
    // Total bytes over the run, from which the library reports a throughput that can be compared
    // between the two benchmarks.
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["answer_KB"] = double(bytes.size()) / 1e3;
}
BENCHMARK(BM_AnilistPlanningIntoMedia)->Unit(benchmark::kMillisecond);

// The parser outlives the loop, so the buffers it grew for the first parse serve the later ones.
// The list is destroyed inside each iteration, so freeing its strings is part of the time.
void BM_SimdjsonIntoPlainStructs(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        const QList<PlainMedia> media = plainPlanning(parser, bytes);
        if (media.size() != kMedia)
            state.SkipWithError("wrong media count");
        benchmark::DoNotOptimize(media.size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_SimdjsonIntoPlainStructs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
