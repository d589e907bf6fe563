/*
 * Fetches http and https addresses into private temporary files and reads them back in decoded
 * chunks. A download goes from the address check through the request and its headers to a sink
 * that writes the body to disk. The small-body path then reads that file back and deletes it,
 * while the head path collects the first bytes in memory only. Requests are registered as weak
 * references once sent, so that closing can fail transfers whose coroutines still wait.
 */
#include "app/iptv/store/download/downloader.h"

#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/download/gzip_stream.h"
#include "app/iptv/store/download/iptv_transfer.h"
#include "app/utils/errors.h"
#include "app/utils/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <coroutine>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zorvan {

namespace {

// Bounds a plain read and also a decoded gzip chunk, so either path of `read` yields at most this
// much at a time.
constexpr qint64 kReadChunkBytes = 256 * 1024;
constexpr qint64 kGzipInputBytes = 64 * 1024;

// Whether the coroutine frame that waits for a turn still exists.
struct DownloaderTurnGate
{
    bool open = true;
};

// Resumes a coroutine in a later turn of the calling thread's event loop (the
// worker's, unlike NextTurn, which posts to the application's thread), unless
// its frame was destroyed meanwhile.
struct DownloaderTurn
{
    std::shared_ptr<DownloaderTurnGate> gate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The lambda holds its own share of the gate, because this awaiter lives in the coroutine
        // frame and may be gone when the timer fires. Only an open gate proves that the raw handle
        // still points to a frame.
        QTimer::singleShot(0, [gate = gate, handle] {
            if (gate->open)
                handle.resume();
        });
    }
    void await_resume() const noexcept {}
};

// Closes the gate when the frame that holds it goes.
class DownloaderTurnGuard
{
public:
    DownloaderTurnGuard() : m_gate(std::make_shared<DownloaderTurnGate>()) {}
    ~DownloaderTurnGuard() { m_gate->open = false; }
    DownloaderTurnGuard(const DownloaderTurnGuard &) = delete;
    DownloaderTurnGuard &operator=(const DownloaderTurnGuard &) = delete;
    DownloaderTurn next() const { return DownloaderTurn{m_gate}; }

private:
    std::shared_ptr<DownloaderTurnGate> m_gate;
};

// A new owner-only file that nothing stood at before (no link followed).
class DownloadFile
{
public:
    explicit DownloadFile(const QString &path) : m_path(path)
    {
        // O_EXCL makes an existing name an error instead of truncating what is there, and mode
        // 0600 keeps other users out from the moment the file exists.
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw FileSystemError(errno, QStringLiteral("Cannot create the download file"));
    }
    ~DownloadFile() { close(); }
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    void write(const QByteArray &bytes)
    {
        const char *at = bytes.constData();
        qsizetype left = bytes.size();
        // One call may take only part of the bytes: of 100, a first call that writes 60 leaves 40
        // for the next round. An interrupted call is repeated, and a call that writes nothing
        // counts as a full disk, so the loop cannot spin.
        while (left > 0) {
            const ssize_t written = ::write(m_fd, at, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw FileSystemError(written < 0 ? errno : ENOSPC, QStringLiteral("Cannot write the download file"));
            at += written;
            left -= written;
        }
    }
    // Closes the file; a failure of the close is a failure of the write.
    void finish()
    {
        // The descriptor is given up before the close is tried, so a failed close is not repeated
        // by `discard` or the destructor on a number that may already belong to another file.
        const int fd = std::exchange(m_fd, -1);
        if (fd >= 0 && ::close(fd) != 0)
            throw FileSystemError(errno, QStringLiteral("Cannot write the download file"));
    }
    // Closes and deletes the file, quietly.
    void discard()
    {
        close();
        QFile::remove(m_path);
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }
    QString m_path;
    int m_fd = -1;
};

} // namespace

// The transfers under way, so that close() can abort them.
struct Downloader::Running
{
    std::vector<std::weak_ptr<detail::IptvTransfer>> transfers;

    void add(const std::shared_ptr<detail::IptvTransfer> &transfer)
    {
        // Dead entries go on each add, so the list does not grow with the number of requests ever
        // made.
        std::erase_if(transfers, [](const auto &weak) { return weak.expired(); });
        transfers.push_back(transfer);
    }
};

Downloader::Downloader(QString folder, DownloaderLimits limits)
    : m_folder(std::move(folder)),
      m_limits(limits),
      m_network(std::make_unique<QNetworkAccessManager>()),
      m_running(std::make_unique<Running>())
{}

Downloader::~Downloader()
{
    // Runs before the members are destroyed, so running transfers let go of their replies while
    // the network manager still exists.
    close();
}

