// A Plex show of three episodes on a loopback server that serves the
// generated 40 s episode by byte ranges, reached through the real Plex client.
// The main road plays it end to end on real libmpv (outputs off): the first
// episode from the launch to its end, the roll into the second on the same
// player, and Back. The queue cases look at the server's sequential play
// queue the screen makes for an episode, on the recording player.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/connection/plex_account_connection.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/mpv/player_native.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/server_connections.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/fake_plex_server.h"

#include <QFile>

namespace zorvan {
namespace {

using test::FakePlexServer;
using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;
using test::VideoPlayerScreenFixture;

// This is the length the server's metadata claims. The 90 % mark derived from it is 36,000 ms,
// which the main road's position checks rely on.
constexpr qint64 kShowEpisodeDurationMs = 40'000;
// The same string is the fake server's identity, the server entry's clientIdentifier and the
// lookup key in client(). If one of them differs, the server manager finds no client for the show.
const QString kMachine = QStringLiteral("plex-road");

// The episode file as the server stores it; every episode of the show is the same clip.
QByteArray episodeBytes()
{
    QFile file(QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/episode_40s.mkv"));
    // A non-void function cannot use a fatal gtest assertion, so a file that fails to open is
    // reported here and an empty array is returned.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll();
}

// The metadata entry of episode `number` (rating key 100 + number); `partId`
// names its file: entries with one part id share one file.
Json episodeEntry(int number, const char *title, int partId, std::optional<int> queueItemId = std::nullopt)
{
    // Episode 2 becomes rating key "102". Tests use these keys to tell the episodes apart in the
    // recorded requests.
    const std::string key = std::to_string(100 + number);
    const std::string part = std::to_string(partId);
    // Stream ids grow out of the part id, so part 1101 has video stream 11011 and audio stream
    // 11012. They stay distinct between files and repeat only for entries that share a part.
    Json streams = Json::array({Json{{"id", partId * 10 + 1}, {"streamType", 1}, {"codec", "h264"}},
                                Json{{"id", partId * 10 + 2},
                                     {"streamType", 2},
                                     {"codec", "aac"},
                                     {"languageCode", "eng"},
                                     {"selected", true}}});
    // Every entry hangs on show 7 and season 8, and that link is what makes the episodes one
    // series. The season index, episode index and title give lines such as "S1 E2 · Second".
    Json entry{{"ratingKey", key},
               {"key", "/library/metadata/" + key},
               {"type", "episode"},
               {"title", title},
               {"grandparentTitle", "Road Show"},
               {"grandparentRatingKey", "7"},
               {"parentRatingKey", "8"},
               {"parentIndex", 1},
               {"index", number},
               {"duration", kShowEpisodeDurationMs},
               {"librarySectionID", 2},
               {"librarySectionTitle", "Shows"},
               {"Media",
                Json::array({Json{{"id", partId},
                                  {"duration", kShowEpisodeDurationMs},
                                  {"container", "mkv"},
                                  {"Part",
                                   Json::array({Json{{"id", partId},
                                                     {"key", "/library/parts/" + part + "/file.mkv"},
                                                     {"file", "/shows/road/" + part + ".mkv"},
                                                     {"duration", kShowEpisodeDurationMs},
                                                     {"exists", true},
                                                     {"accessible", true},
                                                     {"Stream", streams}}})}}})}};
    // Only entries of a play queue carry this id. Entries served as plain metadata leave the field
    // out altogether instead of sending a null.
    if (queueItemId)
        entry["playQueueItemID"] = *queueItemId;
    return entry;
}

// One timeline report as the server received it, with the test clock's time.
struct Timeline
{
    qint64 atMs; // since the launch
    QString ratingKey;
    QString state;
    qint64 timeMs;
    qint64 durationMs;
};

// The detached launch and the test body share this object. The separate flag tells a launch that
// ended without a value from one that is still running, as `result` is empty in both cases.
struct LaunchOutcome
{
    bool done = false;
    std::optional<bool> result;
};
// The shared pointer is taken by value, so it lives in the coroutine frame and the outcome stays
// valid even if the test body leaves early. `done` is set last, so whoever sees it true can read
// `result`.
QCoro::Task<void> awaitLaunch(QCoro::Task<std::optional<bool>> launch, std::shared_ptr<LaunchOutcome> out)
{
    out->result = co_await std::move(launch);
    out->done = true;
}

// A player over the runner's libmpv host that counts its loadfiles.
class CountingPlayer : public PlayerNative
{
public:
    using PlayerNative::PlayerNative;
    int opens = 0;
    QCoro::Task<> open(Media media, OpenOptions options) override
    {
        // Counted before the await, so an open that later fails or is still loading is included.
        ++opens;
        co_await PlayerNative::open(std::move(media), options);
    }
};

// Hands out the listed connections in order.
class ListedConnectionSearch : public PlexConnectionSearch
{
public:
    explicit ListedConnectionSearch(QList<PlexServerConnection> connections) : m_connections(std::move(connections)) {}
    QCoro::Task<std::optional<PlexServerConnection>> next() override
    {
        // The empty check has to come before takeFirst(), which needs an element. After cancel()
        // the remaining connections are kept but no longer handed out.
        if (m_cancelled || m_connections.isEmpty())
            co_return std::nullopt;
        co_return m_connections.takeFirst();
    }
    void cancel() override { m_cancelled = true; }

private:
    QList<PlexServerConnection> m_connections;
    bool m_cancelled = false;
};

// The screen a launch starts from: its player route is the test's screen,
// closed when the screen pops itself.
class RoadLaunchContext final : public VideoPlayerLaunchContext
{
public:
    // The app and the guards are held by reference and must outlive this context. The mount
    // callback is moved in and runs later, from pushPlayerRoute.
    RoadLaunchContext(AppContext &app, VideoPlayerLaunchGuards &guards,
                      std::function<void(VideoPlayerRouteArgs)> mountRoute)
        : m_app(app), m_guards(guards), m_mount(std::move(mountRoute))
    {}
    // Fulfilled by the test's pop hook with the screen's result. Until then pushPlayerRoute stays
    // suspended, and the launch with it.
    Promise<std::optional<bool>> closed;

    bool isMounted() const override { return true; }
    VideoPlayerLaunchGuards &launchGuards() override { return m_guards; }
    const WatchStateStore *watchStateStore() const override { return nullptr; }
    std::shared_ptr<MediaServerClient> serverClient(const QString &serverId) const override
    {
        // Lookups go through the app's server manager, so the launch gets the client that
        // connectServer() brought online and not a second one.
        return m_app.serverManager().getClient(serverId);
    }
    bool isServerOnline(const QString &serverId) const override
    {
        return m_app.serverManager().isServerOnline(serverId);
    }
    SettingsService *settings() const override { return m_app.preferences().settingsOrNull().get(); }
    // Neither this nor the file path lookup below has a download to offer, so the episode has to
    // be streamed from the server.
    QCoro::Task<std::optional<DownloadedVersion>> completedDownload(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString, int, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    bool supportsExternalPlayers() const override { return false; }
    QCoro::Task<bool> launchExternalPlayer(ExternalPlayerLaunch) override { co_return false; }
    void recordLocalPlayback(const MediaItem &) override {}
    QCoro::Task<std::optional<bool>> pushPlayerRoute(VideoPlayerRouteArgs args, bool) override
    {
        // The route is mounted before the wait begins, because the value waited for can only come
        // from the mounted screen popping itself.
        m_mount(std::move(args));
        const SharedFuture<std::optional<bool>> done = closed.future();
        co_return co_await done;
    }
    const i18n::Translations &texts() const override { return *m_app.texts().current(); }
    QCoro::Task<QList<MediaVersion>> resolveMediaVersions(MediaItem item, std::shared_ptr<MediaServerClient>) override
    {
        // An item without a version list gives an empty list here, not an error.
        co_return item.mediaVersions().value_or(QList<MediaVersion>());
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

// Common ground of both suites: the scripted show, the connected client and a record of the
// timeline reports. The constructor scripts the server before it connects, so each route the
// client may ask for is already answered. The screen itself, its clock and its app context come
// from the base fixture.
class PlexShowFixture : public VideoPlayerScreenFixture
{
protected:
    PlexShowFixture()
    {
        // The log is shared by the whole process, so lines left by an earlier test would let
        // awaitDeliveries() return too soon.
        MemoryLogOutput::clearLogs(); // the client's answered requests are counted in the log
        scriptServer();
        connectServer();
    }
    ~PlexShowFixture() override
    {
        // The screen goes first, while its server connection still works, and settle() lets its
        // closing work run. Only then is the manager shut down, before the members below, which
        // the handlers use, are destroyed.
        state.reset();
        settle();
        runTask(context->serverManager().shutdown());
        settle();
    }

    void scriptServer()
    {
        // Read once and captured by value in each handler. QByteArray shares its data, so the
        // three parts do not hold three copies, and the handlers stay valid after this function
        // returns.
        const QByteArray bytes = episodeBytes();
        const Json entries[] = {episodeEntry(1, "Pilot", 1101), episodeEntry(2, "Second", 1102),
                                episodeEntry(3, "Third", 1103)};
        for (const Json &entry : entries) {
            const QString key = QString::fromStdString(entry["ratingKey"].get<std::string>());
            server.json("GET", QStringLiteral("/library/metadata/") + key,
                        Json{{"MediaContainer", Json{{"Metadata", Json::array({entry})}}}});
        }
        for (const int part : {1101, 1102, 1103}) {
            // The parts have equal contents but separate paths, so a test can see from the
            // requested path which episode was opened.
            server.on("GET", QStringLiteral("/library/parts/%1/file.mkv").arg(part),
                      [bytes](const RecordedRequest &request) {
                          return ScriptedResponse::ranged(request, bytes, "video/x-matroska");
                      });
        }
        // The show's sequential queue from the first episode on; its last
        // entry is a listing that shares the first episode's file.
        server.json("POST", QStringLiteral("/playQueues"),
                    Json{{"MediaContainer",
                          Json{{"playQueueID", 9},
                               {"playQueueVersion", 1},
                               {"playQueueSelectedItemID", 501},
                               {"playQueueTotalCount", 4},
                               {"Metadata",
                                Json::array({episodeEntry(1, "Pilot", 1101, 501), episodeEntry(2, "Second", 1102, 502),
                                             episodeEntry(3, "Third", 1103, 503),
                                             episodeEntry(4, "Pilot (again)", 1101, 504)})}}}});
        // Reports are stored in order of arrival. The time is relative to `launchedAt`, which
        // stays 0 in the queue tests, so there it is the plain clock time. A missing or malformed
        // number is read as 0.
        server.on("POST", QStringLiteral("/:/timeline"), [this](const RecordedRequest &request) {
            timelines.push_back({clock.nowMs() - launchedAt, request.query.queryItemValue(QStringLiteral("ratingKey")),
                                 request.query.queryItemValue(QStringLiteral("state")),
                                 request.query.queryItemValue(QStringLiteral("time")).toLongLong(),
                                 request.query.queryItemValue(QStringLiteral("duration")).toLongLong()});
            return ScriptedResponse::json(FakePlexServer::envelope(Json::object()));
        });
        // Needs only a success status. The main road test reads the marked keys from the recorded
        // requests afterwards.
        server.on("GET", QStringLiteral("/:/scrobble"), ScriptedResponse::withStatus(200));
    }

    // The real Plex client for the loopback server, connected through the
    // context's server manager.
    void connectServer()
    {
        ServerClientFactories::Plex plex;
        // The search is replaced so that only the connection listed below is tried, while the
        // client is built by the real PlexClient::create.
        plex.connectionSearch = [](PlexConnectionSearchRequest request) {
            return std::make_shared<ListedConnectionSearch>(request.server.connections);
        };
        // The request is taken by value and so survives the suspension in the coroutine frame.
        // Captures do not: they live in the closure, which is why it is stored with the factories
        // and must last as long as a running call.
        plex.client = [this](PlexClientRequest request) -> QCoro::Task<std::shared_ptr<ManagedPlexClient>> {
            PlexConfig config;
            config.baseUrl = request.baseUrl;
            config.token = request.accessToken;
            config.clientIdentifier = QStringLiteral("device-road");
            config.version = QStringLiteral("1.0");
            config.platform = QStringLiteral("Linux");
            PlexClientOptions options{.serverId = request.serverId,
                                      .profileScopeId = request.profileScope,
                                      .serverName = request.serverName};
            options.seedTranscoderVideoSupport = false; // direct play, no capability probe
            PlexClientEnvironment environment{.cache = PlexApiCache::instance(context->apiCaches()),
                                              .locale = &context->localeSettings()};
            co_return co_await PlexClient::create(std::move(config), std::move(options), std::move(environment));
        };
        // Registration has to come before refreshTokensForProfile() below, which connects the
        // server by means of these factories.
        context->serverClientFactories().registerPlex(std::move(plex));
        PlexConnection connection;
        connection.protocol = QStringLiteral("http");
        connection.address = QStringLiteral("127.0.0.1");
        // Taken from the server's own URL, so that the separate address fields and `uri` describe
        // the same endpoint.
        connection.port = QUrl(server.baseUrl()).port();
        connection.uri = server.baseUrl();
        connection.local = true;
        PlexAccountConnection account{.id = QStringLiteral("plex.road"),
                                      .clientIdentifier = QStringLiteral("device-road")};
        account.servers = {PlexServer{.name = QStringLiteral("Road"),
                                      .clientIdentifier = kMachine,
                                      .accessToken = QStringLiteral("road-token"),
                                      .connections = {connection},
                                      .owned = true}};
        const QSet<QString> online =
                runTask(context->serverManager().refreshTokensForProfile(account, QStringLiteral("p1")));
        // A fatal assertion needs a void function, so it can stand here but not in the constructor
        // that calls this.
        ASSERT_TRUE(online.contains(kMachine));
    }

    std::shared_ptr<PlexClient> client() const
    {
        // The cast gives null when the manager has no client for the machine or has one of another
        // type. Callers use the result directly, so the server has to be connected first.
        return std::dynamic_pointer_cast<PlexClient>(context->serverManager().getPlexClient(kMachine));
    }

    // An empty `state` matches every report of the episode. The order of arrival is kept, so
    // first() on the result is the earliest report; it needs a non-empty list, which tests wait
    // for beforehand.
    QList<Timeline> reportsOf(const QString &ratingKey, const QString &state = {}) const
    {
        QList<Timeline> out;
        for (const Timeline &t : timelines)
            if (t.ratingKey == ratingKey && (state.isEmpty() || t.state == state))
                out << t;
        return out;
    }
    // Text for failure messages. A report of episode 101 sent 10 s after the launch with the
    // playhead at 9.8 s reads "@10000 101 playing 9800".
    QString timelineText() const
    {
        QStringList lines;
        for (const Timeline &t : timelines)
            lines << QStringLiteral("@%1 %2 %3 %4").arg(t.atMs).arg(t.ratingKey, t.state).arg(t.timeMs);
        return lines.join(u", ");
    }
    // The playhead in milliseconds. It needs a mounted screen that already has its player.
    qint64 position() const { return state->player()->currentPosition().count(); }
    // Waits with the clock held until the client has its answer to every
    // report the server got (a held answer times out once the clock moves).
    bool awaitDeliveries()
    {
        return waitUntil([&] {
            // The log is read again on every poll. With no reports yet the condition is 0 >= 0 and
            // holds at once, so a caller that needs a certain report has to wait for that report
            // first.
            const QList<LogEntry> entries = MemoryLogOutput::getLogs();
            const auto answered = std::count_if(entries.begin(), entries.end(), [](const LogEntry &e) {
                // Only timeline posts are counted. Metadata, queue and stream requests also reach
                // the server but have no entry in `timelines`.
                return e.message.startsWith(QStringLiteral("POST [endpoint]/:/timeline?"));
            });
            return answered >= timelines.size();
        });
    }

    FakePlexServer server{kMachine};
    PlaybackStateProvider queue;
    QList<Timeline> timelines;
    qint64 launchedAt = 0;
};

class VideoPlayerMainRoadTest : public PlexShowFixture
{
protected:
    // Members of this class, the libmpv harness among them, are destroyed before the base
    // destructor runs. Its own reset of the screen would come too late, so the reset is repeated
    // here; the second one then finds nothing left to do.
    ~VideoPlayerMainRoadTest() override
    {
        // The screen's player goes before the host it plays on.
        state.reset();
        settle();
    }

    VideoPlayerScreenEnvironment roadEnvironment()
    {
        // Starts from the fixture's environment and swaps in the real player channel, the
        // server-fed queue, a recorder of startup stages and a factory that keeps each player it
        // makes.
        VideoPlayerScreenEnvironment env = environment();
        env.messenger = harness.messengers.app();
        env.playbackState = &queue;
        env.startupStageEntered = [this](const QString &stage) { stages << stage; };
        env.createPlayer = [this]() -> std::shared_ptr<Player> {
            auto player = std::make_shared<CountingPlayer>(PlayerKind::video,
                                                           PlayerEnvironment{.messenger = harness.messengers.app(),
                                                                             .owners = &context->playerChannelOwners(),
                                                                             .uriPolicy = {},
                                                                             .subtitleFonts = nullptr});
            made.push_back(player);
            return player;
        };
        return env;
    }

    runner::test::PlayerHarness harness{[] {
        // Sound goes to a file sink rather than the null output, which the
        // host would keep trying to recover from while the episode plays.
        zorvan::runner::PlayerPluginOptions options = runner::test::PlayerHarness::nullOutputs();
        // Keeps libmpv from loading the user's configuration files, which could change how the
        // episode plays on a given machine.
        options.overrides.push_back({"config", "no"});
        options.overrides.push_back({"ao", "pcm"});
        options.overrides.push_back({"ao-pcm-file", "/dev/null"});
        return options;
    }()};
    QStringList stages;
    // Declared after the harness and therefore destroyed before it, so the references kept here do
    // not hold a player beyond the life of its host.
    std::vector<std::shared_ptr<CountingPlayer>> made;
    std::shared_ptr<RoadLaunchContext> launch;
};

// Two times run side by side. Reports and the countdown follow the test's clock, which moves only
// through advance(), while libmpv plays on its own during the waits. A reported playhead therefore
// need not match the clock time of its report.
TEST_F(VideoPlayerMainRoadTest, AnEpisodePlaysToItsEndRollsIntoTheNextAndBackLeaves)
{
    // Written before the launch, so that the screen asks for the file itself, whose path is
    // checked below.
    runTask(settings().write(SettingsService::defaultQualityPreset, TranscodeQualityPreset::original));
    const std::optional<MediaItem> ep1 = runTask(client()->fetchItem(QStringLiteral("101")));
    ASSERT_TRUE(ep1);
    // The position limits below assume this threshold: 0.9 of 40,000 ms is 36,000 ms.
    ASSERT_EQ(client()->watchedThreshold(), 0.9);
    std::vector<WatchPatchId> promoted;
    // The listener writes to `promoted` by reference. The subscription is declared after the
    // vector, so it is destroyed first.
    const NotifierSubscription promotions = context->watchPatchPromotionNotifier().listen(
            [&](const WatchPatchPromotion &p) { promoted.push_back(p.patchId); });

    // The launch: the stages in order, one claim, the stream asked for by ranges with the session header.
    launchedAt = clock.nowMs();
    auto launcher = std::make_shared<RoadLaunchContext>(*context, guards, [this](VideoPlayerRouteArgs args) {
        VideoPlayerScreenEnvironment env = roadEnvironment();
        env.pop = [this](bool result) {
            hooks.pops.push_back(result);
            // Lets pushPlayerRoute return, which in turn lets the launch finish. Without it
            // `launched->done` would never become true.
            launch->closed.setValue(std::optional<bool>(result));
        };
        mount(std::move(args), std::move(env));
    });
    // Stored before the launch starts, because the pop hook reaches the context through this
    // member.
    launch = launcher;
    const auto launched = std::make_shared<LaunchOutcome>();
    // Detached because the launch ends only when the route closes. Waiting for it here would block
    // on a pop that happens at the end of this same test.
    runDetached(awaitLaunch(navigateToVideoPlayer(launcher, *ep1), launched), QStringLiteral("launch"));
    ASSERT_TRUE(waitUntil([&] { return state != nullptr; }));
    VideoPlayerScreenState &s = *state;
    ASSERT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }, 15000));
    // Readiness alone does not show which face the screen ended up with, so the face is checked
    // too and the screen's error text is printed when it is another one.
    ASSERT_EQ(s.face(), VideoPlayerScreenState::Face::Player) << s.initializationError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return s.hasFirstFrame(); }, 15000));
    // The comparison is exact, so a stage that is missing, repeated or out of order fails it.
    EXPECT_EQ(stages,
              (QStringList{"starting", "loading settings", "syncing display mode", "claiming playback session",
                           "creating player", "configuring player", "wiring player streams", "starting playback",
                           "applying orientation", "initializing playback services"}));
    const QList<RecordedRequest> streamGets = server.requestsTo(QStringLiteral("/library/parts/1101/file.mkv"));
    ASSERT_FALSE(streamGets.isEmpty());
    EXPECT_FALSE(streamGets.first().header("X-Plex-Session-Identifier").isEmpty());
    // One ranged request is enough; the check does not demand the header on every request.
    EXPECT_TRUE(std::any_of(streamGets.begin(), streamGets.end(),
                            [](const RecordedRequest &r) { return !r.header("Range").isEmpty(); }));

