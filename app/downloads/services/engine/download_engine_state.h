#pragma once

#include "app/database/tables.h"
#include "app/media/items/media_item.h"
#include "app/media/playback/lyrics.h"
#include "app/utils/clock.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zorvan {

class MediaServerClient;

// What the engine keeps of one download between its preparation and its end.
struct DownloadContext
{
    MediaItem item; // as prepared, with its server id set
    db::DownloadQueueItem queueItem; // the entry the runner took
    QString filePath; // absolute path of the target video file
    std::shared_ptr<MediaServerClient> client; // the client that prepared it
    std::optional<int> showYear; // an episode's show year, for folder names
    // The resolution's subtitles when it marked its list complete; else none.
    std::optional<QList<DownloadSubtitleSpec>> preresolvedSubtitles;
};

// Pending one-shot timers by global key. A timer leaves its map before its
// action runs; replacing or cancelling a key's timer stops the old one.
class DownloadKeyTimers
{
public:
    explicit DownloadKeyTimers(Clock &clock) : m_clock(clock) {}
    ~DownloadKeyTimers() { cancelAll(); }
    DownloadKeyTimers(const DownloadKeyTimers &) = delete;
    DownloadKeyTimers &operator=(const DownloadKeyTimers &) = delete;

    // Replaces the key's timer with one that runs `action` after `delayMs`.
    void start(const QString &key, qint64 delayMs, std::function<void()> action);
    // Stops and forgets the key's timer; false when there was none.
    bool cancel(const QString &key);
    void cancelAll();
    bool contains(const QString &key) const { return m_timers.count(key) > 0; }
    std::size_t size() const { return m_timers.size(); }

private:
    Clock &m_clock;
    std::map<QString, Clock::TimerId> m_timers;
};

// The engine's shared state: its flags, the contexts of prepared downloads,
// the keys whose pause, cancellation or completion is under way, the pending
// timers, the breaker count and the fallback client. Owned by
// DownloadManagerService; its member objects read and change it. UI thread only.
struct DownloadEngineState
{
    explicit DownloadEngineState(Clock &clock) : progressWriteTimers(clock), retryTimers(clock) {}

    static constexpr qint64 autoRetryDelayMs = 30'000;
    static constexpr int maxAutoRetries = 3;
    static constexpr qint64 progressWriteDelayMs = 2'000;
    static constexpr int circuitBreakerThreshold = 3;

    bool nativeDownloaderReady = false;
    bool isProcessingQueue = false;
    bool disposed = false;
    bool haltedForStorageFull = false;
    int consecutiveFailures = 0;

    std::map<QString, DownloadContext> contexts;
    std::set<QString> pausingKeys;
    std::set<QString> cancellingKeys;
    std::set<QString> completingKeys;
    DownloadKeyTimers progressWriteTimers;
    DownloadKeyTimers retryTimers;

    // The client last handed to a starting runner or to the restart after launch.
    std::shared_ptr<MediaServerClient> fallbackClient;

    bool isCancelling(const QString &key) const { return cancellingKeys.count(key) > 0; }
    bool isPausing(const QString &key) const { return pausingKeys.count(key) > 0; }
    bool isCompleting(const QString &key) const { return completingKeys.count(key) > 0; }
    // Takes the key's context out; none when it had none.
    std::optional<DownloadContext> takeContext(const QString &key);
};

} // namespace zorvan
