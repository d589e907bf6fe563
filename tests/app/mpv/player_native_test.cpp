/*
 * Runs real player objects against two recorded runners, one for video and one for audio, joined
 * by an in-memory messenger pair. A test starts an operation with run(), which waits for its end,
 * or with start(), which lets it hang on a held answer; pump() moves messages across and advance()
 * moves the manual clock. Results are read from three places: the calls the runner logged, the
 * player's state, and its streams. The last tests check the value helpers, such as the node
 * decoder and number text, without a player.
 */
#include "app/mpv/mpv_node_decoder.h"
#include "app/mpv/player_errors.h"
#include "app/mpv/player_input.h"
#include "app/mpv/player_native.h"
#include "app/mpv/subtitle_font_loader.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/mpv/fake_player_runner.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using test::FakePlayerRunner;
using test::loggedContainingCount;
using namespace std::chrono_literals;

// Where an operation started by a test stands.
struct OperationState
{
    // Set last by runTracked, so whoever sees it true may read error.
    bool done = false;
    std::exception_ptr error;
};

// The outcome is held by shared pointer in the coroutine's own frame, so a test may ignore what
// start() returns while the operation goes on.
QCoro::Task<> runTracked(QCoro::Task<> task, std::shared_ptr<OperationState> outcome)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Nothing awaits the tracked task, so an exception has to be kept here for run() or the
        // test to look at.
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

class PlayerTest : public ::testing::Test
{
protected:
    // The log store is shared by the tests of the process; without this, counts of logged lines
    // would include earlier tests.
    PlayerTest() { MemoryLogOutput::clearLogs(); }
    ~PlayerTest() override
    {
        // Every operation ends before the fixture does: held answers are
        // given and every wait on the clock runs out.
        for (auto &p : players)
            start(p->dispose());
        // Lets the disposes reach the runner first, so that the ones it holds are in heldResults
        // when the loop below answers them. Entries already released are null there.
        pump();
        for (auto &[m, r] : video.heldResults)
            if (r)
                r->success();
        // Several rounds, as a wait may begin only after an earlier one has run out.
        for (int i = 0; i < 4; ++i)
            advance(kNativeOwnershipDisposeTimeoutMs);
    }

    PlayerEnvironment environment()
    {
        // Players made from this share one owners record, which is how a second player of a kind
        // learns that the first still has the channel. Local files are allowed from the downloads
        // folder alone.
        return PlayerEnvironment{.messenger = messengers.app(),
                                 .owners = &owners,
                                 .uriPolicy = {.allowedFolders = {downloads.path()}, .pickedFiles = {}}};
    }
    PlayerNative &newVideoPlayer()
    {
        // The vector holds pointers, so the returned reference stays good when more players are
        // added; it ends when the entry is popped.
        players.push_back(createVideoPlayer(environment()));
        return *players.back();
    }
    PlayerNative &newAudioPlayer()
    {
        players.push_back(createAudioPlayer(environment()));
        return *players.back();
    }

    std::shared_ptr<OperationState> start(QCoro::Task<> task)
    {
        auto outcome = std::make_shared<OperationState>();
        // The task is stored because dropping it could end the coroutine's life before the
        // operation is over.
        running.push_back(runTracked(std::move(task), outcome));
        return outcome;
    }
    void pump() { test::drainEvents(8); }
    // Runs an operation to its end; its failure is rethrown.
    void run(QCoro::Task<> task)
    {
        // A failed ASSERT leaves this function but not the calling test, and the operation stays
        // in running.
        auto outcome = start(std::move(task));
        ASSERT_TRUE(test::spinUntil([&] { return outcome->done; }, 5000));
        if (outcome->error)
            std::rethrow_exception(outcome->error);
    }
    void advance(qint64 ms)
    {
        // Moving the clock only makes timers due; the pump lets the operations waiting on them go
        // on.
        clock.advance(ms);
        pump();
    }
    // One property read run to its end.
    std::optional<QString> readProperty(PlayerNative &player, const QString &name)
    {
        std::optional<QString> text;
        // The coroutine writes through a reference to this frame's text, which is sound because
        // run() waits for the end.
        run(readPropertyInto(player, name, text));
        return text;
    }
    // The name is taken by value, so it lives in the coroutine's frame; text is a reference and
    // has to outlive the read.
    static QCoro::Task<> readPropertyInto(PlayerNative &player, QString name, std::optional<QString> &text)
    {
        text = co_await player.getProperty(std::move(name));
    }
    // The runner answers getProperty from `texts` (none for other names).
    void answerReadsFrom(FakePlayerRunner &runner, std::shared_ptr<std::map<QString, QString>> texts)
    {
        // The rule holds the shared map itself, so a test can change a text later and the next
        // answer shows it, without a new rule.
        runner.answers[QStringLiteral("getProperty")] = [texts](const engine::MethodCall &call) {
            const auto it = texts->find(call.arguments[u"name"].asString());
            return engine::MethodResponse::success(it == texts->end() ? Value() : Value(it->second));
        };
    }
    // The calls after initialisation (initialize and the observations).
    QStringList callsAfterInit(const FakePlayerRunner &runner) const
    {
        QStringList out;
        for (const QString &s : runner.summaries())
            if (s != u"initialize" && !s.startsWith(u"observe "))
                out.push_back(s);
        return out;
    }

    // Members are destroyed in reverse order, and the order here counts on that: the players go
    // first, then the operations still stored, then the owners record, the runners and the
    // messengers they talk through, and the clock last, after the scope that installed it.
    ManualClock clock;
    ScopedClock scoped{clock};
    QTemporaryDir downloads;
    engine::MessengerPair messengers;
    FakePlayerRunner video{messengers.platform(), QStringLiteral("com.quilby/mpv_player")};
    FakePlayerRunner audio{messengers.platform(), QStringLiteral("com.quilby/mpv_audio_player")};
    PlayerChannelOwners owners;
    std::vector<QCoro::Task<>> running;
    std::vector<std::unique_ptr<PlayerNative>> players;
};

TEST_F(PlayerTest, InitialisesOnceWithTheKindsArgumentsAndObservations)
{
    // Creating the player sends nothing yet: the first operation initialises it, and the second
    // must find that done.
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    run(player.pause());
    ASSERT_EQ(video.count(QStringLiteral("initialize")), 1);
    // The video kind passes arguments to initialize; the audio kind, further down, passes none.
    EXPECT_TRUE(video.calls.front().arguments[u"hardwareDecoding"].toBool());
    const QStringList s = video.summaries();
    // Entry 0 is initialize, so the observation with id n stands at n + 1: id 10 at 11, id 14 at
    // 15.
    EXPECT_EQ(s[1], u"observe time-pos#0");
    EXPECT_EQ(s[11], u"observe track-list#10");
    EXPECT_EQ(s[15], u"observe audio-device#14");
    EXPECT_EQ(callsAfterInit(video), (QStringList{"set pause=no", "set pause=yes"}));

    PlayerNative &music = newAudioPlayer();
    run(music.play());
    EXPECT_TRUE(audio.calls.front().arguments.isNull());
    // The audio player has one observation more, playlist-pos with id 15, and then writes
    // gapless-audio before the write that play asked for.
    EXPECT_EQ(audio.summaries()[16], u"observe playlist-pos#15");
    EXPECT_EQ(audio.summaries()[17], u"set gapless-audio=weak");
}

