#pragma once

#include "app/downloads/core/download_artwork_helpers.h"
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/downloads/services/saf_storage_service.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/servers/api_cache.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_background_download_manager.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/memory_log.h"

#include <QDir>
#include <QFile>

#include <deque>
#include <memory>
#include <vector>

namespace zorvan::test {

// A client whose download resolutions a test scripts: each call takes the
// next scripted answer (a failure or a resolution), the last one repeating;
// with none scripted it answers a movie URL.
class DownloadEngineTestClient : public FakeMediaServerClientT<MediaServerClient>
{
public:
    explicit DownloadEngineTestClient(QString serverId = QStringLiteral("srv"))
        : FakeMediaServerClientT<MediaServerClient>(serverId)
    {
        scope = serverId;
    }

    struct Answer
    {
        std::optional<DownloadResolution> resolution;
        std::exception_ptr failure;
    };
    std::deque<Answer> answers;
    int resolveCalls = 0;

    void answerUrl(const QString &url)
    {
        DownloadResolution resolution;
        resolution.videoUrl = url;
        answers.push_back({resolution, nullptr});
    }
    void answerFailure(std::exception_ptr failure) { answers.push_back({std::nullopt, std::move(failure)}); }

    // Images lie under `imageBase` (none: thumbnail URLs on 127.0.0.1 without
    // a port); an item's artwork specs are its image paths there, its chapters
    // those of `extras`.
    QString imageBase;
    QHash<QString, PlaybackExtras> extras; // by item id

    QString thumbnailUrl(const QString &path, std::optional<int> width, std::optional<int> height,
                         bool cover) const override
    {
        if (imageBase.isEmpty())
            return FakeMediaServerClientT<MediaServerClient>::thumbnailUrl(path, width, height, cover);
        return path.isEmpty() ? QString() : imageBase + path;
    }
    QCoro::Task<QList<DownloadArtworkSpec>> resolveDownloadArtwork(MediaItem item) override
    {
        co_await enter(QStringLiteral("resolveDownloadArtwork"));
        co_return buildArtworkSpecs(item, [this](const QString &path) { return thumbnailUrl(path, {}, {}, true); });
    }
    QCoro::Task<PlaybackExtras> fetchPlaybackExtras(QString itemId, std::optional<QString>, std::optional<QString>,
                                                    bool, bool) override
    {
        co_await enter(QStringLiteral("fetchPlaybackExtras"));
        co_return extras.value(itemId);
    }

