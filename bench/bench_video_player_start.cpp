// The player screen's start-up, from the launch entry to its first frame
// (the screen's first-frame mark), stage by stage, for a downloaded file and
// for a direct stream from a loopback Plex server, against a minimal libmpv
// client given the same properties (loadfile to playback restart); and the
// next episode's in-place reload to its first frame against a fresh player
// route for that episode. Medians of 20 runs.
//
// The screen plays through the runner's libmpv host in-process (outputs
// off), the server is the real Plex client's, answered by a small file
// server of its own thread, so the direct client can read from it while the
// UI thread waits on libmpv.

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/connection/plex_account_connection.h"
#include "app/connection/profile_connection_registry.h"
#include "app/database/app_database.h"
#include "app/focus/frame_scheduler.h"
#include "app/mpv/player_native.h"
#include "app/navigation/video_player_navigation.h"
#include "app/profiles/profile_registry.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/user_profile_provider.h"
#include "app/services/servers/server_connections.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"
#include "app/theme/focus_theme.h"
#include "app/utils/app_paths.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/json.h"
#include "app/utils/qml_singletons.h"
#include "bench/file_server.h"
#include "bench/libmpv_client.h"
#include "bench/loopback_plex.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "runner/player/libmpv.h"
#include "runner/player/mpv_instance.h"
#include "runner/player/mpv_player_plugin.h"

#include <benchmark/benchmark.h>
#include <mpv/client.h>

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace zorvan;
using Clock = std::chrono::steady_clock;
using zorvan::bench::FileServer;

// The count is fixed through Iterations(), so the library does not choose its own, and each median
// rests on one sample per run.
constexpr int kRuns = 20;
// The server reports this identifier and App::plex() looks its client up by it, so both sides must
// use the same value.
const QString kMachine = QStringLiteral("bench-plex");
QString g_folder; // the generated media
// main fills both globals before any benchmark runs. The bytes are served for the stream, while
// the folder gives the path for the local file.
QByteArray g_episode; // episode_40s.mkv

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The values are taken by copy, so sorting leaves the caller's order alone. For an even count this
// is the upper of the two middle values, not their mean: {1, 2, 3, 4} gives 3, and 20 runs give
// the 11th smallest.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The metadata entry of episode `number` of the show (rating key 100 + number).
Json episodeEntry(int number, std::optional<int> queueItemId = std::nullopt)
{
    // Episode 1 has rating key 101 and part 1101, so its file is /library/parts/1101/file.mkv.
    // serveShow registers its answers by the same sums, and both places must change together.
    const std::string key = std::to_string(100 + number);
    const std::string part = std::to_string(1100 + number);
    Json entry{{"ratingKey", key},
               {"key", "/library/metadata/" + key},
               {"type", "episode"},
               {"title", "Episode " + std::to_string(number)},
               {"grandparentTitle", "Bench Show"},
               {"grandparentRatingKey", "7"},
               {"parentIndex", 1},
               {"index", number},
               {"duration", 40000},
               {"librarySectionID", 2},
               {"Media",
                Json::array({Json{{"id", 1100 + number},
                                  {"container", "mkv"},
                                  {"Part",
                                   Json::array({Json{{"id", 1100 + number},
                                                     {"key", "/library/parts/" + part + "/file.mkv"},
                                                     {"file", "/shows/bench/" + part + ".mkv"},
                                                     {"exists", true},
                                                     {"accessible", true}}})}}})}};
    // Only entries inside a play queue carry this id. The plain metadata answers leave it out.
    if (queueItemId)
        entry["playQueueItemID"] = *queueItemId;
    return entry;
}

// Wraps the members in the MediaContainer object that every JSON answer of the show has at its
// root, and serialises the result.
QByteArray container(Json members)
{
    return QByteArray::fromStdString(Json{{"MediaContainer", std::move(members)}}.dump());
}

// ---- the application side -----------------------------------------------------