TEST_F(PlayerTest, AFailedInitialisationIsReportedAndRetriedWithNewIds)
{
    // Three attempts: the runner answers false, then it refuses one observation, then it accepts.
    // The first two end with different exception types, but both are also published on the error
    // stream.
    PlayerNative &player = newVideoPlayer();
    std::vector<PlayerError> errors;
    auto sub = player.streams().error.listen([&](const PlayerError &e) { errors.push_back(e); });
    video.answers[QStringLiteral("initialize")] = [](const engine::MethodCall &) {
        return engine::MethodResponse::success(Value(false));
    };
    EXPECT_THROW(run(player.play()), PlayerException);
    video.answers.erase(QStringLiteral("initialize"));
    // The initialize call now succeeds, and the failure comes part way through the observations,
    // at volume.
    video.answers[QStringLiteral("observeProperty")] = [](const engine::MethodCall &call) {
        return call.arguments[u"name"].asString() == u"volume"
                ? engine::MethodResponse::failure(QStringLiteral("INVALID_ARGS"), QStringLiteral("refused"))
                : engine::MethodResponse::success();
    };
    EXPECT_THROW(run(player.play()), PlayerChannelError);
    // The stream's listeners are reached through the event loop, so the errors are counted after a
    // pump.
    pump();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message, u"Initialization failed: Failed to initialize player");
    EXPECT_EQ(errors[1].message, u"Initialization failed: refused");
    // play() was asked for twice, yet its write must not go out to a player that is not set up.
    EXPECT_EQ(video.count(QStringLiteral("setProperty")), 0);

    // The next attempt takes new ids; the first attempt's stay registered.
    video.answers.erase(QStringLiteral("observeProperty"));
    run(player.play());
    EXPECT_EQ(video.count(QStringLiteral("initialize")), 3);
    // The refused observation had id 6, so the second attempt used up 0 to 6 and the third starts
    // with time-pos at 7. Had the ids been used again, a late notice for an old registration could
    // be read as a new one.
    EXPECT_TRUE(video.summaries().contains(QStringLiteral("observe volume#6")));
    EXPECT_TRUE(video.summaries().contains(QStringLiteral("observe time-pos#7")));
    EXPECT_EQ(callsAfterInit(video), QStringList{"set pause=no"});
}

// The request headers go with the load as options of that file alone (a ','
// inside a header escaped), after the sidecar subtitles.
TEST_F(PlayerTest, OpenSendsDefaultsAndLoadWithItsHeadersInOrder)
{
    PlayerNative &player = newVideoPlayer();
    // The Accept value holds a comma, the character that separates headers in the option, so it
    // shows the escaping.
    const Media media{.uri = QStringLiteral("https://server.test/v.mkv"),
                      .headers = HttpHeaders{{QStringLiteral("X-Plex-Token"), QStringLiteral("abc")},
                                             {QStringLiteral("Accept"), QStringLiteral("text/html, */*")}},
                      .start = 90s};
    const QString sidecar = downloads.filePath(QStringLiteral("a;b.srt"));
    // Two tracks name the same file and the third has no address, so a single sidecar entry is
    // expected.
    const QList<SubtitleTrack> subs{{.id = QStringLiteral("external:1"), .uri = sidecar},
                                    {.id = QStringLiteral("external:2"), .uri = sidecar},
                                    {.id = QStringLiteral("external:3")}};
    // One entry for both tracks, ";" escaped, its length in UTF-8 bytes.
    const QString escaped = QString(sidecar).replace(QStringLiteral(";"), QStringLiteral("\\;"));
    const QString headers = QStringLiteral("X-Plex-Token: abc,Accept: text/html\\, */*");
    // In "%%1%%2" the outer percent signs stay and the placeholders are filled, so 30 and a path p
    // give %30%p. The last option is joined on after the arg calls because its own %2% would be
    // taken for a placeholder.
    const QString load = QStringLiteral("command loadfile https://server.test/v.mkv replace -1 sub-files=%%1%%2,"
                                        "http-header-fields=%%3%%4,")
                                 .arg(escaped.toUtf8().size())
                                 .arg(escaped)
                                 .arg(headers.toUtf8().size())
                                 .arg(headers)
            + QStringLiteral("demuxer-lavf-hacks=%2%no");
    run(player.open(media,
                    {.externalSubtitles = subs,
                     .fileOptions = {{QStringLiteral("demuxer-lavf-hacks"), QStringLiteral("no")}}}));
    // The order matters: start and the two subtitle choices are set before the load so that they
    // hold for the new file, and pause=no comes after it. The start of 90 s is written in seconds,
    // as 90.0.
    EXPECT_EQ(callsAfterInit(video),
              (QStringList{
                      "setVisible",
                      "set start=90.0",
                      "set sid=no",
                      "set secondary-sid=no",
                      load,
                      "set pause=no",
              }));
    // Without headers, subtitles or options of its own a file is loaded bare.
    video.calls.clear();
    run(player.open({.uri = QStringLiteral("https://server.test/w.mkv")}));
    // The match is on the whole text, so an index word or an empty option list after replace would
    // fail it.
    EXPECT_TRUE(video.summaries().contains(u"command loadfile https://server.test/w.mkv replace"));
}

// How start and play turn into writes. A start of 800 ms is treated like none at all, while 5250
// ms becomes 5.25. With play off, pause=yes goes out before the load, so that the file does not
// begin to play; with play on, pause=no follows the load.
TEST_F(PlayerTest, OpenStartAndPlayTable)
{
    struct Case
    {
        std::optional<PlayerDuration> start;
        bool play;
        QStringList expected;
    };
    const Case cases[] = {
            {800ms, true, {"set start=none", "set sid=no", "set secondary-sid=no", "load", "set pause=no"}},
            {5250ms, false, {"set start=5.25", "set pause=yes", "set sid=no", "set secondary-sid=no", "load"}},
            {std::nullopt, true, {"set start=none", "set sid=no", "set secondary-sid=no", "load", "set pause=no"}},
    };
    for (const Case &c : cases) {
        PlayerNative &player = newAudioPlayer();
        // The player has sent nothing yet, so this removes just the calls of the case before.
        audio.calls.clear();
        run(player.open({.uri = QStringLiteral("http://127.0.0.1:1/a.flac"), .start = c.start}, {.play = c.play}));
        QStringList got;
        for (const QString &s : callsAfterInit(audio)) {
            // The load is cut down to one word because its address and options are not the subject
            // here, and the writes that do not depend on start or play are left out.
            if (s.startsWith(u"command loadfile"))
                got.push_back(QStringLiteral("load"));
            else if (!s.startsWith(u"command change-list") && s != u"set gapless-audio=weak")
                got.push_back(s);
        }
        EXPECT_EQ(got, c.expected);
        // The next case makes a player for the same channel, which would have to wait if this one
        // still owned it.
        run(player.dispose());
    }
}

// The next entry of gapless play goes to libmpv with its own start and header
// list (an empty one quoted as "%0%"). Once libmpv has moved into it, only a
// new next entry adopts it as the current track; stop and open take it back
// without a track change.
TEST_F(PlayerTest, GaplessNextEntryIsAdoptedOnlyByANewNextEntry)
{
    struct Case
    {
        const char *disarmedBy;
        QStringList transitions;
    };
    // The second column is also the expectation for the removal further down: an adopted entry
    // means the finished one is taken off the list.
    const Case cases[] = {{"setNext", {"http://127.0.0.1:1/b.flac"}}, {"stop", {}}, {"open", {}}};
    const QString next = QStringLiteral("http://127.0.0.1:1/b.flac");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disarmedBy);
        // The rule set later in the loop would otherwise still answer "1" while the next case's
        // player opens its first file.
        audio.answers.erase(QStringLiteral("getProperty"));
        PlayerNative &player = newAudioPlayer();
        run(player.open({.uri = QStringLiteral("http://127.0.0.1:1/a.flac")}, {.play = false}));
        audio.calls.clear();
        run(player.setNext(Media{.uri = next}));
        // Prefetching is switched on before the entry is appended. Both options are sent with the
        // entry although they are empty or none, so it does not take over the values of the
        // current file.
        EXPECT_EQ(audio.summaries(),
                  (QStringList{"set prefetch-playlist=yes",
                               "command loadfile " + next + " append -1 start=%4%none,http-header-fields=%0%"}));

        // libmpv already plays the armed entry.
        audio.answers[QStringLiteral("getProperty")] = [](const engine::MethodCall &) {
            // The same answer is given for whichever property is read; as a playlist position, 1
            // is the entry appended second, so the player learns that libmpv has moved on.
            return engine::MethodResponse::success(Value(QStringLiteral("1")));
        };
        QStringList transitions;
        auto heard = player.streams().trackTransition.listen([&](const QString &uri) { transitions << uri; });
        // Cleared after arming, so that what is checked below was sent by the disarming operation
        // alone.
        audio.calls.clear();
        const QString by = QString::fromLatin1(c.disarmedBy);
        if (by == u"setNext")
            run(player.setNext(Media{.uri = QStringLiteral("http://127.0.0.1:1/c.flac")}));
        else if (by == u"stop")
            run(player.stop());
        else
            run(player.open({.uri = QStringLiteral("http://127.0.0.1:1/d.flac")}, {.play = false}));
        pump();
        EXPECT_EQ(transitions, c.transitions);
        const QStringList sent = audio.summaries();
        // Adoption removes entry 0, the track that is over. Stop and open do not send that
        // removal.
        EXPECT_EQ(sent.contains(QStringLiteral("command playlist-remove 0")), !c.transitions.isEmpty())
                << sent.join(QStringLiteral(" | ")).toStdString();
        // Entry 1 is the one playing by now, so removing it would cut off the sound.
        EXPECT_FALSE(sent.contains(QStringLiteral("command playlist-remove 1")));
        run(player.dispose());
    }
}

