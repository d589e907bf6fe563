/*
 * Keeps downloaded images as files in one folder, with an index in memory that is saved as JSON
 * beside them. A missing or expired file goes through downloadFile(), which lets callers of the
 * same key share one fetch(); that writes the file, then its entry, then trims the index. An
 * expired copy still serves when the download fails. The coroutines can outlive the manager, so
 * after a wait they check a life token before touching a member.
 */
#include "app/utils/cache_manager.h"

#include "app/utils/clock.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/logging/utils_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace zorvan {

namespace {

const QString kIndexName = QStringLiteral("index.json");

// The failure of a download that ends after its cache has gone.
[[noreturn]] void cacheClosed()
{
    throw StateError(QStringLiteral("The cache closed before the download finished"));
}

// The content type decides first, and the address only when the type is none of those listed:
// "Image/JPEG; q=1" becomes ".jpg", while an unknown type with the path "/a/b.PNG" gives ".png".
// An unknown ending gives no suffix, and the file is stored under the bare hash.
QString suffixFor(const QUrl &url, const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    if (type == "image/jpeg" || type == "image/jpg")
        return QStringLiteral(".jpg");
    if (type == "image/png")
        return QStringLiteral(".png");
    if (type == "image/webp")
        return QStringLiteral(".webp");
    if (type == "image/gif")
        return QStringLiteral(".gif");
    const QString suffix = QFileInfo(url.path()).suffix().toLower();
    static const QStringList known = {QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp")};
    return known.contains(suffix) ? QLatin1Char('.') + suffix : QString();
}

} // namespace

CacheManager::CacheManager(Config config) : m_config(std::move(config))
{
    QDir().mkpath(m_config.directory);
    loadIndex();
}

CacheManager::~CacheManager()
{
    // Ended before the last save, so a download or callback that resumes later finds its token
    // dead and leaves the members alone.
    m_life.end();
    flushIndex();
}

QString CacheManager::pathOf(const Entry &entry) const
{
    return QDir(m_config.directory).filePath(entry.fileName);
}

CachedFile CacheManager::fileOf(const QString &key, const Entry &entry, bool fromCache) const
{
    return CachedFile{pathOf(entry), key, QUrl(entry.url), QDateTime::fromMSecsSinceEpoch(entry.validTillMs, Qt::UTC),
                      fromCache};
}

// Returns a copy even past its validTillMs, which getImageFile() relies on for its fallback, and
// leaves touchedMs as it is. An entry whose file has gone counts as absent but stays in the index.
std::optional<CachedFile> CacheManager::getFileFromCache(const QString &key) const
{
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd() || !QFile::exists(pathOf(*it)))
        return std::nullopt;
    return fileOf(key, *it, true);
}

QCoro::Task<CachedFile> CacheManager::getImageFile(QUrl url, QString key, HttpHeaderList headers, StillWanted wanted)
{
    if (key.isEmpty())
        key = url.toString();
    const qint64 now = appClock().nowMs();
    const auto it = m_index.find(key);
    if (it != m_index.end() && QFile::exists(pathOf(*it))) {
        // Counts as a use even when the copy has expired, so a trim during the refresh does not
        // take it for long unused.
        it->touchedMs = now;
        indexChanged();
        if (it->validTillMs > now)
            co_return fileOf(key, *it, true);
    }
    const LifeGuard::Token life = m_life.token();
    std::exception_ptr failure;
    try {
        co_return co_await downloadFile(url, key, headers, std::move(wanted));
    } catch (...) {
        failure = std::current_exception();
    }
    // getFileFromCache() reads members, so it must not run once the manager has gone. It searches
    // the index anew because the wait may have changed it and left the earlier iterator invalid.
    if (!life.alive())
        std::rethrow_exception(failure);
    if (std::optional<CachedFile> stale = getFileFromCache(key))
        co_return std::move(*stale);
    std::rethrow_exception(failure);
}

