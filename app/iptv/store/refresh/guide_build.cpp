/*
 * Builds a new generation of a playlist's guide beside the committed one and switches to it only
 * at the end. Each enabled source is downloaded, parsed chunk by chunk and matched to the
 * playlist's channels; the matches go into a `ProgrammeSink`, which drops repeats, enforces the
 * limits and writes rows in batches. `GuideBuild` then stores, indexes and commits the result, or
 * leaves the old guide in place and records the error. `RefreshContext` gives the build its clock,
 * database, downloads and secrets, and registers addresses and passwords for log redaction as they
 * pass through.
 */
#include "app/iptv/store/refresh/guide_build.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/guide/epg_matcher.h"
#include "app/iptv/core/input/strict_int.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/refresh/store_errors.h"
#include "app/iptv/store/secrets/iptv_secrets.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QUrl>

#include <chrono>

namespace zorvan {

namespace {

const QString kGuidePrefix = QStringLiteral("Guide: ");

// An address and the password of its user information stay out of the log
// from the moment the engine reads them.
void keepOutOfLogs(const QString &address)
{
    LogRedactionManager::registerCustomValue(address);
    const QUrl url(address.trimmed());
    if (url.isValid())
        LogRedactionManager::registerCustomValue(url.password());
}

} // namespace

RefreshContext::RefreshContext(std::function<qint64()> clock, IptvDb &db, Downloader &downloader, IptvSecrets &secrets)
    : m_clock(std::move(clock)), m_db(db), m_downloader(downloader), m_secrets(secrets)
{}

// A missing server address or password throws, each with its own code; a missing user name goes on
// as an empty string.
XtreamCredentials RefreshContext::xtreamCredentials(const PlaylistRow &row) const
{
    const QString base = row.xtreamBase.value_or(QString());
    if (base.isEmpty())
        throw IptvFailure(IptvFailureCode::serverAddressMissing);
    const std::optional<QString> password = m_secrets.secret(row.id);
    if (!password)
        throw IptvFailure(IptvFailureCode::passwordMissing);
    LogRedactionManager::registerCustomValue(*password);
    return XtreamCredentials{base, row.xtreamUser.value_or(QString()), *password};
}

std::optional<QString> RefreshContext::playlistAddress(const QString &playlistId) const
{
    std::optional<QString> address = m_secrets.secret(playlistId);
    if (address)
        keepOutOfLogs(*address);
    return address;
}

// The order of the list matters: `sourceAddress` picks an entry by its position.
QStringList RefreshContext::providerGuides(const QString &playlistId) const
{
    QStringList addresses = m_secrets.providerEpg(playlistId);
    for (const QString &address : std::as_const(addresses))
        keepOutOfLogs(address);
    return addresses;
}

void RefreshContext::setProviderGuides(const QString &playlistId, const QStringList &addresses) const
{
    for (const QString &address : addresses)
        keepOutOfLogs(address);
    m_secrets.setProviderEpg(playlistId, addresses);
}

// Only an answer over the size limit is translated, into `IptvUnexpectedResponse`; other failures
// reach the caller as they are.
QCoro::Task<QByteArray> RefreshContext::small(QString address, CancelToken cancel, std::optional<qint64> maxBytes) const
{
    cancel.throwIfCancelled();
    try {
        co_return co_await m_downloader.small(address, cancel, maxBytes);
    } catch (const IptvTooLarge &) {
        throw IptvUnexpectedResponse();
    }
}

QCoro::Task<void> RefreshContext::readChunks(QString file, CancelToken cancel,
                                             std::function<void(QByteArrayView chunk)> onChunk) const
{
    QCoro::AsyncGenerator<QByteArray> chunks = Downloader::read(file, cancel);
    auto it = co_await chunks.begin();
    while (it != chunks.end()) {
        // The view points into the generator's current chunk, which the next step replaces, so
        // `onChunk` has to use or copy the bytes before it returns.
        onChunk(*it);
        co_await ++it;
    }
}

// Swallows everything, cancellation included, so it suits only steps whose failure may go
// unnoticed.
void RefreshContext::safe(const std::function<void()> &action) noexcept
{
    try {
        action();
    } catch (...) {
        // a clean-up step: the failure being handled is the one that counts
    }
}

void RefreshContext::deleteFile(const QString &file) noexcept
{
    safe([&file] { QFile::remove(file); });
}

ProgrammeSink::ProgrammeSink(IptvDb &db, QString playlistId, qint64 generation, CancelToken cancel,
                             RefreshProgressCallback onProgress, Limits limits)
    : GenerationSink(db, std::move(playlistId), generation, std::move(cancel), std::move(onProgress)), m_limits(limits)
{}

// Channel, start, stop and title make a programme unique; one that differs only in its description
// counts as a repeat, and the first one added wins. Repeats return before the limits are checked,
// so they never use them up.
void ProgrammeSink::add(const QString &channelId, const XmltvProgramme &programme)
{
    // A 64-bit key: two different programmes of one build share one with a
    // chance of about 1 in 10^7 at the guide limit.
    const size_t key =
            qHashMulti(size_t(0x5a6f7276616e), channelId, programme.startMs, programme.stopMs, programme.title);
    if (!m_seen.insert(key).second) {
        ++m_repeatCount;
        // A guide of repeats writes nothing for a long time: what is read still shows.
        const qint64 read = m_rowCount + m_repeatCount;
        if (read - m_reportedCount.value_or(0) >= kReportEvery) {
            m_reportedCount = read;
            m_onProgress(RefreshGuide{read});
        }
        return;
    }
    // Counted first, then compared: with a limit of 3, the third programme of a channel passes and
    // the fourth throws.
    if (++m_perChannel[channelId] > m_limits.perChannel)
        throw GuideTooLarge(IptvFailureCode::guideTooLargeForChannel, {QString::number(m_limits.perChannel)});
    // Compared before counting, which gives the same bound: with a limit of 3, the fourth row
    // finds 3 counted and throws.
    if (m_rowCount >= m_limits.perGuide)
        throw GuideTooLarge(IptvFailureCode::guideTooLarge, {QString::number(m_limits.perGuide)});
    ++m_rowCount;
    if (pend({channelId, programme}))
        flush();
}

void ProgrammeSink::flush()
{
    const bool written = writePending([this](const std::pair<QString, XmltvProgramme> &row) {
        const XmltvProgramme &p = row.second;
        m_inserter.stagedProgramme(
                Programme{m_playlistId, row.first, p.startMs, p.stopMs, p.title, p.subtitle, p.description, p.category},
                m_generation);
    });
    const qint64 read = m_rowCount + m_repeatCount;
    // The first batch written is reported at once, later ones only after `kReportEvery` more
    // programmes. With a step of 500 and a last report at 1200, the next comes at 1700 or later.
    if (written && (!m_reportedCount || read - *m_reportedCount >= kReportEvery)) {
        m_reportedCount = read;
        m_onProgress(RefreshGuide{read});
    }
}

// Gives the number of rows built, or 0 when the playlist is gone or the build failed. A failed
// build is not thrown but stored as the playlist's last error; cancellation is thrown on.
QCoro::Task<qint64> GuideBuild::refreshGuide(QString playlistId, CancelToken cancel,
                                             RefreshProgressCallback onProgress) const
{
    IptvDb &db = m_context.db();
    const std::optional<PlaylistRow> row = db.playlist(playlistId);
    if (!row)
        co_return 0;
    std::exception_ptr failure;
    try {
        co_return co_await buildGuide(*row, cancel, onProgress);
    } catch (const RefreshCancelledException &) {
        RefreshContext::safe([&] { db.deleteOrphans(playlistId); });
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // An error that arrives after a cancel request counts as the cancellation, so it is not stored
    // as a guide error.
    if (cancel.isCancelled())
        throw RefreshCancelledException();
    const QString text = kGuidePrefix + iptv::describeStoreError(failure);
    RefreshContext::safe([&] { db.deleteOrphans(playlistId); });
    // Guarded apart from the clean-up above, so that a failure there does not keep the error from
    // being recorded.
    RefreshContext::safe([&] { db.setLastError(playlistId, text); });
    co_return 0;
}

QCoro::Task<qint64> GuideBuild::buildGuide(PlaylistRow row, CancelToken cancel,
                                           RefreshProgressCallback onProgress) const
{
    IptvDb &db = m_context.db();
    QList<EpgSource> sources = db.epgSources(row.id);
    sources.removeIf([](const EpgSource &source) { return !source.enabled; });

    // Read once, so the time window, the source statuses and the commit all share the same moment.
    const qint64 now = m_context.now();
    const qint64 windowStart = now - kWindowBackMs;
    const qint64 windowEnd = now + kWindowAheadMs;
    // Widened before multiplying, so the product is computed in 64 bits; an offset of -90 minutes
    // gives -5400000 ms.
    const qint64 offsetMs = qint64(row.epgOffsetMinutes) * 60'000;
    const qint64 committed = row.epgGeneration;
    // With generation 7 committed, rows are written as 8, and 7 stays the guide in use until
    // `commitEpg`.
    const qint64 generation = committed + 1;

    // Without a source nothing is matched: no channel is read. Otherwise the
    // channels read for the matcher go once it is made; its indexes alone
    // stay for the build.
    std::optional<EpgMatcher> matcher;
    if (!sources.isEmpty())
        matcher.emplace(db.matchRows(row.id));

    ProgrammeSink sink(db, row.id, generation, cancel, onProgress);
    // Closes the sink on every way out, exceptions included. On the normal path `sink.close()`
    // below has already run, where its errors can still surface, so closing has to tolerate a
    // second call.
    struct SinkClosing
    {
        ProgrammeSink &sink;
        ~SinkClosing()
        {
            RefreshContext::safe([this] { sink.close(); });
        }
    } closing{sink};
    onProgress(RefreshGuide{0});

    QStringList failures;
    int fetched = 0;
    // The order of the sources matters: a channel served by an earlier source is shadowed for
    // later ones.
    for (const EpgSource &source : std::as_const(sources)) {
        const qint64 startCount = sink.rowCount();
        std::exception_ptr failure;
        try {
            const QString address = co_await sourceAddress(row, source);
            cancel.throwIfCancelled();
            const QString file = co_await m_context.downloader().download(address, cancel);
            const DownloadedFile downloaded{file};
            // `matcher` holds a value here, since the loop body runs only when there is a source.
            EpgSourceBinder binder(*matcher);
            XmltvParser parser(
                    windowStart, windowEnd, offsetMs,
                    [&binder](const XmltvChannel &channel) { binder.addChannel(channel); },
                    [&binder, &sink](const XmltvProgramme &programme) {
                        // One programme may match several channels and adds a row for each, so two
                        // targets count as two rows.
                        const QStringList targets = binder.targets(programme);
                        for (const QString &channelId : targets)
                            sink.add(channelId, programme);
                    });
            auto feed = [&parser](QByteArrayView chunk) { parser.add(chunk); };
            co_await m_context.readChunks(file, cancel, feed);
            parser.close();
            // Written inside the try, before the status, so a failed write is reported as this
            // source's failure and not as a success.
            sink.flush();

            const qint64 rows = sink.rowCount() - startCount;
            const std::optional<EpgClaim> &claim = binder.claim();
            // `rowCount` leaves repeats out, so a source that delivers only programmes already
            // added has 0 rows here.
            if (rows >= 1) {
                ++fetched;
                db.setEpgSourceStatus(source.id, EpgSourceStatus{now, rows, std::nullopt});
            } else if (claim && claim->bound.isEmpty() && claim->shadowed >= 1) {
                // every channel it offers is served by an earlier source
                db.setEpgSourceStatus(source.id, EpgSourceStatus{now, 0, std::nullopt});
            } else {
                // `lastFetchedAt` keeps its old value on failure, so it still tells when the
                // source last worked.
                failures.append(iptv::baseTexts().noProgrammes());
                db.setEpgSourceStatus(source.id,
                                      EpgSourceStatus{source.lastFetchedAt, 0, iptv::baseTexts().noProgrammes()});
            }
        } catch (const RefreshCancelledException &) {
            throw;
        } catch (const GuideTooLarge &) {
            // The build stops: none of it is committed, the previous guide stays.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        if (cancel.isCancelled())
            throw RefreshCancelledException();
        // the rows this source delivered before it failed stay in the new generation
        sink.flush();
        const QString text = iptv::describeStoreError(failure);
        failures.append(text);
        db.setEpgSourceStatus(source.id, EpgSourceStatus{source.lastFetchedAt, sink.rowCount() - startCount, text});
    }
    sink.close();
    cancel.throwIfCancelled();

    // Only sources that ended without an error count in `fetched`. If one breaks off after 40 rows
    // and another brings 300, the build goes on with 340; if the broken one is alone, its 40 rows
    // are not committed. With no enabled source this block is skipped and an empty generation is
    // committed.
    if (!sources.isEmpty() && fetched == 0) {
        db.deleteOrphans(row.id);
        // `failures` can be empty here when each source was merely shadowed, so `first()` needs
        // the check.
        db.setLastError(row.id,
                        kGuidePrefix + (failures.isEmpty() ? iptv::baseTexts().noProgrammes() : failures.first()));
        co_return 0;
    }
    db.storeStagedProgrammes(row.id, generation);
    // Runs only when a source failed; after a full success the new generation stands on its own
    // rows.
    if (!failures.isEmpty())
        db.carryForwardProgrammes(row.id, windowStart, generation, committed);
    db.indexTitles(row.id, generation);

    // Other requests of the worker may run before the commit.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // A cancel may have come in during that pause. This is the last check: from the commit on, the
    // refresh is carried through.
    cancel.throwIfCancelled();

    db.commitEpg(row.id, generation, now);
    db.clearGuideError(row.id);
    // The new guide is already committed, so a failure in this tidying must not turn the refresh
    // into a failed one.
    RefreshContext::safe([&db] { db.unindexDeletedTitles(); });
    co_return sink.rowCount();
}

// A source's `url` takes three forms: the Xtream key, whose address is made from the credentials;
// the M3U prefix with an index; or a plain address, used as it is.
QCoro::Task<QString> GuideBuild::sourceAddress(PlaylistRow row, EpgSource source) const
{
    if (source.url == kXtreamSourceKey) {
        co_return m_context.xtreamCredentials(row).epgUrl();
    }
    if (source.url.startsWith(kM3uSourcePrefix)) {
        const std::optional<qint64> index = parseDecimal(QStringView(source.url).mid(kM3uSourcePrefix.size()));
        const QStringList addresses = m_context.providerGuides(row.id);
        // The index counts from 0 into the addresses stored now: with two stored, 1 gives the
        // second, while 2 or an unreadable number throws `guideAddressMissing`.
        if (index && *index >= 0 && *index < addresses.size())
            co_return addresses.at(qsizetype(*index));
        throw IptvFailure(IptvFailureCode::guideAddressMissing);
    }
    co_return QString(source.url);
}

} // namespace zorvan
