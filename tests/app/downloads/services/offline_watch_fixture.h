/*
 * Provides the fixture for tests that replay offline watch actions, with fake servers and trackers
 * around a real database and a real OfflineWatchSyncService. The constructor registers client
 * factories, SetUp() lets the manager create one Plex and one Jellyfin client through them, and
 * only then is the profile made active. The manager and the fixture share those client objects, so
 * a test reads the playback reports from the same clients the service talks to. Helpers seed
 * completed downloads and turn queued rows into short strings for comparison.
 */
#pragma once

#include "app/database/app_database.h"
#include "app/database/tables.h"
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/server_registry.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_managed_clients.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

namespace zorvan::test {

// A fake client that also writes down the playback reports it is sent:
// "started <position>/<duration>" and "stopped <position>/<duration>", the
// latter with " offline" for a replayed report.
template <class Base>
class OfflineReportingClient : public Base
{
public:
    using Base::Base;
    QStringList reports;

    QCoro::Task<void> reportPlaybackStarted(MediaPlaybackSupport::StartedReport report) override
    {
        // Written before the report is moved into the base call. A missing duration shows as -1,
        // so position 5000 without a duration gives "started 5000/-1".
        reports << QStringLiteral("started %1/%2").arg(report.positionMs).arg(report.durationMs.value_or(-1));
        co_await Base::reportPlaybackStarted(std::move(report));
    }
    QCoro::Task<void> reportPlaybackStopped(MediaPlaybackSupport::StoppedReport report) override
    {
        // The origin has to be read before the report is moved away below. A replayed stop at 5000
        // of 10000 is written as "stopped 5000/10000 offline".
        const bool replayed = report.metadata.origin == PlaybackReportOrigin::offlineReplay;
        reports << QStringLiteral("stopped %1/%2%3")
                           .arg(report.positionMs)
                           .arg(report.durationMs.value_or(-1))
                           .arg(replayed ? QStringLiteral(" offline") : QString());
        co_await Base::reportPlaybackStopped(std::move(report));
    }
};

// A Plex server's client as the manager holds it, signed in as one profile.
class OfflineSyncPlexClient final : public OfflineReportingClient<FakeMediaServerClientT<ManagedPlexClient>>
{
public:
    // Copies the request into the fake's fields, so that the client answers with the identity,
    // profile scope and address the manager asked for.
    explicit OfflineSyncPlexClient(PlexClientRequest request)
    {
        id = request.serverId;
        backendValue = MediaBackend::plex;
        name = request.serverName;
        scope = request.profileScope;
        url = request.baseUrl;
    }
    QString url;
    QString baseUrl() const override { return url; }
    QString profileScope() const override { return scope; }
    // Takes the first endpoint; value(0) gives an empty string for an empty list, where indexing
    // would be out of range.
    void updateEndpointPreferences(QStringList endpoints) override { url = endpoints.value(0); }
    // Keeps the new scope, ignores the second argument and reports success each time.
    QCoro::Task<bool> applyProfileUpdate(QString newScope, QString) override
    {
        scope = newScope;
        co_return true;
    }
    void setLanguage(QString) override {}
};

// A Jellyfin user's client that writes down its reports.
class OfflineSyncJellyfinClient final : public OfflineReportingClient<FakeJellyfinClient>
{
public:
    using OfflineReportingClient::OfflineReportingClient;
};

// Finds the first address of a Plex server at once.
class OfflineSyncPlexSearch final : public PlexConnectionSearch
{
public:
    explicit OfflineSyncPlexSearch(QList<PlexServerConnection> connections) : m_connections(std::move(connections)) {}
    QCoro::Task<std::optional<PlexServerConnection>> next() override
    {
        // An empty list ends the search with nullopt. Otherwise each call hands out the next
        // address without trying to connect to it.
        if (m_connections.isEmpty())
            co_return std::nullopt;
        co_return m_connections.takeFirst();
    }
    // Dropping the remaining addresses makes the following next() report the end of the search.
    void cancel() override { m_connections.clear(); }

private:
    QList<PlexServerConnection> m_connections;
};

// The trackers' coordinator, writing down the marks it is given.
class RecordingOfflineTrackers final : public TrackerCoordinator
{
public:
    QStringList marks;
    QCoro::Task<void> markWatched(MediaItem item, std::shared_ptr<MediaServerClient>) override
    {
        // Only the text is kept, for example "watched 7" for the item with id 7. The base class is
        // not called, so no tracker work is done.
        marks << QStringLiteral("watched ") + item.id();
        co_return;
    }
    QCoro::Task<void> markUnwatched(MediaItem item, std::shared_ptr<MediaServerClient>) override
    {
        marks << QStringLiteral("unwatched ") + item.id();
        co_return;
    }
};

// A Plex server "P" (profile "p1") and a Jellyfin server "J" (user "u")
// whose clients are fakes, over a real database, with the sync service of
// profile "p1" on them.
class OfflineWatchFixture : public ::testing::Test
{
protected:
    // Registration happens here because the manager, already built with a pointer to these
    // factories, needs them as soon as SetUp() connects the servers.
    OfflineWatchFixture()
    {
        ServerClientFactories::Plex plex;
        plex.connectionSearch = [](PlexConnectionSearchRequest r) {
            // The search is fed with the server's own connection list, so the address given in
            // connectServers() is the one found.
            return std::make_shared<OfflineSyncPlexSearch>(r.server.connections);
        };
        plex.client = [this](PlexClientRequest r) -> QCoro::Task<std::shared_ptr<ManagedPlexClient>> {
            auto client = std::make_shared<OfflineSyncPlexClient>(std::move(r));
            // Shared with the manager and overwritten whenever a client is created, so the pointer
            // refers to the newest one.
            plexClient = client;
            co_return client;
        };
        factories.registerPlex(std::move(plex));
        ServerClientFactories::MediaBrowser jellyfin;
        jellyfin.client = [this](JellyfinConnection c,
                                 std::function<void()>) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
            auto client = std::make_shared<OfflineSyncJellyfinClient>(std::move(c));
            jellyfinClient = client;
            co_return client;
        };
        factories.registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));
    }

    void SetUp() override
    {
        // Must come before the profile is activated, so that the sync service finds both clients
        // in the manager from the start.
        connectServers();
        sync.setActiveProfileId(QStringLiteral("p1"), 1);
        drainEvents();
    }
    void TearDown() override
    {
        // The service holds a raw pointer to the manager, so it is stopped before the manager
        // shuts down. The last drain lets remaining events run while the members still exist.
        sync.dispose();
        runTask(manager->shutdown());
        drainEvents();
    }

    void connectServers()
    {
        const PlexServer server{.name = QStringLiteral("Den"),
                                .clientIdentifier = QStringLiteral("P"),
                                .accessToken = QStringLiteral("tok"),
                                .connections = {PlexServerConnection{.protocol = QStringLiteral("http"),
                                                                     .address = QStringLiteral("127.0.0.1"),
                                                                     .port = 1,
                                                                     .uri = QStringLiteral("http://127.0.0.1:1/P"),
                                                                     .local = true}}};
        const PlexAccountConnection account{
                .id = QStringLiteral("acct"), .clientIdentifier = QStringLiteral("device"), .servers = {server}};
        // The result is the set of server ids; anything but exactly P means that the Plex client
        // was not set up.
        ASSERT_EQ(runTask(manager->refreshTokensForProfile(account, QStringLiteral("p1"))),
                  QSet<QString>{QStringLiteral("P")});
        ASSERT_TRUE(runTask(manager->addJellyfinConnection(jellyfinUser(QStringLiteral("J"), QStringLiteral("u"),
                                                                        QStringLiteral("t"),
                                                                        {QStringLiteral("http://127.0.0.1:1/J")}))));
        drainEvents(20);
        // Both pointers are filled by the factories, so this confirms that each ran before tests
        // dereference them.
        ASSERT_TRUE(plexClient && jellyfinClient);
    }

    // The profile's rows as "<type> <key>[ watched-by-progress][ attempts n]", oldest first.
    QStringList queued(const QString &profile = QStringLiteral("p1"))
    {
        QStringList out;
        for (const db::OfflineWatchProgressItem &row : runTask(database->getPendingWatchActions(profile))) {
            QString text = row.actionType + QLatin1Char(' ') + row.globalKey;
            // Both suffixes appear only when they apply: a plain row is just type and key, and a
            // row tried twice ends in " attempts 2".
            if (row.shouldMarkWatched)
                text += QStringLiteral(" watched-by-progress");
            if (row.syncAttempts > 0)
                text += QStringLiteral(" attempts %1").arg(row.syncAttempts);
            out << text;
        }
        return out;
    }
    std::vector<db::OfflineWatchProgressItem> rowsOf(const QString &globalKey)
    {
        // Returns whole rows, for checks on columns that queued() leaves out, and takes a key
        // instead of a profile.
        return runTask(database->getWatchActionsForKey(globalKey));
    }

    // A completed download of the item owned by profile "p1".
    void downloaded(const QString &serverId, const QString &ratingKey, const QString &type,
                    std::optional<QString> parent = std::nullopt)
    {
        // Server P and item 7 give "P:7". Rows of watch actions are looked up by a global key as
        // well, so a test has to use the same form there.
        const QString key = serverId + QLatin1Char(':') + ratingKey;
        // The row is inserted first because the status change and the owner refer to it by its
        // key. The owner is the profile that SetUp() makes active.
        runTask(downloads.insertQueuedDownload(DownloadAdmission{.serverId = serverId,
                                                                 .ratingKey = ratingKey,
                                                                 .globalKey = key,
                                                                 .type = type,
                                                                 .parentRatingKey = std::move(parent)}));
        runTask(downloads.updateDownloadStatus(key, DownloadStatus::completed));
        runTask(downloads.addDownloadOwner(std::nullopt, std::nullopt, key, QStringLiteral("p1")));
    }

    static MediaItem item(MediaBackend backend, const QString &serverId, const QString &id, MediaKind kind,
                          int viewCount = 0, std::optional<QString> parent = std::nullopt)
    {
        MediaItem::Changes fields;
        // Ties the item to a server; it should be P or J for one of the fixture's clients to be
        // found for it.
        fields.serverId = serverId;
        fields.viewCount = viewCount;
        fields.parentId = std::move(parent);
        return MediaItem::create(backend, id, kind, fields);
    }

    // A fixed start keeps stored times the same in every run; they move on only when a test
    // advances the clock.
    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    // Declared before the database and the preferences, whose files lie under it. Members are
    // destroyed in reverse order, so the fixture lets go of both before the directory.
    TempDataRoot root;
    std::shared_ptr<AppDatabase> database =
            std::make_shared<AppDatabase>(AppDatabase::resolveProductionDatabaseFile(root.paths()));
    // Looks the database up at each use through the member instead of holding on to one object.
    DownloadDatabaseOperations downloads{[this]() -> AppDatabase & { return *database; }};
    PreferenceServices preferences{root.paths()};
    // Null unless a test sets it. The service asks through a callback, so a value assigned after
    // construction is still seen.
    std::shared_ptr<SettingsService> settings;
    // Has to precede the manager, which keeps a pointer to it.
    ServerClientFactories factories;
    std::unique_ptr<MultiServerManager> manager =
            std::make_unique<MultiServerManager>(MultiServerManagerOptions{.clientFactories = &factories});
    std::shared_ptr<OfflineSyncPlexClient> plexClient;
    std::shared_ptr<OfflineSyncJellyfinClient> jellyfinClient;
    WatchStateNotifier watchStates;
    WatchPatchPromotionNotifier promotions;
    RecordingOfflineTrackers trackers;
    // Declared last because it refers to the members above by raw pointer or through callbacks,
    // and so it is destroyed before any of them.
    OfflineWatchSyncService sync{OfflineWatchSyncServices{.database = [this]() -> AppDatabase & { return *database; },
                                                          .servers = manager.get(),
                                                          .watchStates = &watchStates,
                                                          .promotions = &promotions,
                                                          .trackers = &trackers,
                                                          .settings = [this] { return settings; }}};
};

} // namespace zorvan::test
