#include "app/i18n/locale_settings.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/live_tv/screens/live_tv_favorites.h"
#include "app/utils/errors.h"
#include "tests/app/live_tv/screens/guide_fixtures.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

const char *const kFavoritesLoadFailed = "Could not load favorites. Check your connection and try again.";
const char *const kFavoritesUpdateFailed = "Could not update favorites. Check your connection and try again.";

// The live TV screen as the favourites see it: server entries over fake clients.
class FavoritesHost final : public LiveTvFavoritesHost
{
public:
    // A server entry whose fake keeps its favourites in `storeKey`.
    FakeLiveTvSupport &addServer(const QString &serverId, const QString &storeKey, FavoriteChannelPersistenceMode mode,
                                 const QString &source, const QString &dvrKey = QStringLiteral("plex"))
    {
        auto client = std::make_shared<FakeMediaServerClient>(serverId);
        client->live.favoritesKey = storeKey;
        client->live.persistenceMode = mode;
        client->live.favoriteSource = source;
        clients.insert(serverId, client);
        servers.append(LiveTvServerInfo{.serverId = serverId, .dvrKey = dvrKey});
        return client->live;
    }

    QList<LiveTvServerInfo> liveTvServers() const override { return servers; }
    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override
    {
        return clients.value(serverId);
    }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    void showErrorSnackBar(const QString &text) override { snacks << text; }

    QList<LiveTvServerInfo> servers;
    QHash<QString, std::shared_ptr<FakeMediaServerClient>> clients;
    QStringList snacks;
    i18n::LocaleSettings locale;
};

// A channel as the screen gathers it: its source and store set.
LiveTvChannel favChannel(const QString &serverId, const QString &key, const QString &source, const QString &store)
{
    LiveTvChannel c;
    c.key = key;
    c.title = key.toUpper();
    c.serverId = serverId;
    c.liveDvrKey = QStringLiteral("plex");
    c.favoriteSource = source;
    c.favoriteStoreKey = store;
    return c;
}

FavoriteChannel storedFavorite(const QString &source, const QString &id)
{
    return FavoriteChannel{.source = source, .id = id};
}

QStringList favIds(const QList<FavoriteChannel> &favorites)
{
    QStringList out;
    for (const FavoriteChannel &f : favorites)
        out << f.id;
    return out;
}

void runToEnd(const SharedFuture<void> &future)
{
    runTask([](SharedFuture<void> f) -> QCoro::Task<void> { co_await f; }(future));
}

constexpr auto kSharedFullList = FavoriteChannelPersistenceMode::sharedFullList;
constexpr auto kServerSlice = FavoriteChannelPersistenceMode::serverSlice;

const QString kPlexSourceA = QStringLiteral("server://srv-a/tv.plex.providers.epg.cloud");
const QString kPlexSourceB = QStringLiteral("server://srv-b/tv.plex.providers.epg.cloud");
const QString kJellyfinSource = QStringLiteral("server://m1/jellyfin");

