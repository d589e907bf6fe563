#pragma once

// The second half of every playlist refresh: the playlist's enabled guide
// sources are fetched one after another, each XMLTV file parsed while it
// streams from its temporary file, its programmes routed to the playlist's
// channels and written into a new guide generation, which one transaction
// then makes the visible guide. A source that fails or gives nothing is
// recorded on the source and skipped; channels only a failed source served
// keep their previous programmes; the previous guide stays whole when no
// source works at all.
//
// Everything here runs on the engine worker's thread.

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/core/xmltv/xmltv_parser.h"
#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/store/database/iptv_db.h"
#include "app/iptv/store/download/cancel_token.h"
#include "app/iptv/store/download/downloader.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <QHash>

#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

namespace zorvan {

class IptvSecrets;

using RefreshProgressCallback = std::function<void(const RefreshProgress &progress)>;

// The parts a refresh works with and the small operations its channel part
// and its guide build share. The refresher owns one; the guide build borrows
// it.
class RefreshContext
{
public:
    RefreshContext(std::function<qint64()> clock, IptvDb &db, Downloader &downloader, IptvSecrets &secrets);

    qint64 now() const { return m_clock(); }
    IptvDb &db() const { return m_db; }
    Downloader &downloader() const { return m_downloader; }
    IptvSecrets &secrets() const { return m_secrets; }

    // The account of an Xtream playlist: its stored server address and user
    // name with the password from the secret store (an empty one is fine).
    XtreamCredentials xtreamCredentials(const PlaylistRow &row) const;
    // The address of an M3U playlist from the secret store; none when absent.
    std::optional<QString> playlistAddress(const QString &playlistId) const;
    // The guide addresses the playlist's M3U header announced, in its order.
    QStringList providerGuides(const QString &playlistId) const;
    // Stores them, an empty list included.
    void setProviderGuides(const QString &playlistId, const QStringList &addresses) const;

    // A whole small answer (Xtream JSON) of at most `maxBytes` (none: the
    // downloader's cap); one past it counts as an unexpected answer.
    QCoro::Task<QByteArray> small(QString address, CancelToken cancel,
                                  std::optional<qint64> maxBytes = std::nullopt) const;
    // Hands every chunk of a downloaded file to `onChunk`; other work of the
    // worker runs between chunks.
    QCoro::Task<void> readChunks(QString file, CancelToken cancel,
                                 std::function<void(QByteArrayView chunk)> onChunk) const;

    // Runs a clean-up or recording step whose own failure must not replace
    // the failure being handled.
    static void safe(const std::function<void()> &action) noexcept;
    // Deletes a temporary file, ignoring any error.
    static void deleteFile(const QString &file) noexcept;

private:
    std::function<qint64()> m_clock;
    IptvDb &m_db;
    Downloader &m_downloader;
    IptvSecrets &m_secrets;
};

// What the two sinks of a refresh share: the generation they write into, the
// run's token and progress callback, the inserts prepared once for the run and
// the rows not yet written, which go in one transaction per batch of 500.
template <typename Row>
class GenerationSink
{
public:
    static constexpr qsizetype kBatchRows = 500;

    GenerationSink(const GenerationSink &) = delete;
    GenerationSink &operator=(const GenerationSink &) = delete;

    // Closes the prepared statements; a second call does nothing.
    void close()
    {
        if (!std::exchange(m_closed, true))
            m_inserter.close();
    }

protected:
    GenerationSink(IptvDb &db, QString playlistId, qint64 generation, CancelToken cancel,
                   RefreshProgressCallback onProgress)
        : m_db(db),
          m_playlistId(std::move(playlistId)),
          m_generation(generation),
          m_cancel(std::move(cancel)),
          m_onProgress(std::move(onProgress)),
          m_inserter(db.bulkInserter())
    {
        m_pending.reserve(kBatchRows);
    }
    ~GenerationSink() = default;

    // Keeps a row for the next batch; true when the batch is full.
    bool pend(Row row)
    {
        m_pending.append(std::move(row));
        return m_pending.size() >= kBatchRows;
    }
    // Writes the pending rows with `write` in one transaction, once the token
    // is found not cancelled; the rows are dropped whether that worked or not.
    // False when nothing was pending.
    template <typename Write>
    bool writePending(const Write &write)
    {
        if (m_pending.isEmpty())
            return false;
        m_cancel.throwIfCancelled();
        const QList<Row> rows = std::exchange(m_pending, {});
        m_pending.reserve(kBatchRows);
        m_db.transaction([&] {
            for (const Row &row : rows)
                write(row);
        });
        return true;
    }

