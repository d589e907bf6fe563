/*
 * Runs a TransferManager against HTTP servers on the loopback address, with a task database and
 * files in a temporary folder, and checks the header and connectivity rules on their own at the
 * end. A test calls start(), sets up an answer with serve(), enqueues a task and spins the event
 * loop until the updates it needs have come. The callbacks put status and progress updates into
 * one list in order of arrival, and the waiting helpers read that list. Calling start() again on
 * the same folder plays a restart of the app, since database and partial files stay.
 */
#include "app/downloads/services/transfer/transfer_connectivity.h"
#include "app/downloads/services/transfer/transfer_manager.h"
#include "app/downloads/services/transfer/transfer_rules.h"
#include "app/services/profiles/credential_vault.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/storage_failure.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>

using namespace zorvan;
using zorvan::test::FakeHttpServer;
using zorvan::test::RecordedRequest;
using zorvan::test::runTask;
using zorvan::test::ScriptedResponse;
using zorvan::test::spinUntil;
using zorvan::test::StreamedBody;

namespace zorvan::test {

// A connectivity reading the test sets.
class TransferTestConnectivity final : public TransferConnectivity
{
public:
    QStringList kinds{connectivity::wifi};
    QStringList current() const override { return kinds; }
    void set(QStringList next)
    {
        // Stored before the signal, so a listener that calls current() gets the new value.
        // Assigning `kinds` directly changes the reading without a signal.
        kinds = std::move(next);
        Q_EMIT changed(kinds);
    }
};

// A file sink that fails with ENOSPC once `capacity` bytes are in the file.
class TransferFullDiskSink final : public TransferFileSink
{
public:
    // Wraps the normal file sink, so the bytes that fit really reach the disk.
    explicit TransferFullDiskSink(qint64 capacity) : m_inner(makeFileTransferSink()), m_capacity(capacity) {}
    int open(const QString &path, bool truncate) override { return m_inner->open(path, truncate); }
    qint64 size() const override { return m_inner->size(); }
    int write(const char *data, qint64 length) override
    {
        // With a capacity of 1048576 and 1000000 bytes in the file, a write of 100000 has room for
        // 48576. The lower bound of 0 keeps a file already past the capacity from giving a
        // negative length.
        const qint64 room = std::max<qint64>(0, m_capacity - m_inner->size());
        if (const int rc = m_inner->write(data, std::min(room, length)))
            return rc;
        // The part that fits has been written by now, as on a disk that fills up in the middle of
        // a write. An error of the inner sink was returned before this.
        return length > room ? ENOSPC : 0;
    }
    int truncate() override { return m_inner->truncate(); }
    int close() override { return m_inner->close(); }

private:
    std::unique_ptr<TransferFileSink> m_inner;
    qint64 m_capacity;
};

// One update as the callbacks saw it, in order.
struct TransferSeen
{
    QString taskId;
    // Set for status updates and empty for progress updates; the helpers below tell the two kinds
    // apart by it.
    std::optional<TransferTaskStatus> status;
    std::optional<QString> failure;
    double progress = -1;
    qint64 expectedSize = -1;
};

// Tests share one server, one current body and one list of updates, all of which survive a restart
// of the manager within a test.
class TransferManagerTest : public PrefsFixture
{
protected:
    // listen() registers for this group alone, so updates of a task in another group do not reach
    // m_seen.
    static inline const QString kTransferGroup = QStringLiteral("video_downloads");

    void SetUp() override
    {
        m_support = m_root.path() + QStringLiteral("/support");
        QDir().mkpath(m_support);
    }
    void TearDown() override
    {
        // The manager was given the vault of the base fixture's context, so it has to go before
        // the base tears down.
        m_manager.reset();
        PrefsFixture::TearDown();
    }

    QString databasePath() const { return m_root.path() + QStringLiteral("/transfers.sqlite"); }

    TransferManager &start(TransferFileSinkFactory sinks = {})
    {
        // The old manager goes first, so that two of them do not have the same database open at
        // once.
        m_manager.reset();
        TransferManagerOptions options;
        options.databasePath = databasePath();
        options.applicationSupportPath = m_support;
        options.sinkFactory = std::move(sinks);
        options.connectivity = &m_connectivity;
        // Short intervals let the tests catch a transfer at a given fraction and keep retries from
        // slowing them down.
        options.progressIntervalMs = 20;
        options.retryDelayMs = 10;
        m_manager = std::make_unique<TransferManager>(options, context().credentialVault());
        // Callbacks belong to one manager, so a new one needs them registered again.
        listen();
        return *m_manager;
    }

    void listen()
    {
        // Both callbacks append to the same list, which is what lets tests check that the last
        // progress comes before the final status.
        runTask(m_manager->registerCallbacks(
                kTransferGroup,
                [this](const TransferStatusUpdate &u) {
                    m_seen.push_back({u.task.taskId, u.status,
                                      u.exception ? std::optional(u.exception->description) : std::nullopt});
                },
                [this](const TransferProgressUpdate &u) {
                    m_seen.push_back({u.task.taskId, std::nullopt, std::nullopt, u.progress, u.expectedFileSize});
                }));
    }

    TransferTask task(const QString &path, const QString &filename = QStringLiteral("movie.mkv"))
    {
        // A new id on each call, so two tasks for the same path stay separate; they still need
        // different filenames to get different target files.
        TransferTask t = TransferTask::withNewId();
        t.url = m_server.url(path).toString();
        t.filename = filename;
        t.directory = QStringLiteral("downloads/Movies");
        t.group = kTransferGroup;
        t.allowPause = true;
        t.metaData = QStringLiteral("server:1");
        t.displayName = QStringLiteral("A movie");
        return t;
    }

