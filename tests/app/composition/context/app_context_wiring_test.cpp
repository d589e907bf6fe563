#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/settings/settings_service.h"
#include "app/services/watch/local_playback_history.h"
#include "app/utils/clock.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/fake_managed_clients.h"
#include "tests/support/fake_plex_server.h"
#include "tests/support/media_items.h"
#include "tests/support/temp_data_root.h"

#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;
using namespace Qt::StringLiterals;

namespace {

// The context's Jellyfin maker replaced by one that makes fakes; `prepare`
// fills each fake before the manager holds it.
struct AppContextWiringFakes
{
    std::vector<std::shared_ptr<test::FakeJellyfinClient>> made;
    std::function<void(test::FakeJellyfinClient &)> prepare;

    void install(AppContext &context)
    {
        ServerClientFactories::MediaBrowser jellyfin;
        jellyfin.client = [this](JellyfinConnection c,
                                 std::function<void()>) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
            auto client = std::make_shared<test::FakeJellyfinClient>(std::move(c));
            if (prepare)
                prepare(*client);
            made.push_back(client);
            co_return client;
        };
        context.serverClientFactories().registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));
    }
};

MediaItem appContextWiringMovie(const QString &serverId, const QString &id, qint64 lastViewedAt)
{
    return MediaItem::create(MediaBackend::jellyfin, id, MediaKind::movie,
                             {.title = u"Heat"_s, .lastViewedAt = lastViewedAt, .serverId = serverId});
}

// The network the offline mode reads (the shell's feed writes it) drives the
// manager's monitoring: a change is followed by a health pass after the
// debounce, a lost network by nothing.
TEST(AppContextWiring, TheServerManagerFollowsTheOfflineModesNetwork)
{
    ManualClock clock;
    ScopedClock scoped{clock};
    test::TempDataRoot root;
    AppContext context(root.paths());
    AppContextWiringFakes fakes;
    fakes.install(context);
    const JellyfinConnection user = test::jellyfinUser(u"S"_s, u"u"_s, u"t"_s, {u"http://127.0.0.1:1/j"_s});
    ASSERT_TRUE(runTask(context.serverManager().addJellyfinConnection(user)));
    ASSERT_TRUE(context.serverManager().isNetworkMonitoringActive());
    ASSERT_EQ(fakes.made.size(), 1u);
    const auto healthChecks = [&] { return fakes.made[0]->calls.count(u"checkHealth"_s); };
    const qsizetype checked = healthChecks();
    const auto network = [&](QStringList kinds, qint64 thenMs) {
        context.offlineMode().applyConnectivityResults(std::move(kinds));
        test::drainEvents(20);
        clock.advance(thenMs);
        test::drainEvents(20);
    };

    network({connectivity::ethernet}, 2000);
    EXPECT_EQ(healthChecks(), checked + 1);
    network({connectivity::none}, 10'000);
    EXPECT_EQ(healthChecks(), checked + 1);
    network({connectivity::wifi}, 1999);
    EXPECT_EQ(healthChecks(), checked + 1);
    clock.advance(1);
    test::drainEvents(20);
    EXPECT_EQ(healthChecks(), checked + 2);
}

// Two servers hold the same film: the newer copy by the servers' data stands
// for both until the older copy is played on this device.
TEST(AppContextWiring, ContinueWatchingPrefersTheCopyPlayedOnThisDevice)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    runTask(context.preferences().settings());
    AppContextWiringFakes fakes;
    fakes.prepare = [](test::FakeJellyfinClient &client) {
        const QString server = client.record.serverMachineId;
        const QString id = server == u"S1" ? u"m1"_s : u"m2"_s;
        client.continueWatching = {appContextWiringMovie(server, id, server == u"S1" ? 3000 : 1000)};
        client.externalIds.insert(id, ExternalIds{.imdb = u"tt0113277"_s});
    };
    fakes.install(context);
    for (const QString &server : {u"S1"_s, u"S2"_s})
        ASSERT_TRUE(runTask(context.serverManager().addJellyfinConnection(
                test::jellyfinUser(server, u"u"_s, u"t"_s, {u"http://127.0.0.1:1/"_s + server}))));
    const auto row = [&] {
        const ContinueWatchingAggregation onDeck = runTask(context.dataAggregation().getOnDeckFromAllServers({}));
        return test::keysOf(onDeck.items);
    };

    EXPECT_EQ(row(), QStringList{u"S1:m1"_s});
    runTask(context.localPlaybackHistory().recordPlayback(appContextWiringMovie(u"S2"_s, u"m2"_s, 1000)));
    EXPECT_EQ(row(), QStringList{u"S2:m2"_s});
}

// A stored connection whose first address is dead: the race's winner is
// stored first, so the next start and the edit screen begin with it.
TEST(AppContextWiring, ARacedJellyfinAddressIsStoredFirst)
{
    const auto forgetSecrets = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });
    test::TempDataRoot root;
    AppContext context(root.paths());
    runTask(context.openDatabase(false));
    test::FakeJellyfinServer server;
    const QString dead = u"http://127.0.0.1:1"_s;
    const JellyfinConnection user = test::jellyfinUser(server.options().serverId, server.options().userId,
                                                       server.options().accessToken, {dead, server.baseUrl()});
    runTask(context.connectionRegistry().upsert(Connection(user)));

    runTask(context.serverManager().addJellyfinConnection(user));
    const std::optional<Connection> stored = runTask(context.connectionRegistry().get(user.id));
    ASSERT_TRUE(stored && stored->jellyfin());
    EXPECT_EQ(stored->jellyfin()->baseUrl, server.baseUrl());
    EXPECT_EQ(stored->jellyfin()->baseUrls.value(0), server.baseUrl());
    EXPECT_TRUE(stored->jellyfin()->baseUrls.contains(dead)); // kept for a later race
    EXPECT_EQ(stored->jellyfin()->accessToken, server.options().accessToken);
}

