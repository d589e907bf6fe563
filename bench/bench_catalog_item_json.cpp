// A catalogue entry with every field set (lists of a realistic length: 12
// ratings, 40 tags, 30 credits, 20 cast members, 8 links) written to its
// stored JSON object and read back, 10,000 times per iteration, next to
// nlohmann's ordered JSON writing the same object to text and parsing it back
// alone. The target is within three times that yardstick; each benchmark times
// both in turn and prints their medians side by side with the ratio.
//
//   ToJsonBesideDump      toJson()              beside dump()
//   FromJsonBesideParse   CatalogItem::fromJson beside Json::parse
//   RoundTripBesideText   toJson + fromJson     beside dump + parse
#include "app/catalog/core/catalog_item.h"
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace zorvan;

namespace {

// Each timed stretch makes this many calls, so the two clock reads around it weigh next to
// nothing. A stretch of 30 ms therefore means 3 microseconds per call.
constexpr int kCalls = 10'000;

using Clock = std::chrono::steady_clock;

// The steady clock never runs backwards, so the result can't be negative. The double keeps the
// fraction of a second.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The prefix is read as Latin-1, one character per byte, so it must stay plain ASCII: text("Tag ",
// 3) gives "Tag 3".
QString text(const char *prefix, int i)
{
    return QString::fromLatin1(prefix) + QString::number(i);
}

// Six image addresses keyed by width. The first arg() fills %1 with the width and the second fills
// %2 with the kind, so variants("poster") holds under 342 an address that ends in w342/poster.jpg.
std::map<int, QString> variants(const char *kind)
{
    std::map<int, QString> out;
    for (const int width : {92, 154, 185, 342, 500, 780})
        out.emplace(width, QStringLiteral("https://image.tmdb.org/t/p/w%1/%2.jpg").arg(width).arg(QLatin1String(kind)));
    return out;
}

// The list members come from index arithmetic and nothing is random, so runs can be compared with
// each other. A field added to CatalogItem has to be filled here too, or the benchmarks will time
// an entry that lacks it.
CatalogItem fullItem()
{
    // Two shapes of time: one in UTC with a part of 250 milliseconds, which a format of whole
    // seconds would lose, and one at midnight in the machine's own time zone.
    const QDateTime utc(QDate(2024, 3, 14), QTime(9, 30, 15, 250), Qt::UTC);
    const QDateTime local(QDate(2019, 5, 19), QTime(0, 0));
    CatalogItem item;
    item.source = CatalogSourceId::anilist;
    item.kind = MediaKind::show;
    item.title = QStringLiteral("Attack on Titan Season 3 Part 2");
    // The Japanese characters take three bytes each in UTF-8, so writing and parsing also go
    // through multi-byte text.
    item.altTitles = {QStringLiteral("Shingeki no Kyojin Season 3 Part 2"), QStringLiteral("進撃の巨人 Season3 Part.2"),
                      QStringLiteral("L'Attaque des Titans"), QStringLiteral("Ataque a los Titanes")};
    item.season = ExternalSeasonRef{.tvdb = 3, .tmdb = 3};
    item.year = 2019;
    item.overview = QStringLiteral("Seeking to restore humanity's diminishing hope, the Survey Corps embark on a "
                                   "mission to retake Wall Maria, where the battle against the merciless Titans "
                                   "takes the stage once again. Returning to the tattered Shiganshina District "
                                   "that was once his home, Eren and the Corps find the town oddly unoccupied.");
    item.runtimeMinutes = 24;
    item.rating = 9.04;
    item.votes = 215'000;
    item.genres = QStringList{QStringLiteral("Action"), QStringLiteral("Drama"), QStringLiteral("Fantasy"),
                              QStringLiteral("Mystery")};
    item.certification = QStringLiteral("TV-MA");
    item.trailerUrl = QStringLiteral("https://www.youtube.com/watch?v=hKHepjfj5Tw");
    item.airStatus = CatalogAirStatus::ended;
    item.episodeCount = 10;
    item.network = QStringLiteral("NHK General");
    item.ids = {.plex = QStringLiteral("5d9c08e93c3c2a001fbd5b21"),
                .trakt = 1420,
                .slug = QStringLiteral("attack-on-titan"),
                .mal = 38524,
                .anilist = 104578,
                .simkl = 39687,
                .imdb = QStringLiteral("tt2560140"),
                .tmdb = 1429,
                .tvdb = 267440};
    item.posterUrl = QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/poster.jpg");
    item.backdropUrl = QStringLiteral("https://image.tmdb.org/t/p/w1920_and_h800_multi_faces/backdrop.jpg");
    item.posterVariants = variants("poster");
    item.backdropVariants = variants("backdrop");
    item.logoUrl = QStringLiteral("https://image.example/logo.png");
    item.bannerUrl = QStringLiteral("https://image.example/banner.jpg");
    item.accentColor = QStringLiteral("#e4a15d");
    // Scores rise in quarters from 5.0 to 7.75, which a double holds exactly. Only odd entries
    // carry a vote count: source1 has 1001, source0 has none, so the optional is met both filled
    // and empty.
    QList<MediaRatingSource> ratings;
    for (int i = 0; i < 12; ++i)
        ratings.append(MediaRatingSource{text("source", i), 5.0 + i * 0.25,
                                         i % 2 ? std::optional<int>(1000 + i) : std::nullopt});
    item.ratings = ratings;
    // The two ranks flagged true leave the year and season empty and the two flagged false fill
    // them, so both forms are written and read.
    item.ranks = QList<CatalogRank>{{1, CatalogRankScope::rated, true, std::nullopt, std::nullopt},
                                    {3, CatalogRankScope::popular, true, std::nullopt, std::nullopt},
                                    {2, CatalogRankScope::airing, false, 2019, CatalogSeasonName::spring},
                                    {12, CatalogRankScope::trending, false, 2019, CatalogSeasonName::spring}};
    item.audience = CatalogAudience{.watchingNow = 120,
                                    .listed = 500'000,
                                    .viewers = 90'000,
                                    .viewersPeriod = CatalogAudiencePeriod::month,
                                    .planning = 80'000,
                                    .watching = 12'000,
                                    .completed = 400'000,
                                    .onHold = 3'000,
                                    .dropped = 2'500,
                                    .trendingActivity = 77,
                                    .favorited = 41'000,
                                    .dropRate = 0.012,
                                    .comments = 845};
    item.broadcast = CatalogBroadcast{1, QStringLiteral("00:10"), QStringLiteral("Asia/Tokyo")};
    item.nextEpisode = CatalogNextEpisode{11, utc};
    item.serverState = CatalogServerState{CatalogAvailability::partiallyAvailable,
                                          CatalogAvailability::unavailable,
                                          CatalogRequestState::approved,
                                          CatalogRequestState::pending,
                                          3,
                                          4};
    item.releaseDate = local;
    item.physicalReleaseDate = utc;
    item.endDate = local;
    item.addedAt = utc;
    item.userRating = 9.5;
    item.originalTitle = QStringLiteral("進撃の巨人 Season3 Part.2");
    item.tagline = QStringLiteral("The wall of truth");
    item.broadcastSeason = CatalogSeasonInfo{CatalogSeasonName::spring, 2019};
    item.format = CatalogFormat::tv;
    item.sourceMaterial = CatalogSourceMaterial::manga;
    item.studios = QStringList{QStringLiteral("Wit Studio"), QStringLiteral("Production I.G")};
    item.countries = QStringList{QStringLiteral("JP")};
    item.languages = QStringList{QStringLiteral("ja"), QStringLiteral("en")};
    // The remainder runs from 0 to 4, so each role value comes up six times in 30 credits. The
    // cast from int checks nothing, so those five values must stay valid roles.
    QList<CatalogCredit> credits;
    for (int i = 0; i < 30; ++i)
        credits.append(CatalogCredit{text("Crew Member ", i), CatalogCreditRole(i % 5)});
    item.credits = credits;
    // The second member falls from 100 to 61, and the flag is true for tags 0, 9, 18, 27 and 36,
    // five of the 40.
    QList<CatalogTag> tags;
    for (int i = 0; i < 40; ++i)
        tags.append(CatalogTag{text("Tag ", i), 100 - i, i % 9 == 0});
    item.tags = tags;
    // The flag is true for links 0, 3 and 6.
    QList<CatalogLink> links;
    for (int i = 0; i < 8; ++i)
        links.append(CatalogLink{text("Link ", i), text("https://links.example/", i), i % 3 == 0});
    item.links = links;
    item.unairedEpisodeCount = 0;
    // The reason alternates between the values 0 and 1, three recommenders each.
    QList<CatalogRecommender> recommenders;
    for (int i = 0; i < 6; ++i)
        recommenders.append(CatalogRecommender{text("user", i), text("User ", i), text("Watch it, reason ", i),
                                               CatalogRecommendationReason(i % 2)});
    item.recommenders = recommenders;
    // The line break has to be escaped in JSON text and the middle dot takes two bytes in UTF-8,
    // so this string can't be copied through as plain ASCII.
    item.contentAdvisory = QStringLiteral("15+ \u00B7 Violent and intense\n16+");
    item.budget = 12'000'000;
    item.revenue = 48'000'000;
    item.isAdult = false;
    item.recommendationCount = 3'200;
    item.recommendationPercent = 0.94;
    item.background = QStringLiteral("Based on the manga by Hajime Isayama.");
    QList<CatalogCastMember> cast;
    for (int i = 0; i < 20; ++i)
        cast.append(
                CatalogCastMember{text("Actor ", i), text("Character ", i), text("https://image.example/cast/", i)});
    item.cast = cast;
    return item;
}

// Built once; FromJsonBesideParse checks that it reads back whole.
const CatalogItem &item()
{
    // Built on the first call, which each benchmark makes before its loop, so the building never
    // falls into a timed stretch. The reference stays valid until the program ends.
    static const CatalogItem full = fullItem();
    return full;
}

void ToJsonBesideDump(benchmark::State &state)
{
    const CatalogItem &entry = item();
    // Converted once, ahead of the loop, so the dump() side pays only for writing text and not for
    // building the object.
    const Json object = entry.toJson();
    // Samples go in as seconds, and the factor 1e3 turns them into the milliseconds named beside
    // it.
    zorvan::bench::SideBySide times("toJson", "ms", 1e3);
    // Both sides run within the same iteration, so a slow spell of the machine tends to touch
    // both. The library's own time per iteration covers the two together; the separate figures
    // come from the samples given to ours() and peer().
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(entry.toJson());
        times.ours(secondsSince(start));
        // The clock starts again only after ours() has stored its sample, so that bookkeeping
        // isn't charged to the peer.
        start = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(object.dump());
        times.peer(secondsSince(start));
    }
    times.report(state);
    // The size of one entry as compact text, taken after the loop and so outside the timing.
    state.counters["object_bytes"] = double(object.dump().size());
}
// The fixed count stops the library from choosing its own and gives each side 15 samples of 10,000
// calls.
BENCHMARK(ToJsonBesideDump)->Unit(benchmark::kMillisecond)->Iterations(15);

