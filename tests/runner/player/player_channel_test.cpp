#include "app/utils/app_logger.h"
#include "runner/power_monitor.h"
#include "runner/runner_main.h"
#include "tests/runner/player/player_harness.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>

using namespace zorvan::runner::test;
using engine::Value;

namespace {

class PlayerChannel : public ::testing::Test {
protected:
    void TearDown() override
    {
        h.reset();
        EXPECT_TRUE(mpv::MpvInstance::waitForTeardowns(std::chrono::seconds(20)));
    }
    std::unique_ptr<PlayerHarness> h = std::make_unique<PlayerHarness>();
};

const Value kNull;

TEST_F(PlayerChannel, PlaysTheTestFileFromStartToEnd)
{
    h->listen(mpv::kVideoPlayerChannel);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "time-pos"}, {u"format"_qs, "double"}, {u"id"_qs, 1}})).isSuccess());
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "pause"}, {u"format"_qs, "flag"}, {u"id"_qs, 2}})).isSuccess());
    // At the end of the file the player stops rather than holding the last frame.
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "keep-open"}, {u"value"_qs, "no"}})).isSuccess());
    const auto loaded = h->video(u"command"_qs, words({"loadfile", kTestFile.toUtf8().constData(), "replace"}));
    ASSERT_TRUE(loaded.isSuccess()) << loaded.error()->message.toStdString();

    auto ended = [&] {
        for (const auto &e : h->events)
            if (e.isMap() && e[u"name"].asString() == u"end-file")
                return true;
        return false;
    };
    ASSERT_TRUE(PlayerHarness::waitFor(ended, 30000));

    std::vector<QString> names = h->eventNames();
    auto at = [&](const char *n) {
        return std::find(names.begin(), names.end(), QString::fromLatin1(n)) - names.begin();
    };
    EXPECT_LT(at("start-file"), at("file-loaded"));
    EXPECT_LT(at("file-loaded"), at("playback-restart"));
    EXPECT_LT(at("playback-restart"), at("end-file"));

    double lastTime = -1;
    int timeChanges = 0;
    bool sawPause = false;
    Value endFile;
    for (const auto &e : h->events) {
        if (e.isList()) {
            const auto &l = e.toList();
            ASSERT_EQ(l.size(), 2);
            ASSERT_TRUE(l[0].isInt32());
            if (l[0].toInt32() == 1 && l[1].isDouble()) {
                EXPECT_GE(l[1].toDouble(), lastTime - 0.001);
                lastTime = l[1].toDouble();
                ++timeChanges;
            }
            if (l[0].toInt32() == 2)
                sawPause = sawPause || l[1] == Value(false);
        } else if (e[u"name"].asString() == u"end-file") {
            endFile = e;
        }
    }
    EXPECT_GT(timeChanges, 20);
    EXPECT_NEAR(lastTime, 10.0, 0.5);
    EXPECT_TRUE(sawPause);
    const Value expectedEnd = engine::ValueMap{{u"type"_qs, "event"}, {u"name"_qs, "end-file"}, {u"data"_qs, engine::ValueMap{{u"reason"_qs, 0}}}};
    EXPECT_EQ(endFile, expectedEnd);
}

// A local server that takes connections and never answers: a subtitle fetched
// from it keeps its command waiting in libmpv.
class SilentServer {
public:
    SilentServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                held.push_back(s);
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/slow.srt").arg(server.serverPort()); }
    QTcpServer server;
    std::vector<QTcpSocket *> held;
};

