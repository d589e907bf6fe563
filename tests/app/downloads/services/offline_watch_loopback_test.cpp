/*
 * Runs the offline watch queue end to end: an AppContext with its own database and server manager
 * talks over loopback HTTP to fake Plex, Jellyfin and Emby servers. A hand-driven connectivity
 * monitor starts without a network, three items are marked watched, and the monitor then reports
 * Wi-Fi. OfflineModeProvider takes in that change, and OfflineWatchSyncService, which monitors the
 * mode, pushes the queue. The sync service is disposed before the mode it listens to.
 */
#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/offline_watch_provider.h"
#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/downloads/services/offline_watch_fixture.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/fake_plex_server.h"

#include <QScopeGuard>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;
using namespace Qt::StringLiterals;

namespace {

// The device's network as the test sets it.
class LoopbackNetwork final : public ConnectivityMonitor
{
public:
    // Starts as a list holding "none", so the mode is already offline when initialize() first
    // asks.
    QStringList kinds{connectivity::none};
    QCoro::Task<QStringList> checkConnectivity() override { co_return QStringList(kinds); }
    void listen(std::function<void(const QStringList &)> changed, std::function<void()>) override
    {
        // Holds a single listener, so a second listen() would replace the first; the other
        // callback is dropped.
        m_changed = std::move(changed);
    }
    void stopListening() override { m_changed = {}; }
    void change(QStringList next)
    {
        // The new kinds are stored before the callback runs, so a listener that calls
        // checkConnectivity() in response sees the same state it was told about.
        kinds = std::move(next);
        // Before listen() and after stopListening() the function is empty, and calling an empty
        // std::function throws.
        if (m_changed)
            m_changed(kinds);
    }

private:
    std::function<void(const QStringList &)> m_changed;
};

// Marks made without a network wait in the queue, are shown at once and
// reach a Plex, a Jellyfin and an Emby server (real clients, loopback
// servers) and the trackers when the network returns; the queue is then empty.
TEST(OfflineWatchLoopback, MarksMadeOfflineReachEveryServerWhenTheNetworkReturns)
{
    // Declared first so that it runs last, after the context and servers are gone, and also when
    // an ASSERT returns early.
    const auto forgetSecrets = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });
    test::TempDataRoot root;
    AppContext context(root.paths());
    runTask(context.openDatabase(false));
    MultiServerManager &manager = context.serverManager();

    test::FakePlexServer plex(u"M1"_s);
    plex.json("GET", u"/:/scrobble"_s, Json::object());
    const QUrl url(plex.baseUrl());
    const PlexServer plexServer{.name = u"Den"_s,
                                .clientIdentifier = u"M1"_s,
                                .accessToken = u"tok"_s,
                                .connections = {PlexConnection{.protocol = u"http"_s,
                                                               .address = u"127.0.0.1"_s,
                                                               .port = url.port(),
                                                               .uri = plex.baseUrl(),
                                                               .local = true}}};
    const PlexAccountConnection account{.id = u"acct"_s, .clientIdentifier = u"device"_s, .servers = {plexServer}};
    // Connects the Plex server for profile p1. The later steps need it, hence an ASSERT: the
    // returned set must hold M1 and nothing else.
    ASSERT_EQ(runTask(manager.refreshTokensForProfile(account, u"p1"_s)), QSet<QString>{u"M1"_s});

    test::FakeJellyfinServer jellyfin({.serverId = u"J1"_s});
    test::FakeJellyfinServer emby({.dialect = test::FakeJellyfinServer::Dialect::emby, .serverId = u"E1"_s});
    // The two dialects mark an item played at different paths, so the requests counted at the end
    // also show that the right dialect was used for each server.
    jellyfin.onJson("POST", u"/UserPlayedItems/j7"_s, "{}");
    emby.onJson("POST", u"/Users/user-1/PlayedItems/e7"_s, "{}");
    for (test::FakeJellyfinServer *server : {&jellyfin, &emby}) {
        JellyfinConnection user = test::jellyfinUser(server->options().serverId, server->options().userId,
                                                     server->options().accessToken, {server->baseUrl()});
        user.dialect = server->isEmby() ? MediaBrowserDialect::emby : MediaBrowserDialect::jellyfin;
        ASSERT_TRUE(runTask(manager.addJellyfinConnection(user)));
    }

    LoopbackNetwork network;
    OfflineModeProvider mode(&manager, &context.serverProvider());
    mode.setConnectivityMonitor(&network);
    runTask(mode.initialize());
    // Checks the starting condition: the reason must be the missing network, not the state of the
    // servers.
    ASSERT_EQ(mode.offlineReason(), OfflineModeReason::noNetworkConnection);

    test::RecordingOfflineTrackers trackers;
    OfflineWatchSyncService sync(
            OfflineWatchSyncServices{.database = [&context]() -> AppDatabase & { return context.database(); },
                                     .servers = &manager,
                                     .watchStates = &context.watchStateNotifier(),
                                     .promotions = &context.watchPatchPromotionNotifier(),
                                     .trackers = &trackers});
    sync.setActiveProfileId(u"p1"_s, 1);
    // Monitoring begins while the mode is offline, so the later switch to Wi-Fi is a real
    // transition for the service to react to.
    sync.startConnectivityMonitoring(mode);
    DownloadProvider downloads;
    OfflineWatchProvider offline(sync, downloads, context.watchStateNotifier());
    QStringList shown;
    const NotifierSubscription heard =
            context.watchStateNotifier().listen([&shown](const WatchStateEvent &event) { shown << event.globalKey; });

    // Server id and rating key; joined by a colon they form the global key, so M1 and p7 are
    // published as M1:p7.
    const QList<std::pair<QString, QString>> marks{{u"M1"_s, u"p7"_s}, {u"J1"_s, u"j7"_s}, {u"E1"_s, u"e7"_s}};
    for (const auto &[serverId, ratingKey] : marks)
        runTask(offline.markAsWatched(ratingKey, serverId));
    // The events arrive through the event loop, so the list is complete only after draining.
    test::drainEvents();
    EXPECT_EQ(shown, (QStringList{u"M1:p7"_s, u"J1:j7"_s, u"E1:e7"_s}));
    const auto pending = [&] { return runTask(context.database().getPendingWatchActions(u"p1"_s)).size(); };
    EXPECT_EQ(pending(), 3u);
    EXPECT_TRUE(plex.requestsTo(u"/:/scrobble"_s).isEmpty());
    EXPECT_TRUE(jellyfin.requestsTo("POST", u"/UserPlayedItems/j7"_s).isEmpty());

    network.change({connectivity::wifi});
    // Both conditions are needed: before the sync starts it is not running either, and the queue
    // can be empty while the sync is still busy with its pull.
    ASSERT_TRUE(test::spinUntil([&] { return !sync.isTwoWaySyncRunning() && pending() == 0; }));
    const QList<test::RecordedRequest> scrobbles = plex.requestsTo(u"/:/scrobble"_s);
    ASSERT_EQ(scrobbles.size(), 1);
    EXPECT_TRUE(test::rawQueryPairs(scrobbles[0]).contains("key=p7"));
    EXPECT_EQ(jellyfin.requestsTo("POST", u"/UserPlayedItems/j7"_s).size(), 1);
    EXPECT_EQ(emby.requestsTo("POST", u"/Users/user-1/PlayedItems/e7"_s).size(), 1);
    // Sorted because the order in which the servers are pushed is not part of what is checked.
    QStringList marked = trackers.marks;
    marked.sort();
    EXPECT_EQ(marked, (QStringList{u"watched e7"_s, u"watched j7"_s, u"watched p7"_s}));
    sync.dispose();
    mode.dispose();
}

} // namespace
