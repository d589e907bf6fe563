#pragma once

#include "app/iptv/store/download/cancel_token.h"

#include <QByteArray>
#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The one part of the IPTV engine that talks HTTP. Bodies go to temporary
// files first and are read back chunk by chunk, so no playlist or guide is
// held in memory whole.
namespace zorvan {

namespace detail {
class IptvTransfer;
}

// The time and size limits of the downloader's transfers. Production uses the
// defaults; tests pass small ones.
struct DownloaderLimits
{
    // Bytes `download` writes to its file; a body of exactly this size passes.
    qint64 maxDownloadBytes = 2'147'483'648;
    // Bytes a whole `small` body may hold (after gzip decoding).
    qint64 maxSmallBytes = 8'388'608;
    // From sending a request until the connection is made and the request written.
    qint64 connectTimeoutMs = 15'000;
    // From writing the request until the status line and headers have arrived.
    qint64 headersTimeoutMs = 60'000;
    // The longest pause between two chunks of a body.
    qint64 bodyIdleTimeoutMs = 60'000;
    // The whole of a `head`, so a server that trickles bytes cannot hold an
    // address check open for ever.
    qint64 headTimeoutMs = 120'000;
    // The whole of a `download` (and so of a `small` body), from the request
    // to the body's last byte: a server that trickles a playlist or a guide
    // cannot hold a load open for ever. Past it the transfer fails with
    // IptvTimeLimit.
    qint64 transferTimeoutMs = 600'000;
};

// Fetches playlists, guides and Xtream answers for the engine's worker. Every
// request is a GET with the user agent below and "Accept-Encoding: gzip";
// because the request names the encoding itself, the network stack hands a
// gzip-encoded body over as it came, and `read` decodes it (as it decodes a
// .gz file served plain). Faults become the IPTV kinds: `IptvNetworkError`,
// `IptvHttpError`, `IptvTooLarge`, or `RefreshCancelledException`; file
// system errors (FileSystemError) and damaged gzip data (FormatException)
// pass as they are.
//
// Lives on one thread (the engine's worker, which owns its network manager);
// transfers of different requests interleave at their waits.
class Downloader
{
public:
    static constexpr const char *userAgent = "Zorvan/1.0 (Windows)";
    static constexpr qint64 defaultMaxReadBytes = 2'147'483'648;
    // Past this many decoded bytes, gzip data that decodes to more than
    // kMaxGzipRatio bytes per compressed byte is refused as too large.
    static constexpr qint64 gzipRatioFloorBytes = 64LL * 1024 * 1024;
    static constexpr qint64 maxGzipRatio = 200;

    // `folder` holds the temporary files; each download creates it when it is
    // missing.
    explicit Downloader(QString folder, DownloaderLimits limits = {});
    ~Downloader();
    Downloader(const Downloader &) = delete;
    Downloader &operator=(const Downloader &) = delete;

    const QString &folder() const { return m_folder; }
    const DownloaderLimits &limits() const { return m_limits; }

    // The address trimmed and parsed; an http or https address with a host,
    // else IptvNetworkError(invalidAddress).
    static QUrl parse(const QString &address);

    // Fetches the address into a new temporary file and answers its path once
    // the whole body is on disk. The caller deletes the file. A failure
    // leaves no file behind.
    QCoro::Task<QString> download(QString address, CancelToken cancel);

    // The file's content in chunks, gzip-decoded (every member in turn) when
    // it starts with the gzip signature 1F 8B. Fails with IptvTooLarge once
    // more than `maxBytes` decoded bytes came out, or when gzip data decodes
    // to more than `maxGzipRatio` bytes per compressed byte past
    // `gzipRatioFloorBytes`; with RefreshCancelledException before a chunk
    // once the token is cancelled. Each chunk comes in a turn of the event
    // loop of its own, so other requests of the worker go on meanwhile.
    static QCoro::AsyncGenerator<QByteArray> read(QString file, std::optional<CancelToken> cancel = std::nullopt,
                                                  qint64 maxBytes = defaultMaxReadBytes);

    // A whole body of at most `maxBytes` (decoded; none: `maxSmallBytes`);
    // the temporary file is always deleted.
    QCoro::Task<QByteArray> small(QString address, std::optional<CancelToken> cancel = std::nullopt,
                                  std::optional<qint64> maxBytes = std::nullopt);

    // At most `limit` bytes from the start of the body; the transfer stops as
    // soon as they are in. No file, no token; ends after `headTimeoutMs` in all.
    QCoro::Task<QByteArray> head(QString address, qint64 limit);

    // Deletes everything in the temporary folder (no transfer runs when the
    // engine opens). An entry that cannot be deleted stays; nothing fails.
    void sweep();

    // Aborts every transfer still running; later transfers fail at once.
    void close();

private:
    // Sends the GET and waits for its headers: answers the transfer of a 2xx
    // answer with its body not yet read.
    QCoro::Task<std::shared_ptr<detail::IptvTransfer>> get(QUrl url, std::optional<CancelToken> cancel,
                                                           qint64 totalTimeoutMs = 0);
    QCoro::Task<QByteArray> readHead(QString address, qint64 limit);
    QString nextFileName();

    QString m_folder;
    DownloaderLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
    struct Running;
    std::unique_ptr<Running> m_running;
    qint64 m_counter = 0;
    bool m_closed = false;
};

} // namespace zorvan