void CacheManager::Demand::add(StillWanted next)
{
    if (!next) {
        always = true;
        wanted.clear();
        return;
    }
    if (always)
        return;
    // Conditions that have turned false are dropped here, so the list does not grow with callers
    // that have lost interest; a dropped one is not asked again.
    std::erase_if(wanted, [](const StillWanted &one) { return !one(); });
    wanted.push_back(std::move(next));
}

bool CacheManager::Demand::operator()() const
{
    return always || std::any_of(wanted.begin(), wanted.end(), [](const StillWanted &one) { return one(); });
}

QCoro::Task<CachedFile> CacheManager::downloadFile(QUrl url, QString key, HttpHeaderList headers, StillWanted wanted)
{
    if (key.isEmpty())
        key = url.toString();
    // A caller that joins adds only its condition; its address and headers are not used, as the
    // running request has its own.
    if (const auto it = m_downloads.find(key); it != m_downloads.end()) {
        it->demand->add(std::move(wanted));
        // Copied out of the map entry, which the completion callback below erases before the
        // waiting callers resume.
        const SharedFuture<CachedFile> joined = it->file;
        co_return co_await joined;
    }
    auto demand = std::make_shared<Demand>();
    demand->add(std::move(wanted));
    // The fetch and the map entry hold the same Demand, so a condition added by a later caller
    // reaches the download already running.
    const SharedFuture<CachedFile> download = share(fetch(url, key, headers, [demand] { return (*demand)(); }));
    if (!download.isReady()) {
        m_downloads.insert(key, Download{download, demand});
        download.onReady([this, life = m_life.token(), key, download] {
            if (!life.alive())
                return;
            const auto it = m_downloads.find(key);
            if (it != m_downloads.end() && it->file.sameAs(download))
                m_downloads.erase(it);
        });
    }
    co_return co_await download;
}

QCoro::Task<CachedFile> CacheManager::fetch(QUrl url, QString key, HttpHeaderList headers, StillWanted wanted)
{
    const std::shared_ptr<HttpStreamClient> client = m_config.httpClientFactory(wanted);
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    const LifeGuard::Token life = m_life.token();
    const StreamedResponse response = co_await client->send(request);
    if (!life.alive())
        cacheClosed();
    if (response.statusCode != 200 && response.statusCode != 202) {
        drainInBackground(response.body);
        throw HttpClientException(QStringLiteral("Invalid statusCode: %1").arg(response.statusCode), url);
    }
    const QByteArray bytes = co_await readBody(response, kMaxImageBytes);
    if (!life.alive())
        cacheClosed();
    if (bytes.isEmpty())
        throw HttpClientException(QStringLiteral("Empty response body"), url);

    Entry entry;
    entry.fileName = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex())
            + suffixFor(url, response.header("Content-Type"));
    entry.url = url.toString();
    const qint64 now = appClock().nowMs();
    entry.validTillMs = now + m_config.stalePeriodMs;
    entry.touchedMs = now;

    // QSaveFile puts the bytes in a temporary file and replaces the target only on commit(), so a
    // failed write leaves the earlier copy and its entry as they were.
    QSaveFile file(pathOf(entry));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(QStringLiteral("Cannot write the cached file %1: %2").arg(pathOf(entry), file.errorString()));
    // A change of type changes the suffix: when a ".png" is renewed as ".webp", the old file would
    // otherwise stay behind with no entry naming it.
    const auto previous = m_index.constFind(key);
    if (previous != m_index.constEnd() && previous->fileName != entry.fileName)
        QFile::remove(pathOf(*previous));
    m_index.insert(key, entry);
    removeUnused();
    indexChanged();
    co_return fileOf(key, entry, false);
}

void CacheManager::removeFile(const QString &key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return;
    QFile::remove(pathOf(*it));
    m_index.erase(it);
    indexChanged();
}

void CacheManager::emptyCache()
{
    // Goes through the folder and not the index, so files that no entry names are deleted too. The
    // index file is spared because flushIndex() replaces it with an empty one.
    QDir dir(m_config.directory);
    for (const QString &name : dir.entryList(QDir::Files))
        if (name != kIndexName)
            dir.remove(name);
    m_index.clear();
    indexChanged();
    flushIndex();
}

