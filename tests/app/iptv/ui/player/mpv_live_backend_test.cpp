/*
 * Drives the live-stream backend against a fake player and compares the exact text of the calls it
 * makes, their order, and the events it reports. A test prepares the player's answers and
 * refusals, runs one backend task to its end with runTask, and then reads the player's log. Events
 * travel the other way: a test notifies one of the player's streams, drains the event loop, and
 * reads the names collected by the fixture. The log starts with a set-up of fixed length, which
 * several tests skip by position. The last test checks the reading of free memory, the figure from
 * which the set-up takes its cache budget.
 */
#include "app/iptv/ui/player/mpv_live_backend.h"

#include "app/iptv/core/playback/stream_format.h"
#include "app/mpv/player_errors.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/services/fake_player.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::failureOf;
using test::runTask;

// The "pw" segment is what open() looks for to tell whether the address is redacted, so it must
// stay in the path. The .ts ending makes this an address that does not count as HLS.
const QString kLiveStreamAddress = QStringLiteral("http://provider.example:8080/live/u/pw/1.ts");
const ChannelStream kLiveStream{kLiveStreamAddress, {}};

// A player that logs every call the backend makes, in order, answers reads
// from `properties`, and fails the calls named in `failing` ("open", "set
// <name>", "get <name>", "log level").
class LiveLoggingPlayer : public test::FakePlayer
{
public:
    // One entry per call, the call's name and then its argument, such as "set sid auto". Refused
    // calls are entered too.
    QStringList calls;
    // A name missing here is answered with no value, not with an empty string.
    QHash<QString, QString> properties;
    // Matched against the call without its argument: "set sid" refuses that property whatever
    // value is written.
    QSet<QString> failing;
    // Held open until released: property reads wait for it.
    std::optional<Promise<void>> readGate;
    // Whether each opened address was registered for redaction by then.
    QList<bool> redactedAtOpen;
    // The options of each opened file alone.
    QList<QList<std::pair<QString, QString>>> fileOptionsAtOpen;

    QCoro::Task<> setLogLevel(QString level) override
    {
        record(QStringLiteral("log level"), level);
        co_return;
    }
    QCoro::Task<> setProperty(QString name, QString value) override
    {
        record(QStringLiteral("set ") + name, value);
        co_return;
    }
    QCoro::Task<std::optional<QString>> getProperty(QString name) override
    {
        if (readGate) {
            // The future is held in the coroutine's own frame, so a test can reset readGate while
            // a read is waiting on it. The wait comes before the logging, so a read that is still
            // held does not show in `calls`.
            const SharedFuture<void> gate = readGate->future();
            co_await gate;
        }
        // Logged before the lookup, so a name in `failing` throws even when `properties` has a
        // value for it.
        record(QStringLiteral("get ") + name, QString());
        const auto found = properties.constFind(name);
        co_return found == properties.cend() ? std::nullopt : std::optional(*found);
    }
    QCoro::Task<> open(Media media, OpenOptions options) override
    {
        // Redaction is tried at the moment of opening, because registering the address afterwards
        // would be too late for log lines written during the open. An address without "pw" gives
        // true as well, so the entry means something only for kLiveStreamAddress.
        redactedAtOpen.append(!LogRedactionManager::redact(media.uri).contains(u"pw"));
        fileOptionsAtOpen.append(options.fileOptions);
        // The logged text is the address, then " live" for a live stream, then the headers as "
        // [Name: value | Name: value]". A missing header list adds nothing while a present but
        // empty one would add " []", so the two can be told apart.
        QString opened = media.uri + (options.liveStream ? QStringLiteral(" live") : QString());
        if (media.headers) {
            QStringList fields;
            for (const auto &[name, value] : *media.headers)
                fields << name + QStringLiteral(": ") + value;
            opened += QStringLiteral(" [") + fields.join(QStringLiteral(" | ")) + u']';
        }
        // A refused open throws here. The two lists above already have their entry by then, while
        // the expectations below are not reached.
        record(QStringLiteral("open"), opened);
        EXPECT_EQ(media.start, std::nullopt);
        EXPECT_TRUE(options.play);
        co_return;
    }
    QCoro::Task<> command(QStringList args) override
    {
        // The arguments are joined with spaces, so the log cannot show where one ends if it holds
        // a space itself.
        record(QStringLiteral("command"), args.join(u' '));
        co_return;
    }
    QCoro::Task<> play() override
    {
        record(QStringLiteral("play"), QString());
        co_return;
    }
    QCoro::Task<> pause() override
    {
        record(QStringLiteral("pause"), QString());
        co_return;
    }
    QCoro::Task<> stop() override
    {
        record(QStringLiteral("stop"), QString());
        co_return;
    }

private:
    // Enters the call first and throws afterwards. That order lets a test see that a refused call
    // was attempted and what came after it. The error is the same for whichever call is refused.
    void record(const QString &call, const QString &argument)
    {
        // An empty argument leaves no trailing space: play() is logged as "play", and writing an
        // empty value to a property logs only "set" and its name.
        calls.append(argument.isEmpty() ? call : call + u' ' + argument);
        if (failing.contains(call))
            throw PlayerChannelError(QStringLiteral("SET_PROPERTY_FAILED"), QStringLiteral("refused"));
    }
};

