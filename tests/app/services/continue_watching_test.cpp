/*
 * Runs the continue-watching deduplication on hand-built rows and checks which copies survive, in
 * what order, and how many outside id lookups that took. A test builds its row with entry, fills a
 * FakeExternalIds with the ids the servers would report and sends both through dedup, which wraps
 * a play history in a task and runs everything to the end. The survivors are compared as
 * "server:id" strings. The two ContinueWatchingKeys tests skip that path and check the keys, title
 * buckets and lookup targets directly.
 */
#include "app/services/home/data_aggregation_service.h"

#include "app/utils/async/next_turn.h"
#include "tests/support/coro.h"
#include "tests/support/media_items.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

using zorvan::test::q;

// An entry of a continue-watching row; `at` is lastViewedAt.
MediaItem entry(const char *server, const char *id, MediaKind kind, const char *title, qint64 at,
                MediaItem::Changes fields = {})
{
    fields.serverId = q(server);
    fields.lastViewedAt = at;
    // Episodes and seasons are grouped by the title of their show, so for them the title goes into
    // grandparentTitle and the item's own title stays as the caller left it.
    if (kind == MediaKind::episode || kind == MediaKind::season)
        fields.grandparentTitle = q(title);
    else
        fields.title = q(title);
    return MediaItem::create(MediaBackend::plex, q(id), kind, fields);
}

// Outside ids by "<server>:<target id>"; every lookup is counted and answers
// in a later turn, so lookups of one run overlap.
struct FakeExternalIds
{
    std::map<QString, ExternalIds> ids;
    QSet<QString> failing;
    QSet<QString> serversWithoutClient;
    // Held by pointer because the fetcher works on copies of the other fields: what it appends
    // must still reach the test, even through a const fake.
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();

    // Both arguments are taken by value, so they live in the coroutine frame and stay valid after
    // the suspension.
    static QCoro::Task<ExternalIds> answer(std::optional<ExternalIds> ids, bool fail)
    {
        // The failure is thrown after this turn, so it comes out of the awaited task and not out
        // of the call that started it.
        co_await NextTurn{};
        if (fail)
            throw std::runtime_error("lookup failed");
        // An id the fake does not know is a successful answer without ids, which is a different
        // case from a failed lookup.
        co_return ids.value_or(ExternalIds{});
    }

    ExternalIdsFetcher fetcher() const
    {
        return [ids = ids, failing = failing, without = serversWithoutClient, asked = asked](
                       const QString &server, const QString &target) -> std::optional<QCoro::Task<ExternalIds>> {
            // A server without a client yields no task at all, and it returns before the append,
            // so such a request does not count as a lookup.
            if (without.contains(server))
                return std::nullopt;
            const QString key = server + QLatin1Char(':') + target;
            asked->append(key);
            const auto found = ids.find(key);
            return answer(found == ids.end() ? std::nullopt : std::optional(found->second), failing.contains(key));
        };
    }
};

using zorvan::test::keysOf;

QList<MediaItem> dedup(QList<MediaItem> items, const FakeExternalIds &ids, QHash<QString, qint64> history = {})
{
    // The captured history lives in the closure and not in the coroutine frame, so the closure has
    // to outlive the task it returns.
    LocalPlayHistory read = [history]() -> QCoro::Task<QHash<QString, qint64>> { co_return history; };
    return runTask(deduplicateContinueWatching(std::move(items), ids.fetcher(), read));
}

// Padded and in capitals on purpose: it must still match a plain "tt0111161", which holds only if
// ids are trimmed and lowercased before they are compared.
const ExternalIds imdbOnly{.imdb = q(" TT0111161 ")};

} // namespace