    IptvDb &m_db;
    const QString m_playlistId;
    const qint64 m_generation;
    const CancelToken m_cancel;
    const RefreshProgressCallback m_onProgress;
    BulkInserter m_inserter;

private:
    QList<Row> m_pending;
    bool m_closed = false;
};

// A guide that gives more programmes than a build keeps: the build stops,
// and the previous guide stays.
class GuideTooLarge : public IptvFailure
{
public:
    using IptvFailure::IptvFailure;
    ZORVAN_ERROR_KIND(GuideTooLarge)
};

// How many programmes one guide build keeps.
struct ProgrammeSinkLimits
{
    // The build window is 74 hours: one-minute slots all through it make
    // 4,440 programmes, so no real channel comes near this.
    qint64 perChannel = 5'000;
    // About 13,500 channels with a half-hour listing all through the
    // window, some 300 MB of database; the programme keys seen cost about
    // 50 bytes each, some 100 MB at the limit.
    qint64 perGuide = 2'000'000;
};

// Collects the programme rows of one guide build, each a playlist channel id
// with its programme, and reports progress (the programmes read, repeats
// among them, so that a guide of repeats shows it is being read) at most once
// per 2000 programmes. A
// programme given again (same channel, start, stop and title: guides that
// repeat their listings, or a decompression bomb of one repeated element) is
// kept once; past the limits the build stops with GuideTooLarge.
class ProgrammeSink : public GenerationSink<std::pair<QString, XmltvProgramme>>
{
public:
    static constexpr qint64 kReportEvery = 2000;

    using Limits = ProgrammeSinkLimits;

    ProgrammeSink(IptvDb &db, QString playlistId, qint64 generation, CancelToken cancel,
                  RefreshProgressCallback onProgress, Limits limits = Limits());

    // One programme for one playlist channel; a full batch is written at once.
    // Throws GuideTooLarge past a limit.
    void add(const QString &channelId, const XmltvProgramme &programme);
    // Writes what is pending in one transaction (dropped when that fails).
    void flush();

    // The rows accepted so far in this build.
    qint64 rowCount() const { return m_rowCount; }
    // Programmes left out because the build had them already.
    qint64 repeatCount() const { return m_repeatCount; }

private:
    Limits m_limits;
    qint64 m_rowCount = 0;
    qint64 m_repeatCount = 0;
    std::optional<qint64> m_reportedCount;
    std::unordered_set<size_t> m_seen;
    QHash<QString, qint64> m_perChannel;
};

// Deletes a downloaded file when the step that reads it ends, either way.
struct DownloadedFile
{
    QString path;
    ~DownloadedFile() { RefreshContext::deleteFile(path); }
};

// The guide part of a refresh. Its caller holds the playlist's lock.
class GuideBuild
{
public:
    // The urls of the provider guide sources: an Xtream account's guide, and
    // "m3u:epg:" with the place of an address the M3U header announced.
    static constexpr QLatin1String kXtreamSourceKey{"xtream:xmltv"};
    static constexpr QLatin1String kM3uSourcePrefix{"m3u:epg:"};

    // The guide window: from 2 hours back to 72 hours ahead of the build's start.
    static constexpr qint64 kWindowBackMs = 7'200'000;
    static constexpr qint64 kWindowAheadMs = 259'200'000;

    explicit GuideBuild(const RefreshContext &context) : m_context(context) {}

    // The programme rows committed; 0 when the playlist is gone or the build
    // failed (recorded as the playlist's last error, "Guide: " and its text).
    // Raises only a cancellation and a failure to read the playlist's row.
    QCoro::Task<qint64> refreshGuide(QString playlistId, CancelToken cancel, RefreshProgressCallback onProgress) const;
    // Builds and commits the guide; raises on any failure outside a single source.
    QCoro::Task<qint64> buildGuide(PlaylistRow row, CancelToken cancel, RefreshProgressCallback onProgress) const;
    // The address a guide source is fetched from: the account's guide for
    // "xtream:xmltv", the header's n-th address for "m3u:epg:<n>", else its url.
    QCoro::Task<QString> sourceAddress(PlaylistRow row, EpgSource source) const;

private:
    const RefreshContext &m_context;
};

} // namespace zorvan