// The video player of the runner's host that keeps the properties it was given.
class RecordingPlayer : public PlayerNative
{
public:
    using PlayerNative::PlayerNative;
    // Not owned, and null until createPlayer points it at App::properties. While it is null,
    // properties are forwarded without being kept.
    std::vector<std::pair<QByteArray, QByteArray>> *properties = nullptr;
    QCoro::Task<> setProperty(QString name, QString value) override
    {
        // The pair is kept before the call below moves both strings away. Repeated names are kept
        // too, in the order they were set, so a replay ends with the same last value.
        if (properties)
            properties->emplace_back(name.toUtf8(), value.toUtf8());
        co_await PlayerNative::setProperty(std::move(name), std::move(value));
    }
};

// The screen a launch starts from: the pushed route is mounted at once and
// stays until the benchmark drops it.
class BenchLaunchContext final : public VideoPlayerLaunchContext
{
public:
    // The application and the guards are held by reference and must outlive this context. In
    // App::launch both belong to the App.
    BenchLaunchContext(AppContext &app, VideoPlayerLaunchGuards &guards,
                       std::function<void(VideoPlayerRouteArgs)> mountRoute)
        : m_app(app), m_guards(guards), m_mount(std::move(mountRoute))
    {}
    // Empty for a streamed item. App::launch fills it for an offline start, and completedDownload
    // hands it out.
    std::optional<DownloadedVersion> download;

    bool isMounted() const override { return true; }
    VideoPlayerLaunchGuards &launchGuards() override { return m_guards; }
    const WatchStateStore *watchStateStore() const override { return nullptr; }
    std::shared_ptr<MediaServerClient> serverClient(const QString &serverId) const override
    {
        return m_app.serverManager().getClient(serverId);
    }
    bool isServerOnline(const QString &serverId) const override
    {
        return m_app.serverManager().isServerOnline(serverId);
    }
    SettingsService *settings() const override { return m_app.preferences().settingsOrNull().get(); }
    QCoro::Task<std::optional<DownloadedVersion>> completedDownload(QString) override { co_return download; }
    QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString, int, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    bool supportsExternalPlayers() const override { return false; }
    QCoro::Task<bool> launchExternalPlayer(ExternalPlayerLaunch) override { co_return false; }
    void recordLocalPlayback(const MediaItem &) override {}
    QCoro::Task<std::optional<bool>> pushPlayerRoute(VideoPlayerRouteArgs args, bool) override
    {
        // The route is mounted synchronously within the push. The task then ends at once without a
        // result instead of lasting until the player is left, so the launch does not wait for the
        // screen to close.
        m_mount(std::move(args));
        co_return std::nullopt;
    }
    const i18n::Translations &texts() const override { return *m_app.texts().current(); }
    QCoro::Task<QList<MediaVersion>> resolveMediaVersions(MediaItem, std::shared_ptr<MediaServerClient>) override
    {
        co_return QList<MediaVersion>();
    }
    QCoro::Task<std::optional<int>> showVersionPicker(QList<MediaVersion>, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<TranscodeQualityPreset>> showQualityPicker(std::optional<qint64>, std::optional<qint64>,
                                                                         std::optional<qint64>) override
    {
        co_return std::nullopt;
    }
    std::optional<WatchTogetherMedia> currentWatchTogetherMedia() const override { return std::nullopt; }

private:
    AppContext &m_app;
    VideoPlayerLaunchGuards &m_guards;
    std::function<void(VideoPlayerRouteArgs)> m_mount;
};

template <typename T>
T run(QCoro::Task<T> task)
{
    // Blocks the caller but keeps a nested event loop running until the task ends, so replies that
    // arrive on this thread can still complete it.
    return QCoro::waitFor(std::move(task));
}

// Spins the UI loop (drawing the screen's frames) until `done`; false after 20 s.
bool spinUntil(ManualFrameScheduler &frames, const std::function<bool()> &done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that already holds returns true without
    // processing an event or drawing a frame.
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        // The call handles pending events for about 1 ms at most and does not sleep when there are
        // none, so the condition is checked again quickly. Frames come only from the drawFrame
        // below.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        frames.drawFrame();
    }
    return true;
}

