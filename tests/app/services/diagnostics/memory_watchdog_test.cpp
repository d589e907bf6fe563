/*
 * Drives the memory watchdog with a scripted resident size, a cache that counts its evictions and
 * a manual clock. A test sets both sizes, advances the clock by one interval to cause a tick, and
 * reads the eviction count and the warnings logged. Pause and memory pressure are called directly,
 * without the timer. The last test covers the parser behind the real resident size, using small
 * files in a temporary directory.
 */
#include "app/services/diagnostics/memory_watchdog.h"

#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

using namespace zorvan;

namespace {

constexpr qint64 MiB = 1024 * 1024;

class ScriptedRss final : public ResidentSetSource
{
public:
    // An empty value stands for a failed read and throws the error type that the real source
    // throws.
    qint64 residentBytes() override
    {
        if (!bytes)
            throw FileSystemError(QStringLiteral("statm unreadable"));
        return *bytes;
    }
    std::optional<qint64> bytes = 0;
};

class CountingCache final : public EvictableImageCache
{
public:
    qint64 cachedBytes() const override { return bytes; }
    int cachedCount() const override { return 42; }
    int liveCount() const override { return 3; }
    void evict() override
    {
        ++evictions;
        // The cache is empty after an eviction, so a test that wants another one has to fill it
        // again, as tickWith does.
        bytes = 0;
    }
    qint64 bytes = 0;
    int evictions = 0;
};

QStringList watchdogWarnings()
{
    QStringList lines;
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        if (entry.message.startsWith(QLatin1String("RSS high")))
            lines.prepend(entry.message);
    }
    return lines;
}

class MemoryWatchdogTest : public ::testing::Test
{
protected:
    // The log is shared by the whole process, so warnings of an earlier test would be counted too.
    void SetUp() override { MemoryLogOutput::clearLogs(); }

    // One tick later with the resident size and cache size given.
    void tickWith(std::optional<qint64> rssMiB, qint64 cacheMiB)
    {
        rss.bytes = rssMiB ? std::optional<qint64>(*rssMiB * MiB) : std::nullopt;
        cache.bytes = cacheMiB * MiB;
        // Comes last because the tick runs inside advance() and must find the new sizes.
        clock.advance(MemoryWatchdog::kIntervalMs);
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    ScriptedRss rss;
    CountingCache cache;
    // Declared last: it is built from the members above and is destroyed before them.
    MemoryWatchdog watchdog{rss, cache, clock};
};

TEST_F(MemoryWatchdogTest, EvictsAboveTheThresholdOnlyWhenTheCacheMattersAndNotTwiceAMinuteUnlessGrowing)
{
    watchdog.start();
    tickWith(1600, 20);
    EXPECT_EQ(cache.evictions, 1);
    ASSERT_EQ(watchdogWarnings().size(), 1);
    EXPECT_EQ(watchdogWarnings().first(),
              QStringLiteral("RSS high (1600MB > 1536MB), evicting image caches (cache 20MB/42 images, 3 live)"));

    // 30 s later, smaller than at the last eviction: too soon.
    tickWith(1590, 20);
    EXPECT_EQ(cache.evictions, 1);
    // Still within the minute, but grown: evicts again.
    tickWith(1700, 20);
    EXPECT_EQ(cache.evictions, 2);
    EXPECT_EQ(watchdogWarnings().size(), 2);
    // A minute after the last eviction a smaller size evicts too.
    tickWith(1600, 20);
    // With ticks every 30 s, the last eviction was at 90 s. This tick at 120 s is too early and
    // has not grown beyond 1700; the one at 150 s completes the minute.
    EXPECT_EQ(cache.evictions, 2);
    tickWith(1600, 20);
    EXPECT_EQ(cache.evictions, 3);
}

TEST_F(MemoryWatchdogTest, LeavesSmallCachesLowResidentSizesAndUnreadableTicksAlone)
{
    struct Case
    {
        std::optional<qint64> rssMiB;
        qint64 cacheMiB;
        int evictions;
    };
    // The last number is the running total, not the evictions of that row.
    const Case cases[] = {
            {1536, 20, 0}, // not above the threshold
            {1600, 7, 0}, // cache under 8 MiB
            {std::nullopt, 20, 0}, // unreadable: the tick ends
            {1600, 8, 1}, // the timer kept running
    };
    watchdog.start();
    for (const Case &c : cases) {
        tickWith(c.rssMiB, c.cacheMiB);
        EXPECT_EQ(cache.evictions, c.evictions) << (c.rssMiB ? *c.rssMiB : -1) << " " << c.cacheMiB;
    }
    watchdog.stop();
    // These sizes would evict if the timer were still running.
    tickWith(4000, 100);
    EXPECT_EQ(cache.evictions, 1);
}

TEST_F(MemoryWatchdogTest, PauseEvictsAboveOneGibibyteAndPressureAlways)
{
    // The limit itself does not evict, one byte more does. The cache reports 0 bytes throughout,
    // so its size plays no part here.
    rss.bytes = MemoryWatchdog::kPauseEvictionBytes;
    watchdog.onPausedOrDetached();
    EXPECT_EQ(cache.evictions, 0);
    rss.bytes = MemoryWatchdog::kPauseEvictionBytes + 1;
    watchdog.onPausedOrDetached();
    EXPECT_EQ(cache.evictions, 1);
    rss.bytes = std::nullopt;
    watchdog.onPausedOrDetached();
    EXPECT_EQ(cache.evictions, 1);
    // The resident size is still unreadable, which shows that pressure does not depend on it.
    watchdog.onMemoryPressure();
    EXPECT_EQ(cache.evictions, 2);
}

TEST(ProcStatmSourceTest, ReadsTheResidentPagesAndRefusesWhatItCannotRead)
{
    test::TempDataRoot root;
    const QString path = root.path() + QStringLiteral("/statm");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("523000 2000 900 10 0 300 0\n");
    file.close();
    // The second field counts pages: with pages of 4096 bytes, 2000 of them are 8,192,000 bytes.
    EXPECT_EQ(ProcStatmSource(path).residentBytes(), 2000 * qint64(sysconf(_SC_PAGESIZE)));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The second field is present but not a number, which must throw rather than read as zero.
    file.write("523000 lots\n");
    file.close();
    EXPECT_THROW(ProcStatmSource(path).residentBytes(), FileSystemError);
    EXPECT_THROW(ProcStatmSource(root.path() + QStringLiteral("/missing")).residentBytes(), FileSystemError);
    // The process's own file reads as a positive size.
    EXPECT_GT(ProcStatmSource().residentBytes(), 0);
}

} // namespace
