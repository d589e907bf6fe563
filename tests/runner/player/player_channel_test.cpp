#include "app/services/settings/settings_player_config.h"
#include "app/utils/app_paths.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "runner/power_monitor.h"
#include "runner/runner_log.h"
#include "runner/runner_main.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <map>

using namespace zorvan::runner::test;
using engine::Value;

namespace {

class PlayerChannel : public ::testing::Test
{
protected:
    void TearDown() override
    {
        h.reset();
        EXPECT_TRUE(zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(20)));
    }
    std::unique_ptr<PlayerHarness> h = std::make_unique<PlayerHarness>();
};

const Value kNull;

TEST_F(PlayerChannel, PlaysTheTestFileFromStartToEnd)
{
    h->listen(zorvan::runner::kVideoPlayerChannel);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(
            h->video(u"observeProperty"_qs, args({{u"name"_qs, "time-pos"}, {u"format"_qs, "double"}, {u"id"_qs, 1}}))
                    .isSuccess());
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "pause"}, {u"format"_qs, "flag"}, {u"id"_qs, 2}}))
                        .isSuccess());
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
    const Value expectedEnd = engine::ValueMap{
            {u"type"_qs, "event"}, {u"name"_qs, "end-file"}, {u"data"_qs, engine::ValueMap{{u"reason"_qs, 0}}}};
    EXPECT_EQ(endFile, expectedEnd);
}

// A local server that takes connections and never answers: a subtitle fetched
// from it keeps its command waiting in libmpv.
class SilentServer
{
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
    h->listen(zorvan::runner::kVideoPlayerChannel);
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
    expectError(h->video(u"getProperty"_qs, args({{u"name"_qs, "pause"}})), "NOT_INITIALIZED",
                u"Player not initialized"_qs);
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
    h->listen(zorvan::runner::kVideoPlayerChannel);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "pause"}, {u"value"_qs, "yes"}})).isSuccess());
    ASSERT_TRUE(h->video(u"command"_qs,
                         words({"loadfile", kTestFile.toUtf8().constData(), "replace", "-1", option.constData()}))
                        .isSuccess());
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
    expectError(h->video(u"setLogLevel"_qs, args({{u"level"_qs, "v"}})), "NOT_INITIALIZED",
                u"Player not initialized"_qs);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    EXPECT_EQ(h->video(u"isInitialized"_qs).value(), Value(true));

    struct Case
    {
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
            {"observeProperty", args({{u"name"_qs, "pause"}, {u"format"_qs, "flag"}, {u"id"_qs, qint64(1)}}),
             "Missing 'id'"},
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
    // A name that is not one the application writes never reaches libmpv.
    expectError(h->video(u"setProperty"_qs, args({{u"name"_qs, "no-such-property"}, {u"value"_qs, "1"}})),
                "SET_PROPERTY_FAILED", u"invalid parameter"_qs);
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
        ASSERT_TRUE(
                h->video(u"setProperty"_qs, args({{u"name"_qs, "hdr-enabled"}, {u"value"_qs, "true"}})).isSuccess());
        EXPECT_EQ(hint(), Value("yes"));
    }
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "hdr-enabled"}, {u"value"_qs, "no"}})).isSuccess());
    ASSERT_TRUE(h->video(u"dispose"_qs).isSuccess());
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    EXPECT_EQ(hint(), Value("yes"));
}