TEST_F(PlayerTest, RefusedInputReachesNothing)
{
    // A second folder that exists but is not allowed, so the refusal is about where the file is.
    QTemporaryDir elsewhere;
    const QString inside = downloads.filePath(QStringLiteral("film.mkv"));
    const QString outside = elsewhere.filePath(QStringLiteral("film.mkv"));
    // Besides foreign schemes the table holds a path that begins with the allowed folder but
    // leaves it through "..", streaming schemes without the live flag, a header value that would
    // start a second header line, and a header name with a space.
    const Media refused[] = {
            {.uri = QStringLiteral("lavfi://sine")},
            {.uri = QStringLiteral("av://v4l2:/dev/video0")},
            {.uri = QStringLiteral("edl://a.mkv")},
            {.uri = outside},
            {.uri = QStringLiteral("file://") + outside},
            {.uri = downloads.path() + QStringLiteral("/../x.mkv")},
            {.uri = QStringLiteral("rtsp://127.0.0.1/live")},
            {.uri = QStringLiteral("rtmps://127.0.0.1/app/live")},
            {.uri = QStringLiteral("https://h/x"),
             .headers = HttpHeaders{{QStringLiteral("X-A"), QStringLiteral("1\r\nHost: evil")}}},
            {.uri = QStringLiteral("https://h/x"),
             .headers = HttpHeaders{{QStringLiteral("Bad Name"), QStringLiteral("1")}}},
    };
    PlayerNative &player = newVideoPlayer();
    for (const Media &media : refused)
        EXPECT_THROW(run(player.open(media)), PlayerInputRefused) << media.uri.toStdString();
    // The film itself is allowed here; a single bad sidecar is enough to refuse the whole open.
    const QList<SubtitleTrack> sidecar{{.id = QStringLiteral("external:1"), .uri = QStringLiteral("memory://x")}};
    EXPECT_THROW(run(player.open({.uri = inside}, {.externalSubtitles = sidecar})), PlayerInputRefused);
    // Not even initialize was sent, so the input is checked before the player is set up.
    EXPECT_TRUE(video.calls.empty());

    run(player.open({.uri = inside}));
    // A live stream may also come over the streaming schemes.
    for (const char *live : {"rtsp://127.0.0.1/live", "rtmp://127.0.0.1/app/live", "rtmps://127.0.0.1/app/live",
                             "udp://127.0.0.1:1234", "rtp://127.0.0.1:5004"})
        EXPECT_NO_THROW(run(player.open({.uri = QString::fromLatin1(live)}, {.liveStream = true}))) << live;
    // The refusals left the player usable: the allowed opens that followed shared one
    // initialisation.
    EXPECT_EQ(video.count(QStringLiteral("initialize")), 1);
}

TEST_F(PlayerTest, PositionReportsArePublishedAtMostEvery250Ms)
{
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    std::vector<qint64> published;
    auto sub = player.streams().position.listen([&](PlayerDuration p) { published.push_back(p.count()); });
    advance(1000);
    // Published as it comes, and the 250 ms window starts here. The report 100 ms later is inside
    // it; the one after another 150 ms is exactly at its end and goes out.
    video.property(0, Value(1.0));
    pump();
    advance(100);
    video.property(0, Value(1.1));
    pump();
    EXPECT_EQ(published, (std::vector<qint64>{1000}));
    // The held-back report is not lost: currentPosition() has it at once, while state() and the
    // stream keep the last published value.
    EXPECT_EQ(player.currentPosition(), 1100ms);
    EXPECT_EQ(player.state().position, 1000ms);
    advance(150);
    video.property(0, Value(1.25));
    pump();
    EXPECT_EQ(published, (std::vector<qint64>{1000, 1250}));
}

// libmpv reports the position a file restarts from before its restart, and
// the next one only once it has played on: the restart publishes the one it
// has at once, inside the throttle's window too, and the throttle counts from
// the restart. Without a report since the open the restart has nothing to
// publish, and the first report after it is published as it comes.
TEST_F(PlayerTest, APlaybackRestartPublishesThePositionItRestartsFrom)
{
    PlayerNative &music = newAudioPlayer();
    run(music.open({.uri = QStringLiteral("http://127.0.0.1:1/a.flac")}));
    std::vector<qint64> published;
    auto sub = music.streams().position.listen([&](PlayerDuration p) { published.push_back(p.count()); });
    advance(1000);
    audio.property(0, Value(1.0));
    advance(50);
    // 50 ms after the first report, so it is kept but not published.
    audio.property(0, Value(1.05));
    pump();
    EXPECT_EQ(published, (std::vector<qint64>{1000}));
    // The event carries no position; the player publishes the 1050 ms it kept.
    audio.event(QStringLiteral("playback-restart"));
    pump();
    EXPECT_EQ(published, (std::vector<qint64>{1000, 1050}));
    // Now 250 ms after the first report but 200 ms after the restart. The report is held back,
    // which shows that the window was started anew by the restart.
    advance(200);
    audio.property(0, Value(1.25));
    pump();
    EXPECT_EQ(published, (std::vector<qint64>{1000, 1050}));
    // Now 250 ms after the restart, so 1300 goes out.
    advance(50);
    audio.property(0, Value(1.3));
    pump();
    EXPECT_EQ(published, (std::vector<qint64>{1000, 1050, 1300}));

    run(music.open({.uri = QStringLiteral("http://127.0.0.1:1/b.flac")}));
    // Cleared after the open, so that a position published by the open itself is not counted.
    published.clear();
    audio.event(QStringLiteral("playback-restart"));
    pump();
    EXPECT_TRUE(published.empty());
    // No time has passed on the clock, yet the report is published: a restart that had nothing to
    // publish must not start a window that swallows it.
    audio.property(0, Value(0.0));
    pump();
    EXPECT_EQ(published, (std::vector<qint64>{0}));
}

TEST_F(PlayerTest, EventsBecomeStateAndStreams)
{
    // Events are pushed in the order libmpv would send them, and the streams are compared as one
    // sequence, so a signal too many or out of turn shows up.
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    QStringList seen;
    std::vector<PlayerError> errors;
    std::vector<PlayerLog> logs;
    auto s1 = player.streams().fileLoadFailed.listen([&](PlayerSignal) { seen.push_back(QStringLiteral("failed")); });
    auto s2 = player.streams().completed.listen(
            [&](bool c) { seen.push_back(c ? QStringLiteral("completed") : QStringLiteral("cleared")); });
    auto s3 = player.streams().error.listen([&](const PlayerError &e) { errors.push_back(e); });
    auto s4 = player.streams().log.listen([&](const PlayerLog &l) { logs.push_back(l); });

    video.event(QStringLiteral("start-file"));
    video.property(2, Value(true)); // seekable
    // Reason 2 ends the file without a failure or a completion, but what was known of the file,
    // such as seekable, is reset.
    video.event(QStringLiteral("end-file"), ValueMap{{QStringLiteral("reason"), Value(2)}});
    pump();
    EXPECT_FALSE(player.state().seekable);
    EXPECT_TRUE(seen.empty());
    // The reason may come as a number or as a word: 4 gives the failure signal and an error with a
    // general message, "eof" gives completion.
    video.event(QStringLiteral("end-file"), ValueMap{{QStringLiteral("reason"), Value(4)}});
    video.event(QStringLiteral("end-file"), ValueMap{{QStringLiteral("reason"), Value(QStringLiteral("eof"))}});
    video.event(QStringLiteral("log-message"),
                ValueMap{{QStringLiteral("level"), Value(QStringLiteral("v"))},
                         {QStringLiteral("prefix"), Value(QStringLiteral("cplayer"))},
                         {QStringLiteral("text"), Value(QStringLiteral("hello \n"))}});
    // Without a level the line counts as info, and without a prefix it is still passed on.
    video.event(QStringLiteral("log-message"), ValueMap{{QStringLiteral("text"), Value(QStringLiteral("x"))}});
    video.property(99, Value(true)); // an id this player never registered
    // The id's place holds a name here, so the pair matches no observation. It and the unknown id
    // above change nothing and raise no error.
    video.push(Value(ValueList{Value(QStringLiteral("time-pos")), Value(1.0)}));
    pump();
    EXPECT_EQ(seen, (QStringList{"failed", "completed"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, u"Playback error");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].level, PlayerLogLevel::verbose);
    EXPECT_EQ(logs[1].level, PlayerLogLevel::info);
    // The text arrived as "hello " with a line break; the blanks at its end are gone in the
    // application's log.
    EXPECT_EQ(loggedContainingCount(QStringLiteral("[MPV:cplayer] hello")), 1);
    EXPECT_TRUE(player.state().completed);
}

