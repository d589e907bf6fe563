// The details answer of a series with 30 seasons and 300 cast members (with
// the members Seerr sends that the records do not read), decoded as the Seerr
// client decodes a body and read into SeerrDetails, next to simdjson parsing
// the same bytes and copying the same members into QStrings and numbers of a
// plain struct (the yardstick).
#include "app/seerr/core/seerr_models.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/json/decoded_json.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QList>
#include <QString>

using namespace zorvan;

namespace {

// Builds one large JSON body by string concatenation, then times two ways of turning the same
// bytes into owned values. The make functions produce fragments, makeDetails() joins them and
// answer() keeps the result. One benchmark goes through TrackerHttpClient::decodeJson() and
// SeerrDetails::fromJson(), the other through plainDetails(), whose small readers copy simdjson
// elements into a PlainDetails. Both check the cast and season counts in each iteration, so a
// reader that stops early is reported as an error and not as a fast run.
constexpr int kSeasons = 30;
constexpr int kCast = 300;
constexpr int kCrew = 60;

QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

// Seasons count from 0. The years repeat after ten seasons and the episode counts cycle through 8,
// 9 and 10: s = 12 gives airDate 2013-04-17 and episodeCount 8 + 12 % 3 = 8.
QByteArray makeSeason(int s)
{
    return "{\"id\":" + number(3624 + s) + ",\"airDate\":" + quoted(number(2011 + s % 10) + "-04-17")
            + ",\"episodeCount\":" + number(8 + s % 3) + ",\"name\":" + quoted("Season " + number(s))
            + ",\"overview\":" + quoted("The season in which things happen, part " + number(s) + ".")
            + ",\"posterPath\":" + quoted("/season" + number(s) + ".jpg") + ",\"seasonNumber\":" + number(s) + "}";
}

QByteArray makeCast(int c)
{
    return "{\"id\":" + number(1000 + c) + ",\"castId\":" + number(c)
            + ",\"character\":" + quoted("Character " + number(c) + " of House \\u00c6")
            + ",\"creditId\":" + quoted("5256c8c219c2956ff604" + number(c)) + ",\"gender\":" + number(c % 3)
            + ",\"name\":" + quoted("Actor Name " + number(c)) + ",\"order\":" + number(c)
            + ",\"profilePath\":" + (c % 7 == 0 ? QByteArray("null") : quoted("/profile" + number(c) + ".jpg")) + "}";
}

QByteArray makeCrew(int c)
{
    // jobs and departments are parallel lists of five, read with the same index: c = 7 picks entry
    // 2, Executive Producer in Production. A new job needs a department at the same place and a
    // new modulus in both lookups.
    static const char *const jobs[] = {"Director", "Writer", "Executive Producer", "Original Music Composer",
                                       "Sound Designer"};
    static const char *const departments[] = {"Directing", "Writing", "Production", "Sound", "Sound"};
    return "{\"id\":" + number(5000 + c) + ",\"creditId\":" + quoted("52542282760ee3132" + number(c))
            + ",\"department\":" + quoted(departments[c % 5]) + ",\"job\":" + quoted(jobs[c % 5])
            + ",\"gender\":1,\"name\":" + quoted("Crew Name " + number(c)) + ",\"profilePath\":null}";
}

QByteArray makeDetails()
{
    // numberOfSeasons is a literal, so a change of kSeasons has to be made here as well; the
    // benchmarks check the length of the seasons array and not this number.
    QByteArray d = "{\"id\":1399,\"name\":\"Game of Kingdoms\",\"originalName\":\"Game of Kingdoms\","
                   "\"originalLanguage\":\"en\",\"overview\":"
            + quoted("Seven noble families fight for control of the mythical land, and an ancient enemy returns "
                     "after being dormant for millennia.")
            + ",\"posterPath\":\"/poster.jpg\",\"backdropPath\":\"/backdrop.jpg\",\"firstAirDate\":\"2011-04-17\","
              "\"lastAirDate\":\"2019-05-19\",\"episodeRunTime\":[60,57],\"voteAverage\":8.4,\"voteCount\":21000,"
              "\"popularity\":369.594,\"inProduction\":false,\"numberOfEpisodes\":73,\"numberOfSeasons\":30,"
              "\"status\":\"Ended\",\"tagline\":\"Winter is coming.\",\"type\":\"Scripted\","
              "\"homepage\":\"https://www.example.com/kingdoms\",\"languages\":[\"en\"],\"originCountry\":[\"US\"],"
              "\"genres\":[{\"id\":10765,\"name\":\"Sci-Fi & Fantasy\"},{\"id\":18,\"name\":\"Drama\"},"
              "{\"id\":10759,\"name\":\"Action & Adventure\"}],"
              "\"networks\":[{\"id\":49,\"name\":\"HBO\",\"originCountry\":\"US\",\"logoPath\":\"/hbo.png\"}],"
              "\"productionCompanies\":[{\"id\":76043,\"name\":\"Revolution Sun Studios\",\"originCountry\":\"US\","
              "\"logoPath\":null},{\"id\":12525,\"name\":\"Television 360\",\"originCountry\":\"\",\"logoPath\":null}],"
              "\"productionCountries\":[{\"iso_3166_1\":\"GB\",\"name\":\"United Kingdom\"},{\"iso_3166_1\":\"US\","
              "\"name\":\"United States of America\"}],"
              "\"spokenLanguages\":[{\"englishName\":\"English\",\"iso_639_1\":\"en\",\"name\":\"English\"}],"
              "\"createdBy\":[{\"id\":9813,\"creditId\":\"5256c8c219c2956ff604858a\",\"name\":\"David B\","
              "\"gender\":2,\"profilePath\":\"/db.jpg\"},{\"id\":228068,\"creditId\":\"552e611e9251413fea000901\","
              "\"name\":\"D. B. W\",\"gender\":2,\"profilePath\":\"/dbw.jpg\"}],"
              "\"keywords\":[{\"id\":6091,\"name\":\"war\"},{\"id\":818,\"name\":\"based on novel or book\"},"
              "{\"id\":4152,\"name\":\"kingdom\"},{\"id\":12554,\"name\":\"dragon\"}],"
              "\"contentRatings\":{\"results\":[{\"iso_3166_1\":\"US\",\"rating\":\"TV-MA\"},"
              "{\"iso_3166_1\":\"DE\",\"rating\":\"16\"},{\"iso_3166_1\":\"GB\",\"rating\":\"18\"}]},"
              "\"externalIds\":{\"facebookId\":\"GameOfKingdoms\",\"freebaseId\":\"/m/0524b41\","
              "\"imdbId\":\"tt0944947\",\"instagramId\":\"gameofkingdoms\",\"tvdbId\":121361,\"tvrageId\":24493,"
              "\"twitterId\":\"GameOfKingdoms\"},"
              "\"relatedVideos\":[{\"site\":\"YouTube\",\"key\":\"bjqEWgDVPe0\",\"name\":\"Official Trailer\","
              "\"size\":1080,\"type\":\"Trailer\",\"url\":\"https://www.youtube.com/watch?v=bjqEWgDVPe0\"},"
              "{\"site\":\"YouTube\",\"key\":\"KPLWWIOCOOQ\",\"name\":\"Teaser\",\"size\":1080,\"type\":\"Teaser\","
              "\"url\":\"https://www.youtube.com/watch?v=KPLWWIOCOOQ\"}]";
    d += ",\"seasons\":[";
    for (int s = 0; s < kSeasons; ++s) {
        // The comma goes before each element except the first, since JSON allows none after the
        // last.
        if (s > 0)
            d += ',';
        d += makeSeason(s);
    }
    d += "],\"credits\":{\"cast\":[";
    for (int c = 0; c < kCast; ++c) {
        if (c > 0)
            d += ',';
        d += makeCast(c);
    }
    d += "],\"crew\":[";
    for (int c = 0; c < kCrew; ++c) {
        if (c > 0)
            d += ',';
        d += makeCrew(c);
    }
    d += "]},\"mediaInfo\":{\"id\":77,\"tmdbId\":1399,\"tvdbId\":121361,\"status\":4,\"status4k\":1,"
         "\"createdAt\":\"2024-01-02T03:04:05.000Z\",\"seasons\":[";
    for (int s = 0; s < kSeasons; ++s) {
        if (s > 0)
            d += ',';
        d += "{\"id\":" + number(900 + s) + ",\"seasonNumber\":" + number(s) + ",\"status\":" + number(s < 20 ? 5 : 1)
                + ",\"status4k\":1}";
    }
    // The first request carries a media object and the second does not, so both outcomes of the
    // media lookup in plainMediaInfo() occur. The last brackets close the second request's
    // seasons, that request, requests, mediaInfo and the answer.
    d += "],\"requests\":[{\"id\":12,\"status\":2,\"is4k\":false,\"media\":{\"id\":77,\"tmdbId\":1399,\"status\":4},"
         "\"seasons\":[{\"id\":1,\"seasonNumber\":21},{\"id\":2,\"seasonNumber\":22}]},"
         "{\"id\":13,\"status\":1,\"is4k\":true,\"seasons\":[{\"id\":3,\"seasonNumber\":1}]}]}}";
    return d;
}

const QByteArray &answer()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Both benchmarks call this before their timed loop, which keeps the building out of
    // the figures.
    static const QByteArray bytes = makeDetails();
    return bytes;
}

