#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/mapping/anime_lists_mapping_store.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/trackers/services/tracker_id_resolver.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"

#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvan::tracker_id_resolver_test {
namespace {

using FakeClient = test::FakeMediaServerClientT<>;

// Show A (TVDB 500) has one anime per season; show B (TVDB 600) one series
// row and its specials; show C (TVDB 700) two series rows without seasons;
// show D (TVDB 800) rows of another anime than its episodes map to; the movie
// (TMDB 900) a series row and a movie row.
constexpr const char *kPallix = R"([
  {"anidb_id": 1, "mal_id": 10, "anilist_id": 110, "tvdb_id": 500, "season": {"tvdb": 1}, "type": "TV"},
  {"anidb_id": 2, "mal_id": 20, "anilist_id": 120, "tvdb_id": 500, "season": {"tvdb": 2}, "type": "TV"},
  {"anidb_id": 4, "mal_id": 40, "tvdb_id": 600, "season": {"tvdb": 0}, "type": "TV"},
  {"anidb_id": 3, "mal_id": 30, "simkl_id": 3000, "tvdb_id": 600, "type": "TV"},
  {"anidb_id": 5, "mal_id": 50, "tvdb_id": 700, "type": "TV"},
  {"anidb_id": 6, "mal_id": 60, "tvdb_id": 700, "type": "ONA"},
  {"anidb_id": 7, "mal_id": 70, "tvdb_id": 800, "type": "TV"},
  {"anidb_id": 8, "mal_id": 80, "themoviedb_id": 900, "type": "TV"},
  {"anidb_id": 9, "mal_id": 90, "themoviedb_id": {"movie": 900}, "type": "MOVIE"}
])";

constexpr const char *kAnimeLists = R"(<anime-list>
  <anime anidbid="1" tvdbid="500" defaulttvdbseason="1"/>
  <anime anidbid="2" tvdbid="500" defaulttvdbseason="2"/>
  <anime anidbid="3" tvdbid="600" defaulttvdbseason="1" episodeoffset="12"/>
  <anime anidbid="99" tvdbid="800" defaulttvdbseason="1"/>
</anime-list>)";

ExternalIds tvdb(const char *id, std::optional<QString> anidb = std::nullopt)
{
    return ExternalIds{.tvdb = QString::fromLatin1(id), .anidb = anidb};
}

MediaItem episode(const QString &show, std::optional<int> season, std::optional<int> number, int viewCount = 0)
{
    return MediaItem::create(MediaBackend::plex,
                             QStringLiteral("ep-%1-%2").arg(season.value_or(-1)).arg(number.value_or(-1)),
                             MediaKind::episode,
                             {.parentIndex = season, .index = number, .grandparentId = show, .viewCount = viewCount});
}

class TrackerIdResolverTest : public ::testing::Test
{
protected:
    TrackerIdResolverTest() : scoped(clock)
    {
        // Both files on disk and checked a moment ago: nothing goes to the network.
        const QString support = root.paths().supportDir();
        QDir().mkpath(support);
        write(QDir(support).filePath(QStringLiteral("anime-list-mini.json")), kPallix);
        write(QDir(support).filePath(QStringLiteral("anime-list.xml")), kAnimeLists);
        PreferenceStore &prefs = *test::runTask(preferences.sharedCache());
        test::runTask(prefs.setInt(QStringLiteral("pallix_anime_list_last_check"), clock.nowMs()));
        test::runTask(prefs.setInt(QStringLiteral("anime_lists_last_check"), clock.nowMs()));

        client->externalIds[QStringLiteral("showA")] = tvdb("500", QStringLiteral("1"));
        client->externalIds[QStringLiteral("showB")] = tvdb("600");
        client->externalIds[QStringLiteral("showC")] = tvdb("700");
        client->externalIds[QStringLiteral("showD")] = tvdb("800");
        client->externalIds[QStringLiteral("movie")] = ExternalIds{.tmdb = QStringLiteral("900")};
        client->externalIds[QStringLiteral("anidbOnly")] = ExternalIds{.anidb = QStringLiteral("1")};
    }

