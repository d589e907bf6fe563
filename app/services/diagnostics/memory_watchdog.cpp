/*
 * Watches the process's resident memory and empties the image cache when both have grown large. A
 * tick passes three gates in order, resident size, cache size and time since the last eviction,
 * then records when and at what size it acted for later ticks to compare with. The pause and
 * memory-pressure handlers skip that record and go straight to the shared eviction.
 */
#include "app/services/diagnostics/memory_watchdog.h"

#include "app/services/startup/shell_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QFile>

#include <unistd.h>

namespace zorvan {

ProcStatmSource::ProcStatmSource(QString path) : m_path(std::move(path)) {}

qint64 ProcStatmSource::residentBytes()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot read ") + m_path + QStringLiteral(": ") + file.errorString());
    // 256 bytes are ample for the two leading fields; simplified() also strips the final newline.
    const QList<QByteArray> fields = file.read(256).simplified().split(' ');
    bool ok = false;
    // With fewer than two fields ok stays false, so an empty or short read throws below.
    const qint64 pages = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : 0;
    if (!ok || pages < 0)
        throw FileSystemError(QStringLiteral("Unreadable resident size in ") + m_path);
    // With 4096-byte pages, 25600 pages give 104857600 bytes, 100 MiB.
    return pages * qint64(sysconf(_SC_PAGESIZE));
}

MemoryWatchdog::MemoryWatchdog(ResidentSetSource &rss, EvictableImageCache &cache, Clock &clock)
    : m_rss(rss), m_cache(cache), m_clock(clock), m_timer(clock)
{}

void MemoryWatchdog::start()
{
    m_timer.start(
            kIntervalMs, [this] { tick(); }, true);
}

void MemoryWatchdog::stop()
{
    m_timer.stop();
}

void MemoryWatchdog::tick()
{
    qint64 rss = 0;
    try {
        rss = m_rss.residentBytes();
    } catch (...) {
        // The next tick tries again.
        appLogger(lcShell()).debug(QStringLiteral("Resident size unreadable"), errorText(std::current_exception()));
        return;
    }
    if (rss <= kThresholdBytes)
        return;
    const qint64 cacheBytes = m_cache.cachedBytes();
    if (cacheBytes < kMinCacheBytes)
        return;
    const qint64 now = m_clock.nowMs();
    // After an eviction at 1700 MiB, a tick 30 s later returns at 1650 MiB but goes on at 1750
    // MiB.
    if (now - m_lastEvictionAtMs < kMinEvictionGapMs && rss <= m_lastEvictionBytes)
        return;
    m_lastEvictionAtMs = now;
    m_lastEvictionBytes = rss;
    appLogger(lcShell()).warning(
            QStringLiteral("RSS high (%1MB > %2MB), evicting image caches (cache %3MB/%4 images, %5 live)")
                    .arg(rss >> 20)
                    .arg(kThresholdBytes >> 20)
                    .arg(cacheBytes >> 20)
                    .arg(m_cache.cachedCount())
                    .arg(m_cache.liveCount()));
    evictImageCaches();
}

void MemoryWatchdog::onPausedOrDetached()
{
    try {
        if (m_rss.residentBytes() > kPauseEvictionBytes)
            evictImageCaches();
    } catch (...) {
        appLogger(lcShell()).debug(QStringLiteral("Resident size unreadable"), errorText(std::current_exception()));
    }
}

void MemoryWatchdog::onMemoryPressure()
{
    appLogger(lcShell()).warning(QStringLiteral("System memory pressure, evicting image caches"));
    evictImageCaches();
}

void MemoryWatchdog::evictImageCaches()
{
    m_cache.evict();
}

} // namespace zorvan