// ---- the yardstick ----

struct PlainNamed
{
    qint64 id = 0;
    QString name;
};

// Strings are held as QString copies, because simdjson's text lives in the parser and is
// overwritten by the next parse. A member whose key is missing at the top level keeps its default:
// this answer has no title, runtime or budget, so those stay empty or 0.
struct PlainDetails
{
    qint64 id = 0, runtime = 0, budget = 0, revenue = 0, voteCount = 0, numberOfEpisodes = 0, tvdbId = 0;
    double voteAverage = 0, popularity = 0;
    bool adult = false;
    QString imdbId, title, name, originalTitle, originalName, originalLanguage, overview, posterPath, backdropPath;
    QString releaseDate, firstAirDate, lastAirDate, status, tagline, externalImdbId;
    QList<qint64> episodeRunTime;
    QList<QString> languages, originCountry;
    QList<PlainNamed> genres, networks, companies, createdBy, keywords;
    struct Pair
    {
        QString a, b;
    };
    QList<Pair> spokenLanguages, productionCountries, contentRatings;
    struct Video
    {
        QString url, key, type, site;
    };
    QList<Video> videos;
    struct Season
    {
        qint64 seasonNumber = 0, episodeCount = 0;
        QString name, airDate;
    };
    QList<Season> seasons;
    // Shared by two lists that fill it differently: second and third are the character and
    // profilePath for cast, and the job and department for crew.
    struct Person
    {
        QString name, second, third;
    };
    QList<Person> cast, crew;
    struct MediaSeason
    {
        qint64 seasonNumber = 0, status = 0, status4k = 0;
    };
    struct Request
    {
        qint64 id = 0, status = 0;
        bool is4k = false;
        qint64 mediaId = 0, mediaTmdbId = 0, mediaStatus = 0;
        QList<qint64> seasons;
    };
    qint64 mediaId = 0, mediaTmdbId = 0, mediaTvdbId = 0, mediaStatus = 0, mediaStatus4k = 0;
    QList<MediaSeason> mediaSeasons;
    QList<Request> requests;
};