    QString target(const TransferTask &t) const
    {
        // Mirrors where the manager puts files: with the defaults of task() this is
        // downloads/Movies/movie.mkv below the support folder.
        return m_support + QLatin1Char('/') + t.directory + '/' + t.filename;
    }
    // The partial file lies beside its target, with ".part" after the full name, as in
    // movie.mkv.part.
    QString part(const TransferTask &t) const { return target(t) + QStringLiteral(".part"); }

    void serve(const QString &path, StreamedBody body)
    {
        m_body = body;
        // The answer is made from m_body when a request comes in, not from the body passed here.
        // Tests use this to change the rate or content before a resume. A later serve() also
        // changes what paths served earlier return.
        m_server.on("GET", path, [this](const RecordedRequest &r) { return ScriptedResponse::streamed(r, m_body); });
    }

    std::vector<TransferTaskStatus> statuses(const QString &taskId) const
    {
        std::vector<TransferTaskStatus> out;
        for (const TransferSeen &s : m_seen)
            if (s.taskId == taskId && s.status)
                out.push_back(*s.status);
        return out;
    }
    bool reached(const QString &taskId, TransferTaskStatus status) const
    {
        const auto all = statuses(taskId);
        return std::find(all.begin(), all.end(), status) != all.end();
    }
    // Gives the first failure text recorded for the task, even if others followed.
    std::optional<QString> failureOf(const QString &taskId) const
    {
        for (const TransferSeen &s : m_seen)
            if (s.taskId == taskId && s.failure)
                return s.failure;
        return std::nullopt;
    }
    double lastProgress(const QString &taskId) const
    {
        // Stays at -1 until a progress update has come. It is the latest value rather than the
        // highest, so it can fall when a transfer starts over.
        double last = -1;
        for (const TransferSeen &s : m_seen)
            if (s.taskId == taskId && !s.status)
                last = s.progress;
        return last;
    }
    bool waitFinal(const QString &taskId)
    {
        // True for any final status, failures included, so callers check which one it was.
        return spinUntil(
                [&] {
                    const auto all = statuses(taskId);
                    return std::any_of(all.begin(), all.end(), isFinalTransferStatus);
                },
                30'000);
    }
    static QByteArray sha256Of(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return hash.result();
    }
    // Pauses once the task is past `fraction`; the size of the partial file.
    qint64 pauseAt(const TransferTask &t, double fraction)
    {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(spinUntil([&] { return lastProgress(t.taskId) >= fraction; }, 30'000));
        EXPECT_TRUE(runTask(m_manager->pause(t.taskId)));
        EXPECT_TRUE(reached(t.taskId, TransferTaskStatus::paused));
        // Read after the pause has been reported; callers compare this size with the offset the
        // resume asks for.
        return QFileInfo(part(t)).size();
    }

    FakeHttpServer m_server;
    StreamedBody m_body;
    TransferTestConnectivity m_connectivity;
    QString m_support;
    std::vector<TransferSeen> m_seen;
    // Declared last and so destroyed first, before the server and the connectivity object it uses.
    std::unique_ptr<TransferManager> m_manager;
};

} // namespace zorvan::test

using zorvan::test::TransferManagerTest;

TEST_F(TransferManagerTest, DownloadsIntoTheTargetAndCompletesAfterTheLastProgress)
{
    start();
    serve(QStringLiteral("/file"), {.seed = 7, .size = 3 << 20, .etag = "\"a\""});
    const TransferTask t = task(QStringLiteral("/file"));
    ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    ASSERT_TRUE(waitFinal(t.taskId));

    // The whole list is compared, so an extra or repeated status fails the test as well.
    EXPECT_EQ(statuses(t.taskId),
              (std::vector{TransferTaskStatus::enqueued, TransferTaskStatus::running, TransferTaskStatus::complete}));
    ASSERT_FALSE(m_seen.empty());
    EXPECT_TRUE(m_seen.back().status == TransferTaskStatus::complete);
    // The update before the final one has to be progress at 1.0 with the full size, so a listener
    // sees a full bar before it hears of completion.
    const test::TransferSeen &beforeLast = m_seen[m_seen.size() - 2];
    EXPECT_FALSE(beforeLast.status);
    EXPECT_EQ(beforeLast.progress, 1.0);
    EXPECT_EQ(beforeLast.expectedSize, 3 << 20);
    EXPECT_EQ(sha256Of(target(t)), test::streamedBodySha256(7, 3 << 20));
    EXPECT_FALSE(QFile::exists(part(t)));
    // With a compressed answer, lengths and offsets would count encoded bytes and not match
    // positions in the file.
    EXPECT_EQ(m_server.requests().last().header("Accept-Encoding"), "identity");

    // A finished task leaves the list of tasks, while its record stays with the metadata it was
    // enqueued with.
    EXPECT_TRUE(runTask(m_manager->allTasks(kTransferGroup)).isEmpty());
    const QList<TransferTaskRecord> records = runTask(m_manager->allRecords(kTransferGroup));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].status, TransferTaskStatus::complete);
    EXPECT_EQ(records[0].task.taskId, t.taskId);
    EXPECT_EQ(records[0].task.metaData, QStringLiteral("server:1"));
}

// Resuming a paused task asks for the bytes after its partial file, guarded by
// the best validator the server gave; without one it starts again at 0.
TEST_F(TransferManagerTest, ResumeAsksForTheRestWithTheBestValidator)
{
    struct Case
    {
        const char *name;
        QByteArray etag;
        QByteArray lastModified;
        QByteArray expectedIfRange; // empty: no ranged request
    };
    // If-Range needs a strong validator, so a weak etag is passed over for the date. With neither,
    // the client could not tell whether the rest belongs to the same file.
    const Case cases[] = {
            {"strong etag", "\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT", "\"v1\""},
            {"weak etag, date", "W/\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT", "Tue, 01 Dec 2026 10:00:00 GMT"},
            {"no validator", "", "", ""},
    };
    start();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The path uses the number before the increment, seed and filename the one after: the
        // first case is /file0 with seed 1 and f1.mkv.
        const QString path = QStringLiteral("/file%1").arg(n++);
        const qint64 size = 6 << 20;
        serve(path,
              {.seed = quint64(n),
               .size = size,
               .etag = c.etag,
               .lastModified = c.lastModified,
               .bytesPerSecond = 12 << 20});
        const TransferTask t = task(path, QStringLiteral("f%1.mkv").arg(n));
        ASSERT_TRUE(runTask(m_manager->enqueue(t)));
        // At 12 MiB a second the 6 MiB take about half a second, so a pause at 30% lands well
        // inside the body.
        const qint64 kept = pauseAt(t, 0.3);
        ASSERT_GT(kept, 0);
        // Drops the first request, so that the count of one below covers the resume alone.
        m_server.clearRequests();
        m_body.bytesPerSecond = 0;
        ASSERT_TRUE(runTask(m_manager->resume(t.taskId)));
        ASSERT_TRUE(waitFinal(t.taskId));
        EXPECT_TRUE(reached(t.taskId, TransferTaskStatus::complete));
        ASSERT_EQ(m_server.requestsTo(path).size(), 1);
        const RecordedRequest resumed = m_server.requestsTo(path).first();
        if (c.expectedIfRange.isEmpty()) {
            // No Range header at all, rather than one that starts at 0.
            EXPECT_TRUE(resumed.header("Range").isNull());
        } else {
            // With 2000000 bytes kept this is "bytes=2000000-", open at the end, so the server
            // sends all that is left.
            EXPECT_EQ(resumed.header("Range"), "bytes=" + QByteArray::number(kept) + '-');
            EXPECT_EQ(resumed.header("If-Range"), c.expectedIfRange);
        }
        // The digest of the whole file shows that the kept part and the rest were joined without a
        // gap or an overlap.
        EXPECT_EQ(sha256Of(target(t)), test::streamedBodySha256(quint64(n), size));
    }
}