// One application over a fresh data folder, its Plex server connected, the
// runner's player plug-in on its messenger.
struct App
{
    // Members are destroyed in reverse order: the page goes before its screen, both before the
    // window and the QML engine, and the context and its data folder go last.
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;
    engine::MessengerPair messengers;
    // The plug-in sits on the platform end of the messenger pair. The players made in
    // environment() talk to it from the app end.
    engine::PluginRegistrar registrar{QStringLiteral("MpvPlayerPlugin"), messengers.platform()};
    ManualFrameScheduler frames;
    VideoPlayerLaunchGuards guards;
    PlaybackStateProvider queue;
    std::vector<std::pair<QByteArray, QByteArray>> properties; // of the last player made
    // Weak, so that the App does not keep a player alive after its screen has let it go. lock()
    // then gives null.
    std::weak_ptr<Player> lastPlayer;
    // The route's page, as the app's navigator shows it: made with its state
    // on every fresh route, kept by an in-place reload.
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<VideoPlayerScreenState> screen;
    std::unique_ptr<QQuickItem> page;
    std::vector<std::pair<QString, Clock::time_point>> stages;

    explicit App(FileServer &server)
    {
        zorvan::runner::PlayerPluginOptions options;
        // With null outputs, playback needs neither a display nor a sound device, and config=no
        // keeps the user's own mpv configuration out of the measurement.
        options.overrides = {{"vo", "null"}, {"ao", "null"}, {"config", "no"}};
        zorvan::runner::MpvPlayerPluginRegisterWithRegistrar(registrar, options);
        AppContextOptions contextOptions;
        // Both account hosts point at the loopback server. They have to be set here, before the
        // options are moved into the context.
        contextOptions.plexAccount.hosts.clientsApi = server.url();
        contextOptions.plexAccount.hosts.accountApi = server.url();
        context = std::make_unique<AppContext>(AppPaths(dir.path()), std::move(contextOptions));
        run(context->openDatabase(false));
        SettingsService &settings = *run(context->preferences().settings());
        // serveShow answers for the original file parts and has no transcode answers, so the
        // default quality is set to the original.
        run(settings.write(SettingsService::defaultQualityPreset, TranscodeQualityPreset::original));

        const PlexAccountConnection account =
                run(zorvan::bench::connectLoopbackPlex(*context, server.url(), kMachine, QStringLiteral("p1")));
        signInProfile(server, account);
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The singletons are provided before launch creates the first page, whose QML may look
        // them up as soon as it is built.
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, context->texts());
        window.resize(1280, 720);
        window.show();
    }

    // A local profile linked to the Plex account is active and its playback
    // settings are loaded, as they are once the app has started: offline
    // starts wait for them otherwise.
    void signInProfile(FileServer &server, PlexAccountConnection account)
    {
        // The answer is registered before the profile providers are initialised below, so a
        // request for the user's playback settings finds it.
        server.on("GET", "/user",
                  {QByteArrayLiteral(R"({"profile":{"autoSelectAudio":true,"defaultAudioLanguage":"en"}})"),
                   "application/json"});
        // The account was taken by value, so the token and creation time go into this copy only.
        // The connection made from it supplies the id that the profile link uses.
        account.accountToken = QStringLiteral("bench-token");
        account.createdAt = QDateTime::currentDateTimeUtc();
        const Connection connection{account};
        run(context->connectionRegistry().upsert(connection));
        const LocalProfile profile{.id = QStringLiteral("local-bench"),
                                   .displayName = QStringLiteral("Bench"),
                                   .createdAt = QDateTime::currentDateTimeUtc()};
        run(context->profileRegistry().upsert(Profile(profile)));
        // The link names both the profile and the connection by id, so it is written after the two
        // rows it refers to.
        run(context->profileConnectionRegistry().upsert(
                ProfileConnection{.profileId = profile.id, .connectionId = connection.id(), .isDefault = true}));
        // The inner run yields the storage service and the outer one waits for its write. The
        // active id has to be stored before the active profile provider is initialised from it.
        run(run(context->preferences().storage())->setActiveProfileId(profile.id));
        run(context->activeProfileProvider().initialize());
        run(context->userProfileProvider().initialize());
        const auto until = Clock::now() + std::chrono::seconds(5);
        // The settings may still be missing when initialize() returns, so events are processed for
        // up to 5 s. Without them the process ends here rather than measure a start that waits for
        // them.
        while (!context->userProfileProvider().profileSettings() && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!context->userProfileProvider().profileSettings())
            qFatal("the profile's playback settings did not load");
    }
    ~App()
    {
        // Closing does nothing if the benchmark has already closed its screen. It matters after an
        // early return, where one is still open.
        close();
        // An offline start's track set-up waits up to 2 s for the profile's
        // settings and holds its player meanwhile: let it end while the
        // context the player belongs to is still here.
        const auto until = Clock::now() + std::chrono::milliseconds(2500);
        // This loop has no early exit and takes the full 2.5 s. It runs once per App and after the
        // timed iterations, so it adds nothing to the results.
        while (Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        run(context->serverManager().shutdown());
    }

    std::shared_ptr<PlexClient> plex() const
    {
        return std::dynamic_pointer_cast<PlexClient>(context->serverManager().getPlexClient(kMachine));
    }

    // The result holds pointers to members and callbacks that capture this, so the App must stay
    // in place and outlive each screen made from it.
    VideoPlayerScreenEnvironment environment()
    {
        VideoPlayerScreenEnvironment env;
        env.app = context.get();
        env.messenger = messengers.app();
        env.frames = &frames;
        env.routeGuard = &guards.activeRoute;
        env.playbackState = &queue;
        env.wakelock = std::make_shared<WakelockController>([](bool) -> QCoro::Task<void> { co_return; });
        // Only the moment of entry is noted. StageTimes later derives a stage's length from the
        // mark that follows it.
        env.startupStageEntered = [this](const QString &stage) { stages.emplace_back(stage, Clock::now()); };
        env.createPlayer = [this]() -> std::shared_ptr<Player> {
            // Starting empty for each player keeps the properties of an earlier run out of the
            // list that is replayed on the direct client.
            properties.clear();
            auto player =
                    std::make_shared<RecordingPlayer>(PlayerKind::video,
                                                      PlayerEnvironment{.messenger = messengers.app(),
                                                                        .owners = &context->playerChannelOwners(),
                                                                        .uriPolicy = {.allowedFolders = {g_folder}}});
            // Recording is switched on before the player is handed to the screen, so everything
            // the screen sets on it afterwards is kept.
            player->properties = &properties;
            lastPlayer = player;
            return player;
        };
        return env;
    }

    // Launches `item` through the launch entry; the time from the call to the first frame.
    double launch(const MediaItem &item, bool offline)
    {
        // The marks belong to one launch. Callers close the previous screen first, because one
        // left open with its first frame shown could end the wait below too early.
        stages.clear();
        auto launcher = std::make_shared<BenchLaunchContext>(*context, guards, [this](VideoPlayerRouteArgs args) {
            screen = std::make_unique<VideoPlayerScreenState>(std::move(args), environment());
            // Loading the component and creating the page happen inside the timed span, as they do
            // whenever a fresh route is shown.
            QQmlComponent component(&engine,
                                    QUrl(QStringLiteral("qrc:/Zorvan/screens/video_player/VideoPlayerScreen.qml")));
            // The screen is passed as an initial property, so the page's bindings see it when they
            // are first evaluated instead of starting from null.
            page.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                    {{QStringLiteral("screen"), QVariant::fromValue(screen.get())}})));
            if (!page)
                qFatal("the player page could not be made: %s", qPrintable(component.errorString()));
            // This sets only the visual parent. The page is still owned by the unique_ptr and is
            // deleted in close().
            page->setParentItem(window.contentItem());
            page->setSize(QSizeF(1280, 720));
            screen->open();
        });
        // An empty version is enough to report that a completed download exists. The path of the
        // file is in the database row that startBenchmark inserts.
        if (offline)
            launcher->download = DownloadedVersion{};
        const auto t0 = Clock::now();
        stages.emplace_back(QStringLiteral("launch"), t0);
        // The task is detached rather than awaited because this function has to go on and drive
        // the events and frames that the start-up depends on.
        runDetached(ignoreResult(navigateToVideoPlayer(launcher, item, {.isOffline = offline})),
                    QStringLiteral("launch"));
        // A failure is reported as -1, which no real duration can be. Callers test for a negative
        // result.
        if (!spinUntil(frames, [&] { return screen && screen->hasFirstFrame(); }))
            return -1;
        const double ms = msSince(t0);
        // The closing mark gives the last stage its end. StageTimes reports no time for this mark
        // itself.
        stages.emplace_back(QStringLiteral("first frame"), Clock::now());
        return ms;
    }
    // Takes the task by value, so the coroutine owns it until it ends, and drops the result to
    // give runDetached a task without one.
    static QCoro::Task<void> ignoreResult(QCoro::Task<std::optional<bool>> task) { co_await std::move(task); }

    // Can be called repeatedly: without a screen it returns at once and skips the wait.
    void close()
    {
        if (!screen)
            return;
        // The page goes first because its bindings refer to the screen.
        page.reset();
        screen.reset();
        // The full 300 ms are spent on events and frames, so work queued by the teardown runs
        // before the next launch or the direct client starts. No caller has this inside its timed
        // span.
        const auto until = Clock::now() + std::chrono::milliseconds(300);
        while (Clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            frames.drawFrame();
        }
    }
};

