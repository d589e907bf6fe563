/*
 * Runs the downloader against a scripted HTTP server and a temporary folder, and checks both what
 * callers receive and what is left on disk. A download stores the received bytes in a file and a
 * separate read step decodes them, so the cases look at the two halves apart: stored size and
 * leftovers for the first, plain bytes, chunk counts and failures for the second. Finished tasks
 * are driven with runTask or expectedFailure. Cases that step in midway start a small coroutine,
 * spin the event loop until the server or the folder shows the wanted state, and then act. The
 * last case covers the cancel token without any transfer.
 */
#include "app/iptv/store/download/downloader.h"

#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/download/cancel_token.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/expected_failure.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/text.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <optional>

namespace zorvan {
namespace {

using test::expectedFailure;
using test::q;
using test::runTask;
using test::ScriptedResponse;

// `data` as one gzip member.
QByteArray gzipMember(const QByteArray &data)
{
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream zs{};
    // Adding 16 to the window bits of 15 selects a gzip header and trailer instead of the zlib
    // ones.
    if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
    // complete. The buffer can start uninitialized because it is cut to the bytes written below.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int code = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    // Frees the zlib state before the result is checked, so a throw does not leak it.
    deflateEnd(&zs);
    if (code != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// A guide-like text of about `size` bytes that compresses about 60:1.
QByteArray wellCompressedGuide(qsizetype size)
{
    // One record is 98 bytes of markup and letters plus 2000 spaces. The loop can therefore pass
    // the wanted size by less than 2098 bytes, which the extra 8192 reserved bytes cover.
    QByteArray out;
    out.reserve(size + 8192);
    // The fixed seed gives the same text in each run, so the compressed sizes and ratios that
    // tests depend on do not drift.
    QRandomGenerator random(7);
    while (out.size() < size) {
        out += "<programme channel=\"bbc1.uk\"><title>News</title><desc>";
        for (int i = 0; i < 24; ++i)
            out += char('a' + random.bounded(26));
        out += "</desc></programme>\n";
        out += QByteArray(2000, ' ');
    }
    // Cuts to exactly the wanted size, even in the middle of a tag. The tests of the read cap need
    // this, since they compare against 1'000'000 and 999'999.
    out.truncate(size);
    return out;
}

// Tells whether the stored exception is an E or derives from it. An exception_ptr cannot be
// inspected directly, so it is thrown again and sorted by the catch clauses.
template <typename E>
bool failedWith(const std::exception_ptr &error)
{
    // Rethrowing a null pointer is undefined, so a task that succeeded is answered as "did not
    // fail with E".
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Every chunk of `read`, and how many bytes came before a failure.
struct ReadOutcome
{
    // Stays empty when the reader is told not to keep the data; delivered and chunks are counted
    // either way.
    QByteArray bytes;
    qint64 delivered = 0;
    int chunks = 0;
    std::exception_ptr failure;
};

// Drains a read and turns an exception into part of the result, so a test can see how much came
// out before the failure. The arguments are taken by value because the coroutine frame has to own
// them across suspensions. Pass keep as false where the decoded text is large and its content does
// not matter.
QCoro::Task<ReadOutcome> readDownloaded(QString file, std::optional<CancelToken> cancel, qint64 maxBytes,
                                        bool keep = true)
{
    ReadOutcome outcome;
    try {
        QCoro::AsyncGenerator<QByteArray> chunks = Downloader::read(file, cancel, maxBytes);
        // Both begin and the increment are awaited, which a range-based for cannot do. Either can
        // throw, for instance before the first chunk, so the whole loop sits inside the try.
        for (auto it = co_await chunks.begin(); it != chunks.end(); co_await ++it) {
            outcome.delivered += (*it).size();
            ++outcome.chunks;
            if (keep)
                outcome.bytes += *it;
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Gives each test its own folder, server and downloader, so files, scripted paths and numbering do
// not carry over from one test to the next.
class DownloaderTest : public ::testing::Test
{
protected:
    // Only works out the path. The folder is not created here, and the sweep test relies on it
    // being absent at first.
    DownloaderTest() : m_folder(m_root.path() + q("/iptv/downloads")) {}

    // For the cases that wait for a time limit to pass; every other case runs
    // with the real limits, which a loopback answer never reaches.
    static DownloaderLimits shortLimits()
    {
        DownloaderLimits limits;
        limits.headersTimeoutMs = 150;
        limits.bodyIdleTimeoutMs = 150;
        limits.headTimeoutMs = 300;
        return limits;
    }

    // Creates the downloader on the first call and returns the same one afterwards. Limits passed
    // to a later call are ignored, so a test that needs its own must pass them the first time.
    Downloader &downloader(DownloaderLimits limits = {})
    {
        if (!m_downloader)
            m_downloader = std::make_unique<Downloader>(m_folder, limits);
        return *m_downloader;
    }

    QString url(const QString &path) const { return m_server.url(path).toString(); }
    // "/trickle": 100,000 bytes at 200 a second, under every idle limit.
    void serveTrickle()
    {
        // At this rate the whole body would take 500 seconds, so the overall limits of 300 ms and
        // 1 second used by the tests run out long before it ends.
        m_server.on("GET", q("/trickle"), [](const test::RecordedRequest &request) {
            test::StreamedBody trickle;
            trickle.size = 100'000;
            trickle.bytesPerSecond = 200;
            return ScriptedResponse::streamed(request, trickle);
        });
    }
    // A folder that does not exist also gives an empty list, so this works before the first
    // download. Subfolders and hidden files are not listed.
    QStringList leftInFolder() const { return QDir(m_folder).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    // Writes below the temporary root, replacing a file of the same name. Parent folders are not
    // created, so a name containing a slash needs them made first. The local QFile closes on
    // return, which flushes the data before a test reads the path.
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = m_root.path() + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the test file");
        return path;
    }

    // The order matters: m_folder is built from m_root in the constructor. Members are destroyed
    // in reverse, so the downloader goes before the server and the temporary folder is removed
    // last.
    QTemporaryDir m_root;
    QString m_folder;
    test::FakeHttpServer m_server;
    std::unique_ptr<Downloader> m_downloader;
};

TEST(DownloaderParse, TakesHttpAddressesWithAHostOnly)
{
    struct Case
    {
        const char *address;
        const char *host; // null: invalid
    };
    // The first address also checks that surrounding spaces are dropped and that scheme and host
    // come out in lower case. The one without a host but with a path must fail just like the bare
    // scheme.
    const Case cases[] = {
            {"  HTTP://Example.COM:8080/get.php?x=1 ", "example.com"},
            {"https://tv.example/list.m3u", "tv.example"},
            {"ftp://tv.example/list.m3u", nullptr},
            {"http://", nullptr},
            {"http:///path", nullptr},
            {"just some words", nullptr},
            {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        if (c.host) {
            const QUrl url = Downloader::parse(q(c.address));
            EXPECT_EQ(url.host(), q(c.host));
            EXPECT_TRUE(url.scheme() == u"http" || url.scheme() == u"https");
        } else {
            // An exception of another type is not caught here and fails the test as well.
            try {
                Downloader::parse(q(c.address));
                ADD_FAILURE() << "accepted";
            } catch (const IptvNetworkError &error) {
                EXPECT_EQ(error.problem(), IptvNetworkProblem::invalidAddress);
            }
        }
    }
}

TEST_F(DownloaderTest, DownloadsEachBodyToAFileOfItsOwnFollowingRedirects)
{
    m_server.on("GET", q("/list.m3u"), ScriptedResponse::text("#EXTM3U\n"));
    m_server.on("GET", q("/moved"), ScriptedResponse::withStatus(302).header("Location", "/list.m3u"));
    const QString first = runTask(downloader().download(url(q("/list.m3u")), CancelToken()));
    const QString second = runTask(downloader().download(url(q("/moved")), CancelToken()));

    EXPECT_NE(first, second);
    for (const QString &path : {first, second}) {
        EXPECT_TRUE(path.startsWith(m_folder + q("/dl-")));
        // Two downloads from one new downloader end in 0 and 1, so the last part of the name must
        // be one of these digits.
        EXPECT_TRUE(QRegularExpression(q("^dl-\\d+-[01]$")).match(QFileInfo(path).fileName()).hasMatch())
                << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("#EXTM3U\n"));
        // Masking leaves just the read bits for group and others, and both have to be off.
        EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    }
    const test::RecordedRequest &request = m_server.requests().first();
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Zorvan/1.0 (Windows)"));
    EXPECT_EQ(request.header("Accept-Encoding"), QByteArray("gzip"));
}

TEST_F(DownloaderTest, AnswersOutsideTwoHundredsFailAndLeaveNoFile)
{
    struct Case
    {
        int status;
        const char *text; // null: a success
    };
    // 204 has no body and 299 is the last code of the success range; both must still produce a
    // file.
    const Case cases[] = {
            {404, "Not found on the server (HTTP 404)"},
            {403, "The server refused the login (HTTP 403)"},
            {500, "Server returned HTTP 500"},
            {204, nullptr},
            {299, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        m_server.on("GET", q("/guide.xml"), ScriptedResponse::text(c.status == 204 ? "" : "body", c.status));
        if (!c.text) {
            const QString file = runTask(downloader().download(url(q("/guide.xml")), CancelToken()));
            // remove returns true only if the file existed, so this proves the download made one
            // and also empties the folder for the next check.
            EXPECT_TRUE(QFile::remove(file));
            continue;
        }
        const std::exception_ptr failure = expectedFailure(downloader().download(url(q("/guide.xml")), CancelToken()));
        ASSERT_TRUE(failedWith<IptvHttpError>(failure));
        EXPECT_EQ(iptv::describeError(failure), q(c.text));
        EXPECT_EQ(leftInFolder(), QStringList());
    }
}

TEST_F(DownloaderTest, TransfersThatGoQuietOrBreakFailAsNetworkErrors)
{
    struct Case
    {
        const char *name;
        ScriptedResponse response;
        IptvNetworkProblem problem;
    };
    // The second response sends 100 of its 4096 bytes and then goes quiet, so the headers arrive
    // in time and the 150 ms idle limit on the body has to end it.
    const Case cases[] = {
            {"no headers", ScriptedResponse::hang(), IptvNetworkProblem::timeout},
            {"body stalls", ScriptedResponse::text(QByteArray(4096, 'x')).stallAfter(100), IptvNetworkProblem::timeout},
            {"connection dropped", ScriptedResponse::closeConnection(), IptvNetworkProblem::other},
    };
    // One downloader serves all the cases, so a failed transfer must also leave it fit for the
    // next.
    Downloader &d = downloader(shortLimits());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.on("GET", q("/slow"), c.response);
        const std::exception_ptr failure = expectedFailure(d.download(url(q("/slow")), CancelToken()));
        ASSERT_TRUE(failedWith<IptvNetworkError>(failure)) << iptv::describeError(failure).toStdString();
        // failedWith tells only the type; the exception is thrown again to read which network
        // problem it carries.
        try {
            std::rethrow_exception(failure);
        } catch (const IptvNetworkError &error) {
            EXPECT_EQ(error.problem(), c.problem);
        }
        EXPECT_EQ(leftInFolder(), QStringList());
    }
    m_server.on("GET", q("/slow"), ScriptedResponse::hang());
    EXPECT_EQ(iptv::describeError(expectedFailure(d.download(url(q("/slow")), CancelToken()))),
              q("The server took too long to respond"));
}

TEST_F(DownloaderTest, BodiesUpToTheCapDownloadAndOneByteMoreFails)
{
    DownloaderLimits limits;
    limits.maxDownloadBytes = 300'000;
    Downloader &d = downloader(limits);
    m_server.on("GET", q("/exact"), ScriptedResponse::text(QByteArray(300'000, 'a')));
    m_server.on("GET", q("/over"), ScriptedResponse::text(QByteArray(300'001, 'a')));

    const QString file = runTask(d.download(url(q("/exact")), CancelToken()));
    EXPECT_EQ(QFileInfo(file).size(), 300'000);
    // Clears the successful file, so the folder check below speaks only for the transfer that went
    // over the cap.
    QFile::remove(file);

    EXPECT_TRUE(failedWith<IptvTooLarge>(expectedFailure(d.download(url(q("/over")), CancelToken()))));
    EXPECT_EQ(leftInFolder(), QStringList());
}

TEST_F(DownloaderTest, CancellingEndsTheDownloadWhereverItIs)
{
    // The stage the download has reached when the token is cancelled.
    enum class When { before, awaitingHeaders, inBody };
    struct Case
    {
        const char *name;
        When when;
        ScriptedResponse response;
    };
    Downloader &d = downloader();
    const Case cases[] = {
            {"before the request", When::before, ScriptedResponse::text("x")},
            {"awaiting the headers", When::awaitingHeaders, ScriptedResponse::hang()},
            {"in the body", When::inBody, ScriptedResponse::text(QByteArray(100'000, 'x')).stallAfter(50'000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the wait for a request below could be satisfied by one left from the
        // previous case.
        m_server.clearRequests();
        m_server.on("GET", q("/cancel"), c.response);
        CancelToken token;
        if (c.when == When::before)
            token.cancel();
        std::exception_ptr failure;
        bool ended = false;
        // The coroutine works on the locals of this iteration by reference, so they and the lambda
        // itself have to stay alive until ended is set.
        auto watch = [&]() -> QCoro::Task<void> {
            try {
                co_await d.download(url(q("/cancel")), token);
            } catch (...) {
                failure = std::current_exception();
            }
            ended = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so the download is already
        // under way when this returns.
        QCoro::Task<void> running = watch();
        if (c.when == When::awaitingHeaders) {
            ASSERT_TRUE(test::spinUntil([&] { return !m_server.requests().isEmpty(); }));
        }
        if (c.when == When::inBody) {
            // A non-empty file shows that body bytes have reached the disk. The server stops at
            // 50,000 of 100,000 bytes, so the download cannot finish before the cancel.
            ASSERT_TRUE(test::spinUntil([&] {
                const QStringList files = leftInFolder();
                return !files.isEmpty() && QFileInfo(m_folder + QLatin1Char('/') + files.first()).size() > 0;
            }));
        }
        // For the case cancelled before the request this is a second cancel, which has no further
        // effect.
        token.cancel();
        ASSERT_TRUE(test::spinUntil([&] { return ended; }));
        EXPECT_TRUE(failedWith<RefreshCancelledException>(failure));
        EXPECT_EQ(leftInFolder(), QStringList());
    }
}

TEST_F(DownloaderTest, ReadDeliversThePlainGuideWhateverTheServerSent)
{
    // Past 10 MiB and 40:1, which the network stack's own decoding refuses.
    const QByteArray guide = wellCompressedGuide(12 * 1024 * 1024);
    const QByteArray packed = gzipMember(guide);
    // Integer division, so the ratio must be at least 41:1. This guards the test data: a guide
    // that packed less well would no longer cover the case described above.
    ASSERT_GT(guide.size() / packed.size(), 40);
    struct Case
    {
        const char *name;
        ScriptedResponse response;
        bool storedPacked;
    };
    // The second response carries gzip bytes without a Content-Encoding header, so the reader has
    // to recognise them from the content.
    const Case cases[] = {
            {"gzip content encoding", ScriptedResponse::text(packed).header("Content-Encoding", "gzip"), true},
            {"a .gz file served plain", ScriptedResponse::text(packed), true},
            {"plain", ScriptedResponse::text(guide), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.on("GET", q("/guide"), c.response);
        const QString file = runTask(downloader().download(url(q("/guide")), CancelToken()));
        // Compressed bodies are stored as they came; decoding happens in the read, not in the
        // download.
        EXPECT_EQ(QFileInfo(file).size(), c.storedPacked ? packed.size() : guide.size());
        const ReadOutcome outcome = runTask(readDownloaded(file, CancelToken(), Downloader::defaultMaxReadBytes));
        ASSERT_FALSE(outcome.failure) << iptv::describeError(outcome.failure).toStdString();
        // Compared inside EXPECT_TRUE so that a mismatch does not print 12 MiB of text.
        EXPECT_TRUE(outcome.bytes == guide);
        EXPECT_GT(outcome.chunks, 1);
        QFile::remove(file);
    }
}

TEST_F(DownloaderTest, ReadDecodesEveryGzipMemberAndLeavesOtherFilesAsTheyAre)
{
    struct Case
    {
        const char *name;
        QByteArray file;
        QByteArray expected;
    };
    // Gzip members placed end to end form one stream, and zero padding after the last is dropped.
    // A lone 0x1F is only the first half of the gzip signature and must pass through unchanged.
    // The xz literal is split because a hex escape would take the following 7 as another digit,
    // and its length is given because it contains a zero byte.
    const Case cases[] = {
            {"two members", gzipMember("<tv>") + gzipMember("</tv>"), "<tv></tv>"},
            {"member and trailing zeros", gzipMember("<tv/>") + QByteArray(3, '\0'), "<tv/>"},
            {"one byte", "\x1F", "\x1F"},
            {"empty", "", ""},
            {"xz",
             QByteArray("\xFD"
                        "7zXZ\0\0",
                        6),
             QByteArray("\xFD"
                        "7zXZ\0\0",
                        6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadOutcome outcome = runTask(readDownloaded(writeFile(q("f"), c.file), std::nullopt, 1000));
        ASSERT_FALSE(outcome.failure) << iptv::describeError(outcome.failure).toStdString();
        EXPECT_EQ(outcome.bytes, c.expected);
    }
}

TEST_F(DownloaderTest, ReadFailsOnDamagedOrCutGzipData)
{
    const QByteArray packed = gzipMember(wellCompressedGuide(200'000));
    QByteArray damaged = packed;
    // Starts at byte 20, past the 10-byte gzip header, so the file is still recognised as gzip and
    // the failure comes from the compressed data.
    for (qsizetype i = 20; i < 60; ++i)
        damaged[i] = char(0xFF);
    // The second input is cut in half. It may decode well up to the cut, but the missing end must
    // be reported rather than passed off as a complete text.
    for (const QByteArray &bytes : {damaged, packed.left(packed.size() / 2)}) {
        // The cap of 1 GiB is far above what these few kilobytes can expand to, so it cannot be
        // what fails the read.
        const ReadOutcome outcome =
                runTask(readDownloaded(writeFile(q("bad.gz"), bytes), std::nullopt, 1 << 30, false));
        EXPECT_TRUE(failedWith<FormatException>(outcome.failure));
    }
}

TEST_F(DownloaderTest, ReadStopsAtItsCapCountedAfterDecoding)
{
    const QByteArray guide = wellCompressedGuide(1'000'000);
    const QString plain = writeFile(q("plain"), guide);
    const QString packed = writeFile(q("packed.gz"), gzipMember(guide));
    struct Case
    {
        QString file;
        qint64 maxBytes;
        bool tooLarge;
    };
    // A text exactly as long as the cap passes and one byte more fails. The packed file is far
    // smaller than 999'999 bytes on disk, so its failure shows that decoded bytes are counted.
    const Case cases[] = {
            {plain, 1'000'000, false},
            {plain, 999'999, true},
            {packed, 1'000'000, false},
            {packed, 999'999, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxBytes);
        const ReadOutcome outcome = runTask(readDownloaded(c.file, std::nullopt, c.maxBytes, false));
        EXPECT_EQ(failedWith<IptvTooLarge>(outcome.failure), c.tooLarge);
        // Holds for the failing cases too: the chunk that would cross the cap must not be handed
        // out whole before the error.
        EXPECT_LE(outcome.delivered, c.maxBytes);
    }
}

TEST_F(DownloaderTest, ReadRefusesAGzipBombPastItsFloor)
{
    // About 1000:1: 80 MiB of zeros in some 80 KB.
    const QByteArray packed = gzipMember(QByteArray(80 * 1024 * 1024, '\0'));
    // 80 MiB is 83,886,080 bytes, so the packed data must stay below about 93 KB for the ratio to
    // count as extreme.
    ASSERT_GT(80 * 1024 * 1024 / packed.size(), 900);
    const ReadOutcome outcome = runTask(
            readDownloaded(writeFile(q("bomb.gz"), packed), std::nullopt, Downloader::defaultMaxReadBytes, false));
    EXPECT_TRUE(failedWith<IptvTooLarge>(outcome.failure));
    EXPECT_LE(outcome.delivered, Downloader::gzipRatioFloorBytes);
    // The lower bound shows that the read was not refused at the start: a high ratio is tolerated
    // for small outputs and ends the read only near the floor.
    EXPECT_GT(outcome.delivered, Downloader::gzipRatioFloorBytes / 2);
}

TEST_F(DownloaderTest, ReadNoticesACancelledTokenBeforeTheNextChunk)
{
    const QString file = writeFile(q("guide"), wellCompressedGuide(2'000'000));
    CancelToken token;
    // Cancelled before the read begins, so not even the first chunk may come out.
    token.cancel();
    const ReadOutcome outcome = runTask(readDownloaded(file, token, Downloader::defaultMaxReadBytes));
    EXPECT_TRUE(failedWith<RefreshCancelledException>(outcome.failure));
    EXPECT_EQ(outcome.delivered, 0);
}

TEST_F(DownloaderTest, SmallAnswersTheWholeBodyAndDeletesItsFile)
{
    DownloaderLimits limits;
    limits.maxSmallBytes = 1000;
    Downloader &d = downloader(limits);
    // Both bodies are gzip and shrink to far less than 1000 bytes, so the cap can only tell 1000
    // from 1001 after decoding.
    m_server.on("GET", q("/player_api.php"), ScriptedResponse::json(gzipMember(QByteArray(1000, '['))));
    m_server.on("GET", q("/big"), ScriptedResponse::json(gzipMember(QByteArray(1001, '['))));

    EXPECT_EQ(runTask(d.small(url(q("/player_api.php")))), QByteArray(1000, '['));
    EXPECT_TRUE(failedWith<IptvTooLarge>(expectedFailure(d.small(url(q("/big"))))));
    // Covers both calls: the file behind a small body must be gone after success and after
    // failure.
    EXPECT_EQ(leftInFolder(), QStringList());
}

TEST_F(DownloaderTest, HeadAnswersTheFirstBytesAndEndsTheTransfer)
{
    struct Case
    {
        const char *name;
        ScriptedResponse response;
        qint64 limit;
        QByteArray expected;
    };
    const QByteArray body = test::streamedBodyBytes(3, 0, 1'000'000);
    // The limit is an upper bound: a body of 100 bytes is returned whole, without an error for
    // falling short of 4096.
    const Case cases[] = {
            {"long body", ScriptedResponse::text(body), 4096, body.left(4096)},
            {"short body", ScriptedResponse::text(body.left(100)), 4096, body.left(100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.on("GET", q("/sniff"), c.response);
        EXPECT_EQ(runTask(downloader().head(url(q("/sniff")), c.limit)), c.expected);
    }
    EXPECT_EQ(leftInFolder(), QStringList());
}

TEST_F(DownloaderTest, HeadOnATricklingServerEndsAtItsOverallLimit)
{
    DownloaderLimits limits;
    // Shortens only the overall limit. The others keep their defaults, so the steady trickle does
    // not trip them. In 300 ms about 60 bytes arrive, far from the 4096 asked for.
    limits.headTimeoutMs = shortLimits().headTimeoutMs;
    Downloader &d = downloader(limits);
    serveTrickle();
    const std::exception_ptr failure = expectedFailure(d.head(url(q("/trickle")), 4096));
    EXPECT_EQ(iptv::describeError(failure), q("The server took too long to respond"));
}

// A server that keeps sending, slowly enough to stay under the idle limit,
// holds neither a download nor a small body past the overall limit: both fail
// naming it, and no file is left.
TEST_F(DownloaderTest, ATricklingDownloadEndsAtItsOverallLimit)
{
    DownloaderLimits limits;
    // Applies to download and small alike; about 200 of the 100,000 bytes arrive in this time.
    limits.transferTimeoutMs = 1'000;
    Downloader &d = downloader(limits);
    serveTrickle();
    m_server.on("GET", q("/quick"), ScriptedResponse::text("#EXTM3U\n"));
    const std::exception_ptr downloadFailure = expectedFailure(d.download(url(q("/trickle")), CancelToken()));
    EXPECT_TRUE(failedWith<IptvTimeLimit>(downloadFailure));
    EXPECT_EQ(iptv::describeError(downloadFailure),
              q("Stopped after 1 second: the server is sending too slowly. Try again later."));
    EXPECT_TRUE(failedWith<IptvTimeLimit>(expectedFailure(d.small(url(q("/trickle"))))));
    EXPECT_EQ(leftInFolder(), QStringList());
    // What arrives within the limit is not touched by it.
    EXPECT_EQ(runTask(d.small(url(q("/quick")))), QByteArray("#EXTM3U\n"));
    // From one minute up the text gives whole minutes rounded down, so 90'000 ms reads as 1
    // minute. Below that it gives seconds, with 1 as the least, so 400 ms does not read as 0
    // seconds. One unit takes the singular.
    const struct
    {
        qint64 limitMs;
        const char *text;
    } limitCases[] = {
            {600'000, "Stopped after 10 minutes: the server is sending too slowly. Try again later."},
            {60'000, "Stopped after 1 minute: the server is sending too slowly. Try again later."},
            {90'000, "Stopped after 1 minute: the server is sending too slowly. Try again later."},
            {30'000, "Stopped after 30 seconds: the server is sending too slowly. Try again later."},
            {400, "Stopped after 1 second: the server is sending too slowly. Try again later."},
    };
    for (const auto &c : limitCases)
        EXPECT_EQ(iptv::describeError(std::make_exception_ptr(IptvTimeLimit(c.limitMs))), q(c.text)) << c.limitMs;
}

TEST_F(DownloaderTest, CloseAbortsWhatRunsAndRefusesNewTransfers)
{
    Downloader &d = downloader();
    m_server.on("GET", q("/hang"), ScriptedResponse::hang());
    std::exception_ptr failure;
    bool ended = false;
    auto watch = [&]() -> QCoro::Task<void> {
        try {
            co_await d.head(url(q("/hang")), 10);
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
    };
    QCoro::Task<void> running = watch();
    // Once the request has reached the server the transfer is truly in flight, so close has
    // something to abort.
    ASSERT_TRUE(test::spinUntil([&] { return !m_server.requests().isEmpty(); }));
    d.close();
    ASSERT_TRUE(test::spinUntil([&] { return ended; }));
    EXPECT_TRUE(failedWith<IptvNetworkError>(failure));
    EXPECT_TRUE(failedWith<IptvNetworkError>(expectedFailure(d.download(url(q("/hang")), CancelToken()))));
}

TEST_F(DownloaderTest, SweepEmptiesTheFolderAndIgnoresAMissingOne)
{
    downloader().sweep(); // no folder yet
    // Creates the download folder and a nested one in a single call, since writeFile makes no
    // folders.
    ASSERT_TRUE(QDir().mkpath(m_folder + q("/left/over")));
    writeFile(q("iptv/downloads/dl-1-0"), "x");
    writeFile(q("iptv/downloads/left/over/y"), "y");
    // The link points out of the folder. Sweep must remove the link itself and leave its target,
    // which is written next and checked at the end.
    ASSERT_TRUE(QFile::link(m_root.path() + q("/outside"), m_folder + q("/link")));
    writeFile(q("outside"), "kept");

    downloader().sweep();
    // The extra filters also show hidden entries and broken links, which a plain listing would
    // leave out.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(QFile::exists(m_root.path() + q("/outside")));
}

TEST(CancelToken, RunsItsContinuationsLaterAndOnlyWhileRegistered)
{
    CancelToken token;
    // A copy shares its state with the original, so cancelling through one is seen through the
    // other.
    CancelToken copy = token;
    int kept = 0;
    int dropped = 0;
    CancelToken::Registration keep = token.onCancelled([&kept] { ++kept; });
    {
        // Goes out of scope before the cancel, which withdraws the continuation.
        CancelToken::Registration gone = token.onCancelled([&dropped] { ++dropped; });
    }
    CancelToken::Registration droppedAfterCancel = token.onCancelled([&dropped] { ++dropped; });
    EXPECT_NO_THROW(token.throwIfCancelled());

    ASSERT_TRUE(copy.sameAs(token));
    copy.cancel();
    token.cancel(); // a second time changes nothing
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(kept, 0); // not inside cancel()
    // Withdrawn after the cancel but before the event loop runs; even then the continuation must
    // not be called.
    droppedAfterCancel.reset();
    int late = 0;
    // Registering on a token that is already cancelled still leads to a call, and that one comes
    // through the event loop as well.
    CancelToken::Registration afterwards = token.onCancelled([&late] { ++late; });
    test::drainEvents();
    // One call in spite of two cancels.
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(late, 1);
    EXPECT_THROW(token.throwIfCancelled(), RefreshCancelledException);
}

} // namespace
} // namespace zorvan
