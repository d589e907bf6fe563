// The player screen's errors, prompts, episode moves, in-place reloads and
// source switches, over a scripted server client and a recording player.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/navigation/video_player_navigation.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/servers/server_connections.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "tests/support/fake_managed_clients.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::VideoPlayerScreenFixture;

// The length goes both into the items' metadata and, through at(), into the player, so
// at(kDurationMs) is the exact end. Positions written as kDurationMs minus something lie that far
// before it: minus 15000 is 25000.
constexpr qint64 kDurationMs = 40000;

// Builds an item of season 1 whose id, title and index follow from the number: 2 gives "ep2",
// "Episode 2" and index 2. The show matters to the tests with settings scoped by title, where two
// episodes share a value only if they belong to the same show.
MediaItem episode(int number, const QString &show = QStringLiteral("show"))
{
    const QString id = QStringLiteral("ep%1").arg(number);
    return MediaItem::create(MediaBackend::jellyfin, id, MediaKind::episode,
                             {.title = QStringLiteral("Episode %1").arg(number),
                              .grandparentId = show,
                              .durationMs = kDurationMs,
                              .serverId = QStringLiteral("S")})
            .copyWith({.parentIndex = 1, .index = number});
}

// ScriptedServer hands out this text as the video URL and the tests compare the player's opens
// with it, so both sides have to build it here. For "ep1" the path is /videos/ep1/stream.
QString streamOf(const QString &id)
{
    return QStringLiteral("http://127.0.0.1:9/videos/") + id + QStringLiteral("/stream");
}

// A server whose playback answers are scripted per item: two versions, a
// direct stream, or a failure of the playback initialisation.
class ScriptedServer : public test::FakeJellyfinClient
{
public:
    using FakeJellyfinClient::FakeJellyfinClient;

    // An id goes in before the scripted failure is thrown, so the count for an item includes its
    // failed attempts.
    QStringList initialized; // item ids, in order
    // An entry stays until a test removes it: every further request for that item fails with the
    // same reason, which the retry test counts on.
    QHash<QString, PlaybackFailureReason> failingInit;
    QList<MediaSubtitleTrack> subtitles; // the source's subtitle streams
    bool transcodes = false;
    // One entry per entry of initialized, in the same order. It keeps the whole request, so that a
    // test can see which version the screen asked for.
    std::vector<PlaybackInitializationOptions> options;

    // The options come by value and so live in the coroutine's own frame. A scripted failure
    // reaches the caller as an exception when it awaits the task.
    QCoro::Task<PlaybackInitializationResult> getPlaybackInitialization(PlaybackInitializationOptions o) override
    {
        initialized << o.item.id();
        options.push_back(o);
        if (failingInit.contains(o.item.id()))
            throw PlaybackException(QStringLiteral("server away"), failingInit.value(o.item.id()));
        PlaybackInitializationResult result;
        result.availableVersions = {MediaVersion{.id = QStringLiteral("v0"), .videoResolution = QStringLiteral("1080")},
                                    MediaVersion{.id = QStringLiteral("v1"), .videoResolution = QStringLiteral("720")}};
        // The requested index is echoed and also names the media source: index 1 gives "v1", the
        // id of the second version above. The two have to agree, or the result would describe a
        // version other than the one selected.
        result.selectedMediaIndex = o.selectedMediaIndex;
        result.videoUrl = streamOf(o.item.id());
        result.mediaInfo = MediaSourceInfo{.mediaSourceId = QStringLiteral("v%1").arg(o.selectedMediaIndex)};
        result.mediaInfo->subtitleTracks = subtitles;
        // For a direct stream both fields keep their defaults; only the transcoding script sets
        // them, and it does so together.
        if (transcodes) {
            result.isTranscoding = true;
            result.playMethod = QStringLiteral("Transcode");
        }
        co_return result;
    }
};