// Every way the channels were found to run a program, load code, open a
// control socket or write a file, tried against libmpv itself.
TEST_F(PlayerChannel, NoCallRunsOpensLoadsOrWrites)
{
    zorvan::test::TempDataRoot root;
    QTemporaryDir dir;
    const QString ran = dir.filePath(u"ran"_qs);
    const QByteArray program = dir.filePath(u"program.sh"_qs).toUtf8();
    const QByteArray script = dir.filePath(u"script.lua"_qs).toUtf8();
    const QByteArray library = dir.filePath(u"plugin.so"_qs).toUtf8();
    const QByteArray socket = dir.filePath(u"ipc.sock"_qs).toUtf8();
    const QByteArray dump = dir.filePath(u"dump.bin"_qs).toUtf8();
    const QByteArray log = dir.filePath(u"mpv.log"_qs).toUtf8();
    const QByteArray inputConf = dir.filePath(u"input.conf"_qs).toUtf8();
    auto write = [](const QByteArray &path, const QByteArray &text, bool executable = false) {
        QFile f(QString::fromUtf8(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    write(program, "#!/bin/sh\ntouch '" + ran.toUtf8() + "'\n", true);
    write(script, "io.open('" + ran.toUtf8() + "', 'w'):close()\n");
    write(library, "");
    write(inputConf, "a run " + program + "\n");

    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "pause"}, {u"value"_qs, "yes"}})).isSuccess());
    const QByteArray media = kTestFile.toUtf8();
    const QByteArray ladspa = "lavfi=[ladspa=file=" + library + "]";
    const std::vector<std::pair<const char *, QByteArray>> writes = {
            {"input-ipc-server", socket},
            {"options/input-ipc-server", socket},
            {"file-local-options/input-ipc-server", socket},
            {"--input-ipc-server", socket},
            {"INPUT-IPC-SERVER", socket},
            {"script-opts", "ytdl_hook-ytdl_path=" + program},
            {"ytdl", "yes"},
            {"af", ladspa},
            {"af-append", "ladspa=file=" + library},
            {"stream-dump", dump},
            {"log-file", log},
            {"scripts", script},
            {"input-conf", inputConf},
    };
    for (const auto &[name, value] : writes) {
        SCOPED_TRACE(name);
        expectError(h->video(u"setProperty"_qs, args({{u"name"_qs, name}, {u"value"_qs, QString::fromUtf8(value)}})),
                    "SET_PROPERTY_FAILED", u"invalid parameter"_qs);
    }
    const std::vector<std::vector<QByteArray>> commands = {
            {"set", "input-ipc-server", socket},
            {"set", "ytdl", "yes"},
            {"loadfile", "ytdl://x"},
            {"loadfile", media, "replace", "-1", "sub-files=/a:b,scripts=" + script},
            {"loadfile", media, "replace", "-1", "af=" + ladspa},
            {"loadfile", "av://lavfi:ladspa=file=" + library},
            {"loadfile", "lavfi://sine"},
            {"loadfile", "edl://" + media},
            {"loadfile", "fd://0"},
            {"loadfile", "memory://abc"},
            {"loadfile", media, "replace", "-1", "stream-dump=" + dump},
            {"loadfile", media, "replace", "-1", "log-file=" + log},
            {"loadfile", media, "replace", "-1", "start=5,bad"},
            {"keybind", "a", "run " + program},
            {"keypress", "a"},
            {"load-input-conf", inputConf},
            {"script-message", "x"},
            {"run", program},
            {"subprocess", program},
            {"load-script", script},
            {"expand-properties", "loadfile", "${path}"},
    };
    for (const auto &command : commands) {
        engine::ValueList list;
        for (const QByteArray &w : command)
            list.append(Value(QString::fromUtf8(w)));
        SCOPED_TRACE(command[0].toStdString() + " " + command[1].toStdString());
        expectError(h->video(u"command"_qs, args({{u"args"_qs, list}})), "COMMAND_FAILED",
                    u"MPV command failed: %1 (error -4)"_qs.arg(QString::fromUtf8(command[0])));
    }
    // Give anything started the time to show itself.
    QTest::qWait(500);
    for (const QByteArray &path : {ran.toUtf8(), socket, dump, log})
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(path))) << path.toStdString();
    EXPECT_EQ(h->video(u"getProperty"_qs, args({{u"name"_qs, "input-ipc-server"}})).value(), kNull);
    EXPECT_EQ(h->video(u"getProperty"_qs, args({{u"name"_qs, "ytdl"}})).value(), Value("no"));
    EXPECT_EQ(h->video(u"getProperty"_qs, args({{u"name"_qs, "af"}})).value(), kNull);
}

