#pragma once

#include "app/trackers/core/anime_mapping_rows.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class HttpStreamClient;
class PreferenceServices;
class PreferenceStore;

// The public CDN that serves both anime mapping files.
inline constexpr const char *kDefaultAnimeMappingCdn = "https://cdn.jsdelivr.net";

// What one mapping file is: its name (also of the disk copy), its preference
// keys (global, not per profile), its path on the CDN, the Accept header of its
// requests and the label of its log lines.
struct RemoteStoreSettings
{
    QString fileName;
    QString etagKey;
    QString lastCheckKey;
    QString path;
    QByteArray accept;
    QString logLabel;
};

// What the composition root hands every mapping store.
struct RemoteStoreEnvironment
{
    // Makes the HTTP client of one download or refresh (closed after it).
    std::function<std::shared_ptr<HttpStreamClient>()> httpClients;
    // The application support folder, where the disk copies live.
    QString supportDir;
    PreferenceServices *preferences = nullptr;
    // Scheme and host of the CDN (tests point it at a loopback server).
    QString cdnBase = QString::fromLatin1(kDefaultAnimeMappingCdn);
};

// A remote file kept as a disk copy and parsed, off the UI thread, into an
// in-memory index: downloaded on first use, checked for changes with its ETag
// at most every 7 days, right after the first load of a run.
//
// A file that parses to an empty index counts as not there: an empty disk copy
// is downloaded again, and an empty download or refresh changes nothing (the
// loaded index, the disk copy, its ETag and the time of the last check stay).
// While nothing is loaded, a failed download is tried again only after a
// pause of 1 minute that doubles with each failure up to 1 hour; lookups in
// between see the empty index at once.
//
// UI thread only; the store may go while a load runs (the load then ends
// without touching it).
class EtagCachedRemoteStoreBase
{
public:
    using IndexPtr = std::shared_ptr<const RemoteIndex>;
    // Text of the file to index; runs on a worker thread and throws when the
    // text cannot be read.
    using Parser = std::function<IndexPtr(QByteArray)>;

    static constexpr qint64 kRefreshIntervalMs = 7LL * 24 * 60 * 60 * 1000;
    static constexpr qint64 kRequestTimeoutMs = 60'000;
    static constexpr qint64 kFirstRetryDelayMs = 60'000;
    static constexpr qint64 kLongestRetryDelayMs = 60 * 60'000;

    EtagCachedRemoteStoreBase(RemoteStoreSettings settings, RemoteStoreEnvironment environment, IndexPtr emptyIndex,
                              Parser parse);
    virtual ~EtagCachedRemoteStoreBase();
    EtagCachedRemoteStoreBase(const EtagCachedRemoteStoreBase &) = delete;
    EtagCachedRemoteStoreBase &operator=(const EtagCachedRemoteStoreBase &) = delete;

    // The loaded index; loads on first use (concurrent callers share one load).
    // Never fails for a missing or broken file or network: the empty index.
    QCoro::Task<IndexPtr> ensureLoadedIndex();
    // Checks the remote file for a change when the last check is 7 days old or
    // more; never fails. A call while a check runs waits for that one.
    QCoro::Task<void> maybeRefresh();

    const RemoteStoreSettings &settings() const { return m_settings; }
    QUrl url() const;
    QString diskPath() const;
    bool isLoaded() const { return bool(m_index); }

private:
    struct Shared;
    QCoro::Task<IndexPtr> load();
    QCoro::Task<IndexPtr> loadOrFetch();
    QCoro::Task<std::optional<IndexPtr>> download();
    QCoro::Task<void> refreshOnce();
    void noteFailedDownload();

    RemoteStoreSettings m_settings;
    RemoteStoreEnvironment m_environment;
    IndexPtr m_emptyIndex;
    Parser m_parse;
    IndexPtr m_index;
    FutureCoalescer<IndexPtr> m_loading;
    FutureCoalescer<void> m_refreshing;
    // Steady time before which no download is tried again, and the pause
    // after the next failure.
    std::optional<qint64> m_nextDownloadAtMs;
    qint64 m_retryDelayMs = kFirstRetryDelayMs;
    LifeGuard m_life;
};

// The store over an index type of its own.
template <class Index>
class EtagCachedRemoteStore : public EtagCachedRemoteStoreBase
{
public:
    using EtagCachedRemoteStoreBase::EtagCachedRemoteStoreBase;

    QCoro::Task<std::shared_ptr<const Index>> ensureLoaded()
    {
        IndexPtr index = co_await ensureLoadedIndex();
        co_return std::static_pointer_cast<const Index>(index);
    }
};

} // namespace zorvan
