// The music service over the runner's real audio player in-process, playing
// three 3 s FLAC tones (440, 660 and 880 Hz) from a loopback server: the arm
// while a track plays, the transitions, the reports, and the join of two
// tracks measured in the samples libmpv wrote (ao=pcm), beside libmpv's own
// playlist of the same files.

#include "app/composition/context/app_context.h"
#include "app/mpv/player_native.h"
#include "app/music/services/music_log.h"
#include "app/music/services/music_playback_service_impl.h"
#include "app/utils/async/task_helpers.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <mpv/client.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zorvan {
namespace {

using namespace std::chrono_literals;

const QStringList kToneIds = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

QString toneFile(const QString &id)
{
    const int hz = id == u"A" ? 440 : id == u"B" ? 660 : 880;
    return QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/tone_%1_3s.flac").arg(hz);
}

// A server that keeps the stopped reports' positions by item id.
class ReportingServer final : public test::FakeMediaServerClient
{
public:
    ReportingServer() : test::FakeMediaServerClient(QStringLiteral("srv"), MediaBackend::jellyfin) {}
    QHash<QString, QList<qint64>> stopped;
    QCoro::Task<void> reportPlaybackStopped(StoppedReport report) override
    {
        stopped[report.itemId].append(report.positionMs);
        co_return;
    }
};

// Each track's source is its tone on the loopback server.
class LoopbackToneResolver final : public MusicSourceResolver
{
public:
    LoopbackToneResolver(test::FakeHttpServer &server, std::shared_ptr<MediaServerClient> client)
        : m_server(server), m_client(std::move(client))
    {}
    QStringList resolved;
    QString urlOf(const QString &id) const { return m_server.url(QStringLiteral("/%1.flac").arg(id)).toString(); }
    QCoro::Task<MusicSource> resolve(MediaItem item) override
    {
        resolved << item.id();
        co_return MusicSource{.url = urlOf(item.id()), .playMethod = QStringLiteral("DirectPlay"), .client = m_client};
    }

private:
    test::FakeHttpServer &m_server;
    std::shared_ptr<MediaServerClient> m_client;
};

// The samples of a WAV file's first channel as reals in -1..1 (16- and
// 32-bit integers, 32-bit floats), and its rate.
struct Wave
{
    int rate = 0;
    std::vector<double> samples;
};

Wave readWave(const QString &path)
{
    QFile file(path);
    Wave wave;
    if (!file.open(QIODevice::ReadOnly))
        return wave;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wave;
    int format = 0, channels = 1, bits = 16;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            format = qFromLittleEndian<quint16>(bytes.constData() + body);
            channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            wave.rate = int(qFromLittleEndian<quint32>(bytes.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
            if (format == 0xFFFE && size >= 26)
                format = qFromLittleEndian<quint16>(bytes.constData() + body + 24);
        } else if (id == "data") {
            // A file whose writer did not finish its header runs to the end.
            if (size == 0 || size == 0xFFFFFFFFu || body + qsizetype(size) > bytes.size())
                size = quint32(bytes.size() - body);
            const int frame = channels * bits / 8;
            for (qsizetype p = body; p + frame <= body + qsizetype(size); p += frame) {
                const char *s = bytes.constData() + p;
                if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, s, 4);
                    wave.samples.push_back(v);
                } else if (bits == 16) {
                    wave.samples.push_back(qFromLittleEndian<qint16>(s) / 32768.0);
                } else if (bits == 32) {
                    wave.samples.push_back(qFromLittleEndian<qint32>(s) / 2147483648.0);
                }
            }
            return wave;
        }
        at = body + size + (size & 1);
    }
    return wave;
}