// Two Plex servers whose clients send one client identifier share one store:
// it is read once per load and written once per change, through the first
// entry, with every favourite of that store.
TEST(LiveTvFavorites, ASharedPlexStoreIsReadOnceAndWrittenOncePerChange)
{
    FavoritesHost host;
    FakeLiveTvSupport &a =
            host.addServer(QStringLiteral("srv-a"), QStringLiteral("plex:cid"), kSharedFullList, kPlexSourceA);
    FakeLiveTvSupport &b =
            host.addServer(QStringLiteral("srv-b"), QStringLiteral("plex:cid"), kSharedFullList, kPlexSourceB);
    a.favorites = {storedFavorite(kPlexSourceA, QStringLiteral("a1")),
                   storedFavorite(kPlexSourceB, QStringLiteral("b1"))};
    b.favorites = {storedFavorite(kPlexSourceB, QStringLiteral("never read"))};
    LiveTvFavorites favorites(host, false);

    runToEnd(favorites.loadFavorites());
    EXPECT_EQ(a.favoritesReads, 1);
    EXPECT_EQ(b.favoritesReads, 0);
    EXPECT_EQ(favIds(favorites.favorites()), QStringList({"a1", "b1"}));
    EXPECT_TRUE(favorites.favoritesKnown());
    EXPECT_TRUE(favorites.favoritesLoaded());

    const LiveTvChannel b2 =
            favChannel(QStringLiteral("srv-b"), QStringLiteral("b2"), kPlexSourceB, QStringLiteral("fake:plex:cid"));
    runToEnd(favorites.toggleFavorite(b2));
    EXPECT_TRUE(favorites.isFavoriteChannel(b2));
    ASSERT_EQ(a.favoritesWritten.size(), 1);
    EXPECT_EQ(favIds(a.favoritesWritten[0]), QStringList({"a1", "b1", "b2"}));
    EXPECT_EQ(a.favoritesWritten[0][2], (FavoriteChannel{.source = kPlexSourceB, .id = "b2", .title = "B2"}));
    EXPECT_TRUE(b.favoritesWritten.isEmpty());

    // Twice quickly: the two changes run in order and end where they began.
    const LiveTvChannel a1 =
            favChannel(QStringLiteral("srv-a"), QStringLiteral("a1"), kPlexSourceA, QStringLiteral("fake:plex:cid"));
    const SharedFuture<void> off = favorites.toggleFavorite(a1);
    const SharedFuture<void> on = favorites.toggleFavorite(a1);
    runToEnd(on);
    EXPECT_TRUE(off.isReady());
    ASSERT_EQ(a.favoritesWritten.size(), 3);
    EXPECT_EQ(favIds(a.favoritesWritten[1]), QStringList({"b1", "b2"}));
    EXPECT_EQ(favIds(a.favoritesWritten[2]), QStringList({"b1", "b2", "a1"})); // added back at the end
    EXPECT_TRUE(b.favoritesWritten.isEmpty());
    EXPECT_TRUE(host.snacks.isEmpty());
}

// A store of one connection takes only its own server's favourites; the Plex
// store takes only the Plex ones, and removing the last favourite of a store
// sends it an empty list.
TEST(LiveTvFavorites, EachFavouriteReachesOnlyItsOwnStore)
{
    FavoritesHost host;
    FakeLiveTvSupport &plex =
            host.addServer(QStringLiteral("srv-a"), QStringLiteral("plex:cid"), kSharedFullList, kPlexSourceA);
    FakeLiveTvSupport &jelly = host.addServer(QStringLiteral("m1"), QStringLiteral("jellyfin:m1/u"), kServerSlice,
                                              kJellyfinSource, "jellyfin");
    LiveTvFavorites favorites(host, true);
    runToEnd(favorites.loadFavorites());

    LiveTvChannel j1 = favChannel(QStringLiteral("m1"), QStringLiteral("j1"), kJellyfinSource,
                                  QStringLiteral("fake:jellyfin:m1/u"));
    j1.liveDvrKey = QStringLiteral("jellyfin");
    const LiveTvChannel p1 =
            favChannel(QStringLiteral("srv-a"), QStringLiteral("p1"), kPlexSourceA, QStringLiteral("fake:plex:cid"));
    runToEnd(favorites.toggleFavorite(j1));
    runToEnd(favorites.toggleFavorite(p1));

    EXPECT_EQ(favIds(plex.favorites), QStringList({"p1"}));
    EXPECT_EQ(favIds(jelly.favorites), QStringList({"j1"}));
    EXPECT_EQ(favIds(favorites.favorites()), QStringList({"j1", "p1"}));
    EXPECT_EQ(test::channelKeys(favorites.filterChannels({p1, j1})), QStringList({"j1", "p1"})); // in favourites order

    runToEnd(favorites.removeFavorite(favorites.favorites()[0]));
    EXPECT_EQ(jelly.favoritesWritten.last(), QList<FavoriteChannel>());
    EXPECT_EQ(favIds(plex.favoritesWritten.last()), QStringList({"p1"}));
}