    static void write(const QString &path, const char *text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    RemoteStoreEnvironment environment()
    {
        return RemoteStoreEnvironment{.httpClients = [] { return createPlatformClient(nullptr); },
                                      .supportDir = root.paths().supportDir(),
                                      .preferences = &preferences,
                                      .cdnBase = server.baseUrl().toString()};
    }

    std::optional<TrackerIds> forEpisode(const MediaItem &item, bool includeProgress = false)
    {
        return test::runTask(resolver.resolveShowForEpisode(item, includeProgress));
    }

    ManualClock clock;
    ScopedClock scoped;
    test::TempDataRoot root;
    PreferenceServices preferences{root.paths()};
    test::FakeHttpServer server;
    PallixMappingStore pallix{environment()};
    AnimeListsMappingStore animeLists{environment()};
    std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
    bool mappingEnabled = true;
    int mappingAsked = 0;
    TrackerIdResolver resolver{client, pallix, animeLists, [this] {
                                   ++mappingAsked;
                                   return mappingEnabled;
                               }};
};

TEST_F(TrackerIdResolverTest, AnEpisodeWithoutItsShowAsksTheServerNothing)
{
    EXPECT_EQ(forEpisode(episode(QString(), 1, 1)), std::nullopt);
    EXPECT_EQ(test::runTask(resolver.resolveShowForEpisode(
                      MediaItem::create(MediaBackend::plex, QStringLiteral("e"), MediaKind::episode, {.index = 1}),
                      true)),
              std::nullopt);
    EXPECT_TRUE(client->calls.isEmpty());
}

TEST_F(TrackerIdResolverTest, WithoutAnimeMappingOnlyTheServerIdsAreKept)
{
    mappingEnabled = false;
    EXPECT_EQ(forEpisode(episode(QStringLiteral("showA"), 2, 3)),
              (TrackerIds{.external = tvdb("500", QStringLiteral("1"))}));
    // An AniDB id alone means nothing to the trackers without the mapping.
    EXPECT_EQ(test::runTask(resolver.resolveForMovie(QStringLiteral("anidbOnly"))), std::nullopt);
    EXPECT_EQ(forEpisode(episode(QStringLiteral("nothing"), 1, 1)), std::nullopt);
    EXPECT_FALSE(pallix.isLoaded());
    EXPECT_FALSE(animeLists.isLoaded());
}

TEST_F(TrackerIdResolverTest, EpisodesMapToTheAnimeOfTheirSeason)
{
    // Season 1: the guid's AniDB id picks its row, and the episode maps to it.
    const std::optional<TrackerIds> first = forEpisode(episode(QStringLiteral("showA"), 1, 3));
    ASSERT_TRUE(first && first->anime);
    EXPECT_EQ(first->anime->mal, 10);
    EXPECT_EQ(first->anime->anilist, 110);
    EXPECT_EQ(first->progressScope, AnimeProgressScope::mapped);
    EXPECT_EQ(first->episodeMatch, (AnimeEpisodeMatch{1, 1, 3, AnimeListMatchKind::defaultMapping}));
    EXPECT_EQ(first->animeEpisode, 3);

    // Season 2: the guid's AniDB id (the first season's) is left out of the
    // Pallix lookup, so the second season's row is found.
    const std::optional<TrackerIds> second = forEpisode(episode(QStringLiteral("showA"), 2, 5));
    ASSERT_TRUE(second && second->anime);
    EXPECT_EQ(second->anime->mal, 20);
    EXPECT_EQ(second->progressScope, AnimeProgressScope::mapped);
    EXPECT_EQ(second->external, tvdb("500", QStringLiteral("1")));
}

TEST_F(TrackerIdResolverTest, ADefaultSeasonWithAnOffsetMapsOnlyTheEpisodesPastIt)
{
    // TVDB season 1 episode 13 is AniDB episode 1 of anime 3.
    const std::optional<TrackerIds> past = forEpisode(episode(QStringLiteral("showB"), 1, 13));
    ASSERT_TRUE(past);
    EXPECT_EQ(past->episodeMatch, (AnimeEpisodeMatch{3, 1, 1, AnimeListMatchKind::defaultMapping}));
    EXPECT_EQ(past->animeEpisode, 1);
    EXPECT_EQ(past->anime->simkl, 3000);

    // Episode 12 maps to nothing: the one series row (the specials' row is
    // none) is taken for the whole show.
    const std::optional<TrackerIds> before = forEpisode(episode(QStringLiteral("showB"), 1, 12));
    ASSERT_TRUE(before && before->anime);
    EXPECT_EQ(before->episodeMatch, std::nullopt);
    EXPECT_EQ(before->animeEpisode, std::nullopt);
    EXPECT_EQ(before->anime->mal, 30);
    EXPECT_EQ(before->progressScope, AnimeProgressScope::show);

    // Its progress counts the show's watched episodes from season 1 on.
    client->children[QStringLiteral("showB")] = {
            MediaItem::create(MediaBackend::plex, QStringLiteral("s0"), MediaKind::season,
                              {.index = 0, .leafCount = 2, .viewedLeafCount = 2}),
            MediaItem::create(MediaBackend::plex, QStringLiteral("s1"), MediaKind::season,
                              {.index = 1, .leafCount = 24, .viewedLeafCount = 11})};
    EXPECT_EQ(forEpisode(episode(QStringLiteral("showB"), 1, 12), true)->animeProgress, 12);
    // The mapped episode counts by AniDB numbers: only itself here.
    EXPECT_EQ(forEpisode(episode(QStringLiteral("showB"), 1, 13), true)->animeProgress, 1);
}

TEST_F(TrackerIdResolverTest, RowsThatLeaveTheAnimeOpenGiveNoAnimeOrNoScope)
{
    // The episode's AniDB anime has no Pallix row: none is chosen, though rows exist.
    const std::optional<TrackerIds> unmatched = forEpisode(episode(QStringLiteral("showD"), 1, 2));
    ASSERT_TRUE(unmatched);
    EXPECT_EQ(unmatched->episodeMatch->anidbId, 99);
    EXPECT_EQ(unmatched->anime, std::nullopt);
    EXPECT_EQ(unmatched->progressScope, std::nullopt);

    // Two series rows without seasons: the first is taken, but no progress scope.
    const std::optional<TrackerIds> twoRows = forEpisode(episode(QStringLiteral("showC"), 1, 2));
    ASSERT_TRUE(twoRows && twoRows->anime);
    EXPECT_EQ(twoRows->anime->mal, 50);
    EXPECT_EQ(twoRows->progressScope, std::nullopt);
    EXPECT_EQ(forEpisode(episode(QStringLiteral("showC"), 1, 2), true)->animeProgress, std::nullopt);
}

TEST_F(TrackerIdResolverTest, AMoviePrefersTheMovieRow)
{
    const std::optional<TrackerIds> movie = test::runTask(resolver.resolveForMovie(QStringLiteral("movie")));
    ASSERT_TRUE(movie && movie->anime);
    EXPECT_EQ(movie->anime->mal, 90);
    EXPECT_EQ(movie->progressScope, std::nullopt);
    EXPECT_EQ(movie->episodeMatch, std::nullopt);
}

TEST_F(TrackerIdResolverTest, ResultsAndFetchesAreKeptUntilClearedButFailuresAreNot)
{
    // Without an episode number the result is kept under the bare show id
    // and has no episode match.
    const std::optional<TrackerIds> bare = forEpisode(episode(QStringLiteral("showA"), 1, std::nullopt));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->episodeMatch, std::nullopt);
    EXPECT_EQ(forEpisode(episode(QStringLiteral("showA"), 2, std::nullopt)), bare);
    EXPECT_EQ(mappingAsked, 1);