// Probing hardware decoders fails loudly before libmpv falls back to another
// decoder; such lines are debug lines, real errors keep their level.
TEST(PlayerLogLevels, HardwareDecoderProbingIsNotAnError)
{
    struct Case
    {
        const char *level, *prefix, *text;
        PlayerLogLevel expected;
    };
    // Only error and warn are lowered, so the fatal and verbose lines from vaapi keep their level.
    // A prefix alone does not decide: ffmpeg appears both with a probing text, which becomes
    // debug, and with an HTTP failure, which stays an error.
    const Case cases[] = {
            {"error", "ffmpeg", "AVHWDeviceContext: Cannot load libcuda.so.1", PlayerLogLevel::debug},
            {"error", "vaapi", "libva: vaGetDriverNameByIndex() failed with unknown libva error",
             PlayerLogLevel::debug},
            {"warn", "vo/gpu/vaapi-egl", "Failed to open the display", PlayerLogLevel::debug},
            {"error", "ffmpeg/video", "h264: Failed setup for format vaapi: hwaccel initialisation returned error",
             PlayerLogLevel::debug},
            {"warn", "vd", "Could not create device.", PlayerLogLevel::debug},
            {"error", "stream", "Failed to open http://host/video.mkv", PlayerLogLevel::error},
            {"error", "ffmpeg", "http: HTTP error 404 Not Found", PlayerLogLevel::error},
            {"warn", "cplayer", "Invalid video timestamp", PlayerLogLevel::warn},
            {"fatal", "vaapi", "out of memory", PlayerLogLevel::fatal},
            {"v", "vaapi", "Trying to open a x11 VA display", PlayerLogLevel::verbose},
    };
    for (const Case &c : cases)
        EXPECT_EQ(playerLogLevelOf(QString::fromLatin1(c.level), QString::fromLatin1(c.prefix),
                                   QString::fromLatin1(c.text)),
                  c.expected)
                << c.prefix << ": " << c.text;
}

TEST_F(PlayerTest, TrackListsSelectionsAndPrimaryTrack)
{
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    int primary = 0;
    // Counts the signals, since the point is that there is one for a file however often its track
    // list is sent.
    auto sub = player.streams().primaryTrackReady.listen([&](PlayerSignal) { ++primary; });
    // Builds one track-list entry with the two common keys; the further ones differ from case to
    // case.
    const auto item = [](const char *type, Value id, std::initializer_list<ValueMap::Entry> more = {}) {
        ValueMap m{{QStringLiteral("type"), Value(QString::fromLatin1(type))}, {QStringLiteral("id"), id}};
        for (const auto &[k, v] : more)
            m.insert(k, v);
        return Value(m);
    };
    video.event(QStringLiteral("start-file"));
    // An external audio track and cover art are not the file's own sound or picture, so the signal
    // has to wait.
    video.property(10,
                   Value(ValueList{item("audio", Value(1), {{QStringLiteral("external"), Value(true)}}),
                                   item("video", Value(1), {{QStringLiteral("albumart"), Value(true)}})}));
    pump();
    EXPECT_EQ(primary, 0);
    // Ids come as numbers and as text and end up as text. The last entry has no type and is
    // dropped. Two entries are marked selected, and they become the current audio and subtitle
    // track.
    const Value full(ValueList{
            item("video", Value(1)),
            item("audio", Value(1),
                 {{QStringLiteral("lang"), Value(QStringLiteral("eng"))},
                  {QStringLiteral("codec"), Value(QStringLiteral("aac"))},
                  {QStringLiteral("demux-channel-count"), Value(6)},
                  {QStringLiteral("default"), Value(true)}}),
            item("audio", Value(QStringLiteral("2")), {{QStringLiteral("selected"), Value(true)}}),
            item("sub", Value(3), {{QStringLiteral("forced"), Value(true)}, {QStringLiteral("selected"), Value(true)}}),
            Value(ValueMap{{QStringLiteral("id"), Value(9)}}),
    });
    // The same list is sent twice, as libmpv may do; the count of one below shows that the repeat
    // gives no second signal.
    video.property(10, full);
    video.property(10, full);
    pump();
    EXPECT_EQ(primary, 1);
    const PlayerState &s = player.state();
    ASSERT_EQ(s.tracks.audio.size(), 2);
    EXPECT_EQ(s.tracks.audio[0].id, u"1");
    EXPECT_EQ(s.tracks.audio[0].channels, 6);
    EXPECT_TRUE(s.tracks.audio[0].isDefault);
    ASSERT_EQ(s.tracks.subtitle.size(), 1);
    EXPECT_TRUE(s.tracks.subtitle[0].isForced);
    EXPECT_EQ(s.track.audio->id, u"2");
    EXPECT_EQ(s.track.subtitle->id, u"3");

    video.property(8, Value(QStringLiteral("7"))); // aid no track has: nothing changes
    video.property(9, Value()); // sid without a value: off
    video.property(11, Value(QStringLiteral("7"))); // secondary-sid unknown: none
    pump();
    EXPECT_EQ(player.state().track.audio->id, u"2");
    EXPECT_EQ(player.state().track.subtitle, SubtitleTrack::off());
    EXPECT_FALSE(player.state().track.secondarySubtitle);
    // For audio, "no" leaves the choice empty, where a subtitle switched off has a value of its
    // own, SubtitleTrack::off().
    video.property(8, Value(QStringLiteral("no")));
    pump();
    EXPECT_FALSE(player.state().track.audio);
}

TEST_F(PlayerTest, ContainerSidecarEntriesMatchInOrder)
{
    const QString uri = QStringLiteral("/subs/all.mks");
    QMap<QString, QList<SubtitleTrack>> metadata;
    // Three tracks were known for this one container file, in this order and with the titles T1 to
    // T3.
    for (int i = 1; i <= 3; ++i)
        metadata[uri].append(SubtitleTrack{.id = QStringLiteral("external:%1").arg(i),
                                           .title = QStringLiteral("T%1").arg(i),
                                           .isContainer = true,
                                           .uri = uri});
    ValueList list;
    // libmpv reports four subtitle entries with the same file name. Nothing but their order links
    // them to the known tracks, so the first three get the titles and the fourth stays without
    // one.
    for (int i = 1; i <= 4; ++i)
        list.append(Value(ValueMap{{QStringLiteral("type"), Value(QStringLiteral("sub"))},
                                   {QStringLiteral("id"), Value(i)},
                                   {QStringLiteral("external"), Value(true)},
                                   {QStringLiteral("external-filename"), Value(uri)}}));
    // An audio entry from the same sidecar file must not be offered as a sound track of the film.
    list.append(Value(ValueMap{{QStringLiteral("type"), Value(QStringLiteral("audio"))},
                               {QStringLiteral("id"), Value(5)},
                               {QStringLiteral("external-filename"), Value(uri)}}));
    const ParsedTrackList parsed = parseTrackList(list, metadata);
    ASSERT_EQ(parsed.tracks.subtitle.size(), 4);
    EXPECT_EQ(parsed.tracks.subtitle[0].title, QStringLiteral("T1"));
    EXPECT_EQ(parsed.tracks.subtitle[2].title, QStringLiteral("T3"));
    EXPECT_FALSE(parsed.tracks.subtitle[3].title);
    EXPECT_TRUE(parsed.tracks.audio.isEmpty());
}