// A meminfo file of `availableKb` kB available.
class MeminfoFile
{
public:
    // The file is closed when the local QFile goes out of scope, so its text is complete once the
    // constructor returns. The folder is deleted with this object, which must therefore outlive
    // whatever reads the path.
    explicit MeminfoFile(qint64 availableKb)
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("MemTotal:       16384000 kB\nMemFree:         1000 kB\nMemAvailable:   "
                   + QByteArray::number(availableKb) + " kB\nBuffers:          200 kB\n");
    }
    QString path() const { return m_folder.filePath(QStringLiteral("meminfo")); }

private:
    QTemporaryDir m_folder;
};

// Joins a logging player, the backend under test and the events it reports. The default system
// points at a path that does not exist, so the set-up finds no memory figure and uses the budget
// for that case, 268435456 bytes.
struct LiveBackendOverPlayer
{
    explicit LiveBackendOverPlayer(IptvSystem system = IptvSystem(QStringLiteral("/nonexistent/meminfo")),
                                   MpvLiveBackend::StatusCheck checkStatus = {})
        : backend(player, std::move(system), std::move(checkStatus))
    {
        // The handler keeps a pointer to this object, so the fixture has to stay where it was
        // built.
        QObject::connect(&backend, &LiveBackend::event, [this](LiveBackendEvent e) { events.append(toString(e)); });
    }
    // The tracked values belong to the whole process. Left in place, an address registered by one
    // test would make redactedAtOpen true in the next one even if the backend had registered
    // nothing.
    ~LiveBackendOverPlayer() { LogRedactionManager::clearTrackedValues(); }

    QStringList callsSince(qsizetype from) const { return player.calls.mid(from); }

    // Declared before the backend, which is built from it and has to be destroyed first.
    LiveLoggingPlayer player;
    MpvLiveBackend backend;
    QStringList events;
};

// The calls of the set-up after the log level: every option, the reads of
// the player's agent and time limit (neither known here), then the caption
// choice.
QStringList liveOptionWrites(qint64 budget, bool captions)
{
    // Gives twelve entries: nine options, two reads and the caption choice. With the log level in
    // front the set-up makes thirteen calls, which is the 13 that other tests pass to mid().
    // Adding an option moves that number.
    QStringList writes;
    // The expected writes come from the backend's own list, so this checks that they are all sent
    // in that order. The values themselves are pinned by the test of the options.
    for (const auto &[name, value] : MpvLiveBackend::options(budget))
        writes.append(QStringLiteral("set ") + name + u' ' + value);
    writes.append({QStringLiteral("get user-agent"), QStringLiteral("get network-timeout")});
    writes.append(QStringLiteral("set sub-visibility ") + QString::fromLatin1(captions ? "yes" : "no"));
    return writes;
}