// ---- the yardstick ------------------------------------------------------------

// Loadfile to playback restart on a direct libmpv client given the
// screen's properties (those libmpv knows; the runner's own are its
// extensions).
double directLoadMs(const std::vector<std::pair<QByteArray, QByteArray>> &properties, const QByteArray &uri)
{
    ::bench::Direct direct;
    // After initialisation an option write is a property write (and the runner forwards this one).
    for (const auto &[name, value] : properties)
        mpv_set_option_string(direct.h, name.constData(), value.constData());
    // Each call uses a new client, and the property writes above are finished before the load
    // begins. Their results are not checked, so a name libmpv rejects is simply passed over.
    return direct.loadMs(uri);
}

struct StageTimes
{
    // Marks at launch 0 ms, a stage at 30 ms and first frame at 120 ms give 30 for the launch and
    // 90 for the stage. A stage entered twice in one run adds two samples.
    std::map<QString, std::vector<double>> byStage; // ms from the stage's entry to the next mark
    // The map sorts by name, so the order in which the stages were first seen is kept separately
    // for the report.
    std::vector<QString> order;

    void add(const std::vector<std::pair<QString, Clock::time_point>> &marks)
    {
        // Written as i + 1 < size so that an empty list ends the loop at once. size() - 1 would
        // wrap around, since the type is unsigned.
        for (size_t i = 0; i + 1 < marks.size(); ++i) {
            const QString &name = marks[i].first;
            // This must come before byStage[name] below, which creates the entry and would make
            // each name look known.
            if (!byStage.count(name))
                order.push_back(name);
            byStage[name].push_back(
                    std::chrono::duration<double, std::milli>(marks[i + 1].second - marks[i].second).count());
        }
    }
    void report(benchmark::State &state) const
    {
        int n = 0;
        for (const QString &name : order) {
            // The two-digit prefix keeps the counters in stage order where they are sorted by
            // name. The first is 01_launch, as launch() always sets that mark first.
            const std::string label = QStringLiteral("%1_%2").arg(++n, 2, 10, QLatin1Char('0')).arg(name).toStdString();
            state.counters[label] = median(byStage.at(name));
        }
    }
};

