/*
 * Runs the presence service against a fake Discord on a local socket and two loopback web servers,
 * one that holds the pictures and one that takes poster uploads. A playback or setting call makes
 * the service fetch the poster, upload it and send a SET_ACTIVITY frame with the returned URL,
 * which the tests read at the far end of the socket. Delays and expiries follow a ManualClock and
 * pass only when a test advances it, while socket and web traffic is real and awaited with
 * spinUntil. XDG_RUNTIME_DIR must point at the temporary folder before the service looks for its
 * socket.
 */
#include "app/services/platform/discord_rpc_service.h"

#include "app/services/platform/discord_ipc_client.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/temp_data_root.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::spinUntil;

const QString kClientId = QStringLiteral("123456789012345678");

// A frame is the opcode and the payload length, four bytes each in little endian, followed by the
// payload. {"n":7} has 7 bytes and so makes a frame of 15.
QByteArray frameBytes(quint32 opcode, const QByteArray &payload)
{
    // Left uninitialized because the two writes below fill all eight bytes.
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian<quint32>(opcode, bytes.data());
    qToLittleEndian<quint32>(quint32(payload.size()), bytes.data() + 4);
    return bytes + payload;
}

// A Discord client on a local socket: records every frame it receives,
// answers the handshake with READY and can be stopped and started again.
class FakeDiscordPeer
{
public:
    struct Frame
    {
        quint32 opcode;
        QByteArray payload;
        Json json() const { return parseJson(payload); }
    };

    explicit FakeDiscordPeer(QString path) : m_path(std::move(path)) {}
    ~FakeDiscordPeer() { stop(); }

    // Builds a new server each time, so start after stop acts as a restart. The recorded frames
    // and the connection count run on across it.
    void start()
    {
        m_server = std::make_unique<QLocalServer>();
        // A socket file left from before would make listen fail.
        QLocalServer::removeServer(m_path);
        if (!m_server->listen(m_path))
            throw std::runtime_error("cannot listen");
        QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
            // One signal can stand for several waiting connections, hence the loop. The newest one
            // becomes the socket that send and stop act on.
            while (QLocalSocket *socket = m_server->nextPendingConnection()) {
                m_socket = socket;
                ++connections;
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }
    // Discord quits: the link and the socket file go.
    void stop()
    {
        // The link must go before the server: sockets handed out by QLocalServer are its children
        // and are deleted with it, so m_socket would dangle if it were not cleared before the
        // reset.
        if (m_socket)
            m_socket->abort();
        m_socket = nullptr;
        m_server.reset();
        QLocalServer::removeServer(m_path);
    }
    // Does nothing while no one is connected. The flush hands the bytes over at once instead of
    // leaving them for the event loop.
    void send(quint32 opcode, const QByteArray &payload)
    {
        if (m_socket) {
            m_socket->write(frameBytes(opcode, payload));
            m_socket->flush();
        }
    }
    // Sends bytes without framing them, so a test can announce a length that does not fit the
    // payload.
    void sendRaw(const QByteArray &bytes)
    {
        if (m_socket) {
            m_socket->write(bytes);
            m_socket->flush();
        }
    }

    // Returns copies in the order of arrival, so a result stays usable while the event loop adds
    // more frames.
    std::vector<Frame> framesOf(quint32 opcode) const
    {
        std::vector<Frame> found;
        for (const Frame &frame : frames)
            if (frame.opcode == opcode)
                found.push_back(frame);
        return found;
    }
    // The "args" of every SET_ACTIVITY command, in order.
    std::vector<Json> commands() const
    {
        std::vector<Json> found;
        for (const Frame &frame : framesOf(DiscordIpcClient::frame)) {
            const Json json = frame.json();
            // A frame without "cmd" is skipped, while a SET_ACTIVITY without "args" makes at()
            // throw and so fails the test.
            if (json.value("cmd", "") == "SET_ACTIVITY")
                found.push_back(json.at("args"));
        }
        return found;
    }
    // Skips commands that clear the presence, which carry args but no activity. After a stop this
    // list is therefore shorter than commands(), 4 against 5 in the test on jumps and speed.
    std::vector<Json> activities() const
    {
        std::vector<Json> found;
        for (const Json &args : commands())
            if (args.contains("activity"))
                found.push_back(args.at("activity"));
        return found;
    }

    // Open to the tests, which clear it to count from zero again; connections is not affected by
    // that.
    std::vector<Frame> frames;
    int connections = 0;
    bool answerHandshake = true;

private:
    // Bytes may arrive in pieces or several frames at once, so they gather in m_buffer until a
    // frame is whole. With a header announcing 7 bytes, 12 bytes in the buffer wait for the next
    // read and 15 yield a frame.
    void read(QLocalSocket *socket)
    {
        m_buffer += socket->readAll();
        while (m_buffer.size() >= 8) {
            const auto *head = reinterpret_cast<const uchar *>(m_buffer.constData());
            const quint32 length = qFromLittleEndian<quint32>(head + 4);
            if (m_buffer.size() < 8 + qsizetype(length))
                return;
            // Opcode and payload are taken out before the remove below, after which head no longer
            // points at valid data.
            const Frame frame{qFromLittleEndian<quint32>(head), m_buffer.mid(8, length)};
            m_buffer.remove(0, 8 + length);
            frames.push_back(frame);
            // Only a handshake gets an answer here; other frames are just recorded.
            if (frame.opcode == DiscordIpcClient::handshake && answerHandshake)
                send(DiscordIpcClient::frame, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1},"nonce":null})");
        }
    }

    QString m_path;
    std::unique_ptr<QLocalServer> m_server;
    QLocalSocket *m_socket = nullptr;
    QByteArray m_buffer;
};

