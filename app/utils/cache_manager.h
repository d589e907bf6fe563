#pragma once

#include "app/utils/async/debouncer.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/http/streamed_http_client.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

// Whether whoever asked for a load still wants its answer (a card still on
// screen); an empty one always does.
using StillWanted = std::function<bool()>;

// A file kept by a CacheManager.
struct CachedFile
{
    QString path;
    QString key;
    QUrl url;
    QDateTime validTill;
    bool fromCache = false;
};

// A disk cache of downloaded files (artwork): files are kept under a cache key
// in one folder with an index, fetched again once older than the stale
// period, and the least recently used are dropped beyond the object limit.
// Used on the UI thread. A request still under way when the cache goes fails
// without reaching it.
class CacheManager
{
public:
    struct Config
    {
        QString directory;
        qint64 stalePeriodMs = 14LL * 24 * 3600 * 1000;
        int maxObjects = 3000;
        // Called for every download, with whether its file is still wanted
        // by any of those waiting on it: the client may withdraw a request
        // nobody wants any more before it is sent.
        std::function<std::shared_ptr<HttpStreamClient>(const StillWanted &wanted)> httpClientFactory;
    };

    explicit CacheManager(Config config);
    ~CacheManager();
    CacheManager(const CacheManager &) = delete;
    CacheManager &operator=(const CacheManager &) = delete;

    // The cached file of `key` (the URL when empty) while it is fresh;
    // otherwise downloads it. A stale file is still answered when the new
    // download fails. Concurrent requests for one key share one download,
    // which is wanted while one of them is (`wanted`).
    QCoro::Task<CachedFile> getImageFile(QUrl url, QString key = QString(), HttpHeaderList headers = {},
                                         StillWanted wanted = {});
    // Downloads the file whatever the cache holds.
    QCoro::Task<CachedFile> downloadFile(QUrl url, QString key = QString(), HttpHeaderList headers = {},
                                         StillWanted wanted = {});
    std::optional<CachedFile> getFileFromCache(const QString &key) const;
    void removeFile(const QString &key);
    void emptyCache();

    int objectCount() const { return int(m_index.size()); }
    const Config &config() const { return m_config; }
    // Writes the index now (it is otherwise written shortly after changes).
    void flushIndex();

private:
    struct Entry
    {
        QString fileName;
        QString url;
        qint64 validTillMs = 0;
        qint64 touchedMs = 0;
    };

    // Those waiting on one download: wanted while one of them wants it.
    struct Demand
    {
        std::vector<StillWanted> wanted;
        bool always = false;
        // Joins `next`, dropping those that no longer want the file.
        void add(StillWanted next);
        bool operator()() const;
    };
    struct Download
    {
        SharedFuture<CachedFile> file;
        std::shared_ptr<Demand> demand;
    };

    QCoro::Task<CachedFile> fetch(QUrl url, QString key, HttpHeaderList headers, StillWanted wanted);
    CachedFile fileOf(const QString &key, const Entry &entry, bool fromCache) const;
    QString pathOf(const Entry &entry) const;
    void loadIndex();
    void indexChanged();
    void removeUnused();

    Config m_config;
    QHash<QString, Entry> m_index;
    QHash<QString, Download> m_downloads;
    Debouncer m_saveIndex{1000};
    bool m_dirty = false;
    LifeGuard m_life;
};

} // namespace zorvan