    // Another episode builds again but reuses the fetched ids.
    forEpisode(episode(QStringLiteral("showA"), 1, 3));
    EXPECT_EQ(mappingAsked, 2);
    EXPECT_EQ(client->calls.count(QStringLiteral("fetchExternalIds")), 1);

    // A null result is kept too.
    mappingEnabled = false;
    EXPECT_EQ(test::runTask(resolver.resolveForMovie(QStringLiteral("anidbOnly"))), std::nullopt);
    mappingEnabled = true;
    EXPECT_EQ(test::runTask(resolver.resolveForMovie(QStringLiteral("anidbOnly"))), std::nullopt);
    EXPECT_EQ(mappingAsked, 3);

    resolver.clearCache();
    EXPECT_TRUE(test::runTask(resolver.resolveForMovie(QStringLiteral("anidbOnly"))));
    EXPECT_EQ(client->calls.count(QStringLiteral("fetchExternalIds")), 3);

    // A failed fetch fails the call and is tried again by the next one.
    client->failures[QStringLiteral("fetchExternalIds")] = std::make_exception_ptr(std::runtime_error("offline"));
    EXPECT_THROW(test::runTask(resolver.resolveForMovie(QStringLiteral("movie"))), std::runtime_error);
    client->failures.clear();
    EXPECT_TRUE(test::runTask(resolver.resolveForMovie(QStringLiteral("movie"))));
    EXPECT_EQ(client->calls.count(QStringLiteral("fetchExternalIds")), 5);
}