// A server client whose artwork lives on a loopback image server.
class ImageServerClient : public test::FakeMediaServerClient
{
public:
    ImageServerClient(QString serverId, QUrl imageServer)
        : test::FakeMediaServerClient(std::move(serverId), MediaBackend::plex), m_base(std::move(imageServer))
    {
        // A header the picture server must see and the poster host must not; the first test checks
        // both.
        headers.insert(QStringLiteral("X-Plex-Token"), QStringLiteral("secret-token"));
    }
    // Puts the requested size in the query, where a test can read it from the recorded request.
    // /poster/heat with width 520 and no height ends in "?width=520&height=0".
    QString thumbnailUrl(const QString &path, std::optional<int> width, std::optional<int> height, bool) const override
    {
        return m_base.toString() + path
                + QStringLiteral("?width=%1&height=%2").arg(width.value_or(0)).arg(height.value_or(0));
    }

private:
    QUrl m_base;
};

// Two hours long, so at normal speed the end lies 7200 s after the start, the number behind the
// timestamp checks. A different id makes another item, a different thumb another poster.
MediaItem discordMovie(const QString &id = QStringLiteral("m1"), const QString &thumb = QStringLiteral("/poster/heat"))
{
    return MediaItem::create(MediaBackend::plex, id, MediaKind::movie,
                             {.title = QStringLiteral("Movie"),
                              .studio = QStringLiteral("Studio"),
                              .year = 2010,
                              .thumbPath = thumb,
                              .durationMs = 7'200'000});
}

