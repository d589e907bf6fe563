// The Plex client reading big answers from a loopback server on its own thread.
// BM_FetchChildren2000: fetchChildren of 2,000 children (ten pages of 200,
// about 5 MB), parsing, mapping and the cache row included, next to
// BM_CurlTenPages: curl fetching the same ten pages one after another (the
// target: within 1.5x of it); BM_ChildrenPagesOneByOne reads them as ten
// pages, parsed and mapped but without the cache row. BM_HubStall: the longest event-loop stall,
// seen by a 1 ms timer, while fetchLibraryHubs reads a 5 MB answer, next to
// the same parse done inline (the target: under a tenth). Loopback only.
#include "app/database/app_database.h"
#include "app/i18n/locale_settings.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "app/services/plex/plex_mappers.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace zorvan;

namespace {

// Builds Plex-shaped JSON once, serves it from a server on its own thread and reads it back
// through the real client, through curl or by parsing it in place. A benchmark starts its server
// first, because the client is created with the port that start() returns. The built answers are
// shared by the server's thread and the benchmark's thread and never change after they are built.
// The throughput benchmarks count the same bytes per iteration, so their rates compare directly,
// while the stall benchmark looks at gaps in the event loop instead of elapsed time.
constexpr int kChildren = 2000;
constexpr int kPage = 200;

// One episode as a server sends it with its streams: about 2.5 KB.
Json episode(int n)
{
    // Ids start at 100000, so they have six digits for every episode built here and the bodies
    // stay close in size.
    const std::string id = std::to_string(100000 + n);
    Json streams = Json::array();
    // Stream ids leave ten numbers per episode, so they never collide: episode 7 has 71, 72 and
    // 73, episode 8 starts at 81.
    streams.push_back(Json{{"id", n * 10 + 1},
                           {"streamType", 1},
                           {"codec", "h264"},
                           {"index", 0},
                           {"bitrate", 8000},
                           {"language", "English"},
                           {"languageCode", "eng"},
                           {"height", 1080},
                           {"width", 1920},
                           {"displayTitle", "1080p (H.264)"},
                           {"extendedDisplayTitle", "1080p (H.264 Main)"},
                           {"frameRate", 23.976},
                           {"profile", "main"},
                           {"colorSpace", "bt709"}});
    streams.push_back(Json{{"id", n * 10 + 2},
                           {"streamType", 2},
                           {"selected", true},
                           {"codec", "eac3"},
                           {"index", 1},
                           {"channels", 6},
                           {"bitrate", 640},
                           {"language", "English"},
                           {"languageCode", "eng"},
                           {"audioChannelLayout", "5.1(side)"},
                           {"displayTitle", "English (EAC3 5.1)"},
                           {"extendedDisplayTitle", "English (EAC3 5.1)"}});
    streams.push_back(Json{{"id", n * 10 + 3},
                           {"streamType", 3},
                           {"codec", "srt"},
                           {"index", 2},
                           {"language", "English"},
                           {"languageCode", "eng"},
                           {"displayTitle", "English (SRT)"},
                           {"extendedDisplayTitle", "English (SRT)"}});
    Json part{{"id", n * 3 + 1},
              {"key", "/library/parts/" + id + "/1690000000/file.mkv"},
              {"duration", 2580000},
              {"file", "/media/tv/Some Show/Season 01/Some Show - S01E" + std::to_string(n % 100) + ".mkv"},
              {"size", 1600000000},
              {"container", "mkv"},
              {"videoProfile", "main"},
              {"Stream", streams}};
    // Part and media ids are spaced by their own factors and stay unique within their kind:
    // episode 7 has part 22 and media 15.
    Json media{{"id", n * 2 + 1},        {"duration", 2580000},        {"bitrate", 8700},    {"width", 1920},
               {"height", 1080},         {"aspectRatio", 1.78},        {"audioChannels", 6}, {"audioCodec", "eac3"},
               {"videoCodec", "h264"},   {"videoResolution", "1080"},  {"container", "mkv"}, {"videoFrameRate", "24p"},
               {"videoProfile", "main"}, {"Part", Json::array({part})}};
    return Json{{"ratingKey", id},
                {"key", "/library/metadata/" + id},
                {"parentRatingKey", "900"},
                {"grandparentRatingKey", "800"},
                {"guid", "plex://episode/5d9c0" + id},
                {"type", "episode"},
                {"title", "Episode title number " + std::to_string(n)},
                {"grandparentTitle", "Some Show"},
                {"parentTitle", "Season 1"},
                {"contentRating", "TV-14"},
                {"summary", std::string(400, 's')},
                {"index", n},
                {"parentIndex", 1},
                {"year", 2021},
                {"thumb", "/library/metadata/" + id + "/thumb/1690000000"},
                {"art", "/library/metadata/800/art/1690000000"},
                {"grandparentThumb", "/library/metadata/800/thumb/1690000000"},
                {"duration", 2580000},
                {"originallyAvailableAt", "2021-04-05"},
                {"addedAt", 1690000000},
                {"updatedAt", 1690000001},
                {"Media", Json::array({media})},
                {"Director", Json::array({Json{{"tag", "A Director"}}})},
                {"Writer", Json::array({Json{{"tag", "A Writer"}}, Json{{"tag", "Another Writer"}}})}};
}

// Takes the container by value and moves it into the wrapper, which spares a copy of a tree that
// can hold 2,000 episodes.
QByteArray envelope(Json container)
{
    return QByteArray::fromStdString(Json{{"MediaContainer", std::move(container)}}.dump());
}

// The ten pages of children by their start, and one answer of hubs.
struct Answers
{
    // Keyed by the start offset: 0, 200 and so on up to 1800. Any other start finds no page here.
    QHash<int, QByteArray> pages;
    QByteArray hubs;
    // Sum of the ten JSON bodies without their HTTP headers; the throughput benchmarks report it
    // as the bytes of one iteration.
    qsizetype pageBytes = 0;
};

// A function-local static is initialised once even when two threads call at the same moment, so it
// does not matter whether the server's thread or the benchmark gets here first. Being const
// afterwards, it is read from both without a lock.
const Answers &answers()
{
    static const Answers built = [] {
        Answers a;
        for (int start = 0; start < kChildren; start += kPage) {
            Json metadata = Json::array();
            for (int n = start; n < start + kPage; ++n)
                metadata.push_back(episode(n));
            a.pages.insert(start, envelope(Json{{"size", kPage}, {"totalSize", kChildren}, {"Metadata", metadata}}));
            a.pageBytes += a.pages.value(start).size();
        }
        Json hubs = Json::array();
        // Twenty hubs of 100 items use the episode numbers 0 to 1999, hub 3 item 5 being episode
        // 305. That is as many episodes as the ten pages hold together, but in a single answer.
        for (int h = 0; h < 20; ++h) {
            Json items = Json::array();
            for (int n = 0; n < 100; ++n)
                items.push_back(episode(h * 100 + n));
            hubs.push_back(Json{{"key", "/hubs/sections/1/h" + std::to_string(h)},
                                {"title", "Hub " + std::to_string(h)},
                                {"type", "episode"},
                                {"hubIdentifier", "hub." + std::to_string(h)},
                                {"size", 100},
                                {"Metadata", items}});
        }
        a.hubs = envelope(Json{{"librarySectionID", 1}, {"Hub", hubs}});
        return a;
    }();
    return built;
}

// Serves the answers on 127.0.0.1 from a thread of its own, keeping
// connections alive, so the client's loop and curl measure only themselves.
class PageServer : public QObject
{
public:
    quint16 start()
    {
        // Must happen here, on the thread that owns the object, since an object can only be pushed
        // to another thread, not pulled. From then on, calls queued to this object run on
        // m_thread.
        moveToThread(&m_thread);
        m_thread.start();
        quint16 port = 0;
        // The server is created inside the call so that it and its sockets belong to m_thread.
        // Blocking until the call is done is what allows `port` to be captured by reference and
        // read right after. Calling start() from m_thread itself would deadlock.
        QMetaObject::invokeMethod(
                this,
                [this, &port] {
                    m_server = new QTcpServer(this);
                    // With no port given the system picks a free one, which serverPort() then
                    // reports.
                    m_server->listen(QHostAddress::LocalHost);
                    connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
                    port = m_server->serverPort();
                },
                Qt::BlockingQueuedConnection);
        return port;
    }
    // Needs a start() before it, as the blocking call is answered only by a running m_thread. The
    // server is deleted on its own thread while that loop still runs; after quit() nothing would
    // take the call and it would wait forever. wait() then makes sure the thread has ended before
    // the members go.
    ~PageServer() override
    {
        QMetaObject::invokeMethod(
                this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    void accept()
    {
        // Several connections can be queued by the time this runs, so it takes them until none is
        // left.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    void serve(QTcpSocket *socket)
    {
        // TCP delivers a request in pieces of any size, so bytes collect here per socket until a
        // blank line ends the head. If more than one whole request has come in, the loop answers
        // them in order.
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        while (pending.contains("\r\n\r\n")) {
            const QByteArray head = pending.left(pending.indexOf("\r\n\r\n"));
            // The 4 removes the blank line as well. The requests served here carry no body, so
            // what remains begins with the next request.
            pending.remove(0, head.size() + 4);
            // The second word of the request line: "GET /hubs/x HTTP/1.1" gives "/hubs/x".
            const QByteArray target = head.split(' ').value(1);
            QByteArray body;
            if (target.startsWith("/hubs/")) {
                body = answers().hubs;
            } else {
                const qsizetype mark = target.indexOf("X-Plex-Container-Start=");
                // 23 is the length of the parameter name with its equals sign. From
                // "...Start=400&X-Plex-Container-Size=200" this leaves "400&X-Plex-...", and the
                // part before the ampersand reads as 400. Without the parameter the first page is
                // meant.
                const int start = mark < 0 ? 0 : target.mid(mark + 23).split('&').first().toInt();
                // The requested size is ignored, so a reader has to step by kPage: starts 0, 200
                // up to 1800 get 200 children, while 100 or 2000 get an empty page that still
                // states the total.
                body = answers().pages.value(start, envelope(Json{{"size", 0}, {"totalSize", kChildren}}));
            }
            // The connection stays open after the answer, so Content-Length is what tells the
            // reader where the body ends.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Plex-Container-Total-Size: "
                          + QByteArray::number(kChildren) + "\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\n\r\n" + body);
        }
    }

    QThread m_thread;
    // Created and deleted on m_thread, through blocking calls from start() and the destructor.
    QTcpServer *m_server = nullptr;
    // Used by serve() alone, which runs on m_thread, so it needs no lock.
    QHash<QTcpSocket *, QByteArray> m_pending;
};

struct ClientSetup
{
    // An in-memory database starts empty for each setup and keeps the disk out of the timing. The
    // order of these members matters: the cache is built from the registry and the database above
    // it.
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(QStringLiteral(":memory:"));
    ApiCacheRegistry registry;
    std::shared_ptr<PlexApiCache> cache = PlexApiCache::initialize(registry, database);
    // The client is given a plain pointer to this, so it is declared before the client and
    // destroyed after it.
    i18n::LocaleSettings locale;
    std::shared_ptr<PlexClient> client;

    explicit ClientSetup(quint16 port)
    {
        PlexConfig config;
        config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        config.token = QStringLiteral("token");
        config.clientIdentifier = QStringLiteral("bench");
        PlexClientOptions options{.serverId = QStringLiteral("m1"),
                                  .profileScopeId = QStringLiteral("m1"),
                                  .seedTranscoderVideoSupport = true};
        // Creation is a coroutine; waiting for it here means every benchmark starts with a
        // finished client.
        client = QCoro::waitFor(
                PlexClient::create(std::move(config), std::move(options), {.cache = cache, .locale = &locale}));
    }
};

void BM_FetchChildren2000(benchmark::State &state)
{
    PageServer server;
    ClientSetup setup(server.start());
    for (auto _ : state) {
        const QList<MediaItem> children = QCoro::waitFor(setup.client->fetchChildren(QStringLiteral("1")));
        // A short read would look like a fast one, so it turns the run into an error.
        if (children.size() != kChildren)
            state.SkipWithError("not every child was read");
    }
    state.SetBytesProcessed(state.iterations() * answers().pageBytes);
}
// Wall-clock time is used because the server works on another thread and this one partly waits,
// which its CPU time would not show.
BENCHMARK(BM_FetchChildren2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same ten pages read one after another as pages (parsed and mapped, no cache row).
void BM_ChildrenPagesOneByOne(benchmark::State &state)
{
    PageServer server;
    ClientSetup setup(server.start());
    for (auto _ : state) {
        qsizetype read = 0;
        // Each page is awaited before the next is asked for, so no two requests overlap.
        for (int start = 0; start < kChildren; start += kPage)
            read += QCoro::waitFor(setup.client->fetchChildrenPage(QStringLiteral("1"), kPage, start)).items.size();
        if (read != kChildren)
            state.SkipWithError("not every child was read");
    }
    state.SetBytesProcessed(state.iterations() * answers().pageBytes);
}
BENCHMARK(BM_ChildrenPagesOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_CurlTenPages(benchmark::State &state)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    // Checked before a server is started, so a machine without curl only reports the skip.
    if (curl.isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    PageServer server;
    const quint16 port = server.start();
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("--fail")};
    // All ten addresses go to a single curl process, so its start-up is paid once per iteration
    // and it can keep using one connection.
    for (int start = 0; start < kChildren; start += kPage)
        arguments << QStringLiteral("http://127.0.0.1:%1/library/metadata/1/children?includeStreams=1&"
                                    "X-Plex-Container-Start=%2&X-Plex-Container-Size=%3")
                             .arg(port)
                             .arg(start)
                             .arg(kPage);
    for (auto _ : state) {
        QProcess process;
        // Sends the bodies to the null device, so QProcess has none of them to read and buffer in
        // this process.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(curl, arguments);
        // Because of --fail an HTTP error becomes a non-zero exit code and is caught here, along
        // with a run that exceeds 30 seconds.
        if (!process.waitForFinished(30'000) || process.exitCode() != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * answers().pageBytes);
}
BENCHMARK(BM_CurlTenPages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The longest gap between ticks of a 1 ms timer while `run` goes on.
template <typename Run>
qint64 longestStallMs(Run run)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // A busy loop cannot deliver ticks, so a stall shows as a long gap: ticks at 1, 2, 45 and 46
    // ms have gaps of 1, 1, 43 and 1, and the longest is 43. `run` has to spin the event loop
    // itself; if it does not, its whole duration counts as one stall.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    // Starts the first gap here, which leaves the setup of the timer out of it.
    last = clock.elapsed();
    run();
    // Covers a stall that lasts until `run` returns, after which no tick comes: a last tick at 50
    // ms and a return at 80 ms make a gap of 30.
    const qint64 now = clock.elapsed();
    return std::max(longest, now - last);
}

void BM_HubStall(benchmark::State &state)
{
    PageServer server;
    ClientSetup setup(server.start());
    // These keep the maximum over all iterations, not a median, so one bad pause decides the
    // figure.
    qint64 worst = 0;
    qint64 worstInline = 0;
    qint64 worstIdle = 0;
    for (auto _ : state) {
        QList<MediaHub> hubs; // kept past the measurement, as a screen keeps them
        // waitFor keeps the event loop turning while the fetch is under way, so the ticker only
        // falls behind when something holds this thread.
        worst = std::max(worst, longestStallMs([&] {
                             hubs = QCoro::waitFor(setup.client->fetchLibraryHubs(QStringLiteral("1"), MediaKind::show,
                                                                                  QStringLiteral("Shows")));
                         }));
        if (hubs.size() != 20)
            state.SkipWithError("not every hub was read");
        // The loop doing nothing for as long: what the machine's load alone stalls.
        worstIdle = std::max(worstIdle, longestStallMs([] {
                                 QEventLoop idle;
                                 // The single shot ends the loop after 100 ms, a fixed stretch
                                 // whatever the fetch took.
                                 QTimer::singleShot(100, &idle, &QEventLoop::quit);
                                 idle.exec();
                             }));
        // The same parse and mapping done on the loop itself: the stall it would cause.
        QElapsedTimer inlineParse;
        inlineParse.start();
        // Reads the built answer directly, so no network time is part of the inline figure.
        const JsonValue body = DecodedJson::parse(answers().hubs);
        QList<MediaHub> mapped;
        body.member("MediaContainer").member("Hub").forEachElement([&](const JsonValue &hub) {
            mapped.append(PlexMappers::mediaHub(
                    PlexHubDto::fromJson(hub, QStringLiteral("m1"), std::nullopt, setup.locale.currentTranslations())));
        });
        // Nothing else reads the mapped hubs; this keeps the compiler from dropping the work being
        // timed.
        benchmark::DoNotOptimize(mapped);
        worstInline = std::max(worstInline, inlineParse.elapsed());
    }
    // Read it against idleStallMs, the gap the same ticker sees with nothing to do, and against
    // inlineParseMs, the time this thread would be held by the work.
    state.counters["longestStallMs"] = double(worst);
    state.counters["inlineParseMs"] = double(worstInline);
    state.counters["idleStallMs"] = double(worstIdle);
    // Decimal megabytes: 5,000,000 bytes give 5.0.
    state.counters["answerMB"] = double(answers().hubs.size()) / 1e6;
}
// The reported time of an iteration also holds the idle stretch and the inline parse, so it is not
// the time of the fetch; the result lies in the counters.
BENCHMARK(BM_HubStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuietQtBenchmarks(argc, argv);
}