// A store that cannot be read keeps its favourites shown, and every change is
// refused until a load reads every store again, including one queued while
// the failing load still ran.
TEST(LiveTvFavorites, AStoreThatFailsToLoadKeepsItsFavouritesAndRefusesChanges)
{
    FavoritesHost host;
    FakeLiveTvSupport &plex =
            host.addServer(QStringLiteral("srv-a"), QStringLiteral("plex:cid"), kSharedFullList, kPlexSourceA);
    FakeLiveTvSupport &jelly = host.addServer(QStringLiteral("m1"), QStringLiteral("jellyfin:m1/u"), kServerSlice,
                                              kJellyfinSource, "jellyfin");
    jelly.favorites = {storedFavorite(kJellyfinSource, QStringLiteral("j1")),
                       storedFavorite(kJellyfinSource, QStringLiteral("j2")),
                       storedFavorite(kJellyfinSource, QStringLiteral("j3"))};
    plex.favorites = {storedFavorite(kPlexSourceA, QStringLiteral("p1"))};
    LiveTvFavorites favorites(host, true);
    runToEnd(favorites.loadFavorites());
    ASSERT_EQ(favorites.count(), 4);

    Promise<void> release;
    jelly.holdFavoritesRead = release.future();
    jelly.favoritesReadFailure = std::make_exception_ptr(StateError(QStringLiteral("offline")));
    plex.favorites = {storedFavorite(kPlexSourceA, QStringLiteral("p2"))};
    const SharedFuture<void> reload = favorites.loadFavorites();
    const LiveTvChannel p3 =
            favChannel(QStringLiteral("srv-a"), QStringLiteral("p3"), kPlexSourceA, QStringLiteral("fake:plex:cid"));
    const SharedFuture<void> queued = favorites.toggleFavorite(p3); // waits for the reload
    drainEvents();
    EXPECT_FALSE(queued.isReady());
    release.setValue();
    runToEnd(queued);

    EXPECT_TRUE(reload.isReady());
    EXPECT_EQ(favIds(favorites.favorites()), QStringList({"p2", "j1", "j2", "j3"}));
    EXPECT_TRUE(favorites.favoritesKnown());
    EXPECT_FALSE(favorites.favoritesLoaded());
    EXPECT_EQ(host.snacks, QStringList({kFavoritesLoadFailed}));
    EXPECT_TRUE(plex.favoritesWritten.isEmpty());
    EXPECT_TRUE(jelly.favoritesWritten.isEmpty());

    // Once every store reads again, changes go through.
    jelly.holdFavoritesRead.reset();
    jelly.favoritesReadFailure = nullptr;
    runToEnd(favorites.loadFavorites());
    runToEnd(favorites.toggleFavorite(p3));
    EXPECT_EQ(favIds(plex.favorites), QStringList({"p2", "p3"}));
}

// Before any load, and when every store failed with nothing held, the
// favourites are not known: the guide shows every channel, changes are refused.
TEST(LiveTvFavorites, FavouritesAreUnknownUntilAStoreLoads)
{
    FavoritesHost host;
    FakeLiveTvSupport &plex =
            host.addServer(QStringLiteral("srv-a"), QStringLiteral("plex:cid"), kSharedFullList, kPlexSourceA);
    LiveTvFavorites favorites(host, true);
    const LiveTvChannel p1 =
            favChannel(QStringLiteral("srv-a"), QStringLiteral("p1"), kPlexSourceA, QStringLiteral("fake:plex:cid"));
    EXPECT_EQ(favorites.filterChannels({p1}).size(), 1);
    runToEnd(favorites.toggleFavorite(p1));
    EXPECT_EQ(host.snacks, QStringList({kFavoritesLoadFailed}));

    plex.favoritesReadFailure = std::make_exception_ptr(StateError(QStringLiteral("offline")));
    runToEnd(favorites.loadFavorites());
    EXPECT_FALSE(favorites.favoritesKnown());
    EXPECT_EQ(favorites.filterChannels({p1}).size(), 1);

    plex.favoritesReadFailure = nullptr;
    runToEnd(favorites.loadFavorites());
    EXPECT_TRUE(favorites.favoritesKnown());
    EXPECT_TRUE(favorites.filterChannels({p1}).isEmpty()); // favourites only, none kept
}