TEST_F(PlayerTest, CacheStateAndDevices)
{
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    const auto range = [](double s, double e) {
        return Value(ValueMap{{QStringLiteral("start"), Value(s)}, {QStringLiteral("end"), Value(e)}});
    };
    // cache-end is in seconds, so 12.5 becomes 12500 ms. Without seekable-ranges the list of
    // ranges is empty.
    video.property(12, Value(ValueMap{{QStringLiteral("cache-end"), Value(12.5)}}));
    pump();
    EXPECT_EQ(player.state().buffer, 12500ms);
    EXPECT_TRUE(player.state().bufferRanges.isEmpty());
    // The second element is a number and not a start and end pair; it is skipped and the good
    // range is kept.
    video.property(12,
                   Value(ValueMap{{QStringLiteral("cache-end"), Value(20.0)},
                                  {QStringLiteral("seekable-ranges"), Value(ValueList{range(0, 20), Value(3)})}}));
    pump();
    EXPECT_EQ(player.state().bufferRanges, (QList<BufferRange>{{0ms, 20000ms}}));

    // A notice without a value must not upset the device list; the real one follows.
    video.property(13, Value());
    const auto device = [](const char *name, const char *description) {
        return Value(ValueMap{{QStringLiteral("name"), Value(QString::fromLatin1(name))},
                              {QStringLiteral("description"), Value(QString::fromLatin1(description))}});
    };
    // The stray number is dropped, which leaves two devices.
    video.property(13, Value(ValueList{device("auto", "Autoselect device"), device("pulse/hdmi", "HDMI"), Value(1)}));
    // The notice gives just the name; the description HDMI comes from the list received before it.
    video.property(14, Value(QStringLiteral("pulse/hdmi")));
    pump();
    EXPECT_EQ(player.state().audioDevices.size(), 2);
    EXPECT_EQ(player.state().audioDevice, (AudioDevice{QStringLiteral("pulse/hdmi"), QStringLiteral("HDMI")}));
    // A device that is not in the list is still taken, with an empty description. The empty name
    // after it is ignored, so this device stays the current one.
    video.property(14, Value(QStringLiteral("alsa/other")));
    video.property(14, Value(QString()));
    pump();
    EXPECT_EQ(player.state().audioDevice, (AudioDevice{QStringLiteral("alsa/other"), QString()}));
}

// Observed ids: time-pos 0, pause 3 (flag), aid 8, sid 9, secondary-sid 11 (strings).
TEST_F(PlayerTest, ObservedFlagsAndTextsAreReadFromTheirNotices)
{
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    // The map holds no text for aid, sid or secondary-sid, so the texts expected for them below
    // cannot come from the runner.
    auto texts = std::make_shared<std::map<QString, QString>>(
            std::map<QString, QString>{{"pause", "no"}, {"time-pos", "3.000000"}, {"dwidth", "1920"}});
    answerReadsFrom(video, texts);
    const auto asked = [&] { return video.count(QStringLiteral("getProperty")); };

    // Before any notice the runner is asked, and its answer kept.
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"no");
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"no");
    // Two reads and one question: the second was served from the answer kept by the first.
    EXPECT_EQ(asked(), 1);

    struct Case
    {
        int id;
        Value notice;
        const char *name;
        std::optional<QString> text;
    };
    // A flag is turned into the text libmpv uses, yes or no. An empty text and a missing value
    // both read as no value, and that too counts as known, so the runner is not asked again.
    const Case cases[] = {
            {3, Value(true), "pause", QStringLiteral("yes")},
            {3, Value(false), "pause", QStringLiteral("no")},
            {8, Value(QStringLiteral("2")), "aid", QStringLiteral("2")},
            {9, Value(QString()), "sid", std::nullopt},
            {11, Value(), "secondary-sid", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        video.property(c.id, c.notice);
        pump();
        EXPECT_EQ(readProperty(player, QString::fromLatin1(c.name)), c.text);
        EXPECT_EQ(asked(), 1);
    }

    // A number's notice is not its text form, and an unobserved name has no
    // notices: both are asked every time.
    video.property(0, Value(3.0));
    pump();
    for (const char *name : {"time-pos", "time-pos", "dwidth", "dwidth"})
        EXPECT_EQ(readProperty(player, QString::fromLatin1(name)), texts->at(QString::fromLatin1(name)));
    // One question from the start of the test and four from the loop, one for each read.
    EXPECT_EQ(asked(), 5);
}

TEST_F(PlayerTest, AWriteLeavesNoStalePropertyText)
{
    // The rule under test: a property text may be kept only if no write can have changed it since.
    // The number of getProperty calls shows when the player trusted what it had.
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    auto texts = std::make_shared<std::map<QString, QString>>(std::map<QString, QString>{{"pause", "no"}});
    answerReadsFrom(video, texts);
    const auto asked = [&] { return video.count(QStringLiteral("getProperty")); };
    // The text is known from this notice, so the read below asks nothing.
    video.property(3, Value(false));
    pump();
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"no");
    EXPECT_EQ(asked(), 0);

    // While the write is unanswered every read is asked, and a notice then
    // (one libmpv may have sent before the write) is not kept.
    video.held.insert(QStringLiteral("setProperty"));
    auto paused = start(player.pause());
    pump();
    (*texts)[QStringLiteral("pause")] = QStringLiteral("yes");
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"yes");
    // This notice says "no" while the runner's text is already "yes". Were it kept, the next read
    // would give the old value.
    video.property(3, Value(false));
    pump();
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"yes");
    EXPECT_EQ(asked(), 2);

    // Answered: the next read is asked, and its answer kept.
    video.release(QStringLiteral("setProperty"));
    pump();
    // The write has to be over, or the reads below would still be asked for the earlier reason.
    ASSERT_TRUE(paused->done);
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"yes");
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"yes");
    EXPECT_EQ(asked(), 3);

    // A command may change any property: the next read is asked.
    const QStringList cycle{QStringLiteral("cycle"), QStringLiteral("pause")};
    // The command names pause, but the player does not work out what a command touches; it drops
    // what it has kept.
    run(player.command(cycle));
    (*texts)[QStringLiteral("pause")] = QStringLiteral("no");
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"no");
    EXPECT_EQ(asked(), 4);

    // A read answered after a write began is not kept.
    run(player.command(cycle));
    // The read is sent and parked, then a command runs to its end, and only then is the read
    // answered. Its text may be from before the command, so it goes to its caller and is not
    // stored.
    video.held.insert(QStringLiteral("getProperty"));
    std::optional<QString> early;
    auto reading = start(readPropertyInto(player, QStringLiteral("pause"), early));
    pump();
    run(player.command(cycle));
    video.release(QStringLiteral("getProperty"));
    pump();
    ASSERT_TRUE(reading->done);
    EXPECT_EQ(early, std::nullopt); // the held read is answered with none
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"no");
    // The held read was the fifth question, the one after it the sixth.
    EXPECT_EQ(asked(), 6);
    // With no write open, a notice is kept again and the read that follows costs no question.
    video.property(3, Value(true));
    pump();
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), u"yes");
    EXPECT_EQ(asked(), 6);

    // A disposed player reads nothing.
    run(player.dispose());
    EXPECT_EQ(readProperty(player, QStringLiteral("pause")), std::nullopt);
}