// Holds the servers, the clock and the settings, but leaves building the service to makeService. A
// test can thus first write a setting or decide whether Discord is running.
class DiscordRpcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An unset variable comes back as a null array. TearDown relies on that to unset it again
        // instead of leaving it set to an empty value.
        m_previousRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
        // The handler reads posterAnswer on each request, so a test changes the reply by assigning
        // the member and need not script the route again.
        posterHost.on("POST", "/posters",
                      [this](const test::RecordedRequest &) { return test::ScriptedResponse::json(posterAnswer); });
        // The two pictures have different content, so the body of an upload tells which one was
        // sent.
        imageServer.on("GET", "/poster/heat", test::ScriptedResponse::text("HEAT-POSTER"));
        imageServer.on("GET", "/poster/other", test::ScriptedResponse::text("OTHER-POSTER"));
        posterAnswer = QByteArrayLiteral(R"({"url":"/posters/p1.jpg","expiresIn":600})");
    }
    void TearDown() override
    {
        // The service goes first, while the socket and the runtime directory it uses are still in
        // place.
        service.reset();
        peer.stop();
        if (m_previousRuntimeDir.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_previousRuntimeDir);
    }

    // No host given means the fixture's own poster host, whereas an empty QUrl is passed on as it
    // is and stands for having none; value_or keeps the two apart.
    void makeService(QString clientId = kClientId, std::optional<QUrl> host = std::nullopt)
    {
        // A second call replaces the service. The new one is built before the assignment destroys
        // the old one, so both exist for a moment.
        service = std::make_unique<DiscordRPCService>(
                preferences,
                DiscordRpcOptions{.clientId = std::move(clientId),
                                  .posterHost = host.value_or(posterHost.baseUrl()),
                                  .httpClient = createPlatformClient(nullptr, posterHost.clientSslConfiguration())});
    }
    // Turns presence on with Discord running; waits for the link.
    void connectWithPeer()
    {
        // The peer has to listen before presence is enabled: a failed first attempt is repeated
        // only after 30 s on the test clock.
        peer.start();
        makeService();
        runTask(service->setEnabled(true));
        ASSERT_TRUE(service->isConnected());
        // Uses up the delay that follows READY while there is no item. Otherwise the delayed
        // presence would come on top of the one from the test's own startPlayback and upset the
        // counts.
        clock.advance(DiscordRPCService::kReadyPresenceDelayMs); // nothing plays yet
    }
    // The host answers with a path such as /posters/p1.jpg, and this is the absolute form expected
    // in the presence.
    QString posterUrl(const QString &name) const
    {
        return posterHost.url(QStringLiteral("/posters/") + name).toString();
    }
    // Lets the frames and requests already sent arrive.
    void settle() { test::drainEvents(20); }

    // The order of these members matters: peer takes its path from runtimeDir and client its
    // address from imageServer, so each must stand below what it uses. The service comes after
    // everything it is built from.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    QTemporaryDir runtimeDir;
    FakeDiscordPeer peer{runtimeDir.path() + QStringLiteral("/discord-ipc-0")};
    // This host speaks https, which is why makeService hands its clientSslConfiguration to the
    // HTTP client.
    test::FakeHttpServer posterHost{test::FakeHttpServer::Mode::https};
    test::FakeHttpServer imageServer;
    QByteArray posterAnswer;
    std::shared_ptr<ImageServerClient> client =
            std::make_shared<ImageServerClient>(QStringLiteral("server-1"), imageServer.baseUrl());
    test::TempDataRoot root;
    PreferenceServices preferences{root.paths()};
    std::unique_ptr<DiscordRPCService> service;

private:
    QByteArray m_previousRuntimeDir;
};