// Sets up a signed-in server for every test and wraps the fixture's screen in short steps. A test
// normally scripts the server, calls play(), moves the clock or the player by hand, and then reads
// what the player, the hooks and the notices have recorded.
class VideoPlayerFlowTest : public VideoPlayerScreenFixture
{
protected:
    VideoPlayerFlowTest()
    {
        ServerClientFactories::MediaBrowser jellyfin;
        // The factory keeps a pointer to the client it hands to the app, so a test scripts the
        // very object that answers the screen. Should it run again, server points to the new
        // client, and answers scripted on the earlier one do not carry over.
        jellyfin.client = [this](JellyfinConnection c,
                                 std::function<void()>) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
            server = std::make_shared<ScriptedServer>(std::move(c));
            co_return std::shared_ptr<ManagedJellyfinClient>(server);
        };
        context->serverClientFactories().registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));
        const JellyfinConnection user = test::jellyfinUser(QStringLiteral("S"), QStringLiteral("u"),
                                                           QStringLiteral("t"), {QStringLiteral("http://127.0.0.1:9")});
        // The factory has to be registered before this line, because adding the connection is what
        // calls for a client. The tests use server without a null check and rely on this step.
        EXPECT_TRUE(runTask(context->serverManager().addJellyfinConnection(user)));
    }

    VideoPlayerScreenEnvironment flowEnvironment()
    {
        VideoPlayerScreenEnvironment env = environment();
        // The notice returns at once, as if the user had pressed its button straight away, so the
        // screen goes on to whatever follows the dialog. The body text is dropped; a record holds
        // the title and the button, such as "File unavailable [Close]".
        env.showNotice = [this](QString title, QString, QString close) -> QCoro::Task<void> {
            notices << title + QStringLiteral(" [") + close + u']';
            co_return;
        };
        return env;
    }

    // Plays `item` until its first frame, with `next` and `previous` around it.
    VideoPlayerScreenState &play(const MediaItem &item, std::optional<MediaItem> next = {},
                                 std::optional<MediaItem> previous = {}, bool withFirstFrame = true)
    {
        VideoPlayerRouteArgs args{
                .metadata = item,
                .identity = VideoPlayerLaunchIdentity::make(item.globalKey(), 0, std::nullopt, std::nullopt, false)};
        VideoPlayerScreenState &s = mount(std::move(args), flowEnvironment());
        // Being ready is not enough: the tests reach for the session's state right after play(),
        // so the wait covers both.
        EXPECT_TRUE(waitUntil([&] { return s.playerInitialization().isReady() && s.playbackSession(); }));
        settle();
        if (withFirstFrame)
            firstFrame();
        // The neighbours are put in by hand once the item has started. A test that moves twice has
        // to set them again for the second move.
        access().setNeighbours(std::move(next), std::move(previous));
        return s;
    }
    // Follows the latest player. A test that supplies its own through makePlayer adds it to
    // players, as the lookup goes through the fixture's record of them.
    test::RecordingScreenPlayer &player() { return *lastPlayer(); }
    // The screen takes the player's playback restart signal as its first frame. Until it arrives
    // the item still counts as opening, which is the state the 503 tests need.
    void firstFrame()
    {
        player().playerStreams.playbackRestart.notify(PlayerSignal{});
        settle();
    }
    // Lists the opens in order, refused ones included, since FailingOpenPlayer records an open
    // before it throws. In-place moves and reloads therefore show up as further entries of one
    // list.
    QStringList opened() const
    {
        QStringList out;
        for (const Media &m : lastPlayer()->opens)
            out << m.uri;
        return out;
    }
    // Sets the duration along with the position, because the screen judges an end by how far the
    // position is from the duration.
    void at(qint64 ms)
    {
        player().setPosition(std::chrono::milliseconds(ms));
        player().setDuration(std::chrono::milliseconds(kDurationMs));
    }
    template <typename T>
    T await(QCoro::Task<T> task)
    {
        return runTask(std::move(task));
    }
    // Overload resolution prefers this plain function to the template for a task without a result,
    // so call sites can write await() for both kinds.
    void await(QCoro::Task<void> task) { runTask(std::move(task)); }

    std::shared_ptr<ScriptedServer> server;
    QStringList notices;
};

// ---- errors ---------------------------------------------------------------