// The property writes and commands the application sends still reach libmpv
// and succeed there ("sub-border-style", "sub-ass-video-aspect-override" and
// "sub-fonts-dir", which this libmpv does not know yet, pass the rules too:
// see MpvCommandRules.AdmitsWhatTheApplicationSends).
TEST_F(PlayerChannel, ApplicationWritesAndCommandsStillPass)
{
    zorvan::test::TempDataRoot root;
    zorvan::runner::PlayerPluginOptions options = PlayerHarness::nullOutputs();
    options.folders = zorvan::playerFoldersOf(root.paths());
    h = std::make_unique<PlayerHarness>(options, options);
    const QString shader = root.paths().tempDir() + u"/shaders/ambient_lighting.glsl"_qs;
    QDir().mkpath(root.paths().tempDir() + u"/shaders"_qs);
    h->listen(zorvan::runner::kVideoPlayerChannel);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    const std::vector<std::pair<const char *, QString>> writes = {
            {"sub-ass", u"yes"_qs},
            {"demuxer-max-bytes", u"67108864"_qs},
            {"demuxer-max-back-bytes", u"16777216"_qs},
            {"msg-level", u"all=debug,ffmpeg/video=warn"_qs},
            {"msg-level", u"all=error"_qs},
            {"hwdec", u"auto"_qs},
            {"sub-font-size", u"38"_qs},
            {"sub-color", u"#FFFFFF"_qs},
            {"sub-border-size", u"3"_qs},
            {"sub-border-color", u"#000000"_qs},
            {"sub-bold", u"no"_qs},
            {"sub-italic", u"yes"_qs},
            {"sub-back-color", u"#7F000000"_qs},
            {"sub-ass-override", u"scale"_qs},
            {"sub-pos", u"100"_qs},
            {"hdr-enabled", u"yes"_qs},
            {"audio-delay", u"0.05"_qs},
            {"sub-delay", u"-1.0"_qs},
            {"screenshot-directory", u"~/Pictures"_qs},
            {"volume-max", u"150"_qs},
            {"volume", u"100.0"_qs},
            {"pause", u"yes"_qs},
            {"start", u"90.0"_qs},
            {"start", u"none"_qs},
            {"sid", u"no"_qs},
            {"secondary-sid", u"no"_qs},
            {"aid", u"auto"_qs},
            {"sid", u"auto"_qs},
            {"speed", u"1.25"_qs},
            {"speed", u"1.0"_qs},
            {"audio-device", u"auto"_qs},
            {"audio-swresample-o", u"center_mix_level=0.7079"_qs},
            {"audio-normalize-downmix", u"yes"_qs},
            {"audio-channels", u"auto-safe"_qs},
            {"audio-channels", u"stereo"_qs},
            {"audio-swresample-o", u""_qs},
            {"audio-normalize-downmix", u"no"_qs},
            {"af", u"loudnorm=I=-14:TP=-3:LRA=4,format=srate=48000:format=floatp"_qs},
            {"af", u""_qs},
            {"audio-spdif", u"ac3,eac3,dts,dts-hd,truehd"_qs},
            {"audio-exclusive", u"yes"_qs},
            {"audio-spdif", u""_qs},
            {"audio-exclusive", u"no"_qs},
            {"sub-font", u"Go Noto Current-Regular"_qs},
            {"gapless-audio", u"weak"_qs},
            {"prefetch-playlist", u"no"_qs},
            {"force-seekable", u"yes"_qs},
            {"sub-visibility", u"no"_qs},
            {"stream-lavf-o",
             u"reconnect=1,reconnect_on_network_error=1,reconnect_on_http_error=503,"
             "reconnect_streamed=1,reconnect_delay_max=600"_qs},
            {"network-timeout", u"20"_qs},
            {"demuxer-lavf-o", u"reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1"_qs},
            {"stream-buffer-size", u"131072"_qs},
            {"stream-lavf-o", u""_qs},
            {"demuxer-lavf-o", u""_qs},
            {"video-aspect-override", u"2.4"_qs},
            {"video-aspect-override", u"no"_qs},
            {"sub-ass-force-margins", u"yes"_qs},
            {"panscan", u"1.0"_qs},
            {"video-zoom", u"0.5849625007211562"_qs},
            {"cache", u"yes"_qs},
            {"demuxer-donate-buffer", u"yes"_qs},
            {"cache-secs", u"86400"_qs},
            {"sub-create-cc-track", u"yes"_qs},
            {"sub-ass-override", u"force"_qs},
            {"sub-back-color", u"#C0000000"_qs},
            // Ignored: the picture always goes through this host's output.
            {"vo", u"gpu-next"_qs},
            {"gpu-api", u"vulkan"_qs},
            {"gpu-context", u"wayland"_qs},
    };
    for (const auto &[name, value] : writes) {
        SCOPED_TRACE(std::string(name) + "=" + value.toStdString());
        const auto r = h->video(u"setProperty"_qs, args({{u"name"_qs, name}, {u"value"_qs, value}}));
        EXPECT_TRUE(r.isSuccess()) << (r.isError() ? r.error()->message.toStdString() : "");
    }

    const QByteArray media = kTestFile.toUtf8();
    const std::vector<std::vector<QByteArray>> commands = {
            {"change-list", "http-header-fields", "clr", ""},
            {"change-list", "http-header-fields", "append", "Referer: https://example.invalid/"},
            {"loadfile", media, "replace", "-1", "start=%3%1.0,http-header-fields-clr="},
            {"loadfile", media, "replace", "-1",
             "http-header-fields=%38%User-Agent: Box/1.0 (Linux\\, like VLC),demuxer-lavf-o=%60%user_agent=%25%Box/1.0 "
             "(Linux, like VLC),timeout=%8%60000000,demuxer-lavf-hacks=%2%no"},
            {"change-list", "glsl-shaders", "append", shader.toUtf8()},
            {"change-list", "glsl-shaders", "remove", shader.toUtf8()},
            {"change-list", "glsl-shaders", "clr", ""},
            {"loadfile", media, "append", "-1", "start=none,http-header-fields-clr="},
            {"playlist-remove", "1"},
            {"seek", "2.5", "absolute+exact"},
            {"seek", "-1.0", "relative+exact"},
            {"frame-step"},
            {"cycle", "pause"},
            {"add", "volume", "-5"},
            {"cycle-values", "sub-visibility", "yes", "no"},
            {"no-osd", "set", "pause", "yes"},
            {"ao-reload"},
            {"stop"},
    };
    for (const auto &command : commands) {
        engine::ValueList list;
        for (const QByteArray &w : command)
            list.append(Value(QString::fromUtf8(w)));
        SCOPED_TRACE(command[0].toStdString() + " " + (command.size() > 1 ? command[1].toStdString() : ""));
        const auto r = h->video(u"command"_qs, args({{u"args"_qs, list}}));
        EXPECT_TRUE(r.isSuccess()) << (r.isError() ? r.error()->message.toStdString() : "");
        if (command[0] == "loadfile" && command[2] == "replace") {
            ASSERT_TRUE(PlayerHarness::waitFor([&] {
                const auto n = h->eventNames();
                return std::find(n.begin(), n.end(), u"file-loaded"_qs) != n.end();
            }));
        }
    }
}