// Playback starts before presence is enabled, so two presences follow: one at once without a
// poster, and one with it 200 ms after READY. After 199 ms there must still be just the first.
TEST_F(DiscordRpcTest, handshakeThenTheMovieTwoHundredMillisecondsAfterReady)
{
    peer.start();
    makeService();
    runTask(service->startPlayback(discordMovie(), client));
    runTask(service->setEnabled(true));
    ASSERT_TRUE(service->isConnected());
    const std::vector<FakeDiscordPeer::Frame> handshakes = peer.framesOf(DiscordIpcClient::handshake);
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].json(), (Json{{"v", 1}, {"client_id", toStd(kClientId)}}));

    // Enabling shows the current item at once, still without its poster.
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 1; }));
    EXPECT_FALSE(peer.activities()[0].contains("assets"));
    clock.advance(199);
    // Gives a frame sent too early the time to arrive; without this the check for its absence
    // could pass merely by being quick.
    settle();
    EXPECT_EQ(peer.activities().size(), 1u);
    EXPECT_TRUE(posterHost.requests().isEmpty());

    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 2; }));
    // The clock stands still between the send and this line, so both see the same time. The item's
    // 7,200,000 ms put the end 7200 s after now.
    const qint64 now = clock.nowMs() / 1000;
    const Json expected = {
            {"type", 3},
            {"details", "Movie (2010)"},
            {"state", "Studio"},
            {"timestamps", {{"start", now}, {"end", now + 7200}}},
            {"assets", {{"large_image", toStd(posterUrl("p1.jpg"))}, {"large_text", "Movie"}}},
            {"status_display_type", 2},
    };
    EXPECT_EQ(peer.activities()[1], expected);
    EXPECT_EQ(peer.commands()[1]["pid"], qint64(QCoreApplication::applicationPid()));

    // The poster came from the server with its headers, downscaled, and went
    // to the poster host as bytes without them.
    ASSERT_EQ(imageServer.requests().size(), 1);
    EXPECT_EQ(imageServer.requests()[0].header("X-Plex-Token"), "secret-token");
    EXPECT_EQ(imageServer.requests()[0].query.queryItemValue("width"), "520");
    const test::RecordedRequest upload = posterHost.requests().value(0);
    EXPECT_EQ(upload.body, "HEAT-POSTER");
    EXPECT_EQ(upload.header("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(upload.header("X-Plex-Token").isNull());
}

// Covers Discord starting after the service and Discord restarting during playback. Both depend on
// a retry every 30 s, and the second also on the poster cache.
TEST_F(DiscordRpcTest, discordStartedLateOrRestartedSeesThePresenceWithinThirtySeconds)
{
    makeService();
    runTask(service->startPlayback(discordMovie(), client));
    runTask(service->setEnabled(true)); // Discord is not running yet
    EXPECT_FALSE(service->isConnected());

    // The failed attempt was at 0 s and the peer starts at 10 s. At 29.999 s there is still no
    // connection, and the last millisecond brings the retry.
    clock.advance(10'000);
    peer.start();
    clock.advance(19'999);
    settle();
    EXPECT_EQ(peer.connections, 0);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return service->isConnected(); }));
    clock.advance(200);
    // A link made by a retry sends just the delayed presence, so there is one activity and it
    // already has its poster.
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 1; }));
    EXPECT_EQ(peer.activities()[0]["assets"]["large_image"], toStd(posterUrl("p1.jpg")));

    // Discord quits during playback and comes back.
    peer.stop();
    ASSERT_TRUE(spinUntil([&] { return !service->isConnected(); }));
    // Emptied so that the check below also catches a handshake that comes too soon.
    peer.frames.clear();
    peer.start();
    // The 30 s count anew from the moment the link was lost, again tested one millisecond short.
    clock.advance(29'999);
    settle();
    EXPECT_TRUE(peer.frames.empty());
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return service->isConnected(); }));
    clock.advance(200);
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 1; }));
    EXPECT_EQ(peer.activities()[0]["details"], "Movie (2010)");
    // About 30 s have passed since the upload, well within the 600 s that the host allowed.
    EXPECT_EQ(posterHost.requests().size(), 1) << "the cached poster URL is used again";
}