// What the server answers a ranged resume decides what the partial file is worth.
TEST_F(TransferManagerTest, AResumeTheServerDoesNotHonourStartsAgainAtZero)
{
    struct Case
    {
        const char *name;
        std::function<void(StreamedBody &)> change;
    };
    // In both cases the request for a range is met with a whole body. Appending that to the
    // partial file would spoil it, so the old bytes have to go.
    const Case cases[] = {
            {"changed etag",
             [](StreamedBody &b) {
                 b.etag = "\"v2\"";
                 // Other bytes under the new etag, so a mix of the old start and the new rest
                 // cannot pass the digest check.
                 b.seed = 99;
             }},
            {"range ignored", [](StreamedBody &b) { b.ignoreRange = true; }},
    };
    start();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/changing%1").arg(n++);
        serve(path, {.seed = 5, .size = 4 << 20, .etag = "\"v1\"", .bytesPerSecond = 8 << 20});
        const TransferTask t = task(path, QStringLiteral("c%1.mkv").arg(n));
        ASSERT_TRUE(runTask(m_manager->enqueue(t)));
        ASSERT_GT(pauseAt(t, 0.3), 0);
        c.change(m_body);
        m_body.bytesPerSecond = 0;
        ASSERT_TRUE(runTask(m_manager->resume(t.taskId)));
        ASSERT_TRUE(waitFinal(t.taskId));
        EXPECT_TRUE(reached(t.taskId, TransferTaskStatus::complete));
        // The seed comes from the changed body: 99 for the new etag, 5 where the server merely
        // ignored the range.
        EXPECT_EQ(sha256Of(target(t)), test::streamedBodySha256(m_body.seed, 4 << 20));
    }
}