// ---- benchmarks ---------------------------------------------------------------

void serveShow(FileServer &server)
{
    // Both callers register these answers before they make the App, whose constructor already
    // connects to the server.
    const FileServer::Answer identity{container(Json{{"machineIdentifier", kMachine.toStdString()}}),
                                      "application/json"};
    server.on("GET", "/", identity);
    server.on("GET", "/identity", identity);
    for (int n = 1; n <= 3; ++n) {
        const QByteArray key = QByteArray::number(100 + n);
        server.on("GET", "/library/metadata/" + key,
                  {container(Json{{"Metadata", Json::array({episodeEntry(n)})}}), "application/json"});
        server.on("GET", "/library/parts/" + QByteArray::number(1100 + n) + "/file.mkv",
                  {g_episode, "video/x-matroska", true});
        // The stream choices the player screen keeps on the server.
        server.on("PUT", "/library/parts/" + QByteArray::number(1100 + n), {QByteArray(), "text/plain"});
    }
    // The answer is the same whatever queue is asked for: item 501, episode 1, is selected and 502
    // and 503 follow. This gives the first episode the successor that the reload benchmark needs.
    server.on("POST", "/playQueues",
              {container(Json{
                       {"playQueueID", 9},
                       {"playQueueVersion", 1},
                       {"playQueueSelectedItemID", 501},
                       {"Metadata", Json::array({episodeEntry(1, 501), episodeEntry(2, 502), episodeEntry(3, 503)})}}),
               "application/json"});
    server.on("POST", "/:/timeline", {container(Json::object()), "application/json"});
}