// The longest run of samples below -60 dBFS between `from` and `to` seconds.
int longestSilence(const Wave &wave, double from, double to)
{
    if (wave.rate <= 0)
        return -1;
    const qsizetype begin = qsizetype(from * wave.rate);
    const qsizetype end = std::min<qsizetype>(qsizetype(to * wave.rate), qsizetype(wave.samples.size()));
    int longest = 0, run = 0;
    for (qsizetype i = begin; i < end; ++i) {
        run = std::abs(wave.samples[std::size_t(i)]) < 0.001 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

runner::PlayerPluginOptions audioOutputs(const QString &wavPath)
{
    runner::PlayerPluginOptions o;
    o.overrides = {{"vo", "null"}, {"config", "no"}};
    if (wavPath.isEmpty()) {
        // A paced output that is not the null one: the player takes "null"
        // for a lost device and keeps reloading it while the tracks play.
        qputenv("SDL_AUDIODRIVER", "dummy");
        o.overrides.push_back({"ao", "sdl"});
    } else {
        o.overrides.push_back({"ao", "pcm"});
        o.overrides.push_back({"ao-pcm-file", wavPath.toStdString()});
    }
    return o;
}

class MusicGaplessRunnerTest : public ::testing::Test
{
protected:
    MusicGaplessRunnerTest()
    {
        for (const QString &id : kToneIds) {
            QFile file(toneFile(id));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << toneFile(id).toStdString();
            const QByteArray body = file.readAll();
            server.on("GET", QStringLiteral("/%1.flac").arg(id), [body](const test::RecordedRequest &request) {
                return test::ScriptedResponse::ranged(request, body, "audio/flac");
            });
        }
    }
    ~MusicGaplessRunnerTest() override
    {
        if (service) {
            test::runTask(service->stop());
            service.reset();
        }
        test::drainEvents();
    }

    // A service whose player is the runner's, writing its samples to `wavPath`
    // (none: SDL's dummy output, which keeps time but plays nothing).
    void makeService(const QString &wavPath = {})
    {
        harness =
                std::make_unique<runner::test::PlayerHarness>(runner::test::readingTestMedia(), audioOutputs(wavPath));
        resolver = std::make_shared<LoopbackToneResolver>(server, reports);
        MusicPlaybackServiceDependencies deps;
        deps.resolver = resolver;
        deps.playerFactory = [this]() -> std::unique_ptr<Player> {
            return context.createAudioPlayer(harness->messengers.app());
        };
        service = std::make_unique<MusicPlaybackServiceImpl>(std::move(deps));
    }

    static QList<MediaItem> tones(const QStringList &ids = kToneIds)
    {
        QList<MediaItem> tracks;
        for (const QString &id : ids)
            tracks << MediaItem::create(
                    MediaBackend::jellyfin, id, MediaKind::track,
                    {.title = QStringLiteral("Tone ") + id, .durationMs = 3000, .serverId = QStringLiteral("srv")});
        return tracks;
    }
    static bool waitFor(const std::function<bool()> &done, int limitMs = 15000)
    {
        return test::spinUntil(done, limitMs);
    }
    // The length of the player's native playlist (the current file and its arm).
    int playlistCount()
    {
        if (!service->player())
            return -1;
        const std::optional<QString> count =
                test::runTask(service->player()->getProperty(QStringLiteral("playlist-count")));
        return count ? count->toInt() : -1;
    }

    test::FakeHttpServer server;
    test::TempDataRoot root;
    AppContext context{root.paths()};
    std::shared_ptr<ReportingServer> reports = std::make_shared<ReportingServer>();
    std::shared_ptr<LoopbackToneResolver> resolver;
    std::unique_ptr<runner::test::PlayerHarness> harness;
    std::unique_ptr<MusicPlaybackServiceImpl> service;
};

TEST_F(MusicGaplessRunnerTest, ArmsWhileATrackPlaysAndRollsIntoTheArmedTrack)
{
    makeService();
    // Repeat one from the start: A is armed again with its own source.
    service->setRepeatMode(MusicRepeatMode::one);
    runDetached(service->playFromList(MusicPlayContext{QStringLiteral("Tones"), MusicPlayContextKind::album}, tones()),
                QStringLiteral("playFromList failed"));
    ASSERT_TRUE(waitFor([&] { return test::logged(QStringLiteral("Music: arming cursor 0 \"Tone A\"")); }));
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
    EXPECT_TRUE(waitFor([&] { return playlistCount() == 2; }, 5000)) << playlistCount();

    ASSERT_TRUE(waitFor([&] { return reports->stopped.contains(QStringLiteral("A")); }));
    EXPECT_EQ(service->currentIndex(), 0);
    EXPECT_EQ(reports->stopped.value(QStringLiteral("A")), QList<qint64>({3000}));
    EXPECT_TRUE(test::logged(QStringLiteral("Music: transition received \"Tone A\" → cursor 0")));
    EXPECT_EQ(resolver->resolved, QStringList({"A"})) << "repeat one plays the same source again";

    // Repeat off while A plays again: B is armed in its place.
    service->setRepeatMode(MusicRepeatMode::off);
    ASSERT_TRUE(waitFor([&] { return test::logged(QStringLiteral("Music: arming cursor 1 \"Tone B\"")); }));
    EXPECT_EQ(service->currentIndex(), 0);
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);

    ASSERT_TRUE(waitFor([&] { return service->currentIndex() == 1; }));
    EXPECT_TRUE(test::logged(QStringLiteral("Music: transition received \"Tone B\" → cursor 1")));
    EXPECT_EQ(service->status(), MusicPlaybackStatus::playing);
    EXPECT_TRUE(waitFor([&] { return reports->stopped.value(QStringLiteral("A")).size() == 2; }));
    EXPECT_EQ(reports->stopped.value(QStringLiteral("A")), QList<qint64>({3000, 3000}));
    EXPECT_TRUE(waitFor([&] { return test::logged(QStringLiteral("Music: arming cursor 2 \"Tone C\"")); }));
    EXPECT_EQ(resolver->resolved, QStringList({"A", "B", "C"}));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/B.flac")).isEmpty(), false);

    // C ends the queue with nothing armed: the end-of-file path takes over.
    EXPECT_TRUE(
            waitFor([&] { return test::logged(QStringLiteral("Music: completed received (armed=false, cursor 2)")); }));
    EXPECT_EQ(service->queue().size(), 3);
}

// Writes the tones through libmpv's own playlist (the same options the
// runner's audio player sets) into `wavPath`; false when it did not finish.
bool playRawPlaylist(const QStringList &urls, const QString &wavPath)
{
    mpv_handle *mpv = mpv_create();
    if (!mpv)
        return false;
    for (const auto &[name, value] :
         std::vector<std::pair<const char *, QByteArray>>{{"config", "no"},
                                                          {"vid", "no"},
                                                          {"vo", "null"},
                                                          {"audio-display", "no"},
                                                          {"gapless-audio", "weak"},
                                                          {"idle", "yes"},
                                                          {"ao", "pcm"},
                                                          {"ao-pcm-file", wavPath.toUtf8()}})
        mpv_set_option_string(mpv, name, value.constData());
    if (mpv_initialize(mpv) < 0) {
        mpv_terminate_destroy(mpv);
        return false;
    }
    for (int i = 0; i < urls.size(); ++i) {
        const QByteArray url = urls[i].toUtf8();
        const char *command[] = {"loadfile", url.constData(), i == 0 ? "replace" : "append", nullptr};
        mpv_command(mpv, command);
    }
    int ended = 0;
    bool finished = false;
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    // The loopback server answers on this thread: its events run between waits.
    while (!finished && QDateTime::currentMSecsSinceEpoch() - start < 30000) {
        test::drainEvents(1);
        const mpv_event *event = mpv_wait_event(mpv, 0.005);
        if (event->event_id == MPV_EVENT_END_FILE)
            finished = ++ended == urls.size();
    }
    mpv_terminate_destroy(mpv);
    return finished;
}

TEST_F(MusicGaplessRunnerTest, TheJoinOfTwoTracksHasNoSilenceBesideLibmpvsOwnPlaylist)
{
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("service.wav"));
    const QStringList ids = {QStringLiteral("A"), QStringLiteral("B")};
    makeService(ours);
    // The file writer does not keep time: A opens paused so that B is armed
    // before A's samples are written.
    runDetached(service->addToEnd(tones(ids)), QStringLiteral("addToEnd failed"));
    ASSERT_TRUE(waitFor([&] { return test::logged(QStringLiteral("Music: arming cursor 1 \"Tone B\"")); }));
    ASSERT_TRUE(waitFor([&] { return playlistCount() == 2; }, 5000));
    ASSERT_EQ(service->status(), MusicPlaybackStatus::paused);
    test::runTask(service->play());
    ASSERT_TRUE(
            waitFor([&] { return service->currentIndex() == 1 && service->status() == MusicPlaybackStatus::paused; }));
    EXPECT_TRUE(test::logged(QStringLiteral("Music: transition received \"Tone B\" → cursor 1")));
    // The session's end closes the file.
    test::runTask(service->stop());
    service.reset();
    harness.reset();
    EXPECT_TRUE(waitFor([&] { return readWave(ours).samples.size() >= 2 * 3 * 44100 - 4410; }, 10000));

    const QString raw = dir.filePath(QStringLiteral("raw.wav"));
    QStringList urls;
    for (const QString &id : ids)
        urls << resolver->urlOf(id);
    ASSERT_TRUE(playRawPlaylist(urls, raw));

    const Wave serviceWave = readWave(ours);
    const Wave rawWave = readWave(raw);
    ASSERT_EQ(serviceWave.rate, 44100);
    ASSERT_EQ(rawWave.rate, 44100);
    const int serviceJoin = longestSilence(serviceWave, 2.5, 3.5);
    const int rawJoin = longestSilence(rawWave, 2.5, 3.5);
    std::printf("[ join A-B ] longest run below -60 dBFS within 2.5-3.5 s: service %d samples, raw libmpv "
                "playlist %d samples (%zu and %zu samples written)\n",
                serviceJoin, rawJoin, serviceWave.samples.size(), rawWave.samples.size());
    EXPECT_LE(serviceJoin, 441);
    EXPECT_LE(rawJoin, 441);
}

} // namespace
} // namespace zorvan
