/*
 * Checks how AnimeEpisodeProgressResolver works out the progress number for an episode, using a
 * fake media server whose answers, failures and call log live in memory. Season and show scope add
 * up the watched counts of the show's seasons, while mapped scope looks through its episodes and
 * takes the highest matching number. Failed loads are logged and do not reach the caller as
 * exceptions. The tests fill the fake's children or descendants under the id "show", ask through
 * the fixture's helper, and in places count the fetches.
 */
#include "app/trackers/services/anime_episode_progress.h"

#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvan::anime_episode_progress_test {
namespace {

using FakeClient = test::FakeMediaServerClientT<>;

MediaItem season(int index, std::optional<int> total, std::optional<int> watched)
{
    return MediaItem::create(MediaBackend::plex, QStringLiteral("season-%1").arg(index), MediaKind::season,
                             {.index = index, .leafCount = total, .viewedLeafCount = watched});
}

// The grandparent id is the key under which the tests store seasons and episodes in the fake
// client, so the two must stay equal. A view count of 0 marks the episode as unwatched, and an
// empty season number stands for an episode without a season.
MediaItem episode(const QString &id, std::optional<int> seasonNumber, int number, int viewCount = 0)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                             {.parentIndex = seasonNumber,
                              .index = number,
                              .grandparentId = QStringLiteral("show"),
                              .viewCount = viewCount});
}

class AnimeEpisodeProgressTest : public ::testing::Test
{
protected:
    // Folds an unresolved result into nullopt so that tests can compare plain numbers. An empty
    // lookup is the default, which is enough for season and show scope.
    std::optional<int> progress(const MediaItem &item, AnimeProgressScope scope,
                                std::optional<AnimeEpisodeMatch> match = std::nullopt,
                                AnimeEpisodeProgressResolver::MatchLookup lookup = {})
    {
        const std::optional<ResolvedAnimeProgress> resolved =
                test::runTask(resolver.resolve(item, match, std::move(lookup), scope));
        if (!resolved)
            return std::nullopt;
        return resolved->progress;
    }

    // The resolver is built from client, so client has to be declared first. The pointer is
    // shared, which lets a test change the fake's data between two calls.
    std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
    AnimeEpisodeProgressResolver resolver{client};
};

TEST_F(AnimeEpisodeProgressTest, CountsTheWatchedEpisodesOfTheSeasonOrOfTheShow)
{
    // Season 2 has 3 watched, and the current unwatched episode adds one, giving 4. For the show
    // it is 12 + 3 + 1 = 16; counting the two specials would give 18.
    client->children[QStringLiteral("show")] = {season(0, 2, 2), season(1, 12, 12), season(2, 12, 3)};
    const MediaItem current = episode(QStringLiteral("e"), 2, 4);
    EXPECT_EQ(progress(current, AnimeProgressScope::season), 4);
    // The specials of season 0 are not counted.
    EXPECT_EQ(progress(current, AnimeProgressScope::show), 16);
    // An episode already watched is not counted twice.
    EXPECT_EQ(progress(episode(QStringLiteral("e"), 2, 4, 1), AnimeProgressScope::season), 3);

    // Every episode watched and the current one counted on top: capped by the season's total.
    client->children[QStringLiteral("show")] = {season(1, 12, 12)};
    // The server already counts 12 watched, yet the episode itself says unwatched, so the plain
    // sum would be 13 of 12.
    EXPECT_EQ(progress(episode(QStringLiteral("e"), 1, 12), AnimeProgressScope::season), 12);
    EXPECT_EQ(progress(episode(QStringLiteral("e"), 1, 12), AnimeProgressScope::show), 12);
    // A season the server does not list has no progress.
    EXPECT_EQ(progress(episode(QStringLiteral("e"), 3, 1), AnimeProgressScope::season), std::nullopt);
    // Every call loads again.
    EXPECT_EQ(client->calls.count(QStringLiteral("fetchChildren")), 6);
}

TEST_F(AnimeEpisodeProgressTest, NoProgressWhenTheSeasonsCannotBeToldApartOrTheEpisodeIsNoneOfThem)
{
    // Two seasons carry the number 1, so there is no telling which count belongs to the episode.
    // Show scope gives up as well and does not add the two together.
    client->children[QStringLiteral("show")] = {season(1, 12, 3), season(1, 12, 5)};
    EXPECT_EQ(progress(episode(QStringLiteral("e"), 1, 4), AnimeProgressScope::season), std::nullopt);
    EXPECT_EQ(progress(episode(QStringLiteral("e"), 1, 4), AnimeProgressScope::show), std::nullopt);

    // The log of calls is emptied so that the check below covers just the next two questions. A
    // special and an episode without a season are turned down before anything is fetched.
    client->calls.clear();
    client->children[QStringLiteral("show")] = {season(0, 2, 1), season(1, 12, 3)};
    EXPECT_EQ(progress(episode(QStringLiteral("e"), 0, 1), AnimeProgressScope::show), std::nullopt);
    EXPECT_EQ(progress(episode(QStringLiteral("e"), std::nullopt, 1), AnimeProgressScope::season), std::nullopt);
    EXPECT_TRUE(client->calls.isEmpty());

    // The seasons are still in place, so the missing result comes from the failed fetch alone.
    client->failures[QStringLiteral("fetchChildren")] = std::make_exception_ptr(std::runtime_error("offline"));
    EXPECT_EQ(progress(episode(QStringLiteral("e"), 1, 4), AnimeProgressScope::season), std::nullopt);
    EXPECT_TRUE(test::loggedContaining(
            LogLevel::debug, QStringLiteral("Anime progress: failed to load season watched counts for show")));
}