void startBenchmark(benchmark::State &state, bool offline)
{
    // Declared before the App so that it is destroyed after it, and the App's shutdown still has a
    // server to talk to.
    FileServer server;
    serveShow(server);
    App app(server);
    std::optional<MediaItem> item;
    if (offline) {
        // A downloaded movie: its row points at the generated file.
        item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                                 {.title = QStringLiteral("Clip"), .durationMs = 40000, .serverId = kMachine});
        const QString path = g_folder + QStringLiteral("/episode_40s.mkv");
        // The lambda captures by reference, which holds because run() below waits for the insert
        // to finish. The key '42' and the global key must match the item made above, or the row
        // would describe another item.
        auto insert = [&](db::Connection &c) {
            c.execute("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, status, "
                      "video_file_path, media_index) VALUES (?, NULL, '42', ?, 'movie', 3, ?, 0)",
                      {db::sqlText(kMachine), db::sqlText(item->globalKey()), db::sqlText(path)});
        };
        run(app.context->database().run(insert));
    } else {
        item = run(app.plex()->fetchItem(QStringLiteral("101")));
    }
    // Both routes play the same media, since the bytes served for part 1101 were read from this
    // very file. The direct client gets the same kind of source as the screen.
    const QByteArray uri = offline ? (g_folder + QStringLiteral("/episode_40s.mkv")).toUtf8()
                                   : server.url(QStringLiteral("/library/parts/1101/file.mkv")).toUtf8();
    std::vector<double> screenMs, directMs;
    StageTimes stages;
    for (auto _ : state) {
        const double ms = app.launch(*item, offline);
        if (ms < 0) {
            state.SkipWithError("the screen showed no first frame");
            return;
        }
        screenMs.push_back(ms);
        stages.add(app.stages);
        // The library expects seconds, and launch returns milliseconds. Only this value counts as
        // the iteration's time, so the teardown and the direct load below stay out of it.
        state.SetIterationTime(ms / 1000.0);
        // Copied before the close, so the direct client gets the properties as they stood at the
        // first frame, without any set during teardown.
        const auto properties = app.properties;
        // The screen is closed first so that its player does not compete with the direct client
        // for the machine.
        app.close();
        directMs.push_back(directLoadMs(properties, uri));
    }
    const double screen = median(screenMs);
    const double direct = median(directMs);
    state.counters["screen_median_ms"] = screen;
    state.counters["direct_median_ms"] = direct;
    // This is the difference of the two medians, not the median of the differences per run. The
    // target next to it is only reported, and nothing fails when it is missed.
    state.counters["extra_ms"] = screen - direct;
    state.counters["target_extra_ms"] = 200;
    stages.report(state);
}

void BM_StartLocalFile(benchmark::State &state)
{
    startBenchmark(state, true);
}

void BM_StartDirectStream(benchmark::State &state)
{
    startBenchmark(state, false);
}