// The custom mpv text of the settings meets the same rules, line by line.
TEST_F(PlayerChannel, CustomConfigTextMeetsTheSameRules)
{
    const QString text = u"# mine\nhwdec=vaapi\ninterpolation=yes\nvideo-sync=display-resample\n"
                         "input-ipc-server=/tmp/zorvan-test-ipc\nscript-opts=ytdl_hook-ytdl_path=/bin/true\n"
                         "ytdl=yes\naf=lavfi=[ladspa=file=/tmp/x.so]\nsub-font-size=40\nvo=gpu-next\n"
                         "glsl-shaders=~~/shaders/FSRCNNX.glsl\nscreenshot-directory=~/Pictures/Zorvan\n"_qs;
    const std::map<QString, bool> expected = {
            {u"hwdec"_qs, true},
            {u"interpolation"_qs, true},
            {u"video-sync"_qs, true},
            {u"input-ipc-server"_qs, false},
            {u"script-opts"_qs, false},
            {u"ytdl"_qs, false},
            {u"af"_qs, false},
            {u"sub-font-size"_qs, true},
            {u"vo"_qs, true},
            {u"glsl-shaders"_qs, false},
            {u"screenshot-directory"_qs, true},
    };
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    const zorvan::MpvConfigEntries entries = zorvan::parseMpvConfigText(text);
    ASSERT_EQ(entries.size(), expected.size());
    for (const auto &[name, value] : entries) {
        SCOPED_TRACE(name.toStdString());
        const auto r = h->video(u"setProperty"_qs, args({{u"name"_qs, name}, {u"value"_qs, value}}));
        EXPECT_EQ(r.isSuccess(), expected.at(name)) << (r.isError() ? r.error()->message.toStdString() : "");
    }
}