TEST(ContinueWatchingKeys, IdentityKeysOfEachKindInTheirOrder)
{
    // Only the imdb id needs normalizing here: " TT1 " has to come out as "tt1".
    const ExternalIds all{.imdb = q(" TT1 "), .tmdb = q("2"), .tvdb = q("3"), .anidb = q("4")};
    struct Case
    {
        const char *name;
        MediaItem item;
        // Empty stands for an item whose lookup gave nothing, so only its guid can still yield a
        // key.
        std::optional<ExternalIds> ids;
        QStringList keys;
    };
    // The lists are compared with their order: imdb, tmdb, tvdb, anidb, then the guid. For an
    // episode the outside ids belong to the show and get the show scope, while the guid names that
    // one episode and gets the episode scope. Otherwise a guid key could be taken for one of a
    // whole show.
    const std::vector<Case> cases = {
            {"movie with every id and a guid",
             entry("s1", "m", MediaKind::movie, "M", 1, {.guid = q(" Plex://Movie/ABC ")}),
             all,
             {q("movie:imdb:tt1"), q("movie:tmdb:2"), q("movie:tvdb:3"), q("movie:anidb:4"),
              q("movie:guid:plex://movie/abc")}},
            {"episode: show ids, own guid under episode",
             entry("s1", "e", MediaKind::episode, "Show", 1, {.guid = q("plex://episode/1"), .grandparentId = q("g")}),
             ExternalIds{.tvdb = q("7")},
             {q("show:tvdb:7"), q("episode:guid:plex://episode/1")}},
            {"season guid under show",
             entry("s1", "s", MediaKind::season, "Show", 1, {.guid = q("plex://season/9")}),
             std::nullopt,
             {q("show:guid:plex://season/9")}},
            {"blank imdb gives no key", entry("s1", "m", MediaKind::movie, "M", 1), ExternalIds{.imdb = q("  ")}, {}},
            {"agents.none guid",
             entry("s1", "m", MediaKind::movie, "M", 1, {.guid = q("com.plexapp.agents.none://x")}),
             std::nullopt,
             {}},
            {"guid without ://",
             entry("s1", "m", MediaKind::movie, "M", 1, {.guid = q("local/123")}),
             std::nullopt,
             {}},
            {"a track has no scope",
             entry("s1", "t", MediaKind::track, "T", 1, {.guid = q("plex://track/1")}),
             all,
             {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(continueWatchingIdentityKeys(c.item, c.ids), c.keys) << c.name;
}

TEST(ContinueWatchingKeys, TitleBucketsAndTargets)
{
    // Both parent ids are set, so the target check below proves that the grandparent is preferred
    // for an episode. The bucket trims the title, folds inner runs of blanks to one and lowercases
    // it.
    const MediaItem episode =
            entry("s", "e", MediaKind::episode, "  The   Wire\t", 1, {.parentId = q("p"), .grandparentId = q("g")});
    EXPECT_EQ(continueWatchingTitleBucket(episode), q("show:the wire"));
    EXPECT_EQ(continueWatchingIdentityTarget(episode), q("g"));
    // Built without entry, which would fill grandparentTitle. With no grandparent, both the bucket
    // and the target fall back to the parent, and the season's own title is not used.
    const MediaItem season = MediaItem::create(MediaBackend::plex, q("se"), MediaKind::season,
                                               {.title = q("Season 1"), .parentId = q("p"), .parentTitle = q("Wire")});
    EXPECT_EQ(continueWatchingTitleBucket(season), q("show:wire"));
    EXPECT_EQ(continueWatchingIdentityTarget(season), q("p"));
    // A title of blanks is empty after trimming and gives no bucket; otherwise all untitled movies
    // would be compared with each other.
    EXPECT_EQ(continueWatchingTitleBucket(entry("s", "m", MediaKind::movie, "   ", 1)), std::nullopt);
    EXPECT_EQ(continueWatchingTitleBucket(entry("s", "c", MediaKind::clip, "Clip", 1)), std::nullopt);
    EXPECT_EQ(continueWatchingIdentityTarget(entry("s", "m", MediaKind::movie, "M", 1)), q("m"));
}

TEST(ContinueWatchingDedup, MergesOnlyWhatIsTheSameTitle)
{
    FakeExternalIds ids;
    // The first two ids differ only in blanks and case, the next two are truly different, and the
    // last two give one show a different local id on each server.
    ids.ids[q("a:m1")] = imdbOnly;
    ids.ids[q("b:m9")] = ExternalIds{.imdb = q("tt0111161")};
    ids.ids[q("a:m2")] = ExternalIds{.tmdb = q("1")};
    ids.ids[q("b:m3")] = ExternalIds{.tmdb = q("2")};
    ids.ids[q("a:show1")] = ExternalIds{.tvdb = q("5")};
    ids.ids[q("b:show2")] = ExternalIds{.tvdb = q("5")};
    struct Case
    {
        const char *name;
        QList<MediaItem> items;
        QStringList expected;
        // Lookups are made only for titles that occur more than once in the row. In the second
        // case "Other" stands alone, so 2 of the 3 items are asked about. Requests that find no
        // ids count as well, as in the last case.
        int lookups;
    };
    const std::vector<Case> cases = {
            {"all titles differ: nothing asked",
             {entry("a", "m1", MediaKind::movie, "One", 3), entry("b", "m2", MediaKind::movie, "Two", 2)},
             {q("a:m1"), q("b:m2")},
             0},
            {"same movie on two servers by imdb",
             {entry("a", "m1", MediaKind::movie, "Shawshank", 3), entry("c", "x", MediaKind::movie, "Other", 2),
              entry("b", "m9", MediaKind::movie, "shawshank ", 1)},
             {q("a:m1"), q("c:x")},
             2},
            {"same title, different tmdb: both stay",
             {entry("a", "m2", MediaKind::movie, "Heat", 3), entry("b", "m3", MediaKind::movie, "Heat", 2)},
             {q("a:m2"), q("b:m3")},
             2},
            {"episodes of one show on two servers",
             {entry("a", "e1", MediaKind::episode, "Lost", 5, {.grandparentId = q("show1")}),
              entry("b", "e2", MediaKind::episode, "Lost", 4, {.grandparentId = q("show2")})},
             {q("a:e1")},
             2},
            {"episodes of a show without ids differ by guid",
             {entry("a", "e1", MediaKind::episode, "Quiet", 5,
                    {.guid = q("plex://episode/1"), .grandparentId = q("nothing")}),
              entry("a", "e2", MediaKind::episode, "Quiet", 4,
                    {.guid = q("plex://episode/2"), .grandparentId = q("nothing")})},
             {q("a:e1"), q("a:e2")},
             1},
            {"a movie and a show of one title",
             {entry("a", "m1", MediaKind::movie, "Fargo", 5), entry("a", "show1", MediaKind::show, "Fargo", 4)},
             {q("a:m1"), q("a:show1")},
             0},
            {"same guid, no server ids needed",
             {entry("a", "x1", MediaKind::movie, "Up", 5, {.guid = q("plex://movie/up")}),
              entry("z", "x2", MediaKind::movie, "Up", 4, {.guid = q("PLEX://movie/up")})},
             {q("a:x1")},
             2},
    };
    for (const Case &c : cases) {
        FakeExternalIds run = ids;
        // Copying the fake copies the pointer, so without a fresh list the counts of earlier cases
        // would add up in this one.
        run.asked = std::make_shared<QStringList>();
        EXPECT_EQ(keysOf(dedup(c.items, run)), c.expected) << c.name;
        EXPECT_EQ(run.asked->size(), c.lookups) << c.name << ": " << run.asked->join(QLatin1Char(' ')).toStdString();
    }
}

// The keys are a: imdb; b: imdb and guid; c: guid. If an item that joins a group also added its
// remaining keys, c would be swallowed too and the row would shrink to one entry.
TEST(ContinueWatchingDedup, KeysAreNotTransitive)
{
    // A and B share the imdb id, B and C the guid; A and C nothing. B joins A
    // and its guid key is never mapped, so C stands alone.
    FakeExternalIds ids;
    ids.ids[q("s:a")] = imdbOnly;
    ids.ids[q("s:b")] = imdbOnly;
    const QList<MediaItem> items = {
            entry("s", "a", MediaKind::movie, "Twin", 3),
            entry("s", "b", MediaKind::movie, "Twin", 2, {.guid = q("plex://movie/b")}),
            entry("s", "c", MediaKind::movie, "Twin", 1, {.guid = q("plex://movie/b")}),
    };
    EXPECT_EQ(keysOf(dedup(items, ids)), (QStringList{q("s:a"), q("s:c")}));
}

TEST(ContinueWatchingDedup, OneLookupPerTargetAndFailuresKeepTheGuid)
{
    FakeExternalIds ids;
    // The key names the show and not an episode, so this one failure hits e1, e2 and e3 together.
    ids.failing.insert(q("s:show"));
    ids.serversWithoutClient.insert(q("gone"));
    const QList<MediaItem> items = {
            entry("s", "e1", MediaKind::episode, "Show", 4, {.guid = q("plex://ep/1"), .grandparentId = q("show")}),
            entry("s", "e2", MediaKind::episode, "Show", 3, {.guid = q("plex://ep/1"), .grandparentId = q("show")}),
            entry("s", "e3", MediaKind::episode, "Show", 2, {.guid = q("plex://ep/3"), .grandparentId = q("show")}),
            entry("gone", "e4", MediaKind::episode, "Show", 1, {.grandparentId = q("show")}),
    };
    // The failed show lookup leaves the guid keys: e1 and e2 merge, e3 stays;
    // e4 has no client and no guid, so no key, and stays too.
    EXPECT_EQ(keysOf(dedup(items, ids)), (QStringList{q("s:e1"), q("s:e3"), q("gone:e4")}));
    // Three episodes share the target s:show and it is asked once, so a failed lookup is not
    // repeated for the next episode either. The request for the server "gone" ends before it is
    // recorded.
    EXPECT_EQ(*ids.asked, QStringList{q("s:show")});
}

// Two things are checked at once: which copy represents the group, and that it stands where the
// group's first member stood. With c played at 200, c:m comes before x:other although its own
// lastViewedAt is 5 against 20.
TEST(ContinueWatchingDedup, TheCopyLastPlayedHereTakesTheGroupsPlace)
{
    FakeExternalIds ids;
    for (const char *key : {"a:m", "b:m", "c:m"})
        ids.ids[q(key)] = imdbOnly;
    const QList<MediaItem> items = {
            entry("a", "m", MediaKind::movie, "Film", 30),
            entry("x", "other", MediaKind::movie, "Else", 20),
            entry("b", "m", MediaKind::movie, "Film", 10),
            entry("c", "m", MediaKind::movie, "Film", 5),
    };
    struct Case
    {
        const char *name;
        // Local play times by "server:id"; they outrank lastViewedAt when a copy is chosen.
        QHash<QString, qint64> history;
        const char *winner;
    };
    const std::vector<Case> cases = {
            {"nothing played here: newest stays", {}, "a:m"},
            {"older copy played here", {{q("b:m"), 100}}, "b:m"},
            {"highest time wins", {{q("b:m"), 100}, {q("c:m"), 200}}, "c:m"},
            {"tie: earlier member", {{q("b:m"), 100}, {q("c:m"), 100}}, "b:m"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keysOf(dedup(items, ids, c.history)), (QStringList{q(c.winner), q("x:other")})) << c.name;
}

TEST(ContinueWatchingDedup, SeriesKeyCountsForEpisodes)
{
    FakeExternalIds ids;
    ids.ids[q("a:g1")] = ExternalIds{.tmdb = q("9")};
    ids.ids[q("b:g2")] = ExternalIds{.tmdb = q("9")};
    const QList<MediaItem> items = {
            entry("a", "e1", MediaKind::episode, "Show", 30, {.grandparentId = q("g1")}),
            entry("b", "e2", MediaKind::episode, "Show", 10, {.grandparentId = q("g2")}),
    };
    // The history has no entry for e2 itself. It wins through its show's entry b:g2 at 50, which
    // beats the 40 of a:e1, although e1 has the newer lastViewedAt.
    EXPECT_EQ(keysOf(dedup(items, ids, {{q("b:g2"), 50}, {q("a:e1"), 40}})), QStringList{q("b:e2")});
}