TEST_F(TrackerIdResolverTest, RatingTargetsByKind)
{
    const auto rating = [this](MediaKind kind, const MediaItem::Changes &fields, const char *id = "showA") {
        return test::runTask(resolver.resolveForRating(
                MediaItem::create(MediaBackend::plex, QString::fromLatin1(id), kind, fields)));
    };

    // A season without its own number uses its parent index.
    const std::optional<TrackerRatingContext> season =
            rating(MediaKind::season, {.parentId = QStringLiteral("showA"), .parentIndex = 2}, "seasonA2");
    ASSERT_TRUE(season && season->ids.anime);
    EXPECT_EQ(season->kind, MediaKind::season);
    EXPECT_EQ(season->season, 2);
    EXPECT_EQ(season->episode, std::nullopt);
    EXPECT_EQ(season->ids.anime->mal, 20); // the one anime of that season
    EXPECT_EQ(season->ids.progressScope, std::nullopt);

    // The show holds two anime: no row.
    const std::optional<TrackerRatingContext> show = rating(MediaKind::show, {});
    ASSERT_TRUE(show);
    EXPECT_EQ(show->ids.anime, std::nullopt);
    EXPECT_EQ(show->season, std::nullopt);
    // One anime for the show: its row.
    EXPECT_EQ(rating(MediaKind::show, {}, "showB")->ids.anime->mal, 30);

    const std::optional<TrackerRatingContext> episodeTarget =
            rating(MediaKind::episode, {.parentIndex = 1, .index = 3, .grandparentId = QStringLiteral("showA")}, "e");
    ASSERT_TRUE(episodeTarget);
    EXPECT_EQ(episodeTarget->kind, MediaKind::episode);
    EXPECT_EQ(episodeTarget->season, 1);
    EXPECT_EQ(episodeTarget->episode, 3);
    EXPECT_EQ(episodeTarget->ids.animeProgress, std::nullopt);

    EXPECT_EQ(rating(MediaKind::movie, {}, "movie")->kind, MediaKind::movie);
    EXPECT_EQ(rating(MediaKind::season, {.parentId = QStringLiteral("showA")}, "noNumber"), std::nullopt);
    EXPECT_EQ(rating(MediaKind::episode, {.index = 3, .grandparentId = QStringLiteral("showA")}, "e"), std::nullopt);
    EXPECT_EQ(rating(MediaKind::album, {}, "album"), std::nullopt);
    EXPECT_EQ(rating(MediaKind::movie, {}, "unknown"), std::nullopt);
}

} // namespace
} // namespace zorvan::tracker_id_resolver_test