void FromJsonBesideParse(benchmark::State &state)
{
    const Json object = item().toJson();
    // Inside this function the name hides the text() helper above.
    const std::string text = object.dump();
    // Checked before any timing, since a reader that dropped fields would look faster than it is.
    // The first half compares the entry, the second the parsed text with the object. Returning
    // here also keeps report() from running without samples.
    if (CatalogItem::fromJson(object) != item() || Json::parse(text) != object) {
        state.SkipWithError("the object does not read back to the same entry");
        return;
    }
    zorvan::bench::SideBySide times("fromJson", "ms", 1e3);
    for (auto _ : state) {
        auto start = Clock::now();
        // The input is an object already in memory, so no text parsing is part of this figure.
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(CatalogItem::fromJson(object));
        times.ours(secondsSince(start));
        start = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(Json::parse(text));
        times.peer(secondsSince(start));
    }
    times.report(state);
}
BENCHMARK(FromJsonBesideParse)->Unit(benchmark::kMillisecond)->Iterations(15);

void RoundTripBesideText(benchmark::State &state)
{
    const CatalogItem &entry = item();
    const Json object = entry.toJson();
    zorvan::bench::SideBySide times("roundTrip", "ms", 1e3);
    for (auto _ : state) {
        auto start = Clock::now();
        // The object made by toJson() is a temporary, so its creation and its release both count.
        // The peer pays likewise for the string that dump() returns.
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(CatalogItem::fromJson(entry.toJson()));
        times.ours(secondsSince(start));
        start = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(Json::parse(object.dump()));
        times.peer(secondsSince(start));
    }
    times.report(state);
}
BENCHMARK(RoundTripBesideText)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

// The main made here creates no Qt application object, so code timed in this program must not
// depend on an event loop.
BENCHMARK_MAIN();
