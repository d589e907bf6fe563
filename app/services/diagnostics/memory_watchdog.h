#pragma once

#include "app/utils/clock.h"

#include <QString>

namespace zorvan {

// The process's resident set size in bytes; throws when it cannot be read.
class ResidentSetSource
{
public:
    virtual ~ResidentSetSource() = default;
    virtual qint64 residentBytes() = 0;
};

// Reads the resident set size from a statm file (its second field, in pages).
class ProcStatmSource final : public ResidentSetSource
{
public:
    explicit ProcStatmSource(QString path = QStringLiteral("/proc/self/statm"));
    qint64 residentBytes() override;

private:
    QString m_path;
};

// The image cache as the watchdog sees it: how much it holds, and a way to
// empty it.
class EvictableImageCache
{
public:
    virtual ~EvictableImageCache() = default;
    virtual qint64 cachedBytes() const = 0;
    virtual int cachedCount() const = 0;
    // Images of the cache still in use by what is on screen.
    virtual int liveCount() const = 0;
    // Drops the completed entries, then the live ones.
    virtual void evict() = 0;
};

// Keeps the image cache from holding memory the process needs: every 30 s,
// when the resident size is above 1536 MiB and the cache holds at least
// 8 MiB, the cache is emptied, at most once a minute unless the resident size
// grew since the last eviction. Pausing with more than 1 GiB resident and the
// system's memory pressure empty it too. UI thread only.
class MemoryWatchdog
{
public:
    static constexpr qint64 kIntervalMs = 30'000;
    static constexpr qint64 kThresholdBytes = 1'610'612'736; // 1536 MiB
    static constexpr qint64 kMinCacheBytes = 8'388'608; // 8 MiB
    static constexpr qint64 kMinEvictionGapMs = 60'000;
    static constexpr qint64 kPauseEvictionBytes = 1'073'741'824; // 1 GiB

    MemoryWatchdog(ResidentSetSource &rss, EvictableImageCache &cache, Clock &clock = appClock());

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    // The application was paused or detached.
    void onPausedOrDetached();
    // The system asks for memory back.
    void onMemoryPressure();
    void evictImageCaches();

private:
    void tick();

    ResidentSetSource &m_rss;
    EvictableImageCache &m_cache;
    Clock &m_clock;
    ClockTimer m_timer;
    qint64 m_lastEvictionAtMs = 0;
    qint64 m_lastEvictionBytes = 0;
};

} // namespace zorvan
