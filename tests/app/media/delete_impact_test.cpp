/*
 * Checks how far deleting a media item reaches, judged by the file paths of its parts. The path
 * collector is tested alone first, then the probe runs against a fake client whose items, children
 * and failures are filled in beforehand, and at the end against the Plex client with canned server
 * replies. Results are compared by scope, files, sharing items and the reason for an unverified
 * answer, and often also by the requests made. The memory log is shared between tests, so it is
 * cleared before a test looks for a warning.
 */
#include "app/media/delete_impact.h"

#include "app/media/media_server_client.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/media_items.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// A version per list of part files; an empty text is a part without a path.
QList<MediaVersion> versions(const QList<QStringList> &files)
{
    QList<MediaVersion> result;
    for (const QStringList &parts : files) {
        MediaVersion version;
        for (const QString &file : parts) {
            MediaPart part;
            // An empty text leaves the path unset, but the part is still appended. A part with no
            // path and a version with no parts are thus two distinct inputs.
            if (!file.isEmpty())
                part.file = file;
            version.parts.append(part);
        }
        result.append(version);
    }
    return result;
}

// Passing std::nullopt for media builds an item that carries no media information at all, unlike a
// version list whose part lacks a path.
MediaItem movieWithMedia(const QString &id, std::optional<QList<MediaVersion>> media)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                             {.title = q("Film"), .mediaVersions = std::move(media), .serverId = q("server-1")});
}

// The parent id is fixed to season-1, so a test has to register the season's episodes under that
// same key for the probe to find siblings.
MediaItem episodeWithMedia(const QString &id, std::optional<QList<MediaVersion>> media, int index)
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                             {.title = q("Episode ") + id,
                              .parentId = q("season-1"),
                              .parentIndex = 1,
                              .index = index,
                              .grandparentTitle = q("Show"),
                              .mediaVersions = std::move(media),
                              .serverId = q("server-1")});
}