// Gives a null QString for JSON null or another type, as for the profilePath of every seventh cast
// member. The size is passed along because a string_view need not end in a zero byte; fromUtf8()
// makes the copy that outlives the parser's text.
QString str(simdjson::dom::element e)
{
    std::string_view text;
    if (e.get_string().get(text) != simdjson::SUCCESS)
        return QString();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Reads integers only: a value with a fraction, such as 8.4, or one beyond the qint64 range fails
// the type check and comes back as 0, the same as a JSON null.
qint64 num(simdjson::dom::element e)
{
    int64_t n = 0;
    if (e.get_int64().get(n) != simdjson::SUCCESS)
        return 0;
    return n;
}

// get_double() also accepts whole numbers, so a voteAverage sent as 8 reads as 8.0. Other types
// give 0.
double real(simdjson::dom::element e)
{
    double n = 0;
    if (e.get_double().get(n) != simdjson::SUCCESS)
        return 0;
    return n;
}

bool yes(simdjson::dom::element e)
{
    bool b = false;
    return e.get_bool().get(b) == simdjson::SUCCESS && b;
}

// Calls fn for the items in their order and does nothing when e is not an array, so a null where a
// list is expected leaves the list empty.
template <typename Fn>
void each(simdjson::dom::element e, Fn &&fn)
{
    simdjson::dom::array array;
    if (e.get_array().get(array) == simdjson::SUCCESS)
        for (simdjson::dom::element item : array)
            fn(item);
}

// A lookup such as item["id"] gives a result that may hold an error, and turning it into the
// element that num() takes throws if the key is missing. Items must therefore carry the members
// read here, while a present member of the wrong type only gives 0 or an empty string.
QList<PlainNamed> named(simdjson::dom::element e)
{
    QList<PlainNamed> out;
    each(e, [&](simdjson::dom::element item) { out.append(PlainNamed{num(item["id"]), str(item["name"])}); });
    return out;
}

QList<PlainDetails::Pair> pairs(simdjson::dom::element e, const char *a, const char *b)
{
    QList<PlainDetails::Pair> out;
    each(e, [&](simdjson::dom::element item) { out.append({str(item[a]), str(item[b])}); });
    return out;
}

QList<QString> strings(simdjson::dom::element e)
{
    QList<QString> out;
    each(e, [&](simdjson::dom::element item) { out.append(str(item)); });
    return out;
}

void plainMediaInfo(PlainDetails &d, simdjson::dom::element info)
{
    d.mediaId = num(info["id"]);
    d.mediaTmdbId = num(info["tmdbId"]);
    d.mediaTvdbId = num(info["tvdbId"]);
    d.mediaStatus = num(info["status"]);
    d.mediaStatus4k = num(info["status4k"]);
    each(info["seasons"], [&](simdjson::dom::element s) {
        d.mediaSeasons.append({num(s["seasonNumber"]), num(s["status"]), num(s["status4k"])});
    });
    each(info["requests"], [&](simdjson::dom::element r) {
        PlainDetails::Request request{num(r["id"]), num(r["status"]), yes(r["is4k"])};
        simdjson::dom::element media;
        // media is optional, so its error is checked here instead of letting the lookup throw. For
        // the second request of the answer the block is skipped and the three media numbers stay
        // 0.
        if (r["media"].get(media) == simdjson::SUCCESS) {
            request.mediaId = num(media["id"]);
            request.mediaTmdbId = num(media["tmdbId"]);
            request.mediaStatus = num(media["status"]);
        }
        each(r["seasons"], [&](simdjson::dom::element s) { request.seasons.append(num(s["seasonNumber"])); });
        d.requests.append(std::move(request));
    });
}

// Elements point into the given parser and are valid only until its next parse, so the values are
// copied out before returning. simdjson copies the input to a padded buffer of its own by default,
// which is why a plain QByteArray will do. On a parse error, or if the top level is not an object,
// the result is a default PlainDetails, which fails the benchmark's count check.
PlainDetails plainDetails(simdjson::dom::parser &parser, const QByteArray &bytes)
{
    PlainDetails d;
    simdjson::dom::object object;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get_object().get(object) != simdjson::SUCCESS)
        return d;
    // One pass over the top-level members. A key that is not listed, such as homepage, goes
    // through the whole chain of comparisons and is skipped; a listed key that is absent can't
    // throw here.
    for (simdjson::dom::key_value_pair f : object) {
        const std::string_view k = f.key;
        const simdjson::dom::element v = f.value;
        if (k == "id")
            d.id = num(v);
        else if (k == "imdbId")
            d.imdbId = str(v);
        else if (k == "adult")
            d.adult = yes(v);
        else if (k == "title")
            d.title = str(v);
        else if (k == "name")
            d.name = str(v);
        else if (k == "originalTitle")
            d.originalTitle = str(v);
        else if (k == "originalName")
            d.originalName = str(v);
        else if (k == "originalLanguage")
            d.originalLanguage = str(v);
        else if (k == "overview")
            d.overview = str(v);
        else if (k == "posterPath")
            d.posterPath = str(v);
        else if (k == "backdropPath")
            d.backdropPath = str(v);
        else if (k == "releaseDate")
            d.releaseDate = str(v);
        else if (k == "firstAirDate")
            d.firstAirDate = str(v);
        else if (k == "runtime")
            d.runtime = num(v);
        else if (k == "episodeRunTime")
            each(v, [&](simdjson::dom::element n) { d.episodeRunTime.append(num(n)); });
        else if (k == "budget")
            d.budget = num(v);
        else if (k == "revenue")
            d.revenue = num(v);
        else if (k == "voteAverage")
            d.voteAverage = real(v);
        else if (k == "voteCount")
            d.voteCount = num(v);
        else if (k == "popularity")
            d.popularity = real(v);
        else if (k == "lastAirDate")
            d.lastAirDate = str(v);
        else if (k == "languages")
            d.languages = strings(v);
        else if (k == "spokenLanguages")
            d.spokenLanguages = pairs(v, "iso_639_1", "name");
        else if (k == "genres")
            d.genres = named(v);
        else if (k == "networks")
            d.networks = named(v);
        else if (k == "productionCompanies")
            d.companies = named(v);
        else if (k == "productionCountries")
            d.productionCountries = pairs(v, "iso_3166_1", "name");
        else if (k == "originCountry")
            d.originCountry = strings(v);
        else if (k == "createdBy")
            d.createdBy = named(v);
        else if (k == "keywords")
            d.keywords = named(v);
        else if (k == "numberOfEpisodes")
            d.numberOfEpisodes = num(v);
        else if (k == "status")
            d.status = str(v);
        else if (k == "tagline")
            d.tagline = str(v);
        else if (k == "contentRatings")
            d.contentRatings = pairs(v["results"], "iso_3166_1", "rating");
        else if (k == "externalIds") {
            d.externalImdbId = str(v["imdbId"]);
            d.tvdbId = num(v["tvdbId"]);
        } else if (k == "relatedVideos")
            each(v, [&](simdjson::dom::element e) {
                d.videos.append({str(e["url"]), str(e["key"]), str(e["type"]), str(e["site"])});
            });
        else if (k == "seasons")
            each(v, [&](simdjson::dom::element e) {
                d.seasons.append({num(e["seasonNumber"]), num(e["episodeCount"]), str(e["name"]), str(e["airDate"])});
            });
        else if (k == "credits") {
            each(v["cast"], [&](simdjson::dom::element e) {
                d.cast.append({str(e["name"]), str(e["character"]), str(e["profilePath"])});
            });
            each(v["crew"], [&](simdjson::dom::element e) {
                d.crew.append({str(e["name"]), str(e["job"]), str(e["department"])});
            });
        } else if (k == "mediaInfo")
            plainMediaInfo(d, v);
    }
    return d;
}

