#pragma once

#include "app/media/items/media_item.h"
#include "app/profiles/profile_scope.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/mapping/anime_lists_mapping_store.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/trackers/services/tracker_id_resolver.h"
#include "app/trackers/services/tracker_write_queue.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/fake_trackers.h"
#include "tests/support/temp_data_root.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvan::test {

inline constexpr qint64 kEpisodeMs = 1'000'000; // 1000 s

// An episode of `show` on server "srv", 1000 s long.
inline MediaItem episodeItem(const QString &id, int season, int number, const QString &show = QStringLiteral("show-1"),
                             const QString &library = QStringLiteral("tv"))
{
    MediaItem::Changes fields;
    fields.grandparentId = show;
    fields.parentIndex = season;
    fields.index = number;
    fields.serverId = QStringLiteral("srv");
    fields.libraryId = library;
    fields.durationMs = kEpisodeMs;
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode, fields);
}

inline MediaItem movieItem(const QString &id, const QString &library = QStringLiteral("films"))
{
    MediaItem::Changes fields;
    fields.serverId = QStringLiteral("srv");
    fields.libraryId = library;
    fields.durationMs = kEpisodeMs;
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie, fields);
}

inline ExternalIds externalIds(const char *imdb, std::optional<int> tvdb = std::nullopt)
{
    ExternalIds out;
    if (imdb)
        out.imdb = QString::fromLatin1(imdb);
    if (tvdb)
        out.tvdb = QString::number(*tvdb);
    return out;
}

inline std::vector<FakeTrackerBase *> allFakes(FakeTrackers &fakes)
{
    return {&fakes.mal, &fakes.anilist, &fakes.simkl, &fakes.trakt, &fakes.mdblist};
}

// The five fake trackers under a coordinator of profile "p1", over real
// preferences, a real write queue and real (empty) anime mappings, on a
// manual clock. The fakes write and report at once and need no anime
// mapping until a test says otherwise (setNeedsPallixMapping); nothing here reaches a network (the
// mapping CDN is a closed loopback port).
class CoordinatorFixture : public ::testing::Test
{
protected:
    CoordinatorFixture()
    {
        MemoryLogOutput::clearLogs();
        // No tracker asks for anime ids unless a test wants them.
        fakes.mal.setNeedsPallixMapping(false);
        fakes.anilist.setNeedsPallixMapping(false);
        client->threshold = 0.9;
        makeCoordinator();
        coordinator->onActiveProfileChanged(QStringLiteral("p1"));
    }
    ~CoordinatorFixture() override
    {
        coordinator.reset();
        drainEvents();
    }

    RemoteStoreEnvironment mappingEnvironment()
    {
        return RemoteStoreEnvironment{.httpClients = [] { return createPlatformClient(nullptr); },
                                      .supportDir = root.paths().supportDir(),
                                      .preferences = &preferences,
                                      .cdnBase = QStringLiteral("http://127.0.0.1:1")};
    }

    // A new coordinator over the same trackers and queue (a restart keeps the
    // queue's preferences; `newQueue` also replaces the queue object).
    void makeCoordinator(bool newQueue = false)
    {
        coordinator.reset();
        if (newQueue || !queue)
            queue = std::make_unique<TrackerWriteQueue>(preferences);
        coordinator = std::make_unique<TrackerCoordinator>(TrackerCoordinatorServices{
                .trackers = fakes.all(),
                .writeQueue = queue.get(),
                .newResolver = [this](std::shared_ptr<MediaServerClient> c, std::function<bool()> mappingEnabled) {
                    ++resolversMade;
                    return std::make_shared<TrackerIdResolver>(std::move(c), pallix, animeLists,
                                                               std::move(mappingEnabled));
                }});
    }

    // Runs the event loop and moves the clock on in steps until `done` holds
    // (the queue pauses between replays on the app clock).
    // (The time limit only stops a broken test from hanging.)
    template <typename Pred>
    bool settleUntil(Pred &&done)
    {
        QDeadlineTimer limit(20'000);
        while (!done() && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents();
            if (!done())
                clock.advance(50);
        }
        return done();
    }
    void settle() { drainEvents(10); }

    // Runs `task` to its end while the clock moves.
    void runWithClock(QCoro::Task<void> task)
    {
        bool finished = false;
        auto wrap = [](QCoro::Task<void> inner, bool *flag) -> QCoro::Task<void> {
            co_await std::move(inner);
            *flag = true;
        };
        auto running = wrap(std::move(task), &finished);
        ASSERT_TRUE(settleUntil([&] { return finished; }));
    }

    MediaItem episode(const QString &id, int season, int number, const QString &show = QStringLiteral("show-1"),
                      const QString &library = QStringLiteral("tv")) const
    {
        return episodeItem(id, season, number, show, library);
    }
    MediaItem movie(const QString &id, const QString &library = QStringLiteral("films")) const
    {
        return movieItem(id, library);
    }
    static ExternalIds ids(const char *imdb, std::optional<int> tvdb = std::nullopt) { return externalIds(imdb, tvdb); }

    // Starts a playback of `item` and lets its ids resolve.
    void start(const MediaItem &item)
    {
        coordinator->startPlayback(item, client, false);
        settle();
    }
    // One player tick at `positionMs`.
    void at(qint64 positionMs)
    {
        coordinator->updatePosition(std::chrono::milliseconds(positionMs));
        coordinator->updateDuration(std::chrono::milliseconds(kEpisodeMs));
    }

    // The profile's stored queue ("" when there is none).
    QString storedQueue(const QString &profile = QStringLiteral("p1"))
    {
        const std::shared_ptr<PreferenceStore> store = runTask(preferences.sharedCache());
        return store->getString(profileScopedPrefsKey(profile, TrackerWriteQueue::queueKey())).value_or(QString());
    }
    QList<TrackerWriteQueueItem> queued(const QString &profile = QStringLiteral("p1"))
    {
        return runTask(queue->load(profile));
    }

    static QStringList states(const FakeScrobbleTracker &tracker)
    {
        QStringList out;
        for (TrackerScrobbleState state : tracker.scrobbledStates())
            out << enumName(state);
        return out;
    }

    TempDataRoot root;
    PreferenceServices preferences{root.paths()};
    ManualClock clock;
    ScopedClock scopedClock{clock};
    FakeTrackers fakes;
    PallixMappingStore pallix{mappingEnvironment()};
    AnimeListsMappingStore animeLists{mappingEnvironment()};
    std::unique_ptr<TrackerWriteQueue> queue;
    std::shared_ptr<FakeMediaServerClient> client = std::make_shared<FakeMediaServerClient>(QStringLiteral("srv"));
    int resolversMade = 0;
    std::unique_ptr<TrackerCoordinator> coordinator;
};

} // namespace zorvan::test
