/*
 * Runs the episode navigation service against a fake media server and checks which neighbours it
 * finds for an episode, and when it has to ask the server at all. Calls go through a harness that
 * runs the coroutine and flattens the result to text such as "boundary | found s1e2". The playback
 * provider keeps the installed queue and the service keeps its series cache from one load to the
 * next, so the order of loads inside a test is part of what is tested. The calls recorded by the
 * fake tell a cached answer from a new request.
 */
#include "app/services/watch/episode_navigation_service.h"

#include "app/services/servers/provider_extensions.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

const QString kServer = QStringLiteral("srv");

// Any id other than the one server's gives a null client, and there is never a Plex client.
class SingleServerClients final : public ServerClientLookup
{
public:
    std::shared_ptr<FakeMediaServerClient> server = std::make_shared<FakeMediaServerClient>(kServer);

    std::shared_ptr<MediaServerClient> client(const QString &serverId) const override
    {
        return serverId == kServer ? server : nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return {kServer}; }
};

// The id joins series and number, so "s1" and 3 give "s1e3"; it also serves as title, version,
// part and file. The grandparent id is what ties the episode to its series.
MediaItem episodeOf(const QString &series, int number)
{
    const QString id = series + QStringLiteral("e") + QString::number(number);
    return MediaItem::create(
            MediaBackend::jellyfin, id, MediaKind::episode,
            {.title = id,
             .grandparentId = series,
             .mediaVersions = QList<MediaVersion>{MediaVersion{.id = id, .parts = {MediaPart{.id = id, .file = id}}}},
             .serverId = kServer});
}

// Numbers run from 1 to count inclusive, in playing order.
QList<MediaItem> seriesEpisodes(const QString &series, int count)
{
    QList<MediaItem> episodes;
    for (int i = 1; i <= count; ++i)
        episodes.append(episodeOf(series, i));
    return episodes;
}

// Previous stands left of the bar and next right of it. The item id follows the status only if
// there is an item, so "boundary" or "failed" may stand alone.
QString describeAdjacent(const AdjacentEpisodes &adjacent)
{
    const auto side = [](const std::optional<MediaItem> &item, QueueNavigationStatus status) {
        return enumName(status) + (item ? QStringLiteral(" ") + item->id() : QString());
    };
    return side(adjacent.previous, adjacent.previousStatus) + QStringLiteral(" | ")
            + side(adjacent.next, adjacent.nextStatus);
}

// Kept apart from the gtest fixture so that a table-driven test can build a new one for each case.
struct Harness
{
    SingleServerClients clients;
    PlaybackStateProvider provider;
    EpisodeNavigationService service;

    QString load(const MediaItem &item)
    {
        return describeAdjacent(runTask(service.loadAdjacentEpisodes(&clients, &provider, item, std::nullopt)));
    }
    int fetches() const { return int(clients.server->calls.count(QStringLiteral("fetchClientSideEpisodeQueue"))); }
};

struct EpisodeNavigationTest : ::testing::Test, Harness
{};

} // namespace

TEST_F(EpisodeNavigationTest, AnEpisodeOutsideAnyQueuePlaysAmongItsSeriesEpisodes)
{
    clients.server->descendants.insert(QStringLiteral("s1"), seriesEpisodes(QStringLiteral("s1"), 3));

    EXPECT_EQ(load(episodeOf(QStringLiteral("s1"), 1)), "boundary | found s1e2");
    EXPECT_TRUE(provider.isQueueActive());
    EXPECT_EQ(provider.queueContextKey(), "s1");
    EXPECT_EQ(provider.currentQueueItem()->id(), "s1e1");

    // The next episode is in the queue now: nothing is fetched for it.
    const MediaItem second = provider.loadedItems().at(1);
    // This item comes out of the provider's loaded queue, not from episodeOf, and that is what
    // lets the service move within the queue.
    EXPECT_EQ(load(second), "found s1e1 | found s1e3");
    EXPECT_EQ(provider.currentPlayQueueItemId(), 1);
    EXPECT_EQ(fetches(), 1);

    // An equal item that is not the queue's own (opened from a list) anchors a new queue, from the cache.
    EXPECT_EQ(load(episodeOf(QStringLiteral("s1"), 3)), "found s1e2 | boundary");
    EXPECT_EQ(fetches(), 1);
}