// A channel whose source maps to no store would be saved nowhere: the toggle
// is refused and the list stays as it was. A store refusing a write keeps the
// change in memory and says so.
TEST(LiveTvFavorites, ChangesThatCannotBeSavedSaySo)
{
    FavoritesHost host;
    FakeLiveTvSupport &plex =
            host.addServer(QStringLiteral("srv-a"), QStringLiteral("plex:cid"), kSharedFullList, kPlexSourceA);
    LiveTvFavorites favorites(host, false);
    runToEnd(favorites.loadFavorites());

    LiveTvChannel stray;
    stray.key = QStringLiteral("x");
    stray.serverId = QStringLiteral("elsewhere");
    runToEnd(favorites.toggleFavorite(stray));
    EXPECT_EQ(host.snacks, QStringList({kFavoritesUpdateFailed}));
    EXPECT_EQ(favorites.count(), 0);
    EXPECT_TRUE(plex.favoritesWritten.isEmpty());

    plex.favoritesWriteFailure = std::make_exception_ptr(StateError(QStringLiteral("refused")));
    const LiveTvChannel p1 =
            favChannel(QStringLiteral("srv-a"), QStringLiteral("p1"), kPlexSourceA, QStringLiteral("fake:plex:cid"));
    runToEnd(favorites.toggleFavorite(p1));
    EXPECT_EQ(host.snacks, QStringList({kFavoritesUpdateFailed, kFavoritesUpdateFailed}));
    EXPECT_EQ(favIds(favorites.favorites()), QStringList({"p1"})); // nothing is rolled back
    EXPECT_EQ(plex.favoritesWritten.size(), 1);
}

// The channel's own source and store come first; a channel without them
// takes its server scope's, through the channel scopes of the last load.
TEST(LiveTvFavorites, ChannelSourceAndStoreFollowTheScopes)
{
    FavoritesHost host;
    host.addServer(QStringLiteral("srv-a"), QStringLiteral("plex:cid"), kSharedFullList, kPlexSourceA);
    LiveTvFavorites favorites(host, false);
    LiveTvChannel bare;
    bare.key = QStringLiteral("c");
    bare.serverId = QStringLiteral("srv-a");
    bare.liveDvrKey = QStringLiteral("7");
    EXPECT_EQ(favorites.sourceOfChannel(bare), QString());
    EXPECT_EQ(favorites.storeOfChannel(bare), std::nullopt);

    const QString scope = liveTvServerScopeKey(QStringLiteral("srv-a"), QStringLiteral("7"));
    favorites.setScopes({{scope, LiveTvServerScope{kSharedFullList, QStringLiteral("src"), QStringLiteral("st")}}},
                        {{liveTvChannelScopeKey(bare), scope}}, {});
    EXPECT_EQ(favorites.sourceOfChannel(bare), "src");
    EXPECT_EQ(favorites.storeOfChannel(bare), std::optional<QString>("st"));
    bare.favoriteSource = QStringLiteral("own");
    bare.favoriteStoreKey = QStringLiteral("own-store");
    EXPECT_EQ(favorites.sourceOfChannel(bare), "own");
    EXPECT_EQ(favorites.storeOfChannel(bare), std::optional<QString>("own-store"));
}

} // namespace