    QCoro::Task<DownloadResolution> resolveDownload(MediaItem, int, std::optional<QString>) override
    {
        ++resolveCalls;
        co_await enter(QStringLiteral("resolveDownload"));
        Answer answer;
        if (!answers.empty()) {
            answer = answers.front();
            if (answers.size() > 1)
                answers.pop_front();
        } else {
            DownloadResolution resolution;
            resolution.videoUrl = QStringLiteral("http://127.0.0.1:9/library/parts/1/file.mkv");
            answer.resolution = resolution;
        }
        if (answer.failure)
            std::rethrow_exception(answer.failure);
        co_return DownloadResolution(*answer.resolution);
    }
};

inline std::exception_ptr downloadEngineHttpFailure(int status,
                                                    MediaServerHttpErrorType type = MediaServerHttpErrorType::unknown)
{
    return std::make_exception_ptr(
            MediaServerHttpException(type, QStringLiteral("HTTP ") + QString::number(status), status));
}

// The engine over a real application database in a fresh data folder, the
// scripted background download manager, a scripted client for the server
// "srv" and the manual clock. Progress events are collected in `events`.
class DownloadEngineTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        MemoryLogOutput::clearLogs();
        PlexApiCache::initialize(caches, database);
        storage = std::make_unique<DownloadStorageService>(root.paths());
        clients.insert(QStringLiteral("srv"), client);
        makeEngine();
    }
    void TearDown() override
    {
        if (engine)
            engine->dispose();
        drainEvents();
        engine.reset();
        settingsService.reset();
        prefs.reset();
        DatabaseTest::TearDown();
    }

    // The engine over `manager`, or over the scripted one when none is given.
    void makeEngine(BackgroundDownloadManager *manager = nullptr)
    {
        DownloadEngineServices services{
                .database = database,
                .caches = caches,
                .storage = *storage,
                .transfers = manager ? *manager : transfers,
                .saf = saf,
                .clientResolver = [this](const QString &serverId, const std::optional<QString> &)
                        -> std::shared_ptr<MediaServerClient> { return clients.value(serverId); },
                .settings = [this] { return settingsService.get(); },
                .texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); },
                .connectivity = [this]() -> QCoro::Task<QStringList> {
                    if (connectivityFails)
                        throw StateError(QStringLiteral("no network information"));
                    co_return QStringList(links);
                },
                .clock = clock};
        engine = std::make_unique<DownloadManagerService>(std::move(services));
        QObject::connect(engine.get(), &DownloadManagerService::progress,
                         [this](const DownloadProgress &event) { events.push_back(event); });
    }

    // Gives the storage layout the engine's folder occupancy (a title's
    // folder that holds another title's video is taken) and builds the
    // engine again over it.
    void useFolderOccupancy(BackgroundDownloadManager *manager = nullptr)
    {
        if (engine)
            engine->dispose();
        drainEvents();
        engine.reset();
        storage = std::make_unique<DownloadStorageService>(
                root.paths(), [this](QString folder) { return engine->downloadsInFolder(std::move(folder)); });
        makeEngine(manager);
    }

    // Loads real settings for the engine to read.
    SettingsService &loadSettings()
    {
        prefs = std::make_unique<PreferenceServices>(root.paths());
        settingsService = runTask(prefs->settings());
        return *settingsService;
    }

    // Lets every started step of the engine run to its end: each round waits
    // for the database jobs queued so far and runs what they resumed, until
    // the runner is idle and a number of rounds passed without an event or a
    // call of the manager.
    void settle()
    {
        auto barrier = [](db::Connection &) {};
        int quiet = 0;
        for (int round = 0; round < 400 && quiet < 15; ++round) {
            const std::size_t eventsBefore = events.size();
            const qsizetype callsBefore = transfers.calls.size();
            runTask(database->run(barrier));
            drainEvents(3);
            const bool idle = eventsBefore == events.size() && callsBefore == transfers.calls.size()
                    && !(engine && engine->state().isProcessingQueue);
            quiet = idle ? quiet + 1 : 0;
        }
    }

    static MediaItem movie(const QString &id, const QString &title, int year = 2017)
    {
        return MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                                 {.title = title, .year = year, .serverId = QStringLiteral("srv")});
    }
    static QString keyOf(const QString &id) { return QStringLiteral("srv:") + id; }

    // Admits the item (the scripted client knows it) and lets the runner run.
    void queue(const MediaItem &item, std::shared_ptr<DownloadEngineTestClient> through = nullptr)
    {
        if (!through)
            through = client;
        through->items.insert(item.id(), item);
        runTask(engine->queueDownload(through, 0, item));
        settle();
    }

    std::optional<db::DownloadedMediaItem> record(const QString &key)
    {
        return runTask(engine->records().getDownloadedMedia(key));
    }
    qint64 status(const QString &key)
    {
        const std::optional<db::DownloadedMediaItem> found = record(key);
        return found ? found->status : -1;
    }
    bool hasQueueEntry(const QString &key)
    {
        return scalar("SELECT COUNT(*) FROM download_queue WHERE media_global_key = '" + key.toStdString() + "'") > 0;
    }
    // The live task of the key in the background download manager.
    std::optional<TransferTask> taskOf(const QString &key) const
    {
        for (const TransferTask &task : transfers.tasks) {
            if (task.metaData == key)
                return task;
        }
        return std::nullopt;
    }
    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &call : transfers.calls) {
            if (call.startsWith(prefix))
                found << call;
        }
        return found;
    }
    std::vector<DownloadProgress> eventsOf(const QString &key) const
    {
        std::vector<DownloadProgress> found;
        for (const DownloadProgress &event : events) {
            if (event.globalKey == key)
                found.push_back(event);
        }
        return found;
    }

    std::unique_ptr<PreferenceServices> prefs;
    std::shared_ptr<SettingsService> settingsService;
    QStringList links;
    bool connectivityFails = false;
    ApiCacheRegistry caches;
    std::unique_ptr<DownloadStorageService> storage;
    SafStorageService saf;
    FakeBackgroundDownloadManager transfers;
    const i18n::LocaleSettings locale;
    std::shared_ptr<DownloadEngineTestClient> client = std::make_shared<DownloadEngineTestClient>();
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    std::unique_ptr<DownloadManagerService> engine;
    std::vector<DownloadProgress> events;
};

} // namespace zorvan::test