// Tests the expiry rule by itself; now is passed in, so no clock is needed.
TEST(DiscordPosterCache, expiryFollowsExpiresInWithinAYearElseThreeHours)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    struct Case
    {
        const char *body;
        qint64 seconds;
    };
    // A whole number up to one year, 365 * 86,400 = 31,536,000 s, is taken as it is, and a
    // negative one counts as 0. A larger number, a fraction such as 600.0, a text, a missing entry
    // or a body that is no object falls back to 3 * 3,600 = 10,800 s.
    const std::vector<Case> cases = {
            {R"({"url":"x","expiresIn":0})", 0},
            {R"({"expiresIn":-5})", 0},
            {R"({"expiresIn":600})", 600},
            {R"({"expiresIn":31536000})", 31'536'000},
            {R"({"expiresIn":40000000})", 10'800},
            {R"({"expiresIn":600.0})", 10'800},
            {R"({"expiresIn":"600"})", 10'800},
            {R"({"url":"x"})", 10'800},
            {R"([600])", 10'800},
    };
    for (const Case &c : cases)
        EXPECT_EQ(posterCacheExpiryFromResponse(DecodedJson::parse(c.body), now), now.addSecs(c.seconds)) << c.body;
}

// Starts the same movie again and again and counts the uploads to tell when the cached URL was
// used. The last part changes nothing but the server id.
TEST_F(DiscordRpcTest, posterUrlsAreCachedPerServerAndPathUntilTheyExpire)
{
    connectWithPeer();
    struct Step
    {
        const char *what;
        qint64 advanceMs;
        const char *answer;
        int uploads; // in total, after the start
    };
    // The steps build on each other. b.jpg is stored at 0 s for 600 s, still serves at 599 s and
    // has expired at 601 s, when c.jpg takes its place for 10,800 s. Another 10,799 s later c.jpg
    // still holds, so the d.jpg answer is not asked for and the total stays at 3.
    const std::vector<Step> steps = {
            {"expiresIn 0 uploads without caching", 0, R"({"url":"/posters/a.jpg","expiresIn":0})", 1},
            {"so the next start uploads again", 0, R"({"url":"/posters/b.jpg","expiresIn":600})", 2},
            {"600 s later minus one the URL is reused", 599'000, R"({"url":"/posters/c.jpg"})", 2},
            {"after 10 minutes it is uploaded again", 2'000, R"({"url":"/posters/c.jpg"})", 3},
            {"without expiresIn it stays 3 hours", 10'799'000, R"({"url":"/posters/d.jpg"})", 3},
    };
    for (const Step &step : steps) {
        clock.advance(step.advanceMs);
        posterAnswer = step.answer;
        // Counted before the start, because the activities of earlier steps remain in the list.
        const size_t before = peer.activities().size();
        runTask(service->startPlayback(discordMovie(), client));
        ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == before + 1; })) << step.what;
        // Checked after the activity has arrived, since the presence waits for the upload.
        EXPECT_EQ(posterHost.requests().size(), step.uploads) << step.what;
    }

    // The same path on another server is another poster.
    auto other = std::make_shared<ImageServerClient>(QStringLiteral("server-2"), imageServer.baseUrl());
    posterAnswer = R"({"url":"/posters/e.jpg"})";
    const size_t shown = peer.activities().size();
    runTask(service->startPlayback(discordMovie(), other));
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == shown + 1; }));
    EXPECT_EQ(posterHost.requests().size(), 4);
    EXPECT_EQ(peer.activities().back()["assets"]["large_image"], toStd(posterUrl("e.jpg")));
}

// Two items overlap: the poster of the first is answered after the second has started. The late
// URL must go to the cache of its own item and not into the presence of the other.
TEST_F(DiscordRpcTest, aPosterAnsweredAfterTheNextItemStartedIsNotShownForIt)
{
    MemoryLogOutput::clearLogs();
    connectWithPeer();
    test::ScriptedResponse late = test::ScriptedResponse::json(R"({"url":"/posters/old.jpg"})");
    // The queued answer serves one upload and is held back for 5 s of test time; the next upload
    // gets posterAnswer.
    posterHost.enqueue("POST", "/posters", late.after(5'000));
    runTask(service->startPlayback(discordMovie(QStringLiteral("m1"), QStringLiteral("/poster/heat")), client));
    // The first upload must have reached the host before the second item starts, or the delayed
    // answer could go to the wrong one.
    ASSERT_TRUE(spinUntil([&] { return posterHost.requests().size() == 1; }));

    posterAnswer = R"({"url":"/posters/new.jpg"})";
    runTask(service->startPlayback(discordMovie(QStringLiteral("m2"), QStringLiteral("/poster/other")), client));
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 1; }));
    EXPECT_EQ(peer.activities()[0]["assets"]["large_image"], toStd(posterUrl("new.jpg")));

    // The first item's poster arrives late: kept for that item, shown for none.
    clock.advance(5'000);
    // The late poster changes nothing in the presence, so its log entry is the sign that it has
    // been handled. Checking the count without this wait could pass before it arrived.
    ASSERT_TRUE(spinUntil([] {
        for (const LogEntry &entry : MemoryLogOutput::getLogs())
            if (entry.message.startsWith("Uploaded and cached thumbnail until") && entry.message.endsWith("old.jpg"))
                return true;
        return false;
    }));
    settle();
    EXPECT_EQ(peer.activities().size(), 1u);
    runTask(service->startPlayback(discordMovie(QStringLiteral("m1"), QStringLiteral("/poster/heat")), client));
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() >= 2; }));
    settle();
    // Counted again after settling, to catch a further presence behind the expected one.
    ASSERT_EQ(peer.activities().size(), 2u);
    EXPECT_EQ(peer.activities()[1]["assets"]["large_image"], toStd(posterUrl("old.jpg")));
    // Two uploads for three starts: the third was served from the cache filled by the late answer.
    EXPECT_EQ(posterHost.requests().size(), 2);
}