// The next episode in place (the play-next action on the playing first
// episode) against a fresh route for that episode, both to the first frame.
void BM_NextEpisodeReload(benchmark::State &state)
{
    FileServer server;
    serveShow(server);
    App app(server);
    // Both items are fetched once before the loop, so no launch time includes getting its metadata
    // here.
    const MediaItem ep1 = *run(app.plex()->fetchItem(QStringLiteral("101")));
    const MediaItem ep2 = *run(app.plex()->fetchItem(QStringLiteral("102")));
    std::vector<double> reloadMs, freshMs;
    for (auto _ : state) {
        if (app.launch(ep1, false) < 0)
            return state.SkipWithError("the first episode showed no first frame");
        VideoPlayerScreenState &s = *app.screen;
        QObject *prompts = qvariant_cast<QObject *>(s.property("prompts"));
        // The next episode may become known only after the first frame, so the loop waits for it.
        // Without one there would be nothing to reload to.
        if (!prompts || !spinUntil(app.frames, [&] { return prompts->property("hasNextEpisode").toBool(); }))
            return state.SkipWithError("no next episode");
        // The next episode is taken near the end of the first, where its
        // prompt shows: the first has played on steadily until then.
        const std::shared_ptr<Player> first = app.lastPlayer.lock();
        if (!first)
            return state.SkipWithError("no player");
        runDetached(first->seek(std::chrono::milliseconds(37000)), QStringLiteral("seek"));
        // Waiting for 37.5 s after a seek to 37 s means that arriving at the target is not enough:
        // half a second must have played. The 40 s clip then has about 2.5 s left.
        if (!spinUntil(app.frames, [&] { return first->currentPosition() >= std::chrono::milliseconds(37500); }))
            return state.SkipWithError("the first episode did not play on after the seek");
        const auto t0 = Clock::now();
        QMetaObject::invokeMethod(prompts, "playNextConfirmPressed");
        // The first frame alone proves nothing, since the first episode has already shown one. The
        // id shows that the metadata has changed to episode 2, and the idle transition that the
        // switch is over.
        if (!spinUntil(app.frames, [&] {
                return s.currentMetadata().id() == u"102" && s.hasFirstFrame()
                        && s.playbackTransition() == PlaybackTransition::idle;
            }))
            return state.SkipWithError("the next episode showed no first frame");
        const double ms = msSince(t0);
        reloadMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        // The reference s is invalid from here on, as closing destroys the screen it refers to.
        app.close();
        // The fresh route opens the same episode in the same application, so the two times differ
        // in the way it is opened. This one goes only into the counters, not into the iteration
        // time.
        const double fresh = app.launch(ep2, false);
        if (fresh < 0)
            return state.SkipWithError("the fresh route showed no first frame");
        freshMs.push_back(fresh);
        app.close();
    }
    state.counters["reload_median_ms"] = median(reloadMs);
    state.counters["fresh_route_median_ms"] = median(freshMs);
    // Below 1 the reload is faster: 150 ms against 300 ms gives 0.5. The test avoids dividing by
    // the 0 that median returns for no samples.
    state.counters["ratio"] = median(freshMs) > 0 ? median(reloadMs) / median(freshMs) : 0;
    state.counters["target_ratio"] = 1.0;
}

// UseManualTime makes the library take the times from SetIterationTime instead of its own clock,
// which would also count closing screens and the comparison runs.
BENCHMARK(BM_StartLocalFile)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartDirectStream)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextEpisodeReload)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

} // namespace

// The module's QML types (the player page's): not otherwise referenced here.
void qml_register_types_Zorvan();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.debug=false\nzorvan.*.info=false"));
    // The types must be registered before the first page is created from the module's QML.
    qml_register_types_Zorvan();
    // The folder lives until main returns, so the generated files outlast the benchmarks that play
    // them.
    QTemporaryDir media;
    if (!::bench::makeTestMedia(media.path()))
        return 1;
    g_folder = media.path();
    QFile episode(g_folder + QStringLiteral("/episode_40s.mkv"));
    if (!episode.open(QIODevice::ReadOnly))
        return 1;
    g_episode = episode.readAll();
    // The screen's player and the direct client both need libmpv, so without it the program ends
    // with an error before any benchmark starts.
    if (!zorvan::runner::LibmpvLibrary::shared().isLoaded())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Players may still be shutting down when the benchmarks are done. They get up to 10 s to
    // finish before main returns and the process is taken down.
    zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    return 0;
}