void BM_SeerrDetailsIntoRecords(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    for (auto _ : state) {
        const std::optional<JsonValue> body = TrackerHttpClient::decodeJson(bytes);
        if (!body) {
            state.SkipWithError("not JSON");
            break;
        }
        const SeerrDetails details = SeerrDetails::fromJson(*body);
        if (details.credits->cast->size() != kCast || details.seasons->size() != kSeasons)
            state.SkipWithError("wrong counts");
        // Makes the count a used value so that the compiler can't drop it. details is destroyed at
        // the end of the iteration, so freeing the records is timed as well, here and in the other
        // benchmark.
        benchmark::DoNotOptimize(details.credits->cast->size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
    state.counters["answer_KB"] = double(bytes.size()) / 1e3;
}
BENCHMARK(BM_SeerrDetailsIntoRecords)->Unit(benchmark::kMicrosecond);

void BM_SimdjsonIntoPlainStructs(benchmark::State &state)
{
    const QByteArray &bytes = answer();
    // Made once outside the loop, so its buffers are reused from one iteration to the next and
    // only the first ones pay for allocating them.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        const PlainDetails details = plainDetails(parser, bytes);
        if (details.cast.size() != kCast || details.seasons.size() != kSeasons)
            state.SkipWithError("wrong counts");
        benchmark::DoNotOptimize(details.cast.size());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_SimdjsonIntoPlainStructs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