TEST_F(VideoPlayerFlowTest, ErrorsLeadToTheirDialogsAndLeaveThePlayer)
{
    // The player's error text is the same in all cases. What tells them apart is either the log
    // line that came before the error or the cause attached to it, so each case fills in one of
    // the two.
    struct Case
    {
        const char *name;
        const char *logLine;
        std::optional<QString> cause;
        QString notice;
    };
    const Case cases[] = {
            {"server limit", "HTTP error 500 Internal", std::nullopt, QStringLiteral("Playback failed [Close]")},
            {"unreadable file", "HTTP error 404 Not Found", std::nullopt, QStringLiteral("File unavailable [Close]")},
            {"busy server", "", QStringLiteral("server-http-503"), QStringLiteral("Stream unavailable [Close]")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The records belong to the fixture and outlive a single screen. Without clearing them,
        // the second case would still see the notice and the pop of the first.
        notices.clear();
        hooks.pops.clear();
        play(episode(1));
        if (*c.logLine)
            access().playerLog({PlayerLogLevel::warn, QStringLiteral("ffmpeg"), QString::fromLatin1(c.logLine)});
        // The error has to come after the log line: the screen can only use an HTTP status it has
        // already seen when it chooses the notice.
        access().playerError({.message = QStringLiteral("Failed to open"), .cause = c.cause});
        settle();
        EXPECT_EQ(notices, QStringList{c.notice});
        EXPECT_TRUE(access().playbackStartFailed());
        EXPECT_EQ(hooks.pops, std::vector<bool>{true}); // Close leaves the player
        // Takes the screen down before the next case mounts a new one, and lets the work this
        // queues run out.
        state.reset();
        settle();
    }
}

TEST_F(VideoPlayerFlowTest, AStreamAnswering503WithoutAFirstFrameIsGivenUpAfter20s)
{
    // The last argument withholds the first frame, so the screen stays in its opening phase, where
    // the 503 deadline applies.
    play(episode(1), std::nullopt, std::nullopt, false);
    access().playerLog({PlayerLogLevel::warn, QStringLiteral("ffmpeg"), QStringLiteral("HTTP error 503")});
    advance(10000, 1000);
    access().playerLog({PlayerLogLevel::warn, QStringLiteral("ffmpeg"), QStringLiteral("HTTP error 503")});
    // The clock now stands at 10000 + 9900 = 19900 ms after the first 503, just short of the
    // limit. The next 200 ms carry it to 20100. Had the second 503 restarted the period, the
    // notice would come only at 30000.
    advance(9900, 100);
    EXPECT_TRUE(notices.isEmpty()); // a later 503 does not move the deadline
    advance(200, 100);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Stream unavailable [Close]")});
    EXPECT_TRUE(logged(QStringLiteral("Server kept answering the stream with HTTP 503 for 20s")));
    EXPECT_TRUE(player().calls.contains(QStringLiteral("pause")));
    EXPECT_EQ(hooks.pops, std::vector<bool>{true});
}

TEST_F(VideoPlayerFlowTest, AFirstFrameWithinThe503PeriodKeepsPlaying)
{
    play(episode(1), std::nullopt, std::nullopt, false);
    access().playerLog({PlayerLogLevel::warn, QStringLiteral("ffmpeg"), QStringLiteral("HTTP error 503")});
    advance(5000, 1000);
    firstFrame();
    // The first frame came at 5 s, so this runs to 25 s, well past the point where the deadline
    // would have struck.
    advance(20000, 1000);
    access().openPhase503Expired(); // a late expiry finds the first frame
    settle();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(hooks.pops.empty());
}

TEST_F(VideoPlayerFlowTest, AFatalErrorShowsTheLastLoggedErrorAndLeaves)
{
    play(episode(1));
    // The logged line wins over the text of the error that follows, and its outer spaces are
    // trimmed before it is shown.
    access().playerLog({PlayerLogLevel::error, QStringLiteral("demux"), QStringLiteral("  Broken container  ")});
    access().playerError({.message = QStringLiteral("generic failure")});
    settle();
    EXPECT_TRUE(hooks.messages.contains(QStringLiteral("error: Broken container")));
    // The player has forwarded the line to the log; the screen writes no second copy.
    EXPECT_FALSE(logged(QStringLiteral("Broken container")));
    EXPECT_EQ(hooks.pops, std::vector<bool>{true});
}

TEST_F(VideoPlayerFlowTest, ProgressReportsTheServerRefusesSkipTicks)
{
    play(episode(1));
    server->failures.insert(QStringLiteral("reportPlaybackProgress"),
                            std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::unknown,
                                                                             QStringLiteral("HTTP 503"), 503)));
    player().setPlaying(true);
    at(1000);
    // Drops the reports made while starting, so that the count below covers the ticks alone.
    server->calls.clear();
    // The pause grows with each refusal. Counted in ticks of 10 s: the first is refused and the
    // second skipped, the third is refused and the fourth and fifth skipped, which leaves at most
    // the sixth and seventh. That makes four reports at the most.
    advance(70000, 1000);
    EXPECT_TRUE(logged(QStringLiteral("skipping next 1 tick(s)")));
    EXPECT_TRUE(logged(QStringLiteral("skipping next 2 tick(s)")));
    EXPECT_LE(server->calls.count(QStringLiteral("reportPlaybackProgress")), 4); // 7 ticks, 3 of them skipped
}

// ---- prompts --------------------------------------------------------------