// The callers of one sign-in land together: the connection's health check,
// the resume pass, the provider's overlapping live TV passes and the profile
// settings. They share one request for the user's record and one live TV
// probe; the same user signed in again with a new token asks again.
TEST(AppContextWiring, ASignInAsksForTheUserAndForLiveTvOnce)
{
    const auto forgetSecrets = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });
    ManualClock clock;
    ScopedClock scoped{clock};
    test::TempDataRoot root;
    AppContext context(root.paths());
    runTask(context.openDatabase(false));
    test::FakeJellyfinServer server;
    server.onJson("GET", u"/LiveTv/Channels"_s, R"({"Items": [], "TotalRecordCount": 0})");
    const auto asked = [&server](const QString &path) { return server.requestsTo("GET", path).size(); };
    MultiServerManager &manager = context.serverManager();
    const auto signIn = [&](const QString &token) {
        const JellyfinConnection user =
                test::jellyfinUser(server.options().serverId, server.options().userId, token, {server.baseUrl()});
        ASSERT_TRUE(runTask(manager.addJellyfinConnection(user)));
        const auto client = std::dynamic_pointer_cast<JellyfinClient>(manager.getClient(server.options().serverId));
        ASSERT_TRUE(client);
        QCoro::Task<void> resume = manager.checkServerHealth();
        QCoro::Task<void> liveTv = context.serverProvider().checkLiveTvAvailability();
        QCoro::Task<void> overtaking = context.serverProvider().checkLiveTvAvailability();
        QCoro::Task<std::optional<MediaServerUserProfile>> settings = client->fetchUserProfile();
        runTask(std::move(resume));
        runTask(std::move(liveTv));
        runTask(std::move(overtaking));
        EXPECT_TRUE(runTask(std::move(settings)).has_value());
        test::drainEvents(20);
    };

    signIn(server.options().accessToken);
    EXPECT_EQ(asked(u"/Users/Me"_s), 1);
    EXPECT_EQ(asked(u"/LiveTv/Channels"_s), 1);
    EXPECT_FALSE(context.serverProvider().hasLiveTv());

    signIn(u"tok-2"_s);
    EXPECT_EQ(asked(u"/Users/Me"_s), 2);
    EXPECT_EQ(asked(u"/LiveTv/Channels"_s), 2);
    EXPECT_EQ(server.requestsTo("GET", u"/Users/Me"_s).last().header("X-Emby-Token"), "tok-2");
}

// "plex_localized_metadata" decides the language Plex clients ask in (the
// application's, "zh-TW" for Traditional Chinese), also for a client that
// is already connected when the setting changes.
TEST(AppContextWiring, PlexClientsAskInTheLanguageTheSettingChooses)
{
    const auto forgetSecrets = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });
    test::TempDataRoot root;
    AppContext context(root.paths());
    runTask(context.openDatabase(false));
    const std::shared_ptr<SettingsService> settings = runTask(context.preferences().settings());
    runTask(settings->write(SettingsCatalogue::appLocale, i18n::AppLocale::de));
    runTask(settings->write(SettingsCatalogue::plexLocalizedMetadata, true));
    test::FakePlexServer server(u"M1"_s);
    const QUrl url(server.baseUrl());
    const PlexServer plex{.name = u"Den"_s,
                          .clientIdentifier = u"M1"_s,
                          .accessToken = u"tok"_s,
                          .connections = {PlexConnection{.protocol = u"http"_s,
                                                         .address = u"127.0.0.1"_s,
                                                         .port = url.port(),
                                                         .uri = server.baseUrl(),
                                                         .local = true}}};
    const PlexAccountConnection account{.id = u"acct"_s, .clientIdentifier = u"device"_s, .servers = {plex}};
    ASSERT_EQ(runTask(context.serverManager().refreshTokensForProfile(account, u"p"_s)), QSet<QString>{u"M1"_s});
    const std::shared_ptr<MediaServerClient> client = context.serverManager().getClient(u"M1"_s);
    ASSERT_TRUE(client);
    const auto language = [&] {
        server.clearRequests();
        runTask(client->checkHealth());
        const QList<test::RecordedRequest> sent = server.requestsTo(u"/"_s);
        return sent.isEmpty() ? QByteArray("(nothing sent)") : sent.last().header("X-Plex-Language");
    };

    // The setting reaches the client a few event-loop turns after it is
    // written, also for a client already connected.
    const auto languageOnceSettled = [&](const QByteArray &expected) {
        QByteArray seen;
        return QTest::qWaitFor(
                       [&] {
                           seen = language();
                           return seen == expected;
                       },
                       5000)
                ? expected
                : seen;
    };

    EXPECT_EQ(languageOnceSettled("de"), "de");
    runTask(settings->write(SettingsCatalogue::plexLocalizedMetadata, false));
    EXPECT_EQ(languageOnceSettled(QByteArray()), QByteArray());
    runTask(settings->write(SettingsCatalogue::appLocale, i18n::AppLocale::zhHant));
    runTask(settings->write(SettingsCatalogue::plexLocalizedMetadata, true));
    EXPECT_EQ(languageOnceSettled("zh-TW"), "zh-TW");
}

} // namespace