// Gives one kind of host answer to each item and looks at the picture in the presence. An answer
// that cannot be used costs the poster only; the presence itself still goes out.
TEST_F(DiscordRpcTest, thePosterHostsUrlIsKeptOnlyWhenAbsoluteOrUnderPosters)
{
    connectWithPeer();
    struct Case
    {
        QByteArray answer;
        int status;
        std::optional<QString> largeImage;
    };
    // A path under /posters/ is joined to the host, and an absolute https URL is kept, also with
    // status 201. Another scheme, another relative path, a failed status, a url that is no text
    // and a body that is no JSON each give no picture.
    const std::vector<Case> cases = {
            {R"({"url":"/posters/x.jpg","expiresIn":0})", 200, posterUrl("x.jpg")},
            {R"({"url":"https://cdn.example/x.jpg","expiresIn":0})", 201, QString("https://cdn.example/x.jpg")},
            {R"({"url":"ftp://cdn.example/x.jpg","expiresIn":0})", 200, std::nullopt},
            {R"({"url":"elsewhere/x.jpg","expiresIn":0})", 200, std::nullopt},
            {R"({"url":"/posters/x.jpg","expiresIn":0})", 500, std::nullopt},
            {R"({"url":42})", 200, std::nullopt},
            {R"(not json)", 200, std::nullopt},
    };
    int index = 0;
    for (const Case &c : cases) {
        posterAnswer = c.answer;
        // Captures the case by reference, which holds because the vector is not changed while the
        // loop runs.
        posterHost.on("POST", "/posters",
                      [&c](const test::RecordedRequest &) { return test::ScriptedResponse::json(c.answer, c.status); });
        // Each item its own poster, so no cached URL answers.
        const QString thumb = QStringLiteral("/poster/p%1").arg(++index);
        imageServer.on("GET", thumb, test::ScriptedResponse::text("POSTER"));
        runTask(service->startPlayback(discordMovie(QStringLiteral("m%1").arg(index), thumb), client));
        // There is one upload per case, so the running index is also the expected total of uploads
        // and of activities.
        ASSERT_TRUE(spinUntil([&] { return posterHost.requests().size() == index; })) << c.answer.toStdString();
        ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == size_t(index); })) << c.answer.toStdString();
        const Json activity = peer.activities().back();
        if (c.largeImage)
            EXPECT_EQ(activity["assets"]["large_image"], toStd(*c.largeImage)) << c.answer.toStdString();
        else
            EXPECT_FALSE(activity.contains("assets")) << c.answer.toStdString();
    }
}

// Uses three services in turn, each lacking one thing: the setting, the application id, and the
// poster host. The first two must not connect at all.
TEST_F(DiscordRpcTest, withoutTheSettingAnIdOrAHostNothingIsSentThatShouldNotBe)
{
    peer.start();
    makeService();
    runTask(service->initialize()); // the setting is off by default
    runTask(service->startPlayback(discordMovie(), client));
    runTask(service->pausePlayback());
    runTask(service->resumePlayback());
    settle();
    EXPECT_EQ(peer.connections, 0);
    EXPECT_TRUE(posterHost.requests().isEmpty());
    EXPECT_TRUE(imageServer.requests().isEmpty());

    // Without an application id presence never starts, even when enabled.
    makeService(QString());
    runTask(service->setEnabled(true));
    // Sixty seconds cover two retry periods, so a planned retry would have shown itself.
    clock.advance(60'000);
    settle();
    EXPECT_EQ(peer.connections, 0);

    // Without a poster host the presence goes out without a poster.
    makeService(kClientId, QUrl());
    runTask(service->setEnabled(true));
    runTask(service->startPlayback(discordMovie(), client));
    // The clock does not move in this part, so the delayed presence cannot come and the one from
    // startPlayback stands alone.
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 1; }));
    EXPECT_FALSE(peer.activities()[0].contains("assets"));
    // With nowhere to upload to, the picture is not fetched from the media server either.
    EXPECT_TRUE(imageServer.requests().isEmpty());
    EXPECT_TRUE(posterHost.requests().isEmpty());
}