// Drops what has not been used for a stale period, then the least recently
// used beyond the object limit.
void CacheManager::removeUnused()
{
    const qint64 cutoff = appClock().nowMs() - m_config.stalePeriodMs;
    for (auto it = m_index.begin(); it != m_index.end();) {
        // A file touched exactly at the cutoff stays: with now at 5000 and a period of 1000, one
        // touched at 4000 is kept and one at 3999 goes.
        if (it->touchedMs < cutoff) {
            QFile::remove(pathOf(*it));
            it = m_index.erase(it);
        } else {
            ++it;
        }
    }
    if (m_index.size() <= m_config.maxObjects)
        return;
    std::vector<std::pair<qint64, QString>> byUse;
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
        byUse.emplace_back(it->touchedMs, it.key());
    // Pairs sort by time first, then by key. With 203 entries and a limit of 200, the excess is 3
    // and the first three go.
    std::sort(byUse.begin(), byUse.end());
    const qsizetype excess = m_index.size() - m_config.maxObjects;
    for (qsizetype i = 0; i < excess; ++i) {
        QFile::remove(pathOf(m_index.value(byUse[std::size_t(i)].second)));
        m_index.remove(byUse[std::size_t(i)].second);
    }
}

void CacheManager::indexChanged()
{
    m_dirty = true;
    m_saveIndex.run([this] { flushIndex(); });
}

// The index names each file's address for diagnosis only: artwork addresses
// carry access tokens ("X-Plex-Token", "api_key"), so they are written as the
// log writes them, redacted. Keys are hashes of the full address already.
void CacheManager::flushIndex()
{
    m_saveIndex.cancel();
    if (!m_dirty)
        return;
    Json entries = Json::object();
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
        entries[it.key().toStdString()] = Json{{"file", it->fileName.toStdString()},
                                               {"url", LogRedactionManager::redact(it->url).toStdString()},
                                               {"validTill", it->validTillMs},
                                               {"touched", it->touchedMs}};
    const Json index{{"version", 1}, {"entries", entries}};
    QSaveFile file(QDir(m_config.directory).filePath(kIndexName));
    const QByteArray bytes = QByteArray::fromStdString(index.dump());
    // m_dirty is cleared only after a full commit, so a failed save is tried again at the next
    // flush.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        m_dirty = false;
    else
        appLogger(lcArtwork()).warning(QStringLiteral("Could not save the artwork cache index"), file.errorString());
}

void CacheManager::loadIndex()
{
    QFile file(QDir(m_config.directory).filePath(kIndexName));
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(file.errorString());
        const Json index = parseJson(file.readAll());
        for (const auto &[key, value] : index.at("entries").items()) {
            Entry entry;
            entry.fileName = QString::fromStdString(value.at("file").get<std::string>());
            // This is the redacted text flushIndex() wrote, so a file loaded from the index may
            // report an address without its token.
            entry.url = QString::fromStdString(value.at("url").get<std::string>());
            entry.validTillMs = value.at("validTill").get<qint64>();
            entry.touchedMs = value.at("touched").get<qint64>();
            // pathOf() joins the name to the folder, so a separator could point it elsewhere; one
            // such name rejects the whole index.
            if (entry.fileName.contains(QLatin1Char('/')) || entry.fileName.contains(QLatin1Char('\\')))
                throw StateError(QStringLiteral("file name outside the cache folder"));
            if (QFile::exists(pathOf(entry)))
                m_index.insert(QString::fromStdString(key), entry);
        }
    } catch (const std::exception &) {
        // A damaged index cannot tell which files are current: start afresh.
        appLogger(lcArtwork())
                .warning(QStringLiteral("The artwork cache index is damaged; emptying the cache"),
                         errorText(std::current_exception()));
        // Also clears the entries read before the error and saves an empty index in place of the
        // damaged one.
        emptyCache();
    }
}

} // namespace zorvan