QUrl Downloader::parse(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        throw IptvNetworkError(IptvNetworkProblem::invalidAddress);
    return url;
}

QString Downloader::nextFileName()
{
    const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count();
    // The counter keeps two names apart when both are made in the same microsecond or the clock
    // steps back.
    return m_folder + QStringLiteral("/dl-") + QString::number(micros) + QLatin1Char('-')
            + QString::number(m_counter++);
}

QCoro::Task<std::shared_ptr<detail::IptvTransfer>> Downloader::get(QUrl url, std::optional<CancelToken> cancel,
                                                                   qint64 totalTimeoutMs)
{
    // Tested before the closed flag, so a cancelled run sees its cancellation even when the
    // downloader is closed too.
    if (cancel)
        cancel->throwIfCancelled();
    if (m_closed)
        throw IptvNetworkError(IptvNetworkProblem::other);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(userAgent));
    // Named here, the encoding is left to `read`: the network stack decodes
    // only what it asked for itself, and its own check refuses large,
    // well-compressed guides.
    request.setRawHeader("Accept-Encoding", "gzip");
    // Redirects are followed, never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    auto transfer = std::make_shared<detail::IptvTransfer>(m_network->get(request), m_limits, cancel, totalTimeoutMs);
    // Registered before the first wait, so `close` reaches a transfer that has no headers yet.
    // After that wait only locals are used.
    m_running->add(transfer);
    const SharedFuture<void> headers = transfer->headers();
    co_await headers;
    const int status = transfer->status();
    if (status < 200 || status > 299) {
        // The transfer detaches from its reply here, and the rest of the error body is read and
        // dropped without holding up the caller. A 404 thus throws at once.
        transfer->drainInBackground();
        throw IptvHttpError(status);
    }
    co_return transfer;
}

QCoro::Task<QString> Downloader::download(QString address, CancelToken cancel)
{
    const QUrl url = parse(address);
    // Everything of the downloader the rest needs is taken now: nothing of it
    // is touched once the transfer has begun.
    const QString path = nextFileName();
    const QString folder = m_folder;
    const qint64 maxBytes = m_limits.maxDownloadBytes;
    const std::shared_ptr<detail::IptvTransfer> transfer = co_await get(url, cancel, m_limits.transferTimeoutMs);

    // Folder and file are made only after a 2xx answer, so a refused request creates neither. The
    // body waits in the reply until `receive` gets the sink.
    if (!ensurePrivateFolder(folder))
        throw FileSystemError(QStringLiteral("Cannot create the downloads folder"));
    DownloadFile file(path);
    qint64 total = 0;
    const detail::IptvTransfer::Sink sink = [&file, &total, maxBytes](const QByteArray &chunk) {
        // Counted before writing, so the chunk that crosses the limit never reaches the disk. With
        // a limit of 100, chunks of 60 and 40 pass and one more byte throws. The transfer catches
        // the throw, ends itself and hands the error to the wait on `body`.
        total += chunk.size();
        if (total > maxBytes)
            throw IptvTooLarge();
        file.write(chunk);
        return detail::IptvTransfer::Take::more;
    };
    std::exception_ptr failure;
    try {
        const SharedFuture<void> body = transfer->receive(sink);
        co_await body;
        // Inside the try, so that a failed close also deletes the file.
        file.finish();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        file.discard();
        std::rethrow_exception(failure);
    }
    co_return path;
}