// Presence is switched on by a stored setting read in initialize, then off and on again by calls.
TEST_F(DiscordRpcTest, theSettingReadAtStartConnectsAndTurningItOffDisconnects)
{
    peer.start();
    const std::shared_ptr<SettingsService> settings = runTask(preferences.settings());
    // Written through the same preferences object that makeService passes on, and before
    // initialize, which reads it.
    runTask(settings->write(SettingsCatalogue::enableDiscordRpc, true));
    makeService();
    runTask(service->initialize());
    EXPECT_TRUE(service->isConnected());
    runTask(service->startPlayback(discordMovie(), client));
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 1; }));

    runTask(service->setEnabled(false));
    EXPECT_FALSE(service->isConnected());
    clock.advance(60'000);
    settle();
    EXPECT_EQ(peer.connections, 1) << "no reconnect while off";

    // The item is kept for a later enable.
    runTask(service->setEnabled(true));
    // The presence returns without a new startPlayback and without moving the clock, so the
    // service kept the item while it was off.
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 2; }));
    EXPECT_EQ(peer.activities()[1]["details"], "Movie (2010)");
    EXPECT_EQ(peer.connections, 2);
}

// Follows one film through jumps, a change of speed, a pause and a stop, counting presences at
// each point. The clock moves only where the test says so, which makes the limit of one refresh a
// second exact.
TEST_F(DiscordRpcTest, jumpsRefreshAtMostOnceASecondAndTheEndFollowsTheSpeed)
{
    connectWithPeer();
    posterAnswer = R"({"expiresIn":0})"; // no poster: nothing but the presence on the wire
    runTask(service->startPlayback(discordMovie(), client));
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 1; }));

    service->updatePosition(250ms);
    service->updatePosition(500ms); // ordinary playback
    // A step far beyond the time played counts as a jump and refreshes the presence. Half of the
    // 7,200 s film is left, so its end lies 3,600 s ahead.
    service->updatePosition(3600s); // a jump
    // No time has passed since the last refresh, so this jump sends nothing. The position is still
    // taken over, as the remaining time worked out below shows.
    service->updatePosition(3610s); // another within the second
    clock.advance(1000);
    service->updatePosition(3610250ms); // ordinary again
    // Sends the third presence although the position step before it was ordinary: a new speed
    // moves the end of the film.
    service->updatePlaybackSpeed(2.0);
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 3; }));
    settle();
    EXPECT_EQ(peer.activities().size(), 3u);

    const qint64 nowMs = clock.nowMs();
    const Json timestamps = peer.activities()[2]["timestamps"];
    // 3,589.75 s remain, at double speed 1,794.875 s; the whole film 3,600 s.
    EXPECT_EQ(timestamps["end"], (nowMs + 1'794'875) / 1000);
    // This puts the start 1,805.125 s in the past, which is the position of 3,610.25 s at double
    // speed, so the elapsed share of the film comes out right.
    EXPECT_EQ(timestamps["start"], (nowMs + 1'794'875 - 3'600'000) / 1000);
    // The jump was sent one second earlier on the test clock, hence the 1000 taken off; at normal
    // speed 3,600,000 ms remained then.
    EXPECT_EQ(peer.activities()[1]["timestamps"]["end"], (nowMs - 1000 + 3'600'000) / 1000);

    // Paused: no timestamps, and jumps refresh nothing.
    runTask(service->pausePlayback());
    ASSERT_TRUE(spinUntil([&] { return peer.activities().size() == 4; }));
    EXPECT_FALSE(peer.activities()[3].contains("timestamps"));
    // More than the one second limit, so the silence after the next jump is due to the pause and
    // not to the limit.
    clock.advance(2000);
    service->updatePosition(100s);
    runTask(service->stopPlayback());
    // The fifth command must be the one that clears. A refresh sent while paused would have taken
    // its place and carried an activity.
    ASSERT_TRUE(spinUntil([&] { return peer.commands().size() == 5; }));
    EXPECT_FALSE(peer.commands()[4].contains("activity")) << "stop clears the presence";
}