TEST_F(EpisodeNavigationTest, NoQueueAppliesOrTheQueueCannotBeBuilt)
{
    struct Case
    {
        const char *name;
        MediaItem item;
        // May be empty when a case needs no preparation. Calling an empty std::function throws, so
        // the loop tests it first.
        std::function<void(Harness &)> arrange;
        const char *expected;
    };
    const MediaItem movie =
            MediaItem::create(MediaBackend::jellyfin, QStringLiteral("m"), MediaKind::movie, {.serverId = kServer});
    // Has no grandparent id, so there is no series to build a queue from; the result is
    // "unavailable" and not "failed".
    const MediaItem orphan =
            MediaItem::create(MediaBackend::jellyfin, QStringLiteral("o"), MediaKind::episode, {.serverId = kServer});
    const QList<Case> cases{
            {"a movie", movie, {}, "unavailable | unavailable"},
            {"an episode without its series", orphan, {}, "unavailable | unavailable"},
            {"a series whose fetch fails", episodeOf(QStringLiteral("s2"), 1),
             [](Harness &t) {
                 t.clients.server->failures.insert(QStringLiteral("fetchClientSideEpisodeQueue"),
                                                   std::make_exception_ptr(StateError(QStringLiteral("down"))));
             },
             "failed | failed"},
            {"a series without episodes", episodeOf(QStringLiteral("s3"), 1), {}, "failed | failed"},
            {"an episode missing from its series", episodeOf(QStringLiteral("s1"), 9),
             [](Harness &t) {
                 t.clients.server->descendants.insert(QStringLiteral("s1"), seriesEpisodes(QStringLiteral("s1"), 2));
             },
             "failed | failed"},
            {"a collection playing that does not hold the episode", episodeOf(QStringLiteral("s1"), 1),
             [movie](Harness &t) {
                 t.clients.server->descendants.insert(QStringLiteral("s1"), seriesEpisodes(QStringLiteral("s1"), 2));
                 // The server does know the episode here, but the playing queue holds only the
                 // movie. The service reports failure and does not replace that queue.
                 t.provider.setPlaybackFromLocalQueue({.items = {movie}}, QStringLiteral("box"));
             },
             "failed | failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps queues, scripted failures and cached series from
        // reaching the next one.
        Harness t;
        if (c.arrange)
            c.arrange(t);
        // Read after arrange, so a queue the case itself installs is the baseline to compare with.
        const std::optional<QString> contextBefore = t.provider.queueContextKey();
        EXPECT_EQ(t.load(c.item), c.expected);
        // A queue of something else stays installed.
        EXPECT_EQ(t.provider.queueContextKey(), contextBefore);
    }
}

TEST_F(EpisodeNavigationTest, TheLastFiveSeriesStayCached)
{
    for (int s = 1; s <= 6; ++s) {
        const QString series = QStringLiteral("s%1").arg(s);
        clients.server->descendants.insert(series, seriesEpisodes(series, 2));
        provider.clearShuffle();
        load(episodeOf(series, 1));
    }
    // Listed from least to most recently used: loading s1 to s6 pushed out s1, the oldest of six.
    EXPECT_EQ(service.cachedSeriesIds(), (QStringList{"s2", "s3", "s4", "s5", "s6"}));
    EXPECT_EQ(fetches(), 6);

    provider.clearShuffle();
    // s1 was dropped, so this is the seventh fetch. Storing it pushes out s2 and leaves s3, s4,
    // s5, s6, s1.
    load(episodeOf(QStringLiteral("s1"), 2));
    EXPECT_EQ(fetches(), 7);
    // A read refreshes the series' place.
    provider.clearShuffle();
    // s3 is still cached and at the front; the read moves it to the end without a fetch.
    load(episodeOf(QStringLiteral("s3"), 2));
    EXPECT_EQ(fetches(), 7);
    EXPECT_EQ(service.cachedSeriesIds(), (QStringList{"s4", "s5", "s6", "s1", "s3"}));
}