// The screen may let its player go while a call to the runner is still
// unanswered: the late answer ends every operation waiting on it quietly,
// and none of them touches the player that is gone (the volume's write, the
// seek's settling, the queued audio state, the first initialisation).
TEST_F(PlayerTest, AnAnswerAfterThePlayerWentTouchesNothing)
{
    using Operation = std::function<std::vector<QCoro::Task<>>(PlayerNative &)>;
    // One row is one operation together with the runner method it gets stuck on. The rows differ
    // in what the operation would do with the player after the answer.
    struct Case
    {
        const char *name;
        PlayerKind kind;
        bool initialised; // the operations start on a player set up first
        const char *held;
        Operation operations;
    };
    // Turns a function that starts one task into one that gives a list, since the rate row needs
    // two tasks at once.
    const auto one = [](std::function<QCoro::Task<>(PlayerNative &)> f) -> Operation {
        return [f](PlayerNative &p) {
            std::vector<QCoro::Task<>> tasks;
            tasks.push_back(f(p));
            return tasks;
        };
    };
    const Media next{.uri = QStringLiteral("http://127.0.0.1:1/b.flac")};
    const Case cases[] = {
            {"speed", PlayerKind::video, true, "setProperty",
             one([](PlayerNative &p) { return p.setProperty(QStringLiteral("speed"), QStringLiteral("1.5")); })},
            {"volume", PlayerKind::video, true, "setProperty", one([](PlayerNative &p) { return p.setVolume(40); })},
            {"rate, and a rate queued behind it", PlayerKind::video, true, "setProperty",
             [](PlayerNative &p) {
                 // The second rate waits inside the player for the first, so the player goes while
                 // one request is at the runner and another is queued.
                 std::vector<QCoro::Task<>> tasks;
                 tasks.push_back(p.setRate(1.5));
                 tasks.push_back(p.setRate(2.0));
                 return tasks;
             }},
            {"downmix", PlayerKind::video, true, "setProperty",
             one([](PlayerNative &p) { return p.setAudioDownmix(true, 3, true); })},
            {"passthrough", PlayerKind::video, true, "setProperty",
             one([](PlayerNative &p) { return p.setAudioPassthrough(true); })},
            {"visible", PlayerKind::video, true, "setVisible",
             one([](PlayerNative &p) -> QCoro::Task<> { co_await p.setVisible(true); })},
            {"stop", PlayerKind::video, true, "command", one([](PlayerNative &p) { return p.stop(); })},
            {"seek", PlayerKind::video, true, "command", one([](PlayerNative &p) { return p.seek(5s); })},
            {"sub-seek", PlayerKind::video, true, "command", one([](PlayerNative &p) {
                 return p.command({QStringLiteral("sub-seek"), QStringLiteral("1")});
             })},
            {"read", PlayerKind::video, true, "getProperty",
             one([](PlayerNative &p) -> QCoro::Task<> { co_await p.getProperty(QStringLiteral("aid")); })},
            {"open", PlayerKind::video, true, "command",
             one([](PlayerNative &p) { return p.open({.uri = QStringLiteral("https://server.test/v.mkv")}); })},
            {"next entry", PlayerKind::audio, true, "command",
             one([next](PlayerNative &p) { return p.setNext(next); })},
            {"initialisation", PlayerKind::video, false, "initialize",
             one([](PlayerNative &p) { return p.setVolume(40); })},
            {"observations", PlayerKind::audio, false, "observeProperty",
             one([](PlayerNative &p) { return p.play(); })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlayerRunner &runner = c.kind == PlayerKind::audio ? audio : video;
        PlayerNative &player = c.kind == PlayerKind::audio ? newAudioPlayer() : newVideoPlayer();
        // Done before the method is held; otherwise the setup itself would get stuck and not the
        // operation under test.
        if (c.initialised)
            run(player.open({.uri = QStringLiteral("http://127.0.0.1:1/a.flac")}, {.play = false}));
        runner.held.insert(QString::fromLatin1(c.held));
        std::vector<std::shared_ptr<OperationState>> outcomes;
        for (QCoro::Task<> &task : c.operations(player))
            outcomes.push_back(start(std::move(task)));
        pump();
        // Proves that the operation really hangs on the held answer. Had it ended early, the rest
        // of the case would check nothing.
        ASSERT_FALSE(outcomes.front()->done);
        // Destroys the player with the operations still suspended. From here the reference player
        // must not be used.
        players.pop_back();
        runner.release(QString::fromLatin1(c.held));
        pump();
        for (const auto &outcome : outcomes) {
            // Done and without an error: the callers' tasks finish, so nothing waits for ever and
            // no exception reports the player's end.
            EXPECT_TRUE(outcome->done);
            EXPECT_FALSE(outcome->error);
        }
    }
}

TEST_F(PlayerTest, RejectedVolumeKeepsThePreviousValue)
{
    PlayerNative &player = newVideoPlayer();
    // The state takes the new volume once the runner has accepted it, so the refused 150 further
    // down leaves 80 in place.
    run(player.setVolume(80));
    EXPECT_EQ(player.state().volume, 80.0);
    EXPECT_EQ(callsAfterInit(video).back(), u"set volume=80.0");
    video.answers[QStringLiteral("setProperty")] = [](const engine::MethodCall &) {
        return engine::MethodResponse::failure(QStringLiteral("SET_PROPERTY_FAILED"), QStringLiteral("rejected"));
    };
    EXPECT_THROW(run(player.setVolume(150)), PlayerChannelError);
    EXPECT_EQ(player.state().volume, 80.0);
}

// Each step is one request; its writes are what reaches libmpv for it.
TEST_F(PlayerTest, AudioStateRequestsWriteWhatTakesEffect)
{
    const QString spdifOn = QStringLiteral("set audio-spdif=ac3,eac3,dts,dts-hd,truehd");
    const QString loudnorm = QStringLiteral("set af=loudnorm=I=-14:TP=-3:LRA=4,format=srate=48000:format=floatp");
    const QString downmixOff[] = {QStringLiteral("set audio-channels=auto-safe"),
                                  QStringLiteral("set audio-swresample-o="),
                                  QStringLiteral("set audio-normalize-downmix=no")};
    PlayerNative &player = newVideoPlayer();
    // The steps build on one another, so their order is part of the test: a step sees the rate,
    // the filter and the passthrough wish left by those before it. Passthrough asked for at rate
    // 1.25 is remembered and writes nothing; it comes into force at rate 1.0, after the
    // normalization filter is cleared, and again when the downmix ends.
    const struct
    {
        const char *name;
        std::function<QCoro::Task<>()> request;
        QStringList writes;
    } steps[] = {
            {"rate 1.0 as it is: nothing", [&] { return player.setRate(1.0); }, {}},
            {"rate 1.25", [&] { return player.setRate(1.25); }, {"set speed=1.25"}},
            {"passthrough waits for rate 1.0", [&] { return player.setAudioPassthrough(true); }, {}},
            {"normalization while passthrough waits", [&] { return player.setAudioNormalization(true); }, {loudnorm}},
            {"rate 1.0: normalization gives way, then passthrough",
             [&] { return player.setRate(1.0); },
             {"set speed=1.0", "set af=", spdifOn, "set audio-exclusive=yes"}},
            {"downmix ends passthrough; 20 dB is written as 12",
             [&] { return player.setAudioDownmix(true, 20, true); },
             {"set audio-spdif=", "set audio-exclusive=no", "set audio-swresample-o=center_mix_level=2.8184",
              "set audio-normalize-downmix=yes", "set audio-channels=auto-safe", "set audio-channels=stereo",
              loudnorm}},
            {"same downmix again: nothing", [&] { return player.setAudioDownmix(true, 20, true); }, {}},
            {"downmix off: passthrough again",
             [&] { return player.setAudioDownmix(false, 12, true); },
             {downmixOff[0], downmixOff[1], downmixOff[2], "set af=", spdifOn, "set audio-exclusive=yes"}},
    };
    for (const auto &step : steps) {
        // Remembers how many calls there were, so that mid(before) gives those of this step alone.
        const qsizetype before = callsAfterInit(video).size();
        run(step.request());
        EXPECT_EQ(callsAfterInit(video).mid(before), step.writes) << step.name;
    }
    // The three values fit 10 to the power of (dB - 3) / 20: 0 dB gives 0.7079, 3 dB gives 1 and 6
    // dB gives 1.4125. The 20 dB above is limited to 12, which gives 2.8184.
    EXPECT_EQ(downmixCenterMixLevel(0), u"0.7079");
    EXPECT_EQ(downmixCenterMixLevel(3), u"1.0000");
    EXPECT_EQ(downmixCenterMixLevel(6), u"1.4125");
}

TEST_F(PlayerTest, AFailedAudioRequestRestoresTheAcceptedStateAndKeepsANewerOne)
{
    PlayerNative &player = newVideoPlayer();
    // Gives the player an accepted state with a filter in it, so the restore has something to
    // bring back.
    run(player.setAudioNormalization(true));
    const QString loudnorm = callsAfterInit(video).back();
    const QString failing = QStringLiteral("center_mix_level=1.4125");
    video.answers[QStringLiteral("setProperty")] = [&](const engine::MethodCall &call) {
        // Only the level for 6 dB is refused. The restore and the second request, at 3 dB, use
        // other values and pass.
        if (call.arguments[u"value"].asString() == failing)
            return engine::MethodResponse::failure(QStringLiteral("SET_PROPERTY_FAILED"), QStringLiteral("rejected"));
        return engine::MethodResponse::success();
    };
    const qsizetype before = callsAfterInit(video).size();
    // Both are started before the event loop runs again, so the second is already waiting when the
    // first one fails.
    auto first = start(player.setAudioDownmix(true, 6, false));
    auto second = start(player.setAudioDownmix(true, 3, false));
    ASSERT_TRUE(test::spinUntil([&] { return first->done && second->done; }));
    // The failure belongs to the first caller alone; the second request must neither fail with it
    // nor be dropped.
    ASSERT_TRUE(first->error);
    EXPECT_THROW(std::rethrow_exception(first->error), PlayerChannelError);
    EXPECT_FALSE(second->error);
    // The failed change re-sends the previous downmix settings and filter,
    // then the newer request goes through.
    EXPECT_EQ(callsAfterInit(video).mid(before),
              (QStringList{"set audio-swresample-o=center_mix_level=1.4125", "set audio-channels=auto-safe",
                           "set audio-swresample-o=", "set audio-normalize-downmix=no", loudnorm,
                           "set audio-swresample-o=center_mix_level=1.0000", "set audio-normalize-downmix=no",
                           "set audio-channels=auto-safe", "set audio-channels=stereo"}));

    // When even the restore fails, the first error still reaches the caller.
    video.answers[QStringLiteral("setProperty")] = [](const engine::MethodCall &) {
        // Now the restore is refused as well. Its failure goes to the log, as the caller can be
        // given just one error.
        return engine::MethodResponse::failure(QStringLiteral("SET_PROPERTY_FAILED"), QStringLiteral("rejected"));
    };
    EXPECT_THROW(run(player.setAudioDownmix(false, 0, false)), PlayerChannelError);
    EXPECT_EQ(loggedContainingCount(QStringLiteral("MPV: failed to restore accepted audio state")), 1);
}

TEST_F(PlayerTest, SubtitleFontsGoToTheFontFolderAndFailuresToTheLog)
{
    test::TempDataRoot root;
    // The function stands in for the source of the font data. These 64 bytes are accepted as a
    // font, unlike the short text used for the broken loader below.
    SubtitleFontLoader fonts(root.paths().cacheDir(),
                             [](const QString &) { return QByteArray("\x00\x01\x00\x00", 4) + QByteArray(60, 'x'); });
    PlayerEnvironment withFonts = environment();
    withFonts.subtitleFonts = &fonts;
    players.push_back(createVideoPlayer(withFonts));
    PlayerNative &player = *players.back();
    std::vector<PlayerLog> logs;
    auto sub = player.streams().log.listen([&](const PlayerLog &log) { logs.push_back(log); });
    run(player.configureSubtitleFonts());
    const QString folder = root.paths().cacheDir() + QStringLiteral("/subtitle_fonts");
    // The folder is set before the font name, so libmpv can find the font when the name arrives.
    EXPECT_EQ(callsAfterInit(video),
              (QStringList{"set sub-fonts-dir=" + folder, "set sub-font=Go Noto Current-Regular"}));

    video.answers[QStringLiteral("setProperty")] = [](const engine::MethodCall &) {
        return engine::MethodResponse::failure(QStringLiteral("SET_PROPERTY_FAILED"), QStringLiteral("rejected"));
    };
    // Does not throw although the write is refused: missing fonts are no reason to stop playback.
    // The failure is published on the player's log stream instead, under the prefix fonts.
    run(player.configureSubtitleFonts());
    pump();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0],
              (PlayerLog{PlayerLogLevel::warn, QStringLiteral("fonts"),
                         QStringLiteral("Failed to configure subtitle fonts: rejected")}));

    // Without fonts (the loader failed), nothing is configured.
    test::TempDataRoot other;
    SubtitleFontLoader broken(other.paths().cacheDir(), [](const QString &) { return QByteArray("junk"); });
    withFonts.subtitleFonts = &broken;
    players.push_back(createVideoPlayer(withFonts));
    // The count is taken after the second player was made, and it must not change at all: without
    // a font the player is not even initialised.
    const qsizetype before = video.calls.size();
    run(players.back()->configureSubtitleFonts());
    EXPECT_EQ(qsizetype(video.calls.size()), before);
}