QCoro::AsyncGenerator<QByteArray> Downloader::read(QString file, std::optional<CancelToken> cancel, qint64 maxBytes)
{
    const DownloaderTurnGuard turns;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open the downloaded file"));
    // A file shorter than two bytes counts as plain. The rewind below matters for both kinds: the
    // signature is part of the content, and the decoder needs it as the start of the header.
    const QByteArray signature = source.read(2);
    const bool gzip = signature.size() == 2 && quint8(signature[0]) == 0x1F && quint8(signature[1]) == 0x8B;
    if (!source.seek(0))
        throw FileSystemError(QStringLiteral("Cannot read the downloaded file"));

    const auto nextInput = [&source](qint64 bytes) {
        // An empty result means the end or a failure; only the file's error state tells them
        // apart.
        QByteArray input = source.read(bytes);
        if (source.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("Cannot read the downloaded file"));
        return input;
    };
    qint64 delivered = 0;
    const auto admit = [&cancel, &delivered, maxBytes](const QByteArray &chunk) {
        // Called after the wait for a turn, so a cancellation made during that wait stops the
        // chunk before it is handed out.
        if (cancel)
            cancel->throwIfCancelled();
        delivered += chunk.size();
        if (delivered > maxBytes)
            throw IptvTooLarge();
    };

    if (!gzip) {
        for (;;) {
            QByteArray chunk = nextInput(kReadChunkBytes);
            if (chunk.isEmpty())
                co_return;
            co_await turns.next();
            admit(chunk);
            co_yield chunk;
        }
    }

    GzipStream decoder;
    bool inputEnded = false;
    for (;;) {
        // An empty pull asks for more input. At the end of the file an empty piece is pushed, the
        // next pull is empty again, and `finish` then checks that the data was complete.
        QByteArray chunk = decoder.pull(kReadChunkBytes);
        if (chunk.isEmpty()) {
            if (inputEnded) {
                decoder.finish();
                co_return;
            }
            const QByteArray input = nextInput(kGzipInputBytes);
            inputEnded = input.isEmpty();
            decoder.push(input);
            continue;
        }
        co_await turns.next();
        admit(chunk);
        // The floor lets small, highly compressible files through. At 70,000,000 decoded bytes,
        // 300,000 compressed ones allow 60,000,000 and the file is refused; 400,000 allow
        // 80,000,000 and it passes.
        if (delivered > gzipRatioFloorBytes && delivered > maxGzipRatio * decoder.consumedBytes())
            throw IptvTooLarge();
        co_yield chunk;
    }
}

QCoro::Task<QByteArray> Downloader::small(QString address, std::optional<CancelToken> cancel,
                                          std::optional<qint64> limit)
{
    const qint64 maxBytes = limit.value_or(m_limits.maxSmallBytes);
    // Without a caller's token a fresh one stands in, which nobody else holds and so nobody
    // cancels.
    const CancelToken token = cancel.value_or(CancelToken());
    const QString file = co_await download(std::move(address), token);
    QByteArray body;
    std::exception_ptr failure;
    try {
        // The generator lives inside the try block, so its file is closed before the removal
        // below. The limit counts decoded bytes here; the download had its own.
        QCoro::AsyncGenerator<QByteArray> chunks = read(file, std::nullopt, maxBytes);
        for (auto it = co_await chunks.begin(); it != chunks.end(); co_await ++it)
            body += *it;
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(file);
    if (failure)
        std::rethrow_exception(failure);
    co_return body;
}

QCoro::Task<QByteArray> Downloader::head(QString address, qint64 limit)
{
    try {
        // Awaited inside the try, since a bare return of the task would let the time limit pass
        // this handler by.
        co_return co_await readHead(std::move(address), limit);
    } catch (const IptvTimeLimit &) {
        // An address check that runs out of time: a server too slow to answer.
        throw IptvNetworkError(IptvNetworkProblem::timeout);
    }
}

QCoro::Task<QByteArray> Downloader::readHead(QString address, qint64 limit)
{
    const QUrl url = parse(address);
    const std::shared_ptr<detail::IptvTransfer> transfer = co_await get(url, std::nullopt, m_limits.headTimeoutMs);
    QByteArray collected;
    // The request has been made by now, so a bad address or status fails even when no bytes are
    // wanted.
    if (limit <= 0)
        co_return collected; // dropping the transfer ends it
    const detail::IptvTransfer::Sink sink = [&collected, limit](const QByteArray &chunk) {
        collected += chunk;
        // The last chunk may overshoot: with a limit of 10, two chunks of 8 collect 16, stop the
        // transfer and are cut to 10 below. A shorter body comes back whole.
        return collected.size() >= limit ? detail::IptvTransfer::Take::stop : detail::IptvTransfer::Take::more;
    };
    const SharedFuture<void> body = transfer->receive(sink);
    co_await body;
    collected.truncate(limit);
    co_return collected;
}

void Downloader::sweep()
{
    const QDir folder(m_folder);
    if (!folder.exists())
        return;
    // Leaving out "." and ".." is vital, because folders found here are removed with their
    // content.
    const QFileInfoList entries =
            folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link goes as a link; a folder with what is in it.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void Downloader::close()
{
    m_closed = true;
    // The list is taken out first, so the loop walks a copy that nothing else changes. `fail`
    // wakes the waiting coroutines in a later turn, not inside this loop, and ignores transfers
    // that have already ended.
    const std::vector<std::weak_ptr<detail::IptvTransfer>> transfers = std::exchange(m_running->transfers, {});
    for (const std::weak_ptr<detail::IptvTransfer> &weak : transfers)
        if (const std::shared_ptr<detail::IptvTransfer> transfer = weak.lock())
            transfer->fail(std::make_exception_ptr(IptvNetworkError(IptvNetworkProblem::other)));
}

} // namespace zorvan