TEST_F(PlayerChannel, DisposeAnswersWaitingRequestsFirstThenRefusesCalls)
{
    SilentServer slow;
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "pause"}, {u"value"_qs, "yes"}})).isSuccess());
    ASSERT_TRUE(h->video(u"command"_qs, words({"loadfile", kTestFile.toUtf8().constData()})).isSuccess());
    h->listen(mpv::kVideoPlayerChannel);
    ASSERT_TRUE(PlayerHarness::waitFor([&] {
        const auto n = h->eventNames();
        return std::find(n.begin(), n.end(), u"file-loaded"_qs) != n.end();
    }));

    const QByteArray url = slow.url().toUtf8();
    auto pending = h->send(h->videoChannel, u"command"_qs, words({"sub-add", url.constData()}));
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return !slow.held.empty(); }));
    ASSERT_FALSE(pending->has_value());
    auto disposed = h->send(h->videoChannel, u"dispose"_qs);
    ASSERT_TRUE(PlayerHarness::waitFor([&] { return disposed->has_value(); }));
    ASSERT_TRUE(pending->has_value());
    EXPECT_EQ(h->replyOrder, (std::vector<int>{1, 2}));
    expectError(**pending, "COMMAND_FAILED", u"MPV command failed: sub-add (error -3)"_qs);
    EXPECT_TRUE((*disposed)->isSuccess());

    expectError(h->video(u"command"_qs, words({"stop"})), "NOT_INITIALIZED", u"Player not initialized"_qs);
    expectError(h->video(u"getProperty"_qs, args({{u"name"_qs, "pause"}})), "NOT_INITIALIZED", u"Player not initialized"_qs);
    EXPECT_EQ(h->video(u"isInitialized"_qs).value(), Value(false));
}

TEST_F(PlayerChannel, ExternalSubtitlesOfTheLoadOptionAreEachAdded)
{
    QTemporaryDir dir;
    // A ':' in a path would split it on this platform if the list were passed whole;
    // a backslash stays what it is.
    const QString first = dir.path() + QStringLiteral("/with:colon.srt");
    const QString second = dir.path() + QStringLiteral("/semi;colon\\back.srt");
    for (const QString &path : {first, second}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\n00:00:00,000 --> 00:00:05,000\nHello\n");
    }
    auto escape = [](QString p) { return p.replace(u"\\"_qs, u"\\\\"_qs).replace(u";"_qs, u"\\;"_qs); };
    const QByteArray joined = (escape(first) + u";"_qs + escape(second)).toUtf8();
    const QByteArray option = "sub-files=%" + QByteArray::number(joined.size()) + "%" + joined;
    h->listen(mpv::kVideoPlayerChannel);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "pause"}, {u"value"_qs, "yes"}})).isSuccess());
    ASSERT_TRUE(h->video(u"command"_qs, words({"loadfile", kTestFile.toUtf8().constData(), "replace", "-1", option.constData()})).isSuccess());
    ASSERT_TRUE(PlayerHarness::waitFor([&] {
        const auto n = h->eventNames();
        return std::find(n.begin(), n.end(), u"file-loaded"_qs) != n.end();
    }));
    // Video, two audio tracks, the embedded subtitle and the two files.
    EXPECT_EQ(h->video(u"getProperty"_qs, args({{u"name"_qs, "track-list/count"}})).value(), Value("6"));
    EXPECT_EQ(h->video(u"getProperty"_qs, args({{u"name"_qs, "track-list/5/external-filename"}})).value(),
              Value(second));
}

