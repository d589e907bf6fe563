/*
 * Keeps a remote mapping file as a disk copy and a parsed index in memory, downloading when there
 * is no usable copy and revalidating an old one by its ETag. A lookup goes through
 * ensureLoadedIndex, load and loadOrFetch, which reads the disk or calls download; load then
 * publishes m_index and starts a detached refresh. File reading, parsing and writing run in the
 * pool, while the coroutines read and change the members. A new body has to parse to a non-empty
 * index before it replaces the disk copy, and the ETag is stored after the file.
 */
#include "app/trackers/services/mapping/etag_cached_remote_store.h"

#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/abortable_http_request.h"
#include "app/utils/logging/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zorvan {

namespace {

// Neither mapping file comes near this; a larger file or body is refused
// rather than held in memory.
constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

// The disk copy, read and parsed on a worker thread.
struct DiskCopy
{
    bool missing = false;
    EtagCachedRemoteStoreBase::IndexPtr index;
};

// A file that is absent or cannot be opened is reported as missing; one that is too large, or that
// parse rejects with an exception, throws, and loadOrFetch deletes it. The size is checked before
// readAll so that an oversized file is never loaded.
DiskCopy readDiskCopy(const QString &path, const EtagCachedRemoteStoreBase::Parser &parse)
{
    QFile file(path);
    const QFileInfo info(path);
    // Only a plain file of our own is read; a link or anything else counts as none.
    if (!info.exists() || info.isSymLink() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return DiskCopy{.missing = true, .index = nullptr};
    if (file.size() > kMaxFileBytes)
        throw FormatException(QStringLiteral("the disk copy is larger than %1 bytes").arg(kMaxFileBytes));
    const QByteArray bytes = file.readAll();
    return DiskCopy{.missing = false, .index = parse(bytes)};
}

// Replaces the disk copy atomically, owner-only.
void writeDiskCopy(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFileDurably(path, body);
}

// Header names are case-insensitive in HTTP. The first match wins, and a null array means the
// header is absent, which callers test with isNull.
QByteArray headerOf(const HttpHeaderList &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// A stored value of another type reads as absent, so a bad preference does not make the refresh
// fail.
std::optional<qint64> readInt(PreferenceStore &store, const QString &key)
{
    try {
        return store.getInt(key);
    } catch (const PreferenceTypeError &) {
        return std::nullopt;
    }
}

std::optional<QString> readString(PreferenceStore &store, const QString &key)
{
    try {
        return store.getString(key);
    } catch (const PreferenceTypeError &) {
        return std::nullopt;
    }
}

AppLogger log()
{
    return appLogger(lcTrackers());
}

} // namespace

EtagCachedRemoteStoreBase::EtagCachedRemoteStoreBase(RemoteStoreSettings settings, RemoteStoreEnvironment environment,
                                                     IndexPtr emptyIndex, Parser parse)
    : m_settings(std::move(settings)),
      m_environment(std::move(environment)),
      m_emptyIndex(std::move(emptyIndex)),
      m_parse(std::move(parse))
{}

EtagCachedRemoteStoreBase::~EtagCachedRemoteStoreBase()
{
    // Each co_await in this class passes through m_life.guard, because the code after it uses
    // members; a new await needs the same.
    m_life.end();
}

QUrl EtagCachedRemoteStoreBase::url() const
{
    QString base = m_environment.cdnBase;
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + m_settings.path);
}

QString EtagCachedRemoteStoreBase::diskPath() const
{
    return QDir(m_environment.supportDir).filePath(m_settings.fileName);
}

QCoro::Task<EtagCachedRemoteStoreBase::IndexPtr> EtagCachedRemoteStoreBase::ensureLoadedIndex()
{
    // m_index is set for a non-empty index only, so an empty result sends the next lookup through
    // load() again.
    if (m_index)
        co_return IndexPtr(m_index);
    auto loadOnce = [this] { return load(); };
    SharedFuture<IndexPtr> loading = m_loading.run(loadOnce);
    IndexPtr index = co_await m_life.guard(loading);
    co_return index;
}

QCoro::Task<EtagCachedRemoteStoreBase::IndexPtr> EtagCachedRemoteStoreBase::load()
{
    IndexPtr index = co_await m_life.guard(loadOrFetch());
    if (index && !index->isEmpty()) {
        // Has to come first: maybeRefresh returns at once when there is no index and no refresh
        // running. The refresh is detached so that the lookup gets its answer without waiting for
        // the network.
        m_index = index;
        runDetached(maybeRefresh(), m_settings.logLabel + QStringLiteral(": refresh failed (non-fatal)"),
                    LogLevel::debug);
        co_return index;
    }
    co_return IndexPtr(m_emptyIndex);
}

QCoro::Task<EtagCachedRemoteStoreBase::IndexPtr> EtagCachedRemoteStoreBase::loadOrFetch()
{
    const QString path = diskPath();
    auto read = [path, parse = m_parse] { return readDiskCopy(path, parse); };
    // Stays false when reading throws: that lookup gets the empty index, the bad file is deleted,
    // and the next one finds it missing and downloads. The download sits outside the try, so its
    // own failure is not taken for a bad disk copy.
    bool fetch = false;
    try {
        const DiskCopy copy = co_await m_life.guard(runInPool(std::move(read)));
        if (!copy.missing && copy.index && !copy.index->isEmpty())
            co_return IndexPtr(copy.index);
        // An empty copy is as good as none.
        fetch = true;
    } catch (...) {
        log().warning(m_settings.logLabel
                              + QStringLiteral(": parse failed — deleting disk copy so next lookup re-downloads"),
                      errorText(std::current_exception()));
        QFile::remove(path);
    }
    if (!fetch)
        co_return IndexPtr(m_emptyIndex);

    // Checked after the disk, so a usable copy is served even during the wait. The steady clock
    // keeps changes of the system time out of it.
    if (m_nextDownloadAtMs && appClock().steadyMs() < *m_nextDownloadAtMs)
        co_return IndexPtr(m_emptyIndex);
    log().debug(m_settings.logLabel + QStringLiteral(": no disk cache, downloading from ") + url().host());
    const std::optional<IndexPtr> downloaded = co_await m_life.guard(download());
    if (!downloaded)
        co_return IndexPtr(m_emptyIndex);
    co_return IndexPtr(*downloaded);
}

void EtagCachedRemoteStoreBase::noteFailedDownload()
{
    // The current delay is used before it is doubled: from a delay D, failures in a row wait D,
    // 2D, 4D, up to kLongestRetryDelayMs.
    m_nextDownloadAtMs = appClock().steadyMs() + m_retryDelayMs;
    m_retryDelayMs = std::min(m_retryDelayMs * 2, kLongestRetryDelayMs);
}

// None means a failure already logged; a parse failure is thrown instead and reaches the lookup's
// caller.
QCoro::Task<std::optional<EtagCachedRemoteStoreBase::IndexPtr>> EtagCachedRemoteStoreBase::download()
{
    std::shared_ptr<HttpStreamClient> client = m_environment.httpClients();
    AbortableHttpRequest request;
    request.url = url();
    request.operationName = m_settings.logLabel + QStringLiteral(" mapping download");
    request.timeoutMs = kRequestTimeoutMs;
    request.maxBytes = kMaxFileBytes; // a longer answer stops being read and fails
    request.headers.insert(QStringLiteral("Accept"), QString::fromLatin1(m_settings.accept));
    std::optional<IndexPtr> result;
    // Kept aside so that the client is closed and the retry delay set before the exception leaves;
    // rethrown inside the try, it would be swallowed by the outer handler.
    std::exception_ptr parseFailure;
    try {
        const HttpResponse response = co_await m_life.guard(sendAbortableHttpRequest(*client, std::move(request)));
        if (response.statusCode != 200) {
            log().debug(m_settings.logLabel + QStringLiteral(": download returned HTTP %1").arg(response.statusCode));
        } else {
            const QByteArray body = response.body;
            auto parse = [body, parse = m_parse] { return parse(body); };
            IndexPtr index;
            try {
                index = co_await m_life.guard(runInPool(std::move(parse)));
            } catch (...) {
                parseFailure = std::current_exception();
            }
            if (index && !index->isEmpty()) {
                // The order matters: the file is written before its ETag, so a failed write cannot
                // leave a tag for a body that is not on disk. If a preference write fails after
                // that, the download counts as failed, but the file stays and the next lookup can
                // read it.
                const QString path = diskPath();
                auto write = [path, body] { writeDiskCopy(path, body); };
                co_await m_life.guard(runInPool(std::move(write)));
                const std::shared_ptr<PreferenceStore> store =
                        co_await m_life.guard(m_environment.preferences->sharedCache());
                const QByteArray etag = headerOf(response.headers, "etag");
                if (!etag.isNull())
                    co_await m_life.guard(store->setString(m_settings.etagKey, QString::fromLatin1(etag)));
                co_await m_life.guard(store->setInt(m_settings.lastCheckKey, appClock().nowMs()));
                result = index;
            } else if (!parseFailure) {
                log().warning(m_settings.logLabel + QStringLiteral(": download failed"),
                              QStringLiteral("the file holds no mapping"));
            }
        }
    } catch (...) {
        log().warning(m_settings.logLabel + QStringLiteral(": download failed"), errorText(std::current_exception()));
    }
    client->close();
    // A success puts the delay back to its first value; any other outcome, an HTTP error or an
    // empty file included, counts as a failure.
    if (result) {
        m_nextDownloadAtMs.reset();
        m_retryDelayMs = kFirstRetryDelayMs;
    } else {
        noteFailedDownload();
    }
    if (parseFailure)
        std::rethrow_exception(parseFailure);
    co_return result;
}

QCoro::Task<void> EtagCachedRemoteStoreBase::maybeRefresh()
{
    if (!m_index && !m_refreshing.isRunning())
        co_return;
    auto refresh = [this] { return refreshOnce(); };
    SharedFuture<void> running = m_refreshing.run(refresh);
    co_await m_life.guard(running);
}

QCoro::Task<void> EtagCachedRemoteStoreBase::refreshOnce()
{
    std::shared_ptr<HttpStreamClient> client;
    try {
        const std::shared_ptr<PreferenceStore> store = co_await m_life.guard(m_environment.preferences->sharedCache());
        // Taken before the request, so the next interval runs from the start of the check and not
        // its end.
        const qint64 checkedAt = appClock().nowMs();
        const qint64 lastCheck = readInt(*store, m_settings.lastCheckKey).value_or(0);
        // Leaves before a client is made, so nothing needs closing. Right after a download, its
        // fresh stamp normally ends the run here.
        if (checkedAt - lastCheck < kRefreshIntervalMs)
            co_return;
        AbortableHttpRequest request;
        request.url = url();
        request.operationName = m_settings.logLabel + QStringLiteral(" mapping refresh");
        request.timeoutMs = kRequestTimeoutMs;
        request.maxBytes = kMaxFileBytes;
        if (const std::optional<QString> etag = readString(*store, m_settings.etagKey); etag && !etag->isEmpty())
            request.headers.insert(QStringLiteral("If-None-Match"), *etag);
        request.headers.insert(QStringLiteral("Accept"), QString::fromLatin1(m_settings.accept));
        client = m_environment.httpClients();
        const HttpResponse response = co_await m_life.guard(sendAbortableHttpRequest(*client, std::move(request)));
        if (response.statusCode == 304) {
            co_await m_life.guard(store->setInt(m_settings.lastCheckKey, checkedAt));
            log().debug(m_settings.logLabel + QStringLiteral(": mapping unchanged (304)"));
        } else if (response.statusCode != 200) {
            // An HTTP error is stamped too, which puts off the next check by a full interval. An
            // exception is not, so the next run tries again.
            co_await m_life.guard(store->setInt(m_settings.lastCheckKey, checkedAt));
            log().debug(m_settings.logLabel + QStringLiteral(": refresh returned HTTP %1").arg(response.statusCode));
        } else {
            const QByteArray body = response.body;
            auto parse = [body, parse = m_parse] { return parse(body); };
            const IndexPtr index = co_await m_life.guard(runInPool(std::move(parse)));
            // An empty answer is a broken one: what is kept stays, and the
            // next run checks again.
            if (!index || index->isEmpty())
                throw FormatException(QStringLiteral("the file holds no mapping"));
            const QString path = diskPath();
            auto write = [path, body] { writeDiskCopy(path, body); };
            co_await m_life.guard(runInPool(std::move(write)));
            const QByteArray etag = headerOf(response.headers, "etag");
            if (!etag.isNull())
                co_await m_life.guard(store->setString(m_settings.etagKey, QString::fromLatin1(etag)));
            co_await m_life.guard(store->setInt(m_settings.lastCheckKey, checkedAt));
            // Published last: if the write or a preference fails, lookups keep the old index. A
            // lookup already holding the old one keeps it alive through its shared pointer.
            m_index = index;
            log().debug(m_settings.logLabel + QStringLiteral(": mapping refreshed (%1)").arg(index->logSummary()));
        }
    } catch (...) {
        log().debug(m_settings.logLabel + QStringLiteral(": refresh failed (non-fatal)"),
                    errorText(std::current_exception()));
    }
    if (client)
        client->close();
}

} // namespace zorvan