TEST_F(PlayerTest, SecondPlayerWaitsForTheFirstOnesDispose)
{
    PlayerNative &first = newVideoPlayer();
    run(first.play());
    // The first player's dispose reaches the runner but gets no answer, so it still owns the
    // channel.
    video.held.insert(QStringLiteral("dispose"));
    auto disposing = start(first.dispose());
    pump();
    PlayerNative &second = newVideoPlayer();
    const int before = int(video.calls.size());
    // The second player may not send its initialize yet: the runner has one player behind the
    // channel, and the late dispose would take down the new one.
    auto playing = start(second.play());
    pump();
    EXPECT_EQ(int(video.calls.size()), before); // nothing passes yet
    video.release(QStringLiteral("dispose"));
    // The release lets the first player's dispose end, and that wakes the second one without the
    // clock being moved.
    ASSERT_TRUE(test::spinUntil([&] { return playing->done; }));
    EXPECT_FALSE(playing->error);
    EXPECT_TRUE(disposing->done);
    EXPECT_EQ(callsAfterInit(video).back(), u"set pause=no");
}

TEST_F(PlayerTest, APreviousOwnerThatNeverReleasesDelaysAndDropsEachCall)
{
    PlayerNative &first = newVideoPlayer();
    run(first.play());
    video.held.insert(QStringLiteral("dispose"));
    // Not answered within the test, so the second player can go on only by its time limit.
    start(first.dispose());
    pump();
    PlayerNative &second = newVideoPlayer();
    const int before = int(video.calls.size());
    // Starts with a value, so that finding it empty afterwards proves the call did return without
    // one.
    std::optional<Value> answer = Value(1);
    // The lambda is kept in a variable because its coroutine reads the captured references from
    // the lambda object, which has to live until the call ends.
    auto probe = [&]() -> QCoro::Task<> { answer = co_await second.invoke(QStringLiteral("isInitialized")); };
    auto call = start(probe());
    // One millisecond short of the limit the call still waits; at 3000 ms it gives up and returns
    // no value.
    advance(2999);
    EXPECT_FALSE(call->done);
    advance(1);
    EXPECT_TRUE(call->done);
    EXPECT_FALSE(answer);
    // The call is dropped and not sent late, since the channel still belongs to the first player.
    EXPECT_EQ(int(video.calls.size()), before);

    // The dispose waits for its own 3000 ms. It then ends without a native dispose, which would
    // hit the player that still has the channel.
    auto disposing = start(second.dispose());
    advance(3000);
    EXPECT_TRUE(disposing->done);
    EXPECT_EQ(loggedContainingCount(
                      QStringLiteral("Timed out waiting for the previous player to release the native channel; "
                                     "skipping native dispose")),
              1);
    EXPECT_EQ(video.count(QStringLiteral("dispose")), 1); // only the first player's
}