TEST_F(TransferManagerTest, AnInterruptedBodyIsRetriedFromWhereItStopped)
{
    start();
    const QString path = QStringLiteral("/dropping");
    // The connection drops after 700000 of 2097152 bytes.
    serve(path, {.seed = 3, .size = 2 << 20, .etag = "\"d\"", .dropAfterBytes = 700'000});
    TransferTask t = task(path);
    t.retries = 3;
    ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    ASSERT_TRUE(spinUntil([&] { return m_server.requestsTo(path).size() >= 2; }, 30'000));
    // Lifted once a second request is in, which proves that the first answer was cut. The second
    // answer may have been set up with the drop still on; three retries leave room for that.
    m_body.dropAfterBytes = -1;
    ASSERT_TRUE(waitFinal(t.taskId));
    EXPECT_TRUE(reached(t.taskId, TransferTaskStatus::waitingToRetry));
    EXPECT_TRUE(reached(t.taskId, TransferTaskStatus::complete));
    // Index 1 is the first retry. Its offset equals the bytes sent before the drop, so nothing
    // received was thrown away.
    EXPECT_EQ(m_server.requestsTo(path)[1].header("Range"), "bytes=700000-");
    EXPECT_EQ(sha256Of(target(t)), test::streamedBodySha256(3, 2 << 20));
}

// Failures carry fixed texts the engine recognises, never the address.
TEST_F(TransferManagerTest, FailuresReportFixedTexts)
{
    // Listening on port 0 picks a free port; once closed, nothing answers there and a connection
    // is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case
    {
        const char *name;
        int status; // 0: the closed port
        TransferTaskStatus expected;
        QString text;
    };
    const Case cases[] = {
            {"not found", 404, TransferTaskStatus::notFound, QStringLiteral("File not found (404)")},
            {"server error", 500, TransferTaskStatus::failed,
             QStringLiteral("Server error: 500 Internal Server Error")},
            {"forbidden", 403, TransferTaskStatus::failed, QStringLiteral("Server error: 403 Forbidden")},
            {"closed port", 0, TransferTaskStatus::failed, QStringLiteral("Connection refused")},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/fail/%1?X-Plex-Token=failtoken").arg(c.status);
        // Registered without the query, while the task's address carries a token in it, so the log
        // check at the end has something to look for.
        m_server.on("GET", QStringLiteral("/fail/%1").arg(c.status), ScriptedResponse::withStatus(c.status));
        TransferTask t = task(path, QStringLiteral("%1.mkv").arg(c.status));
        if (c.status == 0)
            t.url = QStringLiteral("http://127.0.0.1:%1/x?X-Plex-Token=failtoken").arg(closedPort);
        ASSERT_TRUE(runTask(m_manager->enqueue(t)));
        ASSERT_TRUE(waitFinal(t.taskId));
        EXPECT_EQ(statuses(t.taskId).back(), c.expected);
        // The text is compared in full, so an address or token added to it would fail here.
        EXPECT_EQ(failureOf(t.taskId), c.text);
        // These answers end the task at once instead of scheduling another attempt.
        EXPECT_FALSE(reached(t.taskId, TransferTaskStatus::waitingToRetry));
        EXPECT_FALSE(QFile::exists(part(t)));
    }
    EXPECT_FALSE(test::loggedContaining(QStringLiteral("failtoken")));
}

// A server on 127.0.0.1 that answers every request with `answer` (head and
// body as they go on the wire) and then closes the connection.
class RawAnswerServer
{
public:
    // Sends its bytes unchanged, which allows an answer without a length that ends early.
    explicit RawAnswerServer(QByteArray answer) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(m_answer);
                    // Closes after the pending bytes are written, so the whole answer goes out
                    // first.
                    socket->disconnectFromHost();
                });
                // The sockets belong to the server object and would otherwise pile up until it is
                // destroyed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/file").arg(m_server.serverPort()); }

private:
    QByteArray m_answer;
    QTcpServer m_server;
};

// A download is complete only when it is the file: of the size the server
// lists for it, or without one of a media type and a plausible size. Any other
// answer fails with a message and leaves no file, and a body past the listed
// size stops being read there.
TEST_F(TransferManagerTest, AnAnswerThatIsNotTheFileFailsAndLeavesNoFile)
{
    const qint64 listed = 3 << 20;
    // Without Content-Length the body ends where the connection closes, so the headers alone
    // cannot show that it was cut.
    const QByteArray noLength = "HTTP/1.1 200 OK\r\nContent-Type: video/x-matroska\r\nConnection: close\r\n\r\n";
    // Sends 1 MiB of the 3 MiB listed; the size known beforehand is what gives the cut away.
    RawAnswerServer closedEarly(noLength + QByteArray(1 << 20, 'v'));
    struct Case
    {
        const char *name;
        ScriptedResponse response;
        // A value of -1 means that no size is listed.
        qint64 knownSize;
        QString text;
        QString url = {}; // the loopback server's path when empty
    };
    const auto typed = [](QByteArray body, QByteArray type) {
        ScriptedResponse r;
        r.body = std::move(body);
        r.header("Content-Type", std::move(type));
        return r;
    };
    const QByteArray errorPage = "<html><body>Something went wrong</body></html>";
    const QString noFile = QStringLiteral("The server sent no file");
    const QString page = QStringLiteral("The server sent a page instead of the file");
    const QString wrongSize = QStringLiteral("The server sent a file of another size than it lists");
    // A listed size is checked before the type: the same 46-byte page is of another size when 3
    // MiB are listed and a page when nothing is. The 10-byte body has a media type but is too
    // small to be believed. The long body is over by a single byte.
    const Case cases[] = {
            {"204 No Content", ScriptedResponse::withStatus(204), listed, noFile},
            {"204 No Content, no size listed", ScriptedResponse::withStatus(204), -1, noFile},
            {"Content-Length 0", typed("", "video/mp4"), listed, noFile},
            {"Content-Length 0, no size listed", typed("", "video/mp4"), -1, noFile},
            {"a 46-byte error page", typed(errorPage, "text/html"), listed, wrongSize},
            {"a 46-byte error page, no size listed", typed(errorPage, "text/html"), -1, page},
            {"a tiny body of a media type, no size listed", typed("0123456789", "video/mp4"), -1, noFile},
            {"a body longer than listed", typed(QByteArray(listed + 1, 'v'), "video/mp4"), listed, wrongSize},
            {"2 GiB of zeros without a length", ScriptedResponse::endless(QByteArray(64 * 1024, '\0'), "video/mp4"),
             listed, wrongSize},
            {"closed after 1 MiB without a length",
             {},
             listed,
             QStringLiteral("Connection closed before the whole file arrived"),
             closedEarly.url()},
    };
    start();
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/bad/%1").arg(++n);
        m_server.on("GET", path, c.response);
        TransferTask t = task(path, QStringLiteral("%1.mkv").arg(n));
        t.knownSize = c.knownSize;
        if (!c.url.isEmpty())
            t.url = c.url;
        // The server's count runs on across the cases, so each one is measured from its own start.
        const qint64 sentBefore = m_server.endlessBytesSent();
        ASSERT_TRUE(runTask(m_manager->enqueue(t)));
        ASSERT_TRUE(waitFinal(t.taskId));
        EXPECT_EQ(statuses(t.taskId).back(), TransferTaskStatus::failed);
        EXPECT_EQ(failureOf(t.taskId), c.text);
        EXPECT_FALSE(QFile::exists(part(t)));
        EXPECT_FALSE(QFile::exists(target(t)));
        // The 3 MiB listed plus 32 MiB for what the server may have pushed into buffers before it
        // noticed the close; reading on to 2 GiB would go far past that.
        EXPECT_LT(m_server.endlessBytesSent() - sentBefore, listed + (32 << 20)); // cut at the listed size
    }

    // The file at its listed size completes; so does one of a media type
    // without a listed size.
    serve(QStringLiteral("/good"), {.seed = 9, .size = listed});
    // The size becomes part of the filename, good3145728.mkv and good-1.mkv, so the second
    // download cannot pass on the file of the first.
    for (const qint64 knownSize : {listed, qint64(-1)}) {
        TransferTask t = task(QStringLiteral("/good"), QStringLiteral("good%1.mkv").arg(knownSize));
        t.knownSize = knownSize;
        ASSERT_TRUE(runTask(m_manager->enqueue(t)));
        ASSERT_TRUE(waitFinal(t.taskId));
        EXPECT_EQ(statuses(t.taskId).back(), TransferTaskStatus::complete);
        EXPECT_EQ(sha256Of(target(t)), test::streamedBodySha256(9, listed));
    }
}

// With the player's probe, an answer whole by its length completes only when
// the container is whole: a cut file is asked for again from where it ended
// and, cut at the same place again, fails; bytes that are no media fail at
// once; a probe that cannot tell leaves it to the length.
TEST_F(TransferManagerTest, AFileIsCompleteOnlyWhenItsContainerSaysSo)
{
    const qint64 size = 2 << 20;
    // Ranges are ignored, so a repeated request gets the whole body again and the partial file
    // ends at the same size both times.
    serve(QStringLiteral("/probed"), {.seed = 4, .size = size, .ignoreRange = true});
    std::map<QString, MediaFileVerdict> verdicts;
    QStringList probed;
    start().setMediaCheck([&](QString path) -> QCoro::Task<MediaFileVerdict> {
        probed.append(path);
        const QString name = QFileInfo(path).fileName();
        // A file without an entry counts as unknown, the verdict that leaves the decision to the
        // length.
        co_return verdicts.count(name) ? verdicts.at(name) : MediaFileVerdict::unknown;
    });
    struct Case
    {
        const char *name;
        MediaFileVerdict verdict;
        TransferTaskStatus status;
        std::optional<QString> failure;
        int requests;
    };
    // The incomplete case stops at two requests although five retries are allowed: a second answer
    // that ends at the same place shows that asking again will not help.
    const Case cases[] = {
            {"complete", MediaFileVerdict::complete, TransferTaskStatus::complete, std::nullopt, 1},
            {"cut short, the same way twice", MediaFileVerdict::incomplete, TransferTaskStatus::failed,
             QStringLiteral("Connection closed before the whole file arrived"), 2},
            {"no media", MediaFileVerdict::notMedia, TransferTaskStatus::failed,
             QStringLiteral("The server sent something other than the file"), 1},
            {"the probe cannot tell", MediaFileVerdict::unknown, TransferTaskStatus::complete, std::nullopt, 1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TransferTask t = task(QStringLiteral("/probed"), QStringLiteral("probed%1.mkv").arg(++n));
        t.retries = 5;
        // Keyed by the partial file's name, such as probed1.mkv.part, because the probe runs
        // before the file gets its final name.
        verdicts[QFileInfo(part(t)).fileName()] = c.verdict;
        // The cases share one path, so the requests of earlier ones are subtracted.
        const qsizetype askedBefore = m_server.requestsTo(QStringLiteral("/probed")).size();
        probed.clear();
        ASSERT_TRUE(runTask(m_manager->enqueue(t)));
        ASSERT_TRUE(waitFinal(t.taskId));
        EXPECT_EQ(statuses(t.taskId).back(), c.status);
        EXPECT_EQ(failureOf(t.taskId), c.failure);
        EXPECT_EQ(m_server.requestsTo(QStringLiteral("/probed")).size() - askedBefore, c.requests);
        // Expects the same path once per request: two requests give a list of two equal entries.
        EXPECT_EQ(probed, QStringList(c.requests, part(t))) << "the partial file is probed, once an answer";
        EXPECT_EQ(QFile::exists(target(t)), c.status == TransferTaskStatus::complete);
        EXPECT_FALSE(QFile::exists(part(t)));
    }
}

TEST_F(TransferManagerTest, AFullDiskFailsWithTheSystemText)
{
    // The factory makes a sink that is full after 1 MiB, a third of the body served below.
    start([] { return std::make_unique<test::TransferFullDiskSink>(1 << 20); });
    serve(QStringLiteral("/big"), {.seed = 1, .size = 3 << 20});
    TransferTask t = task(QStringLiteral("/big"));
    // Retries are available, so the missing waitingToRetry below shows that a full disk is not
    // tried again.
    t.retries = 5;
    ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    ASSERT_TRUE(waitFinal(t.taskId));
    EXPECT_EQ(statuses(t.taskId).back(), TransferTaskStatus::failed);
    const QString text = failureOf(t.taskId).value_or(QString());
    // The text has to be one that isStorageFullMessage recognises; a missing text becomes an empty
    // string and is checked the same way.
    EXPECT_TRUE(isStorageFullMessage(text)) << text.toStdString();
    EXPECT_FALSE(reached(t.taskId, TransferTaskStatus::waitingToRetry));
    EXPECT_FALSE(QFile::exists(part(t))); // the space goes back
}

TEST_F(TransferManagerTest, RefusesTasksOutsideHttpAndOutsideTheirFolder)
{
    struct Case
    {
        const char *name;
        std::function<void(TransferTask &)> change;
    };
    // Each case spoils a task that is otherwise in order. The escaping folder climbs twice from
    // downloads and ends beside the support folder. A folder must be relative for the support base
    // and absolute for the root base, so both mismatches are tried.
    const Case cases[] = {
            {"ftp", [](TransferTask &t) { t.url = QStringLiteral("ftp://127.0.0.1/a"); }},
            {"file", [](TransferTask &t) { t.url = QStringLiteral("file:///etc/passwd"); }},
            {"no host", [](TransferTask &t) { t.url = QStringLiteral("http:///a"); }},
            {"slash in name", [](TransferTask &t) { t.filename = QStringLiteral("a/b.mkv"); }},
            {"dot dot name", [](TransferTask &t) { t.filename = QStringLiteral(".."); }},
            {"escaping folder", [](TransferTask &t) { t.directory = QStringLiteral("downloads/../../x"); }},
            {"absolute folder, support base", [](TransferTask &t) { t.directory = QStringLiteral("/tmp/x"); }},
            {"relative folder, root base",
             [](TransferTask &t) {
                 t.baseDirectory = TransferBaseDirectory::root;
                 t.directory = QStringLiteral("x");
             }},
            {"no id", [](TransferTask &t) { t.taskId.clear(); }},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TransferTask t = task(QStringLiteral("/a"));
        c.change(t);
        EXPECT_FALSE(runTask(m_manager->enqueue(t)));
    }
    // Refusal comes before any trace: no record is stored and the server hears nothing.
    EXPECT_TRUE(runTask(m_manager->allRecords(kTransferGroup)).isEmpty());
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(TransferManagerTest, TheTaskDatabaseAndTheLogHoldNoToken)
{
    start();
    serve(QStringLiteral("/secret"), {.seed = 2, .size = 100'000});
    const TransferTask t = task(QStringLiteral("/secret?X-Plex-Token=sup3rs3cretT0ken"));
    ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    ASSERT_TRUE(waitFinal(t.taskId));
    // The server gets the real token, so the address is protected in storage and turned back for
    // the request.
    EXPECT_EQ(m_server.requests().last().query.queryItemValue(QStringLiteral("X-Plex-Token")),
              QStringLiteral("sup3rs3cretT0ken"));
    const QList<TransferTaskRecord> records = runTask(m_manager->allRecords(kTransferGroup));
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(CredentialVault::isProtected(records[0].task.url));
    m_manager.reset(); // closes the database
    // SQLite may keep recent pages in the side files, so they are searched too. Closing can remove
    // them, hence the check on open.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile file(databasePath() + suffix);
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains("sup3rs3cretT0ken")) << suffix.toStdString();
        }
    }
    EXPECT_FALSE(test::loggedContaining(QStringLiteral("sup3rs3cretT0ken")));
}

TEST_F(TransferManagerTest, TheHoldingQueueRunsOneTaskAtATime)
{
    start();
    // All three limits are set to one, so the second task has to wait for the first.
    runTask(m_manager->configureHoldingQueue({1, 1, 1}));
    // At 8 MiB a second the 1 MiB body lasts about an eighth of a second, so the first task is
    // still busy when the second is enqueued.
    serve(QStringLiteral("/q"), {.seed = 4, .size = 1 << 20, .bytesPerSecond = 8 << 20});
    const TransferTask first = task(QStringLiteral("/q"), QStringLiteral("1.mkv"));
    const TransferTask second = task(QStringLiteral("/q"), QStringLiteral("2.mkv"));
    ASSERT_TRUE(runTask(m_manager->enqueue(first)));
    ASSERT_TRUE(runTask(m_manager->enqueue(second)));
    ASSERT_TRUE(waitFinal(second.taskId));
    // These iterators stay valid because no event loop runs before they are compared; a new update
    // could move the list's storage.
    const auto firstComplete = std::find_if(m_seen.begin(), m_seen.end(), [&](const test::TransferSeen &s) {
        return s.taskId == first.taskId && s.status == TransferTaskStatus::complete;
    });
    const auto secondRunning = std::find_if(m_seen.begin(), m_seen.end(), [&](const test::TransferSeen &s) {
        return s.taskId == second.taskId && s.status == TransferTaskStatus::running;
    });
    ASSERT_NE(firstComplete, m_seen.end());
    ASSERT_NE(secondRunning, m_seen.end());
    // Order in the list is order of arrival, so the first task has to be complete before the
    // second starts running.
    EXPECT_LT(firstComplete - m_seen.begin(), secondRunning - m_seen.begin());
}

TEST_F(TransferManagerTest, WifiOnlyTasksWaitWhileTheLinkIsMobileOnly)
{
    // Set before start(), so the manager sees a mobile link from its first reading.
    m_connectivity.kinds = {connectivity::mobile};
    start();
    serve(QStringLiteral("/w"), {.seed = 6, .size = 200'000});
    // Both tasks use the same path; the query lets the server's requests show which task sent
    // them.
    TransferTask wifi = task(QStringLiteral("/w?who=wifi"), QStringLiteral("wifi.mkv"));
    wifi.requiresWiFi = true;
    const TransferTask any = task(QStringLiteral("/w?who=any"), QStringLiteral("any.mkv"));
    ASSERT_TRUE(runTask(m_manager->enqueue(wifi)));
    ASSERT_TRUE(runTask(m_manager->enqueue(any)));
    // This task was enqueued second, so its completion shows that the waiting one does not hold up
    // the queue.
    ASSERT_TRUE(waitFinal(any.taskId));
    EXPECT_EQ(statuses(wifi.taskId), std::vector{TransferTaskStatus::enqueued});
    for (const RecordedRequest &r : m_server.requests())
        EXPECT_NE(r.query.queryItemValue(QStringLiteral("who")), QStringLiteral("wifi"));

    // The signal alone has to start the waiting task, as nothing else is called. Wi-Fi beside
    // mobile is enough.
    m_connectivity.set({connectivity::mobile, connectivity::wifi});
    ASSERT_TRUE(waitFinal(wifi.taskId));
    EXPECT_TRUE(reached(wifi.taskId, TransferTaskStatus::complete));
}

TEST_F(TransferManagerTest, CancelAndResetDropTasksAndTheirPartialFiles)
{
    start();
    // At 4 MiB a second the 8 MiB take about two seconds, so the transfers are still under way
    // when they are canceled or paused.
    serve(QStringLiteral("/slow"), {.seed = 8, .size = 8 << 20, .bytesPerSecond = 4 << 20});
    const TransferTask a = task(QStringLiteral("/slow"), QStringLiteral("a.mkv"));
    const TransferTask b = task(QStringLiteral("/slow"), QStringLiteral("b.mkv"));
    TransferTask unpausable = task(QStringLiteral("/slow"), QStringLiteral("c.mkv"));
    unpausable.allowPause = false;
    for (const TransferTask &t : {a, b, unpausable})
        ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    // Both partial files must exist first, or the checks that they are gone would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(part(a)).size() > 0 && QFileInfo(part(b)).size() > 0; }));
    // A task that does not allow pausing refuses it.
    EXPECT_FALSE(runTask(m_manager->pause(unpausable.taskId)));

    EXPECT_TRUE(runTask(m_manager->cancelTaskWithId(a.taskId)));
    EXPECT_EQ(statuses(a.taskId).back(), TransferTaskStatus::canceled); // heard before the answer
    EXPECT_FALSE(QFile::exists(part(a)));
    EXPECT_FALSE(runTask(m_manager->taskForId(a.taskId)));

    ASSERT_TRUE(runTask(m_manager->pause(b.taskId)));
    // Counts the paused task and the unpausable one; the first was canceled before and is no
    // longer there.
    EXPECT_EQ(runTask(m_manager->reset(kTransferGroup)), 2);
    EXPECT_FALSE(QFile::exists(part(b)));
    EXPECT_TRUE(runTask(m_manager->allTasks(kTransferGroup)).isEmpty());
    // After the reset nothing is left to resume, though the task was paused rather than finished.
    EXPECT_FALSE(runTask(m_manager->resume(b.taskId)));

    runTask(m_manager->deleteAllRecords(kTransferGroup));
    EXPECT_TRUE(runTask(m_manager->allRecords(kTransferGroup)).isEmpty());
}

// A task under way when the manager went away is taken up by the next one from
// the bytes its partial file holds, under the same id.
TEST_F(TransferManagerTest, ARestartReschedulesKilledTasksFromTheirPartialFile)
{
    start();
    const QString path = QStringLiteral("/long");
    serve(path, {.seed = 11, .size = 6 << 20, .etag = "\"k\"", .bytesPerSecond = 8 << 20});
    const TransferTask t = task(path);
    ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    ASSERT_TRUE(spinUntil([&] { return lastProgress(t.taskId) >= 0.3; }, 30'000));
    // The manager goes without a pause or cancel, as when the app ends during a transfer.
    m_manager.reset();
    // Measured once the manager is gone, so nothing writes to the file any more.
    const qint64 kept = QFileInfo(part(t)).size();
    ASSERT_GT(kept, 0);
    // The id stays the same across the restart, so old updates would otherwise count for the new
    // run.
    m_seen.clear();
    m_server.clearRequests();
    m_body.bytesPerSecond = 0;

    start();
    const QList<TransferTask> waiting = runTask(m_manager->allTasks(kTransferGroup));
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].taskId, t.taskId);
    // A partial file whose task is still known is no orphan. Deleting it here would make the next
    // step start from zero.
    EXPECT_EQ(runTask(m_manager->cleanUpOrphanedTempFiles()), 0);
    const RescheduleOutcome outcome = runTask(m_manager->rescheduleKilledTasks());
    ASSERT_EQ(outcome.rescheduled.size(), 1);
    EXPECT_EQ(outcome.rescheduled[0].taskId, t.taskId);
    EXPECT_TRUE(outcome.failed.isEmpty());
    ASSERT_TRUE(waitFinal(t.taskId));
    EXPECT_TRUE(reached(t.taskId, TransferTaskStatus::complete));
    // One request, starting at the kept size, shows that the download went on rather than starting
    // over.
    ASSERT_EQ(m_server.requestsTo(path).size(), 1);
    EXPECT_EQ(m_server.requestsTo(path)[0].header("Range"), "bytes=" + QByteArray::number(kept) + '-');
    EXPECT_EQ(sha256Of(target(t)), test::streamedBodySha256(11, 6 << 20));
}

TEST_F(TransferManagerTest, AKilledTaskWithoutItsRecordLeavesAnOrphanToCleanUp)
{
    start();
    serve(QStringLiteral("/o"), {.seed = 12, .size = 4 << 20, .etag = "\"o\"", .bytesPerSecond = 4 << 20});
    const TransferTask t = task(QStringLiteral("/o"));
    ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(part(t)).size() > 0; }));
    m_manager.reset();

    start();
    // Without its record nothing ties the partial file to a task, so the clean-up counts and
    // deletes it, unlike in the restart test above.
    runTask(m_manager->deleteRecordWithId(t.taskId));
    EXPECT_EQ(runTask(m_manager->cleanUpOrphanedTempFiles()), 1);
    EXPECT_FALSE(QFile::exists(part(t)));
    EXPECT_TRUE(runTask(m_manager->rescheduleKilledTasks()).rescheduled.isEmpty());
}

TEST_F(TransferManagerTest, AFullPartialFileCompletesOnRangeNotSatisfiable)
{
    start();
    const qint64 size = 2 << 20;
    serve(QStringLiteral("/full"), {.seed = 13, .size = size, .etag = "\"f\"", .bytesPerSecond = 4 << 20});
    const TransferTask t = task(QStringLiteral("/full"));
    ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    const qint64 kept = pauseAt(t, 0.2);
    QFile file(part(t));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Fills in the missing bytes from the same seed: with 500000 kept, 1597152 are added. The
    // partial file is then whole, though the manager never received the end.
    file.write(test::streamedBodyBytes(13, kept, size - kept));
    file.close();
    m_server.clearRequests();
    ASSERT_TRUE(runTask(m_manager->resume(t.taskId)));
    ASSERT_TRUE(waitFinal(t.taskId));
    EXPECT_TRUE(reached(t.taskId, TransferTaskStatus::complete));
    // The offset is 2097152 while the last byte is number 2097151, so the server has nothing to
    // send for this range. The task has to complete from the file it already holds.
    EXPECT_EQ(m_server.requests().first().header("Range"), "bytes=" + QByteArray::number(size) + '-');
    EXPECT_EQ(sha256Of(target(t)), test::streamedBodySha256(13, size));
}

// Final statuses that found no callback are handed over once, when asked.
TEST_F(TransferManagerTest, StatusesHeardByNoOneAreDeliveredOnResumeFromBackground)
{
    start();
    serve(QStringLiteral("/quiet"), {.seed = 14, .size = 50'000});
    TransferTask t = task(QStringLiteral("/quiet"));
    // No callbacks are registered for this group, so the final status has nobody to go to.
    t.group = QStringLiteral("unheard");
    ASSERT_TRUE(runTask(m_manager->enqueue(t)));
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(target(t)); }));
    // The target file can appear before the record is updated, so the record is waited for as
    // well.
    ASSERT_TRUE(spinUntil([&] {
        const auto records = runTask(m_manager->allRecords(QStringLiteral("unheard")));
        return !records.isEmpty() && records[0].status == TransferTaskStatus::complete;
    }));
    std::vector<TransferTaskStatus> heard;
    runTask(m_manager->registerCallbacks(
            QStringLiteral("unheard"), [&](const TransferStatusUpdate &u) { heard.push_back(u.status); },
            [](const TransferProgressUpdate &) {}));
    // The callbacks were registered after the task had ended, so what they hear comes from this
    // call.
    runTask(m_manager->resumeFromBackground());
    EXPECT_EQ(heard, std::vector{TransferTaskStatus::complete});
    test::drainEvents();
    // A second call must not deliver the same status again.
    runTask(m_manager->resumeFromBackground());
    EXPECT_EQ(heard.size(), 1u);
}