    // "started", then progress every 10 s of the clock.
    ASSERT_TRUE(waitUntil([&] { return !reportsOf(QStringLiteral("101")).isEmpty(); }));
    EXPECT_EQ(reportsOf(QStringLiteral("101")).first().state, QStringLiteral("playing"));
    // The zero point for the ticks. Progress is measured from the first report, not from the
    // launch.
    const qint64 startedAt = reportsOf(QStringLiteral("101")).first().atMs;
    // The queue and the neighbours are in before the clock moves: requests
    // time out on this clock, so each tick's report is awaited with the clock held.
    ASSERT_TRUE(waitUntil([&] { return prompts().property("hasNextEpisode").toBool(); }));
    settle();
    // Each round checks both sides of a 10 s boundary. In round 1 there is still one report at 9.9
    // s and there are two at 10 s; in round 2 there are two at 19.9 s and three at 20 s. A report
    // that is early, late or doubled fails.
    for (int tick = 1; tick <= 2; ++tick) {
        ASSERT_TRUE(awaitDeliveries());
        advance(9'900);
        EXPECT_EQ(reportsOf(QStringLiteral("101")).size(), tick) << timelineText().toStdString();
        advance(100);
        EXPECT_TRUE(waitUntil([&] { return reportsOf(QStringLiteral("101")).size() == tick + 1; }))
                << timelineText().toStdString();
    }
    QList<qint64> tickTimes;
    for (const Timeline &t : reportsOf(QStringLiteral("101"), QStringLiteral("playing")))
        tickTimes << t.atMs - startedAt;
    EXPECT_EQ(tickTimes, (QList<qint64>{0, 10'000, 20'000})) << timelineText().toStdString();
    for (const Timeline &t : reportsOf(QStringLiteral("101")))
        EXPECT_LT(t.timeMs, 36'000); // every report so far under 90 %

    // A seek to 36.5 s, pause, play: the report past 90 % follows the delivered ones under it.
    runTask(s.player()->seek(std::chrono::milliseconds(36'500)));
    // Accepts a landing up to 100 ms short of the target. There is no upper limit, as playback
    // goes on while the test polls.
    ASSERT_TRUE(waitUntil([&] { return position() >= 36'400; }));
    // The pause itself causes a report, so the clock need not move to the next tick. At 36.5 of 40
    // s it stands at 91.25 %, just over the threshold.
    runTask(access().controlsTransport(TransportCommand::pause));
    ASSERT_TRUE(waitUntil([&] { return !reportsOf(QStringLiteral("101"), QStringLiteral("paused")).isEmpty(); }));
    const Timeline paused = reportsOf(QStringLiteral("101"), QStringLiteral("paused")).first();
    EXPECT_GE(paused.timeMs, 36'000);
    // The upper limit leaves one second for what is played between the seek and the pause.
    EXPECT_LT(paused.timeMs, 37'500);
    ASSERT_TRUE(waitUntil([&] { return promoted.size() == 1; })) << timelineText().toStdString();
    // The last 3.5 s or so are really played by libmpv, so the end of the file is reached by
    // itself and not simulated.
    runTask(access().controlsTransport(TransportCommand::play));

    // At the end: "stopped" at the duration, the prompt for the next episode counting down from 5.
    ASSERT_TRUE(waitUntil([&] { return prompts().showPlayNextDialog(); }, 15000)) << timelineText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !reportsOf(QStringLiteral("101"), QStringLiteral("stopped")).isEmpty(); }));
    const Timeline stopped = reportsOf(QStringLiteral("101"), QStringLiteral("stopped")).first();
    // The final report carries the full duration, not the last playhead seen, which could lie
    // slightly before it.
    EXPECT_EQ(stopped.timeMs, stopped.durationMs);
    EXPECT_NEAR(double(stopped.durationMs), double(kShowEpisodeDurationMs), 100.0); // the file's own length
    EXPECT_EQ(context->texts().current()->videoControls()->nextEpisode(), QStringLiteral("Next Episode"));
    EXPECT_TRUE(prompts().property("hasNextEpisode").toBool());
    EXPECT_EQ(prompts().property("nextEpisodeLine").toString().toStdString(), "S1 E2 · Second");
    // The countdown moves the clock by several seconds, so outstanding answers have to be in
    // before it starts.
    ASSERT_TRUE(awaitDeliveries());
    // The first value is read before the clock moves, the other four after one second each. That
    // leaves the prompt at 1, with the second episode not yet started.
    QList<int> shown{prompts().autoPlayCountdown()};
    for (int i = 0; i < 4; ++i) {
        advance(1000);
        shown << prompts().autoPlayCountdown();
    }
    EXPECT_EQ(shown, (QList<int>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(reportsOf(QStringLiteral("102")).isEmpty());

    // The played item was marked by the server from its reports: the watched
    // patch was promoted once and the hook ran once (it marked the listing
    // that shares the file), nothing marked the item itself.
    EXPECT_EQ(promoted.size(), 1u);
    QStringList scrobbled;
    for (const RecordedRequest &r : server.requestsTo(QStringLiteral("/:/scrobble")))
        scrobbled << r.query.queryItemValue(QStringLiteral("key"));
    // Rating key 104 is the queue's last entry, which uses part 1101 like the first episode.
    // Equality with a one-element list also rules out a mark on 101 or a second mark on 104.
    EXPECT_EQ(scrobbled, QStringList{QStringLiteral("104")});

    // The second episode starts on the same player: one player, two loadfiles.
    advance(1000);
    ASSERT_TRUE(
            waitUntil([&] { return !reportsOf(QStringLiteral("102"), QStringLiteral("playing")).isEmpty(); }, 15000))
            << timelineText().toStdString();
    EXPECT_EQ(s.currentMetadata().id(), QStringLiteral("102"));
    EXPECT_FALSE(prompts().showPlayNextDialog());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front()->opens, 2);
    // Counted over the whole test: the roll into the second episode keeps the session claimed at
    // the launch.
    EXPECT_EQ(stages.count(QStringLiteral("claiming playback session")), 1);
    EXPECT_FALSE(server.requestsTo(QStringLiteral("/library/parts/1102/file.mkv")).isEmpty());

    // Back: "stopped" at the position before the exit's pause.
    ASSERT_TRUE(waitUntil([&] { return position() > 1000; }, 10000));
    const qint64 before = position();
    runTask(access().back());
    ASSERT_TRUE(waitUntil([&] { return !reportsOf(QStringLiteral("102"), QStringLiteral("stopped")).isEmpty(); }));
    // The margin covers what is still played between reading the position and the exit's pause.
    EXPECT_NEAR(double(reportsOf(QStringLiteral("102"), QStringLiteral("stopped")).first().timeMs), double(before),
                250.0);
    EXPECT_EQ(hooks.pops, std::vector<bool>{true});
    EXPECT_TRUE(waitUntil([&] { return launched->done; })); // the launch ends with its route
}

// ---- the server's play queue ----------------------------------------------

class VideoPlayerPlexQueueTest : public PlexShowFixture
{
protected:
    // Plays episode `key` of the show on the recording player until its
    // first frame and its neighbours are known.
    VideoPlayerScreenState &playEpisode(const QString &key)
    {
        const std::optional<MediaItem> item = runTask(client()->fetchItem(key));
        EXPECT_TRUE(item);
        return playEpisode(*item);
    }
    // Mounts the screen directly, without a launch context, so the queue work is seen apart from
    // the launch. It expects a next episode to exist, so the last episode of a show would fail
    // here.
    VideoPlayerScreenState &playEpisode(const MediaItem &item)
    {
        runTask(settings().write(SettingsService::defaultQualityPreset, TranscodeQualityPreset::original));
        VideoPlayerScreenEnvironment env = environment();
        env.playbackState = &queue;
        VideoPlayerRouteArgs args{
                .metadata = item,
                .identity = VideoPlayerLaunchIdentity::make(item.globalKey(), 0, std::nullopt, std::nullopt, false)};
        VideoPlayerScreenState &s = mount(std::move(args), std::move(env));
        EXPECT_TRUE(waitUntil([&] { return s.playerInitialization().isReady() && s.playbackSession(); }));
        // The recording player decodes nothing and sends no signals by itself, so the restart that
        // stands for the first frame is sent by hand, once the session exists to receive it.
        lastPlayer()->playerStreams.playbackRestart.notify(PlayerSignal{});
        settle();
        EXPECT_TRUE(waitUntil([&] { return prompts().property("hasNextEpisode").toBool(); }));
        settle();
        return s;
    }
    // Has to be called before playEpisode(), which makes the screen ask for its queue. The
    // selected entry is fixed at 501, so a non-empty list should contain that id.
    void answerQueue(Json metadata)
    {
        Json container{{"playQueueID", 9}, {"playQueueVersion", 1}, {"playQueueSelectedItemID", 501}};
        // A null value leaves "Metadata" out entirely, which is not the same answer as an empty
        // array.
        if (!metadata.is_null())
            container["Metadata"] = std::move(metadata);
        server.json("POST", QStringLiteral("/playQueues"), Json{{"MediaContainer", container}});
    }
};

// The queue runs 501 (episode 1, part 1101), 502 (episode 4, part 1101), 503 (episode 2, part
// 1102). Taking the plain neighbour would offer 502, the same file again; skipping entries with
// the current part gives 503.
TEST_F(VideoPlayerPlexQueueTest, AnEpisodeQueuesItsShowFromItselfAndTheNextStepsOverItsOwnFile)
{
    // A second listing of the first episode's file sits between it and the second episode.
    answerQueue(Json::array({episodeEntry(1, "Pilot", 1101, 501), episodeEntry(4, "Pilot (again)", 1101, 502),
                             episodeEntry(2, "Second", 1102, 503)}));
    VideoPlayerScreenState &s = playEpisode(QStringLiteral("101"));
    const QList<RecordedRequest> made = server.requestsTo(QStringLiteral("/playQueues"));
    // Finding the neighbours must use the queue already made, so exactly one request is expected.
    ASSERT_EQ(made.size(), 1);
    const QUrlQuery &query = made.first().query;
    EXPECT_EQ(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), QStringLiteral("/library/metadata/101"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("continuous")), QStringLiteral("1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("shuffle")), QStringLiteral("0"));
    // The uri covers all episodes of show 7, the entry's grandparentRatingKey, while `key` above
    // picks the one to start from. Only the end of the uri is compared.
    EXPECT_TRUE(query.queryItemValue(QStringLiteral("uri"), QUrl::FullyDecoded)
                        .endsWith(QStringLiteral("/library/metadata/7/allLeaves")));
    // 9 is the id from answerQueue(), which shows that the server's queue was taken over.
    EXPECT_EQ(queue.playQueueId(), 9);
    EXPECT_EQ(prompts().property("nextEpisodeLine").toString().toStdString(), "S1 E2 · Second");
}

TEST_F(VideoPlayerPlexQueueTest, AnEpisodeOfTheActiveQueueKeepsItAndStepsThroughIt)
{
    answerQueue(Json::array({episodeEntry(1, "Pilot", 1101, 501), episodeEntry(2, "Second", 1102, 502),
                             episodeEntry(3, "Third", 1103, 503)}));
    const std::optional<PlayQueueResponse> made = runTask(client()->lists().createShowPlayQueue(
            QStringLiteral("2"), QStringLiteral("Shows"), QStringLiteral("7"), 0, QStringLiteral("101")));
    ASSERT_TRUE(made);
    queue.setPlaybackFromPlayQueue(*made, QStringLiteral("7"));
    // Drops the request that made the queue just now, so that the check below sees only what the
    // screen asks for.
    server.clearRequests();
    ASSERT_TRUE(made->items && made->items->size() == 3);
    // The item is taken from the queue and not fetched by key, because only queue entries carry a
    // playQueueItemID, here 502. The three-entry check above keeps at(1) in range.
    VideoPlayerScreenState &s = playEpisode(made->items->at(1)); // launched from the queue
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/playQueues")).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Using existing play queue (context: 7)")));
    EXPECT_EQ(prompts().property("nextEpisodeLine").toString().toStdString(), "S1 E3 · Third");
    ASSERT_TRUE(queue.currentQueueItem());
    // The queue was made with 501 selected. The launch moved its current entry to 502, which is
    // episode 102, and so the next one is the third.
    EXPECT_EQ(queue.currentQueueItem()->id(), QStringLiteral("102"));
}

TEST_F(VideoPlayerPlexQueueTest, WithoutAUsableQueueTheShowsEpisodesGiveTheNext)
{
    answerQueue(Json()); // a queue without entries
    // The show and its episodes are scripted because the local queue is built from them once the
    // server's queue proves empty.
    server.container(QStringLiteral("/library/metadata/7"),
                     Json{{"Metadata",
                           Json::array({Json{{"ratingKey", "7"},
                                             {"key", "/library/metadata/7/children"},
                                             {"type", "show"},
                                             {"title", "Road Show"}}})}});
    // `size` equals `totalSize`, so the listing is complete in one answer. The entries have no
    // queue item ids, as they do not come from a play queue.
    server.container(QStringLiteral("/library/metadata/7/grandchildren"),
                     Json{{"size", 3},
                          {"totalSize", 3},
                          {"Metadata",
                           Json::array({episodeEntry(1, "Pilot", 1101), episodeEntry(2, "Second", 1102),
                                        episodeEntry(3, "Third", 1103)})}});
    VideoPlayerScreenState &s = playEpisode(QStringLiteral("101"));
    EXPECT_TRUE(logged(QStringLiteral("Plex returned no usable sequential play queue; falling back to a local "
                                      "series queue")));
    EXPECT_EQ(queue.playQueueId(), -1); // the application's own queue of the show
    EXPECT_EQ(prompts().property("nextEpisodeLine").toString().toStdString(), "S1 E2 · Second");
}

} // namespace
} // namespace zorvan