TEST_F(PlayerChannel, LifecycleAndArgumentChecks)
{
    EXPECT_EQ(h->video(u"dispose"_qs).value(), kNull);
    EXPECT_EQ(h->video(u"isInitialized"_qs).value(), Value(false));
    expectError(h->video(u"setLogLevel"_qs, args({{u"level"_qs, "v"}})), "NOT_INITIALIZED", u"Player not initialized"_qs);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    EXPECT_EQ(h->video(u"isInitialized"_qs).value(), Value(true));

    struct Case {
        const char *method;
        Value args;
        const char *message;
    };
    const Case cases[] = {
        {"command", Value("loadfile"), "Expected map argument"},
        {"command", args({{u"args"_qs, "loadfile"}}), "Missing 'args' list"},
        {"setProperty", args({{u"value"_qs, "x"}}), "Missing 'name'"},
        {"setProperty", args({{u"name"_qs, "pause"}, {u"value"_qs, true}}), "Missing 'value'"},
        {"getProperty", Value(), "Expected map argument"},
        {"getProperty", args({{u"name"_qs, 5}}), "Missing 'name'"},
        {"setLogLevel", args({}), "Missing 'level'"},
        {"observeProperty", args({{u"name"_qs, "pause"}, {u"id"_qs, 1}}), "Missing 'format'"},
        {"observeProperty", args({{u"name"_qs, "pause"}, {u"format"_qs, "flag"}, {u"id"_qs, qint64(1)}}), "Missing 'id'"},
        {"setVisible", args({{u"visible"_qs, 1}}), "Missing 'visible'"},
        {"setVideoRect", Value(3), "Expected map argument"},
        {"setDisplayMode", Value(), "Expected map argument"},
        {"setSystemHDR", args({{u"enabled"_qs, "yes"}}), "Missing 'enabled'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        expectError(h->video(QString::fromLatin1(c.method), c.args), "INVALID_ARGS", QString::fromLatin1(c.message));
    }

    // Only string items of "args" are command words; none at all is "unknown".
    expectError(h->video(u"command"_qs, args({{u"args"_qs, engine::ValueList{1, 2.5}}})), "COMMAND_FAILED",
                u"MPV command failed: unknown (error -4)"_qs);
    EXPECT_TRUE(h->video(u"command"_qs, args({{u"args"_qs, engine::ValueList{"set", 7, "volume", "50"}}})).isSuccess());
    EXPECT_EQ(h->video(u"getProperty"_qs, args({{u"name"_qs, "volume"}})).value(), Value("50.000000"));
    // An empty text and a failed read are both null.
    EXPECT_EQ(h->video(u"getProperty"_qs, args({{u"name"_qs, "path"}})).value(), kNull);
    EXPECT_EQ(h->video(u"getProperty"_qs, args({{u"name"_qs, "no-such-property"}})).value(), kNull);
    expectError(h->video(u"setProperty"_qs, args({{u"name"_qs, "no-such-property"}, {u"value"_qs, "1"}})),
                "SET_PROPERTY_FAILED", u"property not found"_qs);
    expectError(h->video(u"command"_qs, words({"no-such-command"})), "COMMAND_FAILED",
                u"MPV command failed: no-such-command (error -4)"_qs);

    EXPECT_TRUE(h->video(u"updateFrame"_qs).isNotImplemented());
    EXPECT_TRUE(h->video(u"noSuchMethod"_qs).isNotImplemented());
    EXPECT_EQ(h->video(u"setVisible"_qs, args({{u"visible"_qs, true}})).value(), kNull);
    EXPECT_EQ(h->video(u"setVideoRect"_qs, args({{u"left"_qs, 1.5}})).value(), kNull);
    EXPECT_EQ(h->video(u"isModeChanged"_qs).value(), Value(false));
}

TEST_F(PlayerChannel, AudioInstanceServesOnlyItsMethods)
{
    EXPECT_EQ(h->audio(u"setVisible"_qs).value(), kNull);
    EXPECT_EQ(h->audio(u"setVideoRect"_qs, Value("junk")).value(), kNull);
    EXPECT_EQ(h->audio(u"updateFrame"_qs).value(), kNull);
    EXPECT_TRUE(h->audio(u"getDisplayModes"_qs).isNotImplemented());
    EXPECT_TRUE(h->audio(u"isHDRChanged"_qs).isNotImplemented());
    ASSERT_EQ(h->audio(u"initialize"_qs).value(), Value(true));
    EXPECT_EQ(h->audio(u"getProperty"_qs, args({{u"name"_qs, "vid"}})).value(), Value("no"));
    EXPECT_EQ(h->video(u"isInitialized"_qs).value(), Value(false));
}

TEST_F(PlayerChannel, HdrPropertyBecomesTheColourSpaceHint)
{
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    auto hint = [&] { return h->video(u"getProperty"_qs, args({{u"name"_qs, "target-colorspace-hint"}})).value(); };
    EXPECT_EQ(hint(), Value("yes"));
    for (const char *off : {"on", "false", "0", ""}) {
        SCOPED_TRACE(off);
        ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "hdr-enabled"}, {u"value"_qs, off}})).isSuccess());
        EXPECT_EQ(hint(), Value("no"));
        ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "hdr-enabled"}, {u"value"_qs, "true"}})).isSuccess());
        EXPECT_EQ(hint(), Value("yes"));
    }
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "hdr-enabled"}, {u"value"_qs, "no"}})).isSuccess());
    ASSERT_TRUE(h->video(u"dispose"_qs).isSuccess());
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    EXPECT_EQ(hint(), Value("yes"));
}