// For each bad frame, first shows that the link works by a ping, then that the frame ends the link
// and that the usual retry brings it back.
TEST_F(DiscordRpcTest, aPingIsAnsweredAndAnOversizedOrUnreadableFrameClosesTheLink)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QByteArray oversized = frameBytes(DiscordIpcClient::frame, QByteArray());
    // Overwrites the length field alone: 65 * 1024 = 66,560 against the 65,536 of 64 KiB. No
    // payload follows, so the link has to be closed on the header and not after waiting for the
    // bytes.
    qToLittleEndian<quint32>(65 * 1024, oversized.data() + 4);
    const std::vector<Case> cases = {
            {"a frame over 64 KiB", oversized},
            {"a frame that is not JSON", frameBytes(DiscordIpcClient::frame, "{not json")},
    };
    connectWithPeer();
    for (const Case &c : cases) {
        // Emptied so that exactly one pong is expected in each round.
        peer.frames.clear();
        peer.send(DiscordIpcClient::ping, R"({"n":7})");
        ASSERT_TRUE(spinUntil([&] { return peer.framesOf(DiscordIpcClient::pong).size() == 1; })) << c.what;
        // The pong returns the payload of the ping unchanged.
        EXPECT_EQ(peer.framesOf(DiscordIpcClient::pong)[0].payload, R"({"n":7})") << c.what;

        peer.sendRaw(c.bytes);
        ASSERT_TRUE(spinUntil([&] { return !service->isConnected(); })) << c.what;
        clock.advance(30'000);
        ASSERT_TRUE(spinUntil([&] { return service->isConnected(); })) << c.what << ": reconnected";
    }
    // The first connection and one more after each of the two cases.
    EXPECT_EQ(peer.connections, 3);
}

// The service tries the numbered socket names in turn. One owned by another user is skipped, and
// the search goes on instead of ending there.
TEST_F(DiscordRpcTest, aSocketOfAnotherUserIsPassedOverForTheNextOne)
{
    // Giving a file to another user takes root rights, so elsewhere the test is skipped and not
    // failed.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs to hand a file to another user";
    const QString foreign = runtimeDir.path() + QStringLiteral("/discord-ipc-0");
    {
        // A plain file is enough at the first name. The fixture's own peer, which would use that
        // name, is not started here.
        QFile file(foreign);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    FakeDiscordPeer second(runtimeDir.path() + QStringLiteral("/discord-ipc-1"));
    second.start();
    makeService();
    runTask(service->setEnabled(true));
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(second.connections, 1);
}

// Checks the two text lines for each kind of item. Both functions are static, so neither a service
// nor a link is needed.
TEST(DiscordPresenceLines, detailsAndStateByKind)
{
    struct Case
    {
        MediaItem item;
        QString details;
        std::optional<QString> state;
    };
    // Id and server type stay the same, so the cases differ just in kind and fields.
    const auto item = [](MediaKind kind, MediaItem::Changes fields) {
        return MediaItem::create(MediaBackend::jellyfin, "i", kind, fields);
    };
    // A movie adds its year to the title and shows the studio as state, or no state without one.
    // An episode shows the series, then season and number: parentIndex 2 and index 3 give "S2 E3 -
    // Pilot". Without a season the state is the bare title, and without a series the title moves
    // up to the first line. A clip does not show its studio.
    const std::vector<Case> cases = {
            {item(MediaKind::movie, {.title = QString("Movie"), .studio = QString("Studio"), .year = 2010}),
             "Movie (2010)", QString("Studio")},
            {item(MediaKind::movie, {.title = QString("Movie")}), "Movie", std::nullopt},
            {item(MediaKind::episode,
                  {.title = QString("Pilot"), .parentIndex = 2, .index = 3, .grandparentTitle = QString("The Show")}),
             "The Show", QString("S2 E3 - Pilot")},
            {item(MediaKind::episode, {.title = QString("Pilot"), .index = 3}), "Pilot", QString("Pilot")},
            {item(MediaKind::episode, {.parentIndex = 1, .index = 1}), "", QString("S1 E1 - ")},
            {item(MediaKind::clip, {.title = QString("Trailer"), .studio = QString("Studio")}), "Trailer",
             std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DiscordRPCService::buildDetails(c.item), c.details) << c.details.toStdString();
        EXPECT_EQ(DiscordRPCService::buildState(c.item), c.state) << c.details.toStdString();
    }
}

} // namespace
} // namespace zorvan