TEST_F(AnimeEpisodeProgressTest, ConcurrentLoadsOfOneShowShareOneFetch)
{
    // Holds the fake's answer back until hold is set, which keeps the first fetch unfinished while
    // the second question is asked. Were the answer immediate, the two loads would not overlap and
    // there would be nothing to share.
    Promise<void> hold;
    client->beforeCall = [wait = hold.future()](QString) -> QCoro::Task<void> { co_await SharedFuture<void>(wait); };
    client->children[QStringLiteral("show")] = {season(1, 12, 3)};
    QCoro::Task<std::optional<ResolvedAnimeProgress>> first =
            resolver.resolve(episode(QStringLiteral("a"), 1, 4), std::nullopt, {}, AnimeProgressScope::season);
    QCoro::Task<std::optional<ResolvedAnimeProgress>> second =
            resolver.resolve(episode(QStringLiteral("b"), 1, 5), std::nullopt, {}, AnimeProgressScope::show);
    // Both tasks must exist before this point. They use different scopes and episodes, yet rest on
    // the same season list: 3 watched plus the current one gives 4 for both.
    hold.setValue();
    EXPECT_EQ(test::runTask(std::move(first))->progress, 4);
    EXPECT_EQ(test::runTask(std::move(second))->progress, 4);
    EXPECT_EQ(client->calls.count(QStringLiteral("fetchChildren")), 1);
}

TEST_F(AnimeEpisodeProgressTest, MappedProgressIsTheHighestAniDbEpisodeReached)
{
    // The current match names anime 42 and episode 3, the same answer the lookup below gives for
    // the playing episode.
    const AnimeEpisodeMatch current{42, 1, 3, AnimeListMatchKind::range};
    // Server episode n of season 1 is AniDB episode n of anime 42; season 2 is another anime.
    const auto lookup = [](MediaItem other) -> QCoro::Task<std::optional<AnimeEpisodeMatch>> {
        const qint64 anime = other.parentIndex() == 1 ? 42 : 43;
        co_return AnimeEpisodeMatch{anime, 1, *other.index(), AnimeListMatchKind::range};
    };
    const MediaItem playing = episode(QStringLiteral("e3"), 1, 3);

    // Nothing else watched: the current episode's own number.
    client->descendants[QStringLiteral("show")] = {episode(QStringLiteral("e1"), 1, 1), playing,
                                                   episode(QStringLiteral("e7"), 1, 7)};
    // Episode 7 belongs to the same anime but is unwatched, so it does not raise the result above
    // 3.
    EXPECT_EQ(progress(playing, AnimeProgressScope::mapped, current, lookup), 3);

    // A later watched episode of the same anime counts; one of another anime does not.
    client->descendants[QStringLiteral("show")] = {episode(QStringLiteral("e1"), 1, 1, 1), playing,
                                                   episode(QStringLiteral("e7"), 1, 7, 2),
                                                   episode(QStringLiteral("s2e9"), 2, 9, 1)};
    // The result is a maximum, not a count: episodes 1, 3 and 7 give 7, although 4 to 6 are not
    // there. If the anime were ignored, episode 9 of season 2 would make it 9.
    EXPECT_EQ(progress(playing, AnimeProgressScope::mapped, current, lookup), 7);

    // Without a lookup, or when the episodes cannot be fetched: the match's own episode.
    EXPECT_EQ(progress(playing, AnimeProgressScope::mapped, current), 3);
    // The watched episode 7 is still stored, so a result of 3 shows the fallback at work. Season
    // scope, by contrast, gives no progress when its fetch fails.
    client->failures[QStringLiteral("fetchPlayableDescendants")] =
            std::make_exception_ptr(std::runtime_error("offline"));
    EXPECT_EQ(progress(playing, AnimeProgressScope::mapped, current, lookup), 3);
    EXPECT_TRUE(test::loggedContaining(
            LogLevel::debug, QStringLiteral("Anime progress: failed to load mapped episode watched state for show")));
    // Mapped without a match has nothing to count.
    EXPECT_EQ(progress(playing, AnimeProgressScope::mapped), std::nullopt);
}

} // namespace
} // namespace zorvan::anime_episode_progress_test