TEST_F(PlayerChannel, ProgramsAndCodeAreNeverRun)
{
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    for (const auto &w : {words({"run", "/bin/sh", "-c", "true"}), words({"subprocess", "true"}),
                          words({"load-script", "/tmp/x.lua"}), words({"async", "run", "true"}),
                          words({"set", "scripts", "/tmp/x.lua"}), words({"change-list", "scripts", "append", "x"}),
                          words({"keybind", "a", "run true"}), words({"set", "options/input-conf", "/tmp/in"}),
                          words({"loadfile", "/tmp/a.mkv", "replace", "-1", "include=/tmp/x.conf"})}) {
        SCOPED_TRACE(w.debugText().toStdString());
        const auto r = h->video(u"command"_qs, w);
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.error()->code, u"COMMAND_FAILED"_qs);
        EXPECT_TRUE(r.error()->message.endsWith(u"(error -4)"_qs));
    }
    for (const char *name : {"script", "scripts", "scripts-append", "input-conf", "include", "options/scripts"}) {
        SCOPED_TRACE(name);
        expectError(h->video(u"setProperty"_qs, args({{u"name"_qs, name}, {u"value"_qs, "/tmp/x.lua"}})),
                    "SET_PROPERTY_FAILED", u"invalid parameter"_qs);
    }
}

TEST_F(PlayerChannel, ObservationsFirstIdWinsAndUnknownFormatsSendNull)
{
    h->listen(mpv::kVideoPlayerChannel);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "volume"}, {u"format"_qs, "double"}, {u"id"_qs, 7}})).isSuccess());
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "volume"}, {u"format"_qs, "string"}, {u"id"_qs, 8}})).isSuccess());
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "speed"}, {u"format"_qs, "text"}, {u"id"_qs, 9}})).isSuccess());
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "volume"}, {u"value"_qs, "42"}})).isSuccess());
    ASSERT_TRUE(PlayerHarness::waitFor([&] {
        return std::find(h->events.begin(), h->events.end(), Value(engine::ValueList{7, 42.0})) != h->events.end();
    }));
    for (const auto &e : h->events) {
        if (!e.isList())
            continue;
        const qint32 id = e.toList()[0].toInt32();
        EXPECT_NE(id, 8);
        if (id == 9) {
            EXPECT_TRUE(e.toList()[1].isNull());
        }
    }
    EXPECT_NE(std::find(h->events.begin(), h->events.end(), Value(engine::ValueList{9, Value()})), h->events.end());
}