TEST_F(PlayerChannel, ObservationsFirstIdWinsAndUnknownFormatsSendNull)
{
    h->listen(zorvan::runner::kVideoPlayerChannel);
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "volume"}, {u"format"_qs, "double"}, {u"id"_qs, 7}}))
                        .isSuccess());
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "volume"}, {u"format"_qs, "string"}, {u"id"_qs, 8}}))
                        .isSuccess());
    ASSERT_TRUE(h->video(u"observeProperty"_qs, args({{u"name"_qs, "speed"}, {u"format"_qs, "text"}, {u"id"_qs, 9}}))
                        .isSuccess());
    ASSERT_TRUE(h->video(u"setProperty"_qs, args({{u"name"_qs, "volume"}, {u"value"_qs, "42"}})).isSuccess());
    // The two observations report on their own schedules: wait for both.
    const auto seen = [&](const Value &event) {
        return std::find(h->events.begin(), h->events.end(), event) != h->events.end();
    };
    ASSERT_TRUE(PlayerHarness::waitFor([&] {
        return seen(Value(engine::ValueList{7, 42.0})) && seen(Value(engine::ValueList{9, Value()}));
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
}

TEST_F(PlayerChannel, LogLinesArriveOnlyWhileListening)
{
    ASSERT_EQ(h->video(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->video(u"setLogLevel"_qs, args({{u"level"_qs, "info"}})).isSuccess());
    // Nobody listens yet: the lines of this failed load are lost.
    ASSERT_TRUE(h->video(u"command"_qs, words({"loadfile", "/nonexistent/before-listening.mkv"})).isSuccess());
    QTest::qWait(300);
    h->listen(zorvan::runner::kVideoPlayerChannel);
    ASSERT_TRUE(h->video(u"command"_qs, words({"loadfile", "/nonexistent/after-listening.mkv"})).isSuccess());
    auto textOf = [&](const Value &e) { return e[u"data"][u"text"].asString(); };
    ASSERT_TRUE(PlayerHarness::waitFor([&] {
        return std::any_of(h->events.begin(), h->events.end(),
                           [&](const Value &e) { return textOf(e).contains(u"after-listening"_qs); });
    }));
    for (const auto &e : h->events) {
        EXPECT_FALSE(textOf(e).contains(u"before-listening"_qs));
        if (textOf(e).contains(u"after-listening"_qs)) {
            EXPECT_EQ(e[u"type"], Value("event"));
            EXPECT_EQ(e[u"name"], Value("log-message"));
            EXPECT_TRUE(e[u"data"][u"level"].isString());
        }
    }
}

TEST_F(PlayerChannel, NullAudioOutputIsReloadedAndSuspendIsReported)
{
    // With "ao" "null" the output reads "null" as soon as a file plays, which
    // is what a lost audio device looks like.
    h->listen(zorvan::runner::kAudioPlayerChannel);
    ASSERT_EQ(h->audio(u"initialize"_qs).value(), Value(true));
    ASSERT_TRUE(h->audio(u"setProperty"_qs, args({{u"name"_qs, "pause"}, {u"value"_qs, "yes"}})).isSuccess());
    ASSERT_TRUE(h->audio(u"command"_qs, words({"loadfile", ZORVAN_TEST_MEDIA_DIR "/audio_3s.ogg"})).isSuccess());
    auto logged = [&](const QString &text) {
        return std::any_of(h->events.begin(), h->events.end(), [&](const Value &e) {
            return e[u"data"][u"prefix"] == Value("audio-recovery") && e[u"data"][u"text"].asString() == text;
        });
    };
    EXPECT_TRUE(PlayerHarness::waitFor([&] { return logged(u"current-ao fell back to null; starting recovery"_qs); }));
    EXPECT_TRUE(
            PlayerHarness::waitFor([&] { return logged(u"issuing ao-reload (reason=null-fallback, attempt 1)"_qs); }));
    EXPECT_TRUE(PlayerHarness::waitFor(
            [&] { return logged(u"ao-reload completed (reason=null-fallback, attempt 1, error=0)"_qs); }));
    h->power.reportSuspending();
    EXPECT_TRUE(PlayerHarness::waitFor([&] { return logged(u"system suspending"_qs); }));
}

TEST(MpvLogMirror, LinesAreRedactedThenCut)
{
    zorvan::setLoggerLevel(true);
    zorvan::MemoryLogOutput::clearLogs();
    // Off by default: the player forwards every libmpv line itself, once.
    zorvan::runner::mirrorMpvLog("warn", "cplayer", "said once");
    EXPECT_TRUE(zorvan::MemoryLogOutput::getLogs().isEmpty());
    auto &mirror = const_cast<QLoggingCategory &>(zorvan::runner::lcRunnerMpvMirror());
    mirror.setEnabled(QtDebugMsg, true);
    const auto mirrorOff = qScopeGuard([&mirror] { mirror.setEnabled(QtDebugMsg, false); });
    zorvan::runner::mirrorMpvLog("error", "stream", "http://user:secret@10.1.2.3/a?X-Plex-Token=tok123&api_key=k456\n");
    const std::string long600(600, 'x');
    zorvan::runner::mirrorMpvLog("warn", "cplayer", long600.c_str());
    // A registered token that straddles the cut: "MPV [warn] cplayer: " is 20 bytes.
    const QString token = u"Zq7pLw3RkT9mNc2VxB8hJd5FgY4sAe6U"_qs;
    zorvan::LogRedactionManager::registerToken(token);
    const std::string straddling = std::string(470, 'y') + " " + token.toStdString() + " tail";
    zorvan::runner::mirrorMpvLog("warn", "cplayer", straddling.c_str());
    // Multi-byte characters are never split at the cut.
    std::string wide;
    while (wide.size() < 600)
        wide += "\xC3\xA9";
    zorvan::runner::mirrorMpvLog("warn", "cplayer", wide.c_str());
    zorvan::LogRedactionManager::clearTrackedValues();

    const auto logs = zorvan::MemoryLogOutput::getLogs();
    ASSERT_EQ(logs.size(), 4);
    const QString cutWide = logs[0].message;
    EXPECT_EQ(cutWide.toUtf8().size(), 510);
    EXPECT_FALSE(cutWide.contains(QChar::ReplacementCharacter));
    const QString cutToken = logs[1].message;
    EXPECT_LE(cutToken.toUtf8().size(), 511);
    for (qsizetype i = 0; i + 6 <= token.size(); ++i)
        EXPECT_FALSE(cutToken.contains(token.mid(i, 6))) << cutToken.toStdString();
    EXPECT_TRUE(cutToken.contains(u"[REDACTED_TOKEN]"_qs)) << cutToken.toStdString();
    EXPECT_EQ(logs[2].message.size(), 511);
    EXPECT_TRUE(logs[2].message.startsWith(u"MPV [warn] cplayer: xxx"_qs));
    const QString first = logs[3].message;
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