// Turns the expected list into a set, so order and repeated paths play no part in a comparison.
QSet<QString> set(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

using zorvan::test::idsOf;

using zorvan::test::logged;

using Client = FakeMediaServerClientT<>;

TEST(CompletePartFiles, GivesThePathsOfEveryPartOrNoneWhenOneIsMissing)
{
    struct Case
    {
        const char *name;
        QList<QStringList> files;
        // No value means the paths are not fully known. One part without a path is enough for
        // that, even when another version has one: /m/a.mkv plus an empty part gives nothing, not
        // a set of one.
        std::optional<QStringList> expected;
    };
    const Case cases[] = {
            {"one part", {{q("/m/a.mkv")}}, QStringList{q("/m/a.mkv")}},
            {"two versions", {{q("/m/a.mkv")}, {q("/m/b.mkv")}}, QStringList{q("/m/a.mkv"), q("/m/b.mkv")}},
            {"two parts naming one file", {{q("/m/a.mkv"), q("/m/a.mkv")}}, QStringList{q("/m/a.mkv")}},
            {"a part without a path", {{q("/m/a.mkv")}, {QString()}}, std::nullopt},
            {"no versions", {}, std::nullopt},
            {"a version without parts", {{}}, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QSet<QString>> files = completePartFiles(versions(c.files));
        // Has to be an ASSERT: the check below dereferences the expected value whenever files has
        // one, which is only valid once both are known to agree.
        ASSERT_EQ(files.has_value(), c.expected.has_value()) << c.name;
        if (files) {
            EXPECT_EQ(*files, set(*c.expected)) << c.name;
        }
    }
}

TEST(DeleteImpact, AMovieWithKnownFilesNeedsNoRequest)
{
    struct Case
    {
        const char *name;
        QList<QStringList> files;
        DeleteImpactScope scope;
        // Counts distinct paths, not parts: two parts that both name /m/a.mkv give 1 and stay
        // exclusive, while a1.mkv and a2.mkv give 2 and make the scope broad.
        int fileCount;
    };
    const Case cases[] = {
            {"one file", {{q("/m/a.mkv")}}, DeleteImpactScope::exclusive, 1},
            {"two versions in two files", {{q("/m/a.mkv")}, {q("/m/b.mkv")}}, DeleteImpactScope::broad, 2},
            {"one version in two parts", {{q("/m/a1.mkv"), q("/m/a2.mkv")}}, DeleteImpactScope::broad, 2},
            {"two parts of one file", {{q("/m/a.mkv"), q("/m/a.mkv")}}, DeleteImpactScope::exclusive, 1},
    };
    for (const Case &c : cases) {
        auto client = std::make_shared<Client>();
        const DeleteImpact impact = runTask(resolveDeleteImpact(client, movieWithMedia(q("m1"), versions(c.files))));
        EXPECT_EQ(impact.scope, c.scope) << c.name;
        EXPECT_EQ(impact.files.size(), c.fileCount) << c.name;
        // A broad scope does not imply sharing items. Here it comes from the movie's own second
        // file alone.
        EXPECT_TRUE(impact.sharedItems.isEmpty()) << c.name;
        EXPECT_FALSE(impact.unverifiedReason) << c.name;
        // With its paths known and no season to compare with, a movie is settled without fetchItem
        // or fetchChildren.
        EXPECT_TRUE(client->calls.isEmpty()) << c.name;
    }
}

TEST(DeleteImpact, AnEpisodeIsComparedWithEverySiblingOfItsSeason)
{
    struct Case
    {
        const char *name;
        // Siblings' files in season order; "" a sibling whose file is not known.
        QStringList siblingFiles;
        DeleteImpactScope scope;
        // Ids of the other episodes that use the same file. In the first case e3 also lives in
        // /s/e2e3.mkv, so deleting e2 takes e3 with it and the scope is broad although only one
        // file goes.
        QStringList shared;
        std::optional<DeleteImpactUnverifiedReason> reason;
    };
    const Case cases[] = {
            {"a double episode",
             {q("/s/e1.mkv"), q("/s/e2e3.mkv"), q("/s/e4.mkv")},
             DeleteImpactScope::broad,
             {q("e3")},
             std::nullopt},
            {"files of its own",
             {q("/s/e1.mkv"), q("/s/e3.mkv"), q("/s/e4.mkv")},
             DeleteImpactScope::exclusive,
             {},
             std::nullopt},
            {"one sibling without file information",
             {q("/s/e1.mkv"), QString(), q("/s/e4.mkv")},
             DeleteImpactScope::unverified,
             {},
             DeleteImpactUnverifiedReason::noFileInfo},
    };
    for (const Case &c : cases) {
        auto client = std::make_shared<Client>();
        // The probed episode and its file stay the same in all cases, so only the siblings' paths
        // decide the outcome.
        const MediaItem item = episodeWithMedia(q("e2"), versions({{q("/s/e2e3.mkv")}}), 2);
        QList<MediaItem> season;
        const QStringList siblingIds{q("e1"), q("e3"), q("e4")};
        for (int i = 0; i < siblingIds.size(); ++i) {
            // Paths are matched to sibling ids by position, so each case must list exactly three.
            const QString &file = c.siblingFiles[i];
            season.append(episodeWithMedia(siblingIds[i], versions({{file}}), i + 1));
            // The refetch of a sibling without a path knows no more.
            if (file.isEmpty())
                client->items.insert(siblingIds[i], episodeWithMedia(siblingIds[i], std::nullopt, i + 1));
        }
        // The listing holds the probed episode too, as a real season would. Its path equals its
        // own, yet the expected lists never name e2, so the probe must leave the item itself out.
        season.insert(1, item);
        client->children.insert(q("season-1"), season);

        const DeleteImpact impact = runTask(resolveDeleteImpact(client, item));
        EXPECT_EQ(impact.scope, c.scope) << c.name;
        EXPECT_EQ(idsOf(impact.sharedItems), c.shared) << c.name;
        EXPECT_EQ(impact.unverifiedReason, c.reason) << c.name;
        // One sibling with an unknown file makes the whole answer unverified, and then even the
        // episode's own known path is not reported.
        if (c.scope == DeleteImpactScope::unverified) {
            EXPECT_TRUE(impact.files.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(impact.files, set({q("/s/e2e3.mkv")})) << c.name;
        }
    }
}

TEST(DeleteImpact, OwnFilesAreRefetchedWhenUnknownAndFailuresGiveTheFallback)
{
    struct Case
    {
        const char *name;
        std::function<void(Client &)> arrange;
        DeleteImpactScope scope;
        std::optional<DeleteImpactUnverifiedReason> reason;
        // An empty text means that the log is not checked, not that it must be empty.
        QString warning;
    };
    // The single part has no path, which forces the probe to fetch the item again before it can
    // decide anything.
    const MediaItem bare = movieWithMedia(q("m1"), versions({{QString()}}));
    const Case cases[] = {
            {"the refetch knows the file",
             [](Client &c) { c.items.insert(q("m1"), movieWithMedia(q("m1"), versions({{q("/m/a.mkv")}}))); },
             DeleteImpactScope::exclusive, std::nullopt, QString()},
            {"the refetch lacks it too",
             [](Client &c) { c.items.insert(q("m1"), movieWithMedia(q("m1"), std::nullopt)); },
             DeleteImpactScope::unverified, DeleteImpactUnverifiedReason::noFileInfo, QString()},
            {"the server does not know the item", [](Client &) {}, DeleteImpactScope::unverified,
             DeleteImpactUnverifiedReason::probeFailed, QString()},
            {"the refetch raises",
             [](Client &c) {
                 // Stored under the method's name, so it hits the refetch. The probe must turn the
                 // exception into a result, otherwise it would come out of runTask.
                 c.failures.insert(q("fetchItem"), std::make_exception_ptr(StateError(q("socket closed"))));
             },
             DeleteImpactScope::unverified, DeleteImpactUnverifiedReason::probeFailed,
             q("Delete impact: failed to resolve files for item m1")},
    };
    for (const Case &c : cases) {
        // Without this, a warning logged by an earlier case could satisfy a later one.
        MemoryLogOutput::clearLogs();
        auto client = std::make_shared<Client>();
        c.arrange(*client);
        const DeleteImpact impact = runTask(resolveDeleteImpact(client, bare));
        EXPECT_EQ(impact.scope, c.scope) << c.name;
        EXPECT_EQ(impact.unverifiedReason, c.reason) << c.name;
        // One refetch is all that is allowed: a failed or fruitless answer is not retried.
        EXPECT_EQ(client->calls, QStringList{q("fetchItem")}) << c.name;
        if (!c.warning.isEmpty()) {
            EXPECT_TRUE(logged(LogLevel::warning, c.warning)) << c.name;
        }
    }

    // A season listing that fails makes the whole probe fail.
    MemoryLogOutput::clearLogs();
    auto client = std::make_shared<Client>();
    // The episode's own path is known, so the season listing is the request that fails here. The
    // warning differs from the one for a failed refetch.
    client->failures.insert(q("fetchChildren"), std::make_exception_ptr(StateError(q("HTTP 500"))));
    const DeleteImpact impact =
            runTask(resolveDeleteImpact(client, episodeWithMedia(q("e2"), versions({{q("/s/e2.mkv")}}), 2)));
    EXPECT_EQ(impact.scope, DeleteImpactScope::unverified);
    EXPECT_EQ(impact.unverifiedReason, DeleteImpactUnverifiedReason::probeFailed);
    EXPECT_TRUE(logged(LogLevel::warning, q("Delete impact probe failed for plex item e2")));
}

TEST(DeleteImpact, AServerThatDoesNotAnswerWithinTenSecondsGivesTheFallbackAndIsAskedNoMore)
{
    ManualClock clock;
    // Set up before the probe starts, so that its time limit and the delay below both follow the
    // manual clock. Being declared after the clock, it is also destroyed before it.
    ScopedClock scoped(clock);
    MemoryLogOutput::clearLogs();
    auto client = std::make_shared<Client>();
    const MediaItem item = episodeWithMedia(q("e2"), versions({{q("/s/e2.mkv")}}), 2);
    // The sibling has no path, so a probe that went on after the timeout would have to call
    // fetchItem for it. That makes the final check on the calls meaningful.
    client->children.insert(q("season-1"), {episodeWithMedia(q("e1"), versions({{QString()}}), 1), item});
    // Holds the listing back for 11 seconds, one second past the limit, so the timeout wins and
    // the reply still arrives later.
    client->beforeCall = [](QString method) -> QCoro::Task<void> {
        if (method == u"fetchChildren")
            co_await sleepFor(11'000);
    };

    // The task is kept rather than run to its end, so that the clock can be moved while it waits.
    QCoro::Task<DeleteImpact> probe = resolveDeleteImpact(client, item);
    // Both sides of the limit are tested: at 9,999 ms the probe is still waiting, and one
    // millisecond more reaches 10,000.
    clock.advance(9'999);
    EXPECT_FALSE(probe.isReady());
    clock.advance(1);
    const DeleteImpact impact = runTask(std::move(probe));
    EXPECT_EQ(impact.scope, DeleteImpactScope::unverified);
    EXPECT_EQ(impact.unverifiedReason, DeleteImpactUnverifiedReason::probeFailed);
    EXPECT_TRUE(impact.files.isEmpty());
    EXPECT_TRUE(logged(LogLevel::warning, q("Delete impact probe timed out for plex item e2")));

    // The late season listing is dropped before its sibling is looked up.
    clock.advance(1'000);
    // The clock now stands at 11,000 ms, when the delayed listing resumes. Pending events must run
    // first, or the check below would pass merely because nothing had continued yet.
    drainEvents();
    EXPECT_EQ(client->calls, QStringList{q("fetchChildren")});
}

// The probe over the Plex client: one children request shows which episodes
// share the episode's file.
class DeleteImpactPlexTest : public PlexClientFixture
{};

// Media and part ids are derived from the index, so index 3 gives 3 and 103. Episodes in one file
// therefore have different ids, and only the path shows that they share it.
Json episodeEntry(const char *ratingKey, int index, const char *file)
{
    return metadata(
            q(ratingKey), "episode",
            Json{{"parentRatingKey", "20"},
                 {"grandparentTitle", "Show"},
                 {"parentIndex", 1},
                 {"index", index},
                 {"Media",
                  Json::array(
                          {Json{{"id", index},
                                {"Part", Json::array({Json{{"id", 100 + index}, {"key", "/p"}, {"file", file}}})}}})}});
}

TEST_F(DeleteImpactPlexTest, AnEpisodeSharingItsFileWithTwoOthersNamesBoth)
{
    const std::shared_ptr<PlexClient> plex = client();
    // Episodes 32, 33 and 34 name one file and 31 has its own, so the probe of 32 should report 33
    // and 34 in listing order.
    server.container(
            q("/library/metadata/20/children"),
            Json{{"size", 4},
                 {"Metadata",
                  Json::array({episodeEntry("31", 1, "/tv/e1.mkv"), episodeEntry("32", 2, "/tv/e2-4.mkv"),
                               episodeEntry("33", 3, "/tv/e2-4.mkv"), episodeEntry("34", 4, "/tv/e2-4.mkv")})}});
    server.container(q("/library/metadata/32"),
                     Json{{"Metadata", Json::array({episodeEntry("32", 2, "/tv/e2-4.mkv")})}});
    const std::optional<MediaItem> item = runTask(plex->fetchItem(q("32")));
    ASSERT_TRUE(item);
    // Forgets the request that loaded the item, so the counts below cover the probe alone.
    server.clearRequests();

    const DeleteImpact impact = runTask(resolveDeleteImpact(plex, *item));
    EXPECT_EQ(impact.scope, DeleteImpactScope::broad);
    EXPECT_EQ(idsOf(impact.sharedItems), (QStringList{q("33"), q("34")}));
    EXPECT_EQ(impact.files, set({q("/tv/e2-4.mkv")}));
    // The total of one, together with the next check, shows that the season listing was the only
    // request.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requestsTo(q("/library/metadata/20/children")).size(), 1);
}

} // namespace