TEST(MpvLiveBackend, TheOptionsOfALiveStreamInOrder)
{
    // The argument appears as demuxer-max-bytes in plain digits. The lists are compared in order,
    // so moving an entry fails the test just as changing one does. The cache-secs value is a full
    // day, 24 * 3600 seconds.
    const QList<MpvLiveBackend::Option> expected{
            {"cache", "yes"},
            {"demuxer-max-bytes", "1073741824"},
            {"demuxer-max-back-bytes", "1048576"},
            {"demuxer-donate-buffer", "yes"},
            {"cache-secs", "86400"},
            {"sub-create-cc-track", "yes"},
            {"sub-ass-override", "force"},
            {"sub-border-style", "background-box"},
            {"sub-back-color", "#C0000000"},
    };
    EXPECT_EQ(MpvLiveBackend::options(1'073'741'824), expected);
}

TEST(MpvLiveBackend, PrepareSetsUpOnceWithTheBudgetOfTheFreeMemory)
{
    struct Case
    {
        const char *name;
        // In kB as in the file: 8 * 1024 * 1024 kB is 8 GiB.
        std::optional<qint64> availableKb; // none: no meminfo file
        qint64 budget;
        bool captions;
    };
    // The budgets are 1 GiB, 64 MiB and 256 MiB. The last row shows that an unreadable figure gets
    // a budget of its own and is not treated as zero memory.
    const Case cases[] = {
            {"8 GiB free", 8 * 1024 * 1024, 1'073'741'824, false},
            {"150 MiB free", 150 * 1024, 67'108'864, true},
            {"no memory figure", std::nullopt, 268'435'456, false},
    };
    for (const Case &c : cases) {
        // Declared outside the `if` and before the backend, because the file is read only in
        // prepare() and vanishes with this object. It is built in place since a QTemporaryDir
        // cannot be copied.
        std::optional<MeminfoFile> meminfo;
        if (c.availableKb)
            meminfo.emplace(*c.availableKb);
        LiveBackendOverPlayer setup(meminfo ? IptvSystem(meminfo->path()) : IptvSystem(QStringLiteral("/nonexistent")));
        // Kept until the set-up applies it.
        runTask(setup.backend.showCaptions(c.captions));
        // Before the set-up a caption choice must not reach the player. It shows up later as the
        // last write of the set-up.
        EXPECT_TRUE(setup.player.calls.isEmpty()) << c.name;
        runTask(setup.backend.prepare());
        // The second call must add nothing; the comparison below covers the whole log, so a
        // repeated set-up would double it.
        runTask(setup.backend.prepare());
        EXPECT_EQ(setup.player.calls, QStringList{"log level warn"} + liveOptionWrites(c.budget, c.captions)) << c.name;
    }
}

TEST(MpvLiveBackend, RefusedSettingsAreSkipped)
{
    LiveBackendOverPlayer setup;
    // The first three refusals hit the set-up. "set sid" is not part of it and comes into play
    // only at the load.
    setup.player.failing = {"log level", "set demuxer-max-bytes", "set sub-ass-override", "set sid"};
    runTask(setup.backend.prepare());
    // The same list as in a run without refusals: each refused call was tried and the ones behind
    // it still followed.
    EXPECT_EQ(setup.player.calls, QStringList{"log level warn"} + liveOptionWrites(268'435'456, false));
    // A refused caption track choice does not fail the load.
    EXPECT_EQ(failureOf(setup.backend.load(kLiveStream)), nullptr);
    // The thirteen set-up calls are skipped. What is left shows that load() did not repeat the
    // set-up that prepare() had already done.
    EXPECT_EQ(setup.player.calls.mid(13), (QStringList{"open " + kLiveStreamAddress + " live", "set sid auto"}));
    // Replaces the whole set, so from here only the open is refused.
    setup.player.failing = {"open"};
    // Unlike a refused setting, a refused open has to reach the caller of load().
    EXPECT_NE(failureOf(setup.backend.load(kLiveStream)), nullptr);
    // The open is the last entry, so no caption track is chosen after it failed.
    EXPECT_EQ(setup.player.calls.back(), "open " + kLiveStreamAddress + " live");
}

TEST(MpvLiveBackend, LoadOpensTheRegisteredAddressOnly)
{
    LiveBackendOverPlayer setup;
    // There is no prepare() here: load() does the set-up itself, which is why thirteen calls
    // precede the open.
    runTask(setup.backend.load(kLiveStream));
    EXPECT_EQ(setup.player.calls.mid(13), (QStringList{"open " + kLiveStreamAddress + " live", "set sid auto"}));
    // A list of exactly one entry also proves that the stream was opened once.
    EXPECT_EQ(setup.player.redactedAtOpen, QList<bool>{true});
}

// Each stream is opened with its own headers: the player sets them for that
// open only (it clears the header list at every open), so a stream without
// headers after one with them goes with none.
TEST(MpvLiveBackend, EachStreamIsOpenedWithItsOwnHeaders)
{
    LiveBackendOverPlayer setup;
    const ChannelStream withHeaders{QStringLiteral("https://cdn.example/a.m3u8"),
                                    {.userAgent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64)"),
                                     .referrer = QStringLiteral("https://site.example/player"),
                                     .origin = QStringLiteral("https://site.example")}};
    const ChannelStream onlyReferrer{QStringLiteral("https://cdn.example/b.m3u8"),
                                     {.referrer = QStringLiteral("https://other.example/")}};
    runTask(setup.backend.load(withHeaders));
    // The stream without headers is loaded between two that have them, so a header carried over
    // from the first would show in the second entry.
    runTask(setup.backend.load(kLiveStream));
    runTask(setup.backend.load(onlyReferrer));
    QStringList opens;
    // Only the opens matter here; the set-up and the caption track writes are left out.
    for (const QString &call : std::as_const(setup.player.calls)) {
        if (call.startsWith(u"open "))
            opens << call;
    }
    EXPECT_EQ(opens,
              (QStringList{"open https://cdn.example/a.m3u8 live [User-Agent: Mozilla/5.0 (X11; Linux x86_64) | "
                           "Referer: https://site.example/player | Origin: https://site.example]",
                           "open " + kLiveStreamAddress + " live",
                           "open https://cdn.example/b.m3u8 live [Referer: https://other.example/]"}));
}

// libavformat reads an HLS stream's playlist from the player's own request
// (the player asks the server for it once) and asks for the segments and the
// playlist's reloads itself: with the stream's headers, the player's agent
// where the stream names none, and the player's time limit. All of it is an
// option of that stream's file alone, and only an HLS stream goes without the
// player's exceptions for libavformat's formats.
TEST(MpvLiveBackend, EachStreamIsOpenedWithOptionsOfItsOwn)
{
    LiveBackendOverPlayer setup;
    // Filled in before prepare(), because the set-up is where both are read. The limit comes as
    // seconds in text and leaves as microseconds: "60.000000" becomes 60000000.
    setup.player.properties = {{"user-agent", "libmpv"}, {"network-timeout", "60.000000"}};
    runTask(setup.backend.prepare());
    // Written as a property, these options would hold for later streams too, so the set-up must
    // not touch them.
    for (const QString &call : std::as_const(setup.player.calls))
        EXPECT_FALSE(call.contains(u"demuxer-lavf")) << call.toStdString();
    using Options = QList<std::pair<QString, QString>>;
    // The entries use mpv's %n%text quoting, where n is the length of the text. "Box/1.0 (Linux,
    // like VLC)" has 25 characters and so is written %25%. Without the length its comma would end
    // the entry and split the list.
    const struct
    {
        const char *name;
        QString url;
        StreamHeaders headers;
        // Agent and referrer have libavformat options of their own, while the origin goes as a
        // full header line in "headers". Where the stream names no agent, "libmpv" from the player
        // is used.
        Options options;
    } cases[] = {
            {"HLS with every header",
             QStringLiteral("https://cdn.example/a.m3u8"),
             {.userAgent = QStringLiteral("Box/1.0 (Linux, like VLC)"),
              .referrer = QStringLiteral("https://site.example/player"),
              .origin = QStringLiteral("https://site.example")},
             {{"demuxer-lavf-o",
               "user_agent=%25%Box/1.0 (Linux, like VLC),referer=%27%https://site.example/player,"
               "headers=%28%Origin: https://site.example,timeout=%8%60000000"},
              {"demuxer-lavf-hacks", "no"}}},
            {"HLS, its path in capitals and a query",
             QStringLiteral("https://cdn.example/LIVE/A.M3U8?token=x.ts"),
             {},
             {{"demuxer-lavf-o", "user_agent=%6%libmpv,timeout=%8%60000000"}, {"demuxer-lavf-hacks", "no"}}},
            {"MPEG-TS over HTTP keeps the exceptions",
             kLiveStreamAddress,
             {.referrer = QStringLiteral("https://site.example/")},
             {{"demuxer-lavf-o", "user_agent=%6%libmpv,referer=%21%https://site.example/,timeout=%8%60000000"}}},
            {"a query naming a playlist is no playlist",
             QStringLiteral("http://provider.example/play?format=.m3u8"),
             {},
             {{"demuxer-lavf-o", "user_agent=%6%libmpv,timeout=%8%60000000"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run on one backend, so options left over from the previous stream would show
        // up in the next comparison.
        runTask(setup.backend.load(ChannelStream{c.url, c.headers}));
        EXPECT_EQ(setup.player.fileOptionsAtOpen.back(), c.options);
        // A second option is present only for HLS, so the count tells the kind. The test looks at
        // the end of the path, ignoring case and query: /LIVE/A.M3U8?token=x.ts is HLS,
        // /play?format=.m3u8 is not.
        EXPECT_EQ(MpvLiveBackend::isHlsAddress(c.url), c.options.size() == 2);
    }
    // Without the player's agent or time limit only the stream's own headers.
    EXPECT_EQ(MpvLiveBackend::fileOptions(ChannelStream{kLiveStreamAddress, {}}, std::nullopt, std::nullopt),
              (Options{{"demuxer-lavf-o", ""}}));
    EXPECT_FALSE(MpvLiveBackend::isHlsAddress(QStringLiteral("rtsp://cam.example/live")));
}

TEST(MpvLiveBackend, CommandsReachThePlayer)
{
    LiveBackendOverPlayer setup;
    runTask(setup.backend.prepare());
    // Marks the end of the set-up, so the comparison below holds only the calls made by the
    // commands.
    const qsizetype from = setup.player.calls.size();
    runTask(setup.backend.setPaused(true));
    // Seconds are written with one decimal, so -10 becomes "-10.0". A step is sent as relative and
    // a target position as absolute.
    runTask(setup.backend.seekBy(-10));
    runTask(setup.backend.seekTo(12.5));
    runTask(setup.backend.seekTo(3600));
    runTask(setup.backend.setPaused(false));
    // After the set-up a caption choice is written at once, not kept for later.
    runTask(setup.backend.showCaptions(true));
    runTask(setup.backend.stop());
    EXPECT_EQ(setup.callsSince(from),
              (QStringList{"pause", "command seek -10.0 relative+exact", "command seek 12.5 absolute+exact",
                           "command seek 3600.0 absolute+exact", "play", "set sub-visibility yes", "stop"}));
}

TEST(MpvLiveBackend, EventsFollowThePhase)
{
    // Steps: "load", "stop", and the player's notifications: "start" (a file
    // starts), "restart" (playback restarts), "eof" (completed), "loaded"
    // (completed false), "error" (the error stream), "end error" (a file
    // ended with an error).
    struct Case
    {
        QStringList steps;
        QStringList events;
    };
    // A restart or an end of file is reported only once a file has started after a load, while an
    // error counts from the load on. Restarts are reported each time. After an end, an error or a
    // stop the rows expect silence until the next load, which is why "error" followed by "end
    // error" gives a single event.
    const Case cases[] = {
            {{"start", "restart", "eof", "error"}, {}},
            {{"load", "restart", "eof"}, {}},
            {{"load", "start", "restart", "restart"}, {"LiveFirstFrame", "LiveFirstFrame"}},
            {{"load", "start", "loaded", "restart", "eof", "restart", "error"},
             {"LiveFirstFrame", "LiveStreamEnded(0)"}},
            {{"load", "error", "end error", "start", "restart"}, {"LiveStreamError"}},
            {{"load", "start", "end error", "error"}, {"LiveStreamError"}},
            {{"load", "start", "stop", "error", "restart"}, {}},
            {{"load", "start", "error", "load", "start", "restart"}, {"LiveStreamError", "LiveFirstFrame"}},
            // A 401 or 403 in the player's log makes the failure a refusal;
            // another status, a refusal before the load and one of the
            // previous load do not.
            {{"load", "log 403", "end error", "error"}, {"LiveStreamRefused"}},
            {{"load", "start", "restart", "log 401", "error"}, {"LiveFirstFrame", "LiveStreamRefused"}},
            {{"load", "log 404", "end error"}, {"LiveStreamError"}},
            {{"log 403", "load", "end error"}, {"LiveStreamError"}},
            {{"load", "log 403", "end error", "load", "end error"}, {"LiveStreamRefused", "LiveStreamError"}},
    };
    for (const Case &c : cases) {
        // Each row gets a fresh backend, so a refusal seen in one log cannot colour the next row.
        LiveBackendOverPlayer setup;
        PlayerStreams &streams = setup.player.playerStreams;
        for (const QString &step : c.steps) {
            // A step that matches no branch does nothing, so a new step needs its own branch here.
            // For "log 403" the text after the first four characters is the status, which gives
            // the line "http: HTTP error 403 Forbidden".
            if (step == u"load")
                runTask(setup.backend.load(kLiveStream));
            else if (step == u"stop")
                runTask(setup.backend.stop());
            else if (step == u"start")
                streams.fileStarted.notify({});
            else if (step == u"restart")
                streams.playbackRestart.notify({});
            else if (step == u"eof")
                streams.completed.notify(true);
            else if (step == u"loaded")
                streams.completed.notify(false);
            else if (step == u"error")
                streams.error.notify(PlayerError{QStringLiteral("Playback error")});
            else if (step == u"end error")
                streams.fileLoadFailed.notify({});
            else if (step.startsWith(u"log "))
                streams.log.notify(PlayerLog{.level = PlayerLogLevel::warn,
                                             .prefix = QStringLiteral("ffmpeg"),
                                             .text = QStringLiteral("http: HTTP error ") + step.mid(4)
                                                     + QStringLiteral(" Forbidden")});
            // Lets the work started by one step finish before the next, so that the events come in
            // the order of the steps.
            test::drainEvents();
        }
        EXPECT_EQ(setup.events, c.events) << c.steps.join(u", ").toStdString();
    }
    // After dispose the player's notifications reach nobody.
    LiveBackendOverPlayer disposed;
    runTask(disposed.backend.load(kLiveStream));
    runTask(disposed.backend.dispose());
    disposed.player.playerStreams.fileStarted.notify({});
    disposed.player.playerStreams.error.notify(PlayerError{QStringLiteral("Playback error")});
    // Without this an event still waiting in the loop would be missed and the check below would
    // pass too early.
    test::drainEvents();
    EXPECT_TRUE(disposed.events.isEmpty());
    // Silence alone is not enough: dispose() must also give up its subscription to the error
    // stream.
    EXPECT_EQ(disposed.player.playerStreams.error.listenerCount(), 0u);
}

// A bare 401 leaves no line in libmpv's log: the failed stream's server is
// asked once, with the stream's headers, and its answer decides.
TEST(MpvLiveBackend, AFailureTheLogDoesNotExplainIsAskedOfTheServer)
{
    struct Case
    {
        // None means that the server gave no answer. That row expects a plain error, not a
        // refusal.
        std::optional<int> status;
        QString event;
    };
    const Case cases[] = {{401, QStringLiteral("LiveStreamRefused")},
                          {403, QStringLiteral("LiveStreamRefused")},
                          {404, QStringLiteral("LiveStreamError")},
                          {std::nullopt, QStringLiteral("LiveStreamError")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.value_or(0));
        // Declared before the fixture because the check held by the backend writes to it.
        QStringList asked;
        LiveBackendOverPlayer setup(
                IptvSystem(QStringLiteral("/nonexistent/meminfo")),
                [&asked, status = c.status](QString url, HttpHeaders headers) -> QCoro::Task<std::optional<int>> {
                    // Address and number of headers are kept for a look in the debugger or a
                    // failure message; the test itself counts the entries.
                    asked.append(url + u' ' + QString::number(headers.size()));
                    co_return status;
                });
        runTask(setup.backend.load(kLiveStream));
        // Reported without a log line before it, which leaves the cause open and leads to the
        // question.
        setup.player.playerStreams.fileLoadFailed.notify({});
        test::drainEvents();
        EXPECT_EQ(setup.events, QStringList{c.event});
        EXPECT_EQ(asked.size(), 1);
    }
}

TEST(MpvLiveBackend, StreamFormatReadsEachPropertyInTurn)
{
    LiveBackendOverPlayer setup;
    setup.player.properties = {{"video-params/w", "1920"},
                               {"video-params/h", "1080"},
                               {"container-fps", "25.000000"},
                               {"video-params/gamma", "bt.1886"},
                               {"audio-params/channel-count", "6"}};
    // This read throws, yet the channel count still comes out as 6, taken from
    // audio-params/channel-count. One refused property must not lose the whole format.
    setup.player.failing = {"get current-tracks/audio/demux-channel-count"};
    const std::optional<StreamFormat> format = runTask(setup.backend.streamFormat());
    EXPECT_EQ(format, (StreamFormat{.width = 1920, .height = 1080, .fps = 25, .channels = 6}));
    QStringList reads;
    for (const QString &name : MpvStreamFormat::propertyNames())
        reads.append(QStringLiteral("get ") + name);
    // The comparison covers the whole log, so reading the format neither triggers the set-up nor
    // skips the names after the refused one.
    EXPECT_EQ(setup.player.calls, reads);
    // With nothing known the answer is no format at all, not one with empty fields.
    setup.player.properties.clear();
    EXPECT_EQ(runTask(setup.backend.streamFormat()), std::nullopt);
}

TEST(MpvLiveBackend, PlayerReadingsBelongToOneLoad)
{
    LiveBackendOverPlayer setup;
    setup.player.properties = {
            {"time-pos", "30"},
            {"demuxer-cache-state", R"({"cache-end":40,"seekable-ranges":[{"start":10,"end":40}]})"}};
    runTask(setup.backend.load(kLiveStream));
    // The start and end come from the one seekable range, 10 to 40, and the position from
    // time-pos. `reading` is true although the cache state says nothing about it.
    const BufferReading buffer{.position = 30, .start = 10, .end = 40, .reading = true};
    EXPECT_EQ(runTask(setup.backend.playerReading()), (PlayerReading{.buffer = buffer, .captionsSeen = false}));
    // A caption line once is remembered until the next load.
    setup.player.properties.insert("sub-text", "Hello");
    EXPECT_EQ(runTask(setup.backend.playerReading()), (PlayerReading{.buffer = buffer, .captionsSeen = true}));
    setup.player.properties.insert("sub-text", "");
    // Cut-off JSON takes away the whole buffer part, even though time-pos still has its value. The
    // caption mark is independent of it and stays.
    setup.player.properties.insert("demuxer-cache-state", "{");
    EXPECT_EQ(runTask(setup.backend.playerReading()), (PlayerReading{.captionsSeen = true}));
    runTask(setup.backend.load(kLiveStream));
    // A reading with nothing in it, which differs from the missing reading expected further down.
    EXPECT_EQ(runTask(setup.backend.playerReading()), PlayerReading{});

    // A load while the reads wait: no reading at all.
    setup.player.readGate.emplace();
    // The outer optional tells whether the task has finished, the inner one is what it answered.
    // With a single optional, "not finished" and "no reading" would look alike.
    std::optional<std::optional<PlayerReading>> straddling;
    // A named lambda, because the coroutine uses its captures after it is resumed and they live in
    // the lambda object.
    auto reading = [&]() -> QCoro::Task<void> { straddling = co_await setup.backend.playerReading(); };
    // A QCoro task starts running at once, so by now the reading has begun and soon waits at the
    // gate.
    QCoro::Task<void> running = reading();
    test::drainEvents();
    // A copy is taken before the gate is removed; otherwise nothing would be left to release the
    // waiting read with. Reads begun after the reset do not wait.
    Promise<void> gate = *setup.player.readGate;
    setup.player.readGate.reset();
    runTask(setup.backend.load(kLiveStream));
    // Released only after the load has finished, so the values arrive for a stream that is no
    // longer the current one.
    gate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return straddling.has_value(); }));
    EXPECT_EQ(*straddling, std::nullopt);
}

TEST(IptvSystem, AvailableMemoryFromMeminfo)
{
    struct Case
    {
        const char *text;
        std::optional<qint64> bytes;
    };
    // A figure in kB is multiplied by 1024: 8388608 kB is 8589934592 bytes. Without a unit it is
    // taken as it stands, and another unit gives none. Zero is a valid figure. The longest number
    // would give about 1.02e20 bytes, past the 9.22e18 that a qint64 can hold, so it gives none
    // instead of wrapping round.
    const Case cases[] = {
            {"MemTotal: 100 kB\nMemAvailable:    8388608 kB\n", 8'589'934'592},
            {"MemAvailable: 12", 12},
            {"MemAvailable: 0 kB\n", 0},
            {"MemTotal: 100 kB\nMemFree: 50 kB\n", std::nullopt},
            {"MemAvailable: lots kB\n", std::nullopt},
            {"MemAvailable: 1 MB\n", std::nullopt},
            {"MemAvailable: 99999999999999999 kB\n", std::nullopt},
            {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IptvSystem::memAvailableOf(c.text), c.bytes) << c.text;
    // 2048 kB * 1024 = 2097152 bytes, this time read through a real file.
    const MeminfoFile meminfo(2048);
    EXPECT_EQ(runTask(IptvSystem(meminfo.path()).availableMemory()), 2'097'152);
    EXPECT_EQ(runTask(IptvSystem(QStringLiteral("/nonexistent/meminfo")).availableMemory()), std::nullopt);
    EXPECT_FALSE(runTask(IptvSystem().closedCaptions()));
    // This machine's own figure.
    EXPECT_GT(runTask(IptvSystem().availableMemory()).value_or(0), 0);
}

} // namespace
} // namespace zorvan
