/*
 * Tunes channels through `navigateToLiveTv` with a recording context, then checks either the one
 * player route pushed or the one error shown. The context plays the screen: it hands out clients
 * by server id and keeps what comes back in `pushes` and `errors`. The fixture lists three server
 * entries but holds clients for two of them, so a server can be known and still not connected.
 * Both tests walk a table of cases over one shared context, so each empties the list it counts in
 * before the next call.
 */
#include "app/navigation/live_tv_navigation.h"

#include "app/i18n/locale_settings.h"
#include "app/services/playback/live_player_session.h"
#include "tests/app/live_tv/screens/guide_fixtures.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace zorvan;

namespace {

// A screen to launch channels from: the clients it knows, what it showed and
// what it pushed.
class RecordingLiveTvLaunchContext final : public LiveTvLaunchContext
{
public:
    std::shared_ptr<MediaServerClient> serverClient(const QString &serverId) const override
    {
        // `QHash::value` gives a null pointer for an id it does not hold, which is how "gone"
        // comes to have no client.
        return clients.value(serverId);
    }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    void showErrorMessage(const QString &text) override { errors << text; }
    void pushPlayerRoute(VideoPlayerRouteArgs args) override { pushes.append(std::move(args)); }

    i18n::LocaleSettings locale;
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    QStringList errors;
    QList<VideoPlayerRouteArgs> pushes;
};

// Without a `dvr` the channel names no DVR at all, which is not the same as naming a wrong one.
LiveTvChannel serverChannel(const char *key, std::optional<QString> serverId, std::optional<QString> dvr = std::nullopt)
{
    LiveTvChannel c;
    c.key = QString::fromLatin1(key);
    c.serverId = std::move(serverId);
    // Read from `c.serverId`, as the parameter was moved from above. "jf" gives "jf name"; no
    // server gives no name.
    c.serverName = c.serverId ? std::optional<QString>(*c.serverId + QStringLiteral(" name")) : std::nullopt;
    c.liveDvrKey = std::move(dvr);
    // The title expected of the player's item is this upper-cased key: "a1" gives "A1".
    c.callSign = c.key.toUpper();
    return c;
}

class LiveTvNavigationTest : public ::testing::Test
{
protected:
    LiveTvNavigationTest()
    {
        context.clients.insert(QStringLiteral("plex-a"),
                               std::make_shared<test::FakeMediaServerClientT<>>(QStringLiteral("plex-a")));
        context.clients.insert(
                QStringLiteral("jf"),
                std::make_shared<test::FakeMediaServerClientT<>>(QStringLiteral("jf"), MediaBackend::jellyfin));
    }

    // "gone" is listed here but has no client in `context`, which separates the "not connected"
    // error from the "not available" one.
    const QList<LiveTvServerInfo> servers{{.serverId = QStringLiteral("plex-a"), .dvrKey = QStringLiteral("7")},
                                          {.serverId = QStringLiteral("jf"), .dvrKey = QStringLiteral("jellyfin")},
                                          {.serverId = QStringLiteral("gone"), .dvrKey = QStringLiteral("plex")}};
    RecordingLiveTvLaunchContext context;
};

TEST_F(LiveTvNavigationTest, TheChannelOpensInThePlayerAtItsPlaceInACopyOfTheList)
{
    const QList<LiveTvChannel> list{serverChannel("a1", QStringLiteral("plex-a"), QStringLiteral("7")),
                                    serverChannel("j1", QStringLiteral("jf")),
                                    serverChannel("j2", QStringLiteral("jf"))};
    struct Case
    {
        const char *name;
        LiveTvChannel tuned;
        QStringList channels;
        int index;
        MediaBackend backend;
    };
    // The second case shares its key "a1" with `list[0]` but sits on "jf", so it counts as absent:
    // the copy grows to four channels with two "a1" keys and index 0.
    const Case cases[] = {
            {"in the list", list[2], {"a1", "j1", "j2"}, 2, MediaBackend::jellyfin},
            // Another DVR of the same key is another channel: it is put in front.
            {"missing", serverChannel("a1", QStringLiteral("jf")), {"a1", "a1", "j1", "j2"}, 0, MediaBackend::jellyfin},
            {"without a server", serverChannel("x", std::nullopt), {"x", "a1", "j1", "j2"}, 0, MediaBackend::plex},
    };
    for (const Case &c : cases) {
        context.pushes.clear();
        navigateToLiveTv(context, c.tuned, list, servers);
        // Stops the test here, since `pushes[0]` below must exist.
        ASSERT_EQ(context.pushes.size(), 1) << c.name;
        EXPECT_TRUE(context.errors.isEmpty()) << c.name;
        const VideoPlayerRouteArgs &args = context.pushes[0];
        ASSERT_TRUE(args.liveTv) << c.name;
        EXPECT_EQ(args.liveTv->channel.key, c.tuned.key) << c.name;
        EXPECT_EQ(test::channelKeys(args.liveTv->channels), c.channels) << c.name;
        EXPECT_EQ(args.liveTv->channelIndex, c.index) << c.name;
        // Compares the whole channel, because the keys alone cannot tell the two "a1" channels
        // apart.
        EXPECT_EQ(args.liveTv->channels.at(c.index), c.tuned) << c.name;
        EXPECT_EQ(args.selectedMediaIndex, 0) << c.name;
        EXPECT_EQ(args.identity.routeKind, VideoPlayerRouteKind::liveTv) << c.name;

        const MediaItem &item = args.metadata;
        EXPECT_EQ(item.backend(), c.backend) << c.name;
        EXPECT_EQ(item.id(), c.tuned.key) << c.name;
        EXPECT_EQ(item.kind(), MediaKind::clip) << c.name;
        EXPECT_EQ(item.title(), c.tuned.key.toUpper()) << c.name;
        EXPECT_EQ(item.serverId(), c.tuned.serverId) << c.name;
        EXPECT_EQ(item.serverName(), c.tuned.serverName) << c.name;
        ASSERT_TRUE(item.raw()) << c.name;
        // An exact match: the raw record holds the key and nothing more.
        EXPECT_EQ(item.raw()->get(), (Json{{"key", c.tuned.key.toStdString()}})) << c.name;
    }
    // Two cases put a channel in front, yet the caller's list still has its three.
    EXPECT_EQ(test::channelKeys(list), (QStringList{"a1", "j1", "j2"}));
}

TEST_F(LiveTvNavigationTest, WithoutAnEntryOrAClientTheErrorIsShownAndNothingOpens)
{
    struct Case
    {
        const char *name;
        LiveTvChannel tuned;
        QString error;
    };
    const Case cases[] = {
            {"only other DVRs of its server", serverChannel("a1", QStringLiteral("plex-a"), QStringLiteral("8")),
             QStringLiteral("Live TV server is not available.")},
            {"no entry of its server", serverChannel("z", QStringLiteral("elsewhere")),
             QStringLiteral("Live TV server is not available.")},
            {"its server not connected", serverChannel("g", QStringLiteral("gone")),
             QStringLiteral("Live TV server is not connected.")},
    };
    for (const Case &c : cases) {
        // `pushes` is not emptied, as no case may add to it; a stray push would fail the later
        // cases too.
        context.errors.clear();
        // The tuned channel is in the list it is given, so the error comes from its server and not
        // from a missing channel.
        navigateToLiveTv(context, c.tuned, {c.tuned}, servers);
        EXPECT_EQ(context.errors, QStringList{c.error}) << c.name;
        EXPECT_TRUE(context.pushes.isEmpty()) << c.name;
    }
}

} // namespace
