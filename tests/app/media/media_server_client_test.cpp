/*
 * Checks what differs between the media server backends: the features each one offers, how a
 * server is recognised from its public system information, and who is told when playback ends with
 * an item watched. The first two are tables of plain values; the last runs the real helper with a
 * fake client and a real notifier, and compares calls with events.
 */
#include "app/media/media_server_client.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(ServerCapabilities, BackendTablesAndTranscodingCopy)
{
    struct Case
    {
        MediaBackend backend;
        // The values in the rows below follow this order.
        bool dvr, globalHubs, rating, favorites, removeFromContinueWatching, subtitleSearch;
    };
    const Case cases[] = {
            {MediaBackend::plex, true, true, true, false, true, true},
            {MediaBackend::jellyfin, false, false, false, true, false, false},
            {MediaBackend::emby, false, false, false, true, true, false},
    };
    for (const Case &c : cases) {
        const ServerCapabilities caps = ServerCapabilities::forBackend(c.backend);
        SCOPED_TRACE(enumName(c.backend).toStdString());
        EXPECT_EQ(caps.supportsLiveTvDvr, c.dvr);
        EXPECT_TRUE(caps.supportsVideoTranscoding);
        EXPECT_EQ(caps.supportsGlobalHubs, c.globalHubs);
        EXPECT_EQ(caps.supportsRating, c.rating);
        EXPECT_EQ(caps.supportsFavorites, c.favorites);
        EXPECT_EQ(caps.supportsRemoveFromContinueWatching, c.removeFromContinueWatching);
        EXPECT_EQ(caps.supportsSubtitleSearch, c.subtitleSearch);
        // These are the same for all three backends, so they have no column.
        EXPECT_TRUE(caps.supportsMetadataEditing && caps.supportsTrackInstantMix && caps.supportsAlbumInstantMix
                    && caps.supportsArtistInstantMix && caps.supportsLibraryRefresh);
    }
    // The argument sets video transcoding. Switching it off and on again must give back an equal
    // value, which shows that the other capabilities are carried over.
    const ServerCapabilities noTranscoder = ServerCapabilities::plex().copyWith(false);
    EXPECT_FALSE(noTranscoder.supportsVideoTranscoding);
    EXPECT_EQ(noTranscoder.copyWith(true), ServerCapabilities::plex());
}

// The product name is matched without regard to case. With an empty name, the presence of
// RemoteAddresses is enough for Emby, even as an empty list; an unknown name without that field
// gives no answer.
TEST(MediaBrowserDialect, DetectsFromPublicSystemInfo)
{
    struct Case
    {
        const char *json;
        std::optional<MediaBrowserDialect> expected;
    };
    const Case cases[] = {
            {R"({"ProductName":"JellyFin Server"})", MediaBrowserDialect::jellyfin},
            {R"({"ProductName":"Emby Server","RemoteAddresses":[]})", MediaBrowserDialect::emby},
            {R"({"ProductName":"","RemoteAddresses":[]})", MediaBrowserDialect::emby},
            {R"({"ProductName":"Other"})", std::nullopt},
            {R"({})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(detectDialectFromPublicSystemInfo(Json::parse(c.json)), c.expected) << c.json;
    // Backend ids, unlike product names, are matched with their case.
    EXPECT_THROW(mediaBackendFromId(QStringLiteral("Plex")), ArgumentError);
}

// For Plex the helper calls markWatched on the client, and the event says the server has
// acknowledged it. For Jellyfin it makes no such call and sends the event unacknowledged.
TEST(MediaServerClientScope, WatchedFromPlaybackStopFollowsTheBackend)
{
    for (const MediaBackend backend : {MediaBackend::plex, MediaBackend::jellyfin}) {
        test::FakeMediaServerClient client(QStringLiteral("srv"), backend);
        WatchStateNotifier notifier;
        std::optional<WatchStateEvent> seen;
        const auto subscription = notifier.listen([&](const WatchStateEvent &event) { seen = event; });
        const MediaItem item =
                MediaItem::create(backend, QStringLiteral("42"), MediaKind::movie, {.serverId = QStringLiteral("srv")});
        test::runTask(markWatchedFromPlaybackStop(client, notifier, item));
        // Delivery comes in a later turn of the event loop, so the test has to spin until the
        // event is there.
        ASSERT_TRUE(test::spinUntil([&] { return seen.has_value(); }));
        const bool plex = backend == MediaBackend::plex;
        EXPECT_EQ(client.calls.contains(QStringLiteral("markWatched")), plex);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->serverAcknowledged, plex);
        // The event carries the client's scoped id for the cache on both backends.
        EXPECT_EQ(seen->cacheServerId, client.scopedServerId());
        EXPECT_EQ(liveTvDvr(client), nullptr); // the fake is no DVR support even for Plex
    }
}