TEST_F(VideoPlayerFlowTest, TheEndOffersTheNextEpisodeAndCountsDownToIt)
{
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    at(kDurationMs);
    await(access().videoCompleted());
    EXPECT_TRUE(prompts().showPlayNextDialog());
    EXPECT_EQ(prompts().property("nextEpisodeLine").toString(), QStringLiteral("S1 E2 · Episode 2"));
    // The first value is read before the clock moves, so the list starts at the full 5. Four steps
    // of one second bring it to 1, and the fifth step, further down, starts the next episode.
    QList<int> shown{prompts().autoPlayCountdown()};
    for (int i = 0; i < 4; ++i) {
        advance(1000);
        shown << prompts().autoPlayCountdown();
    }
    EXPECT_EQ(shown, (QList<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(server->initialized.count(QStringLiteral("ep2")), 0);
    advance(1000);
    // The new metadata alone does not prove that the move is over; waiting for the loading flag as
    // well keeps the list of opens from being read too early.
    EXPECT_TRUE(waitUntil([&] { return s.currentMetadata().id() == u"ep2" && !access().isLoadingNext(); }));
    EXPECT_FALSE(prompts().showPlayNextDialog());
    EXPECT_EQ(opened(),
              (QStringList{streamOf(QStringLiteral("ep1")), streamOf(QStringLiteral("ep2"))})); // one player, two opens
    EXPECT_EQ(players.size(), 1u);
}

TEST_F(VideoPlayerFlowTest, WithAutoPlayOffThePromptWaits)
{
    runTask(settings().write(SettingsService::autoPlayNextEpisode, false));
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    at(kDurationMs);
    await(access().videoCompleted());
    EXPECT_TRUE(prompts().showPlayNextDialog());
    // A value of -1 stands for a prompt without a countdown, which waits for a key press.
    EXPECT_EQ(prompts().autoPlayCountdown(), -1);
    advance(10000, 500);
    EXPECT_TRUE(prompts().showPlayNextDialog());
    EXPECT_EQ(server->initialized.count(QStringLiteral("ep2")), 0);
    await(access().videoCompleted()); // a second end changes nothing
    QMetaObject::invokeMethod(&prompts(), "playNextCancelPressed");
    EXPECT_FALSE(prompts().showPlayNextDialog());
    // Cancelling closes the card but leaves the end marked as handled, so the same end cannot
    // bring the prompt back.
    EXPECT_TRUE(access().completionLatched());
}

TEST_F(VideoPlayerFlowTest, AnUnavailableNextServerRetriesWithCountdownTwiceThenWaits)
{
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    server->failingInit.insert(QStringLiteral("ep2"), PlaybackFailureReason::serverUnavailable);
    at(kDurationMs);
    await(access().videoCompleted());
    QList<int> prompts;
    // Each round lets a countdown of 5 s run out, which tries ep2 and fails. The first two
    // failures bring the prompt back with a new countdown of 5; the third brings it back with -1.
    // In the third round the prompt is thus manual and no fourth request follows.
    for (int round = 0; round < 3; ++round) {
        advance(5000);
        EXPECT_TRUE(waitUntil([&] { return !access().isLoadingNext(); }));
        settle();
        // A missing prompt is noted as 0, which differs from both a running countdown and the -1
        // of a manual prompt. The local list hides the fixture's prompts(), hence the way through
        // access().
        prompts << (access().prompts().showPlayNextDialog() ? access().prompts().autoPlayCountdown() : 0);
        EXPECT_EQ(s.currentMetadata().id(), QStringLiteral("ep1"));
    }
    EXPECT_EQ(prompts, (QList<int>{5, 5, -1}));
    EXPECT_EQ(server->initialized.count(QStringLiteral("ep2")), 3);
    advance(10000, 500);
    EXPECT_EQ(server->initialized.count(QStringLiteral("ep2")), 3); // the manual prompt waits
    EXPECT_EQ(access().lastFailureReason(), PlaybackFailureReason::serverUnavailable);
}

// A card's change tells QML of that card only; a change of the screen that
// leaves a card as it was tells it nothing.
TEST_F(VideoPlayerFlowTest, EachPromptCardNotifiesOnlyItsOwnChanges)
{
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    Q_EMIT s.sharedStateChanged(); // the neighbours the test set reach the card
    VideoPlayerPrompts &p = prompts();
    QSignalSpy playNext(&p, &VideoPlayerPrompts::playNextChanged);
    QSignalSpy nextEpisode(&p, &VideoPlayerPrompts::nextEpisodeChanged);
    QSignalSpy stillWatching(&p, &VideoPlayerPrompts::stillWatchingChanged);
    // Nothing has changed since the emission above, so all three counts have to stay at zero. The
    // spies were attached after that first one for this reason.
    Q_EMIT s.sharedStateChanged();
    EXPECT_EQ(playNext.count() + nextEpisode.count() + stillWatching.count(), 0);

    Q_EMIT context->sleepTimer().prompt();
    settle();
    ASSERT_TRUE(p.property("showStillWatchingPrompt").toBool());
    EXPECT_GE(stillWatching.count(), 1);
    // Showing the card may notify more than once, so only a lower bound was checked. From here the
    // count is exact: one tick takes the countdown from 30 to 29 and notifies once.
    int before = stillWatching.count();
    advance(1000, 1000);
    EXPECT_EQ(p.property("stillWatchingCountdown").toInt(), 29);
    EXPECT_EQ(stillWatching.count(), before + 1);
    ASSERT_TRUE(QMetaObject::invokeMethod(&p, "stillWatchingContinuePressed"));
    EXPECT_FALSE(p.property("showStillWatchingPrompt").toBool());
    EXPECT_EQ(playNext.count() + nextEpisode.count(), 0);

    at(kDurationMs);
    await(access().videoCompleted());
    ASSERT_TRUE(p.property("showPlayNextDialog").toBool());
    EXPECT_TRUE(p.property("hasNextEpisode").toBool());
    EXPECT_GE(playNext.count(), 1);
    before = playNext.count();
    const int stillWatchingBefore = stillWatching.count();
    // The same check for the other card: one second takes its countdown from 5 to 4 with one
    // notification, while the still-watching card stays silent.
    advance(1000);
    EXPECT_EQ(p.property("autoPlayCountdown").toInt(), 4);
    EXPECT_EQ(playNext.count(), before + 1);
    EXPECT_EQ(stillWatching.count(), stillWatchingBefore);
}

// A film that ends while a sheet of the player is open stays until the sheet
// closes: leaving at once would hand the keys meant for the sheet to the
// film's page, where a Return on Play starts it again from its beginning.
TEST_F(VideoPlayerFlowTest, AnEndUnderAnOpenSheetLeavesOnceTheSheetCloses)
{
    struct Case
    {
        const char *name;
        bool restartedFromTheSheet;
        std::vector<bool> pops;
    };
    const Case cases[] = {
            {"the sheet closes", false, {true}},
            {"a seek back from the sheet re-arms the end", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hooks.pops.clear();
        // The episode has no next one, so its end leads out of the player and not to a prompt.
        play(episode(1));
        hooks.sheetOpen = true;
        at(kDurationMs);
        await(access().videoCompleted());
        settle();
        EXPECT_TRUE(hooks.pops.empty());
        // Seeking back to 10000 ms and re-arming the latch cancels the exit that was waiting for
        // the sheet. Closing the sheet then has nothing left to do, and playback goes on.
        if (c.restartedFromTheSheet) {
            at(kDurationMs - 30000);
            access().rearmCompletionLatch();
        }
        hooks.sheetOpen = false;
        access().sheetsClosed();
        settle();
        EXPECT_EQ(hooks.pops, c.pops);
        access().sheetsClosed(); // a later close is no second exit
        settle();
        EXPECT_EQ(hooks.pops, c.pops);
        state.reset();
        settle();
    }
}

TEST_F(VideoPlayerFlowTest, ACreditsSkipWithAutoPlayOnMovesAtOnce)
{
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    at(kDurationMs - 30000);
    // The argument marks an end brought about by skipping the credits. The position is only 10000
    // of 40000 ms, and the move still goes ahead, without prompt or countdown.
    await(access().videoCompleted(true));
    EXPECT_TRUE(waitUntil([&] { return s.currentMetadata().id() == u"ep2" && !access().isLoadingNext(); }));
    EXPECT_FALSE(prompts().showPlayNextDialog());
}

TEST_F(VideoPlayerFlowTest, StillWatchingPausesAfter30TicksAndNeverCoversThePlayNextPrompt)
{
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    Q_EMIT context->sleepTimer().prompt();
    settle();
    ASSERT_TRUE(prompts().showStillWatchingPrompt());
    EXPECT_EQ(prompts().stillWatchingCountdown(), 30);
    // After 29 of the 30 ticks the card is still up and nothing has been paused; the one tick that
    // follows decides it.
    advance(29000, 1000);
    EXPECT_TRUE(prompts().showStillWatchingPrompt());
    EXPECT_FALSE(player().calls.contains(QStringLiteral("pause")));
    advance(1000, 1000);
    EXPECT_FALSE(prompts().showStillWatchingPrompt());
    EXPECT_TRUE(player().calls.contains(QStringLiteral("pause")));
    // The pause also changes what the screen regards as wanted, so that it counts as a real pause
    // and not as a passing state of the player.
    EXPECT_FALSE(access().playbackIntentPlaying());

    at(kDurationMs);
    await(access().videoCompleted());
    ASSERT_TRUE(prompts().showPlayNextDialog());
    // The sleep timer asks again while the play-next card is open. The request is dropped, since
    // two cards would compete for the same keys.
    Q_EMIT context->sleepTimer().prompt();
    settle();
    EXPECT_FALSE(prompts().showStillWatchingPrompt());
}

// ---- episodes and reloads -------------------------------------------------

TEST_F(VideoPlayerFlowTest, AMoveSendsOnlyTheScopedDelaysThatDiffer)
{
    runTask(settings().write(SettingsService::syncOffsetScope, PlayerSettingScope::title));
    const MediaItem other = episode(5, QStringLiteral("other-show"));
    // The offset is stored for the other show alone. Episode 1 has none, so nothing is sent for it
    // at the start. The stored 250 ms reach the player in seconds, as "0.25"; the subtitle delay
    // is the same for both items and so is not sent at all.
    runTask(ScopedPlayerPrefs::write(settings(), ScopedPlayerPrefs::audioSyncOffset, std::optional<MediaItem>(other),
                                     qint64(250)));
    VideoPlayerScreenState &s = play(episode(1), other);
    EXPECT_FALSE(player().property(QStringLiteral("audio-delay")));
    await(access().playNext());
    EXPECT_TRUE(waitUntil([&] { return player().property(QStringLiteral("audio-delay")).has_value(); }));
    EXPECT_EQ(s.currentMetadata().id(), QStringLiteral("ep5"));
    EXPECT_EQ(player().property(QStringLiteral("audio-delay")), QStringLiteral("0.25"));
    EXPECT_FALSE(player().property(QStringLiteral("sub-delay")));
}

TEST_F(VideoPlayerFlowTest, AMoveAppliesTheNextItemsShaderPresetOnlyWhenItDiffers)
{
    runTask(settings().write(SettingsService::shaderPresetScope, PlayerSettingScope::title));
    const MediaItem other = episode(5, QStringLiteral("other-show"));
    runTask(ScopedPlayerPrefs::write(settings(), ScopedPlayerPrefs::shaderPreset, std::optional<MediaItem>(other),
                                     QStringLiteral("nvscaler")));
    // Counts the service's log lines by their exact text, so a change of that wording has to be
    // made here too. Comparing with the count taken before play() keeps lines logged earlier from
    // disturbing the result.
    const auto applied = [] {
        const QList<LogEntry> entries = MemoryLogOutput::getLogs();
        return std::count_if(entries.begin(), entries.end(), [](const LogEntry &e) {
            return e.message == u"ShaderService: Applied NVScaler with 1 shaders";
        });
    };
    const auto before = applied();
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    settle();
    EXPECT_EQ(applied(), before); // the first item plays without a preset
    await(access().playNext()); // same show: the same preset, nothing applied
    EXPECT_TRUE(waitUntil([&] { return s.currentMetadata().id() == u"ep2"; }));
    settle();
    EXPECT_EQ(applied(), before);
    access().setNeighbours(other, std::nullopt);
    await(access().playNext());
    EXPECT_TRUE(waitUntil([&] { return s.currentMetadata().id() == u"ep5"; }));
    // The preset may be applied after the metadata has changed, so this needs a wait of its own.
    EXPECT_TRUE(waitUntil([&] { return applied() == before + 1; }));
}

TEST_F(VideoPlayerFlowTest, AMoveFailingAtResolutionKeepsTheItemPlayingAndReporting)
{
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    // The failure comes while the server is being asked, before the player gets a new stream. The
    // current item is still loaded, so one open is all there may be and no reopening is needed.
    server->failingInit.insert(QStringLiteral("ep2"), PlaybackFailureReason::unknown);
    at(12000);
    player().setPlaying(true);
    await(access().playNext());
    settle();
    EXPECT_EQ(s.currentMetadata().id(), QStringLiteral("ep1"));
    EXPECT_EQ(opened(), QStringList{streamOf(QStringLiteral("ep1"))});
    EXPECT_TRUE(player().calls.contains(QStringLiteral("play")));
    EXPECT_NE(access().progressTracker(), nullptr);
    EXPECT_FALSE(access().isLoadingNext());
    EXPECT_TRUE(hooks.messages.contains(QStringLiteral("error: Error: server away")));
    EXPECT_EQ(s.playbackTransition(), PlaybackTransition::idle);
}

// A player whose open of one stream fails, as a loadfile the player refuses.
class FailingOpenPlayer : public test::RecordingScreenPlayer
{
public:
    QString failingUri;
    // Opens of these streams fail this many more times.
    QHash<QString, int> failuresLeft;
    QCoro::Task<> open(Media media, OpenOptions options) override
    {
        // Whether to fail is settled before the media is moved into the base call, as its URI may
        // not be read afterwards.
        bool fails = media.uri == failingUri;
        if (failuresLeft.value(media.uri) > 0) {
            --failuresLeft[media.uri];
            fails = true;
        }
        // The base records the open first and the refusal follows. The attempt then appears in
        // opens, as with a player that has already dropped its old stream when the load fails.
        co_await RecordingScreenPlayer::open(std::move(media), options);
        if (fails)
            throw StateError(QStringLiteral("loadfile refused"));
    }
};

TEST_F(VideoPlayerFlowTest, AMoveFailingAfterItsLoadfileReopensTheItemWhereItWas)
{
    auto failing = std::make_shared<FailingOpenPlayer>();
    failing->failingUri = streamOf(QStringLiteral("ep2"));
    // Has to be in place before play(), which mounts the screen and has it make its player.
    makePlayer = [&]() -> std::shared_ptr<Player> {
        players.push_back(failing);
        return failing;
    };
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    at(21000);
    await(access().playNext());
    // By now the old stream is gone, so keeping the item means opening it again: ep1, the refused
    // ep2, then ep1 from 21000 ms.
    EXPECT_TRUE(waitUntil([&] { return opened().size() == 3 && s.playbackTransition() == PlaybackTransition::idle; }));
    settle();
    EXPECT_EQ(opened(),
              (QStringList{streamOf(QStringLiteral("ep1")), streamOf(QStringLiteral("ep2")),
                           streamOf(QStringLiteral("ep1"))}));
    ASSERT_TRUE(failing->opens.back().start);
    EXPECT_EQ(failing->opens.back().start->count(), 21000);
    EXPECT_EQ(s.currentMetadata().id(), QStringLiteral("ep1"));
    EXPECT_FALSE(access().streamRecoveryParked());
    EXPECT_NE(access().progressTracker(), nullptr);
}

TEST_F(VideoPlayerFlowTest, AFailedRestoreParksAndPlayRetriesWhereTheItemWas)
{
    auto failing = std::make_shared<FailingOpenPlayer>();
    failing->failingUri = streamOf(QStringLiteral("ep2"));
    makePlayer = [&]() -> std::shared_ptr<Player> {
        players.push_back(failing);
        return failing;
    };
    VideoPlayerScreenState &s = play(episode(1), episode(2));
    // Inserted after play(), so the first open of ep1 succeeds and the single failure is spent on
    // the restore.
    failing->failuresLeft.insert(streamOf(QStringLiteral("ep1")), 1); // the restore fails once
    player().setPlaying(true);
    at(21000);
    await(access().playNext());
    EXPECT_TRUE(waitUntil([&] { return access().streamRecoveryParked(); }));
    settle();
    EXPECT_EQ(opened().size(), 3); // ep1, ep2, the failed restore of ep1; no restore of the restore
    EXPECT_TRUE(
            hooks.messages.contains(QStringLiteral("error: The stream was interrupted. Press play or seek to retry.")));
    at(900); // the player last held the item that failed
    // Pressing play retries the parked item. The start has to be the 21000 ms remembered from
    // before the move; reading the player would give 900, a position that belongs to another item.
    await(access().controlsTransport(TransportCommand::play));
    EXPECT_TRUE(waitUntil([&] { return opened().size() == 4 && s.playbackTransition() == PlaybackTransition::idle; }));
    EXPECT_EQ(opened().last(), streamOf(QStringLiteral("ep1")));
    ASSERT_TRUE(failing->opens.back().start);
    EXPECT_EQ(failing->opens.back().start->count(), 21000);
    EXPECT_FALSE(access().streamRecoveryParked());
    EXPECT_EQ(s.currentMetadata().id(), QStringLiteral("ep1"));
}

TEST_F(VideoPlayerFlowTest, PreviousEarlyPlaysThePreviousItemLateRestarts)
{
    VideoPlayerScreenState &s = play(episode(2), std::nullopt, episode(1));
    // At 5000 ms the command seeks to the start of the same item, although a previous one exists.
    // At 2000 ms, further down, it moves to that previous one.
    at(5000);
    await(access().restartOrPlayPrevious());
    EXPECT_TRUE(player().calls.contains(QStringLiteral("seek 0")));
    EXPECT_EQ(s.currentMetadata().id(), QStringLiteral("ep2"));

    at(2000);
    await(access().restartOrPlayPrevious());
    EXPECT_TRUE(waitUntil(
            [&] { return s.currentMetadata().id() == u"ep1" && s.playbackTransition() == PlaybackTransition::idle; }));
    EXPECT_EQ(opened().last(), streamOf(QStringLiteral("ep1")));
}

TEST_F(VideoPlayerFlowTest, ThreeSpuriousEndsGiveTwoReloadsThenTheInterruptedMessage)
{
    VideoPlayerScreenState &s = play(episode(1));
    for (int end = 0; end < 3; ++end) {
        // The player reports the end at 25000 of 40000 ms, too far from the real end to be
        // believed. The first two such ends each reload the item; the third parks it with a
        // message, so a broken stream cannot reload for ever.
        at(kDurationMs - 15000);
        player().playerStreams.completed.notify(true);
        settle();
        // A reload has to be finished before the next end is sent, or that end would fall into a
        // running transition.
        EXPECT_TRUE(waitUntil([&] { return s.playbackTransition() == PlaybackTransition::idle; }));
        settle();
    }
    EXPECT_EQ(opened().size(), 3); // the first open and two reloads
    EXPECT_TRUE(access().streamRecoveryParked());
    EXPECT_TRUE(
            hooks.messages.contains(QStringLiteral("error: The stream was interrupted. Press play or seek to retry.")));
}

// ---- source switch --------------------------------------------------------

TEST_F(VideoPlayerFlowTest, AVersionSwitchSavesThePreferenceAndReopensAtThePosition)
{
    VideoPlayerScreenState &s = play(episode(1));
    at(17300);
    const PlaybackSourceChangeOutcome outcome = await(access().switchSource({.newMediaIndex = 1}));
    EXPECT_EQ(outcome, PlaybackSourceChangeOutcome::applied);
    ASSERT_EQ(opened().size(), 2);
    ASSERT_TRUE(lastPlayer()->opens.back().start);
    // The reopening may start up to a second away from the 17300 ms at which the switch was asked
    // for.
    EXPECT_NEAR(double(lastPlayer()->opens.back().start->count()), 17300.0, 1000.0);
    EXPECT_EQ(server->options.back().selectedMediaIndex, 1);
    const std::optional<MediaVersionPreference> saved = savedMediaVersionPreferenceFor(settings(), s.currentMetadata());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->idx, 1);
    EXPECT_EQ(s.playbackTransition(), PlaybackTransition::idle);
}

TEST_F(VideoPlayerFlowTest, ASubtitleSwitchStaysOnThePlayerUnlessATranscodeMustCarryIt)
{
    struct Case
    {
        const char *name;
        bool transcodes;
        // Picks name a subtitle by the server's stream id. Stream 32 is French, which the player
        // lists as track "2", so on direct play the screen has to match the two lists; "off" has
        // to clear the secondary track as well.
        PlaybackSourceSubtitleChoice pick;
        std::optional<QStringList> selected; // what the player was asked to show; none: not looked at
        int opens;
    };
    const Case cases[] = {
            {"direct play, the other embedded stream", false, {false, 32}, QStringList{QStringLiteral("sub 2")}, 1},
            {"direct play, off", false, PlaybackSourceSubtitleChoice::offChoice(),
             QStringList{QStringLiteral("secondary no"), QStringLiteral("sub no")}, 1},
            {"transcode: the stream is burned in", true, {false, 32}, std::nullopt, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->subtitles = {MediaSubtitleTrack{.id = 31,
                                                .codec = QStringLiteral("srt"),
                                                .language = QStringLiteral("English"),
                                                .languageCode = QStringLiteral("eng")},
                             MediaSubtitleTrack{.id = 32,
                                                .codec = QStringLiteral("srt"),
                                                .language = QStringLiteral("French"),
                                                .languageCode = QStringLiteral("fre")}};
        // Scripted before play(), because the screen learns about tracks and transcoding from the
        // answer that starts the item.
        server->transcodes = c.transcodes;
        play(episode(1));
        player().playerState.tracks.subtitle = {SubtitleTrack{.id = QStringLiteral("1"),
                                                              .language = QStringLiteral("eng"),
                                                              .codec = QStringLiteral("subrip"),
                                                              .isContainer = true},
                                                SubtitleTrack{.id = QStringLiteral("2"),
                                                              .language = QStringLiteral("fre"),
                                                              .codec = QStringLiteral("subrip"),
                                                              .isContainer = true}};
        const int opensBefore = int(opened().size());
        // Removes the track selections made at the start, so that the filter below finds only
        // those of the switch.
        player().calls.clear();
        EXPECT_EQ(await(access().switchSource({.newSubtitleChoice = c.pick})), PlaybackSourceChangeOutcome::applied);
        const QStringList selected = player().calls.filter(QRegularExpression(QStringLiteral("^(sub|secondary) ")));
        if (c.selected)
            EXPECT_EQ(selected, *c.selected);
        // Counts the open that was already there: 1 means that the switch reopened nothing, 2 that
        // it opened the stream once more, as a burned-in subtitle needs a new stream.
        EXPECT_EQ(int(opened().size()) - opensBefore + 1, c.opens);
        state.reset();
        settle();
    }
}

TEST_F(VideoPlayerFlowTest, ASecondSwitchWhileOneRunsIsBusyAndNothingChangedIsUnchanged)
{
    play(episode(1));
    // Holding the transition by hand stands for a reload in progress, without having to time a
    // real one.
    auto lease = access().tryAcquire(PlaybackTransition::reloadingMedia);
    EXPECT_EQ(await(access().switchSource({.newMediaIndex = 1})), PlaybackSourceChangeOutcome::busy);
    // The lease has to be given back first, or the next switch would be busy too. Version 0 is the
    // one already playing, so asking for it opens nothing.
    access().release(lease);
    EXPECT_EQ(await(access().switchSource({.newMediaIndex = 0})), PlaybackSourceChangeOutcome::unchanged);
    EXPECT_EQ(opened().size(), 1);
}

} // namespace
} // namespace zorvan