TEST(TransferRules, ContentRangeAndValidators)
{
    struct Case
    {
        QByteArray header;
        // First byte, last byte and total, with -1 for a part given as a star.
        std::optional<std::array<qint64, 3>> expected;
    };
    // Rejected are a last byte before the first, a last byte outside the total (10 bytes end at
    // 9), a negative start, a unit other than bytes, and a header that gives neither range nor
    // total.
    const Case cases[] = {
            {"bytes 100-199/1000", std::array<qint64, 3>{100, 199, 1000}},
            {"bytes 0-0/*", std::array<qint64, 3>{0, 0, -1}},
            {"bytes */1000", std::array<qint64, 3>{-1, -1, 1000}},
            {"bytes 5-1/10", std::nullopt},
            {"bytes 0-10/10", std::nullopt},
            {"bytes -1-5/10", std::nullopt},
            {"items 0-1/2", std::nullopt},
            {"bytes */*", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        const auto range = parseContentRange(c.header);
        // Stops here on a mismatch, as the expected value is dereferenced below.
        ASSERT_EQ(range.has_value(), c.expected.has_value());
        if (range) {
            EXPECT_EQ((std::array<qint64, 3>{range->first, range->last, range->total}), *c.expected);
        }
    }
    EXPECT_EQ(ifRangeValidator("\"x\"", "date"), "\"x\"");
    // The weak etag gives way to the date. With neither, the result is empty, which is the case
    // where a resume sends no range.
    EXPECT_EQ(ifRangeValidator("W/\"x\"", "date"), "date");
    EXPECT_EQ(ifRangeValidator("", ""), "");
    EXPECT_TRUE(isMobileOnlyConnectivity({connectivity::mobile}));
    EXPECT_FALSE(isMobileOnlyConnectivity({connectivity::mobile, connectivity::ethernet}));
    // No link at all does not count as mobile only, and ethernet beside mobile is enough to lift
    // it.
    EXPECT_FALSE(isMobileOnlyConnectivity({}));
    // Upper case and parameters after a semicolon make no difference, and the generic binary type
    // is accepted too.
    for (const char *media : {"video/x-matroska", "Video/MP4; codecs=avc1", "audio/flac", "application/octet-stream"})
        EXPECT_TRUE(isMediaContentType(media)) << media;
    // A bare "video/" without a subtype is refused, as is a missing type.
    for (const char *other :
         {"", "text/html", "application/json", "video/", "text/plain; charset=utf-8", "application/xhtml+xml"})
        EXPECT_FALSE(isMediaContentType(other)) << other;
}