TEST_F(PlayerChannel, LogLinesArriveRepairedAndOnlyWhileListening)
{
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"setLogLevel"_qs, args({{u"level"_qs, "info"}})).isSuccess());
    // Nobody listens yet: this line is lost.
    ASSERT_TRUE(h->video(u"command"_qs, words({"print-text", "before listening"})).isSuccess());
    QTest::qWait(200);
    h->listen(mpv::kVideoPlayerChannel);
    // "osd-ass-cc/0" expands to a byte that is not valid UTF-8.
    ASSERT_TRUE(h->video(u"command"_qs, words({"expand-properties", "print-text", "a${osd-ass-cc/0}b"})).isSuccess());
    auto textOf = [&](const Value &e) { return e[u"data"][u"text"].asString(); };
    ASSERT_TRUE(PlayerHarness::waitFor([&] {
        return std::any_of(h->events.begin(), h->events.end(), [&](const Value &e) { return textOf(e).startsWith(u"a"_qs); });
    }));
    for (const auto &e : h->events) {
        EXPECT_FALSE(textOf(e).contains(u"before listening"_qs));
        if (textOf(e).startsWith(u"a"_qs)) {
            EXPECT_EQ(textOf(e), QStringLiteral("a\uFFFDb\n"));
            EXPECT_EQ(e[u"data"][u"level"], Value("info"));
            EXPECT_EQ(e[u"type"], Value("event"));
        }
    }
}

TEST_F(PlayerChannel, NullAudioOutputIsReloadedAndSuspendIsReported)
{
    // With "ao" "null" the output reads "null" as soon as a file plays, which
    // is what a lost audio device looks like.
    h->listen(mpv::kAudioPlayerChannel);
    ASSERT_EQ(h->audio(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->audio(u"setProperty"_qs, args({{u"name"_qs, "pause"}, {u"value"_qs, "yes"}})).isSuccess());
    ASSERT_TRUE(h->audio(u"command"_qs, words({"loadfile", ZORVAN_TEST_MEDIA_DIR "/audio_3s.ogg"})).isSuccess());
    auto logged = [&](const QString &text) {
        return std::any_of(h->events.begin(), h->events.end(), [&](const Value &e) {
            return e[u"data"][u"prefix"] == Value("audio-recovery") && e[u"data"][u"text"].asString() == text;
        });
    };
    EXPECT_TRUE(PlayerHarness::waitFor([&] { return logged(u"current-ao fell back to null; starting recovery"_qs); }));
    EXPECT_TRUE(PlayerHarness::waitFor([&] { return logged(u"issuing ao-reload (reason=null-fallback, attempt 1)"_qs); }));
    EXPECT_TRUE(PlayerHarness::waitFor(
        [&] { return logged(u"ao-reload completed (reason=null-fallback, attempt 1, error=0)"_qs); }));
    zorvan::runner::PowerMonitor::instance().reportSuspending();
    EXPECT_TRUE(PlayerHarness::waitFor([&] { return logged(u"system suspending"_qs); }));
}

TEST(MpvLogMirror, LinesAreCutAndRedacted)
{
    zorvan::setLoggerLevel(true);
    zorvan::MemoryLogOutput::clearLogs();
    mpv::mirrorMpvLog("error", "stream", "http://user:secret@10.1.2.3/a?X-Plex-Token=tok123&api_key=k456\n");
    const std::string long600(600, 'x');
    mpv::mirrorMpvLog("warn", "cplayer", long600.c_str());
    const auto logs = zorvan::MemoryLogOutput::getLogs();
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0].message.size(), 511);
    EXPECT_TRUE(logs[0].message.startsWith(u"MPV [warn] cplayer: xxx"_qs));
    const QString first = logs[1].message;
    EXPECT_TRUE(first.startsWith(u"MPV [error] stream: "_qs)) << first.toStdString();
    for (const char *secret : {"secret", "tok123", "k456"})
        EXPECT_FALSE(first.contains(QLatin1String(secret))) << first.toStdString();
}

TEST(RunnerArguments, ProgramPathDroppedAndBadWordsEmptied)
{
    char program[] = "zorvan", a[] = "a", empty[] = "", bad[] = "x\xED\xA0\x80y", ok[] = "caf\xC3\xA9";
    char *argv[] = {program, a, empty, bad, ok, nullptr};
    EXPECT_EQ(zorvan::runner::applicationArguments(5, argv),
              (QStringList{u"a"_qs, QString(), QString(), QStringLiteral("caf\u00E9")}));
    EXPECT_TRUE(zorvan::runner::applicationArguments(1, argv).isEmpty());
}

} // namespace