// At the app's exit the record of the channels' owners goes with the app's
// context while a player's native dispose may still be answering; the late
// answer ends the teardown without touching the record.
TEST_F(PlayerTest, ADisposeAnsweredAfterTheOwnersRecordWentLeavesItAlone)
{
    // Held by pointer so that the test can destroy it before the player, unlike the fixture's own
    // record.
    auto lateOwners = std::make_unique<PlayerChannelOwners>();
    PlayerEnvironment env = environment();
    env.owners = lateOwners.get();
    players.push_back(createVideoPlayer(std::move(env)));
    PlayerNative &player = *players.back();
    run(player.play());
    video.held.insert(QStringLiteral("dispose"));
    auto disposed = start(player.dispose());
    pump();
    // The dispose has to be waiting at the runner when the record goes, or the late answer would
    // not be tested.
    ASSERT_FALSE(disposed->done);
    lateOwners.reset();
    video.release(QStringLiteral("dispose"));
    ASSERT_TRUE(test::spinUntil([&] { return disposed->done; }));
    EXPECT_EQ(video.count(QStringLiteral("dispose")), 1);
}

TEST_F(PlayerTest, DisposedPlayerIsANoOp)
{
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    // The second dispose starts while the first is under way. Both have to end, with one native
    // dispose between them.
    auto first = start(player.dispose());
    auto second = start(player.dispose());
    ASSERT_TRUE(test::spinUntil([&] { return first->done && second->done; }));
    const std::size_t calls = video.calls.size();
    run(player.play());
    // Starts as true, so the false below comes from the call; the focus check works the same way.
    bool visible = true;
    auto check = [&]() -> QCoro::Task<> { visible = co_await player.setVisible(true); };
    run(check());
    EXPECT_FALSE(visible);
    bool focus = true;
    auto askFocus = [&]() -> QCoro::Task<> { focus = co_await player.requestAudioFocus(); };
    run(askFocus());
    EXPECT_FALSE(focus);
    run(player.setAudioPassthrough(true));
    run(player.configureSubtitleFonts());
    // None of the five calls after the dispose reached the runner, not even to initialise the
    // player again.
    EXPECT_EQ(video.calls.size(), calls);
    EXPECT_EQ(video.count(QStringLiteral("dispose")), 1);
    // The event subscription was given up once, although dispose was called twice.
    EXPECT_EQ(video.cancels, 1);
}

TEST_F(PlayerTest, SeekShowsTheTargetAndSettles)
{
    PlayerNative &player = newVideoPlayer();
    run(player.play());
    std::vector<std::optional<qint64>> jumps;
    // A jump can also be published without a position, so the list holds optional values.
    auto sub = player.streams().playheadJump.listen(
            [&](std::optional<PlayerDuration> p) { jumps.push_back(p ? std::optional(p->count()) : std::nullopt); });
    run(player.seek(12345ms));
    EXPECT_EQ(callsAfterInit(video).back(), u"command seek 12.345 absolute");
    // The runner has reported no position at all; the player shows the target as soon as the seek
    // is made.
    EXPECT_EQ(player.currentPosition(), 12345ms);
    EXPECT_EQ(player.state().position, 12345ms);

    // A refused seek goes back to where the playhead was, as a jump.
    video.answers[QStringLiteral("command")] = [](const engine::MethodCall &) {
        return engine::MethodResponse::failure(QStringLiteral("COMMAND_FAILED"), QStringLiteral("no"));
    };
    // COMMAND_FAILED is not passed on to the caller: libmpv gives it while a file is not ready to
    // seek. The player logs it and takes the shown position back.
    run(player.seek(30s));
    pump();
    EXPECT_EQ(player.state().position, 12345ms);
    // The accepted seek, the refused target shown for a moment, and the return from it.
    EXPECT_EQ(jumps, (std::vector<std::optional<qint64>>{12345, 30000, 12345}));
    EXPECT_EQ(loggedContainingCount(QStringLiteral("Seek failed (COMMAND_FAILED), player not ready")), 1);

    video.answers[QStringLiteral("command")] = [](const engine::MethodCall &) {
        return engine::MethodResponse::failure(QStringLiteral("OTHER"), QStringLiteral("no"));
    };
    // Other error codes are real failures and do reach the caller.
    EXPECT_THROW(run(player.seek(1s)), PlayerChannelError);
}

TEST(PlayerValuesTest, NodeDecoderLimits)
{
    // 16384 times "0," and a last 0 make 16385 elements, more than is taken. The nested text below
    // is short but 33 lists deep, so it is refused for its depth.
    const auto commas = QStringLiteral("[") + QString(QStringLiteral("0,")).repeated(16384) + QStringLiteral("0]");
    const auto nested = QString(QStringLiteral("[")).repeated(33) + QString(QStringLiteral("]")).repeated(33);
    struct Case
    {
        QString text;
        bool accepted;
    };
    // In the accepted text the comma, the escaped quote and the bracket stand inside a string and
    // must not count as structure. A bracket too many or a missing end refuses the whole text.
    const Case cases[] = {
            {commas, false},
            {nested, false},
            {QStringLiteral("[1]]"), false},
            {QStringLiteral("[\"a,\\\"]\", 2]"), true},
            {QStringLiteral("[1,"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MpvNodeDecoder::decodeList(Value(c.text)).has_value(), c.accepted) << c.text.left(20).toStdString();

    ValueList items;
    // A list that arrives already decoded has a size limit too: 16383 items pass and one more is
    // refused.
    for (int i = 0; i < 16383; ++i)
        items.append(Value(i));
    EXPECT_TRUE(MpvNodeDecoder::decodeList(Value(items)));
    items.append(Value(1));
    EXPECT_FALSE(MpvNodeDecoder::decodeList(Value(items)));
    // A number that is not finite refuses the list that holds it.
    EXPECT_FALSE(MpvNodeDecoder::decodeList(Value(ValueList{Value(std::nan(""))})));

    // One character of two UTF-16 units takes 4 bytes in UTF-8. Half of such a pair cannot be
    // encoded and counts 3 bytes, the size of the replacement character.
    EXPECT_EQ(MpvNodeDecoder::utf8LengthAtMost(QStringLiteral("\U0001F600"), 10), 4);
    EXPECT_EQ(MpvNodeDecoder::utf8LengthAtMost(QString(QChar(0xD83D)), 10), 3);
    // Past the limit there is no number at all, so a caller cannot mistake a cut-off count for the
    // length.
    EXPECT_FALSE(MpvNodeDecoder::utf8LengthAtMost(QStringLiteral("abcd"), 3));
}

TEST(PlayerValuesTest, HttpStatusFromLog)
{
    EXPECT_EQ(PlayerError::httpStatusFromLog(QStringLiteral("ffmpeg: HTTP error 404 Not Found")), 404);
    // A status has three digits; 5030 must not be read as 503.
    EXPECT_EQ(PlayerError::httpStatusFromLog(QStringLiteral("Response code: 5030")), std::nullopt);
    // The match depends on capitals, so this line gives no status.
    EXPECT_EQ(PlayerError::httpStatusFromLog(QStringLiteral("http error 404")), std::nullopt);
}

TEST(PlayerValuesTest, NumbersAndVideoRectangles)
{
    // Whole numbers keep one decimal, and large ones are not written with an exponent. Other
    // values get as many digits as it takes to read the same number back, as 0.1 + 0.2 shows.
    EXPECT_EQ(mpvNumberText(90.0), u"90.0");
    EXPECT_EQ(mpvNumberText(12.345), u"12.345");
    EXPECT_EQ(mpvNumberText(1.25), u"1.25");
    EXPECT_EQ(mpvNumberText(-10.0), u"-10.0");
    EXPECT_EQ(mpvNumberText(100000.0), u"100000.0");
    EXPECT_EQ(mpvNumberText(0.1 + 0.2), u"0.30000000000000004");
    // Top left rounded down, bottom right up, at the window's pixel ratio.
    const QRect r = physicalVideoRect(QRectF(10.3, 20.6, 100.2, 50.1), 1.5);
    // 10.3 * 1.5 is 15.45 and 20.6 * 1.5 is 30.9, both rounded down, so the rectangle covers the
    // video's edge pixels whole.
    EXPECT_EQ(r.left(), 15);
    EXPECT_EQ(r.top(), 30);
    // Left plus width is used because QRect::right() is one less than the real edge.
    EXPECT_EQ(r.left() + r.width(), 166); // ceil(110.5 * 1.5)
    EXPECT_EQ(r.top() + r.height(), 107); // ceil(70.7 * 1.5)
}

} // namespace
} // namespace zorvan
