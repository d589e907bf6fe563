/*
 * Checks how background downloads are judged to be stuck, from the detector up to the service that
 * logs the warning. The detector takes a snapshot when the app pauses and pairs it with one on
 * resume; evaluate then scores that pair and keeps a streak across periods. The service tests feed
 * finished pairs in directly and look at the log, the status and the bound activity source.
 */
#include "app/services/diagnostics/background_work_diagnostics.h"

#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

DownloadActivitySnapshot active(qint64 bytes = 1000, int downloading = 1)
{
    return {.downloading = downloading,
            .completed = 0,
            .bytes = bytes,
            .failed = 0,
            .online = true,
            .sourceGeneration = 1,
            .progress = 10};
}

// With the defaults both snapshots hold 1000 bytes and the period lasts exactly the 60 seconds
// from which it counts, so period(active()) is a plain stall.
BackgroundCapture period(DownloadActivitySnapshot resumed, qint64 elapsedMs = 60'000,
                         DownloadActivitySnapshot paused = active())
{
    return {.elapsedMs = elapsedMs, .paused = paused, .resumed = resumed};
}

TEST(DownloadStallDetectorTest, armsOnlyWithARunningDownload)
{
    DownloadStallDetector detector;
    // With nothing downloading a lack of new bytes means nothing, so the detector stays unarmed
    // and the resume below yields no capture.
    detector.onPaused(active(1000, 0), 0);
    EXPECT_FALSE(detector.isArmed());
    EXPECT_FALSE(detector.captureResumed(active(), 90'000));

    detector.onPaused(active(), 1'000);
    const std::optional<BackgroundCapture> capture = detector.captureResumed(active(2000), 91'000);
    ASSERT_TRUE(capture);
    // Resumed at 91,000 minus paused at 1,000.
    EXPECT_EQ(capture->elapsedMs, 90'000);
    EXPECT_EQ(capture->resumed.bytes, 2000);
    EXPECT_FALSE(detector.isArmed()); // taken once
}

TEST(DownloadStallDetectorTest, scoresOnlyLongOnlineStallsOfTheSameSource)
{
    struct Case
    {
        const char *name;
        BackgroundCapture capture;
        bool networkAllows;
        // Starting from 1 keeps the three outcomes apart: 2 is a stall, 0 is progress, and 1 is a
        // period that proves neither and leaves the streak alone.
        int streakAfter; // starting from 1
    };
    DownloadActivitySnapshot offline = active();
    offline.online = false;
    DownloadActivitySnapshot otherSource = active();
    otherSource.sourceGeneration = 2;
    DownloadActivitySnapshot fewer = active(1000, 0);
    DownloadActivitySnapshot fewerButFailed = fewer;
    fewerButFailed.failed = 1;
    // Progress starts at 65,536 new bytes, so one byte less is still a stall. Fewer running
    // downloads count as a stall only when the number of failed ones has risen; a byte count that
    // fell is not judged at all.
    const std::vector<Case> cases{
            {"a stall", period(active(1000)), true, 2},
            {"59 s", period(active(1000), 59'999), true, 1},
            {"65,535 new bytes still stall", period(active(1000 + 65'535)), true, 2},
            {"65,536 new bytes are progress", period(active(1000 + 65'536)), true, 0},
            {"bytes went down", period(active(10)), true, 1},
            {"network refuses", period(active(1000)), false, 1},
            {"offline on resume", period(offline), true, 1},
            {"another source generation", period(otherSource), true, 1},
            {"fewer running, none failed", period(fewer), true, 1},
            {"fewer running, one failed", period(fewerButFailed), true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DownloadStallDetector detector;
        detector.evaluate(period(active(1000)), true); // streak 1
        detector.evaluate(c.capture, c.networkAllows);
        EXPECT_EQ(detector.stallStreak(), c.streakAfter);
    }
}

// The streak must equal the threshold of 2 and not merely exceed it: the third stall raises it to
// 3 and answers false, which keeps the warning from repeating.
TEST(DownloadStallDetectorTest, onlyTheStallThatReachesTheThresholdAnswersTrue)
{
    DownloadStallDetector detector;
    EXPECT_FALSE(detector.evaluate(period(active()), true));
    EXPECT_TRUE(detector.evaluate(period(active()), true));
    EXPECT_FALSE(detector.evaluate(period(active()), true));
}

TEST(BackgroundWorkDiagnosticsTest, twoStalledPeriodsWarnOnceAndTheStatusStaysOk)
{
    // The log is shared by the whole process, so entries left by earlier tests could be counted
    // below.
    MemoryLogOutput::clearLogs();
    BackgroundWorkDiagnosticsService service([]() -> QCoro::Task<bool> { co_return true; });
    // Two periods would be enough for the warning; the third shows that it is not logged again.
    for (int i = 0; i < 3; ++i)
        test::runTask(service.onResumed(period(active())));
    int warnings = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        warnings += entry.message.startsWith("Background downloads made no progress across 2 backgrounded periods");
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(service.status(), BackgroundWorkStatus());
    EXPECT_EQ(service.status().verdictText(), "BackgroundWorkVerdict.ok");
}

TEST(BackgroundWorkDiagnosticsTest, unbindingAnotherSourceKeepsTheBoundOne)
{
    BackgroundWorkDiagnosticsService service;
    service.bindActivitySource(1, [] { return active(); });
    // A source that unbinds late, after another has been bound, must not remove its successor, so
    // the number has to match.
    service.unbindActivitySource(2);
    EXPECT_TRUE(service.hasActivitySource());
    service.unbindActivitySource(1);
    EXPECT_FALSE(service.hasActivitySource());
}

TEST(BackgroundWorkStatusTest, withReasonBlocksOnceAndComparesByVerdictAndReasons)
{
    const BackgroundWorkStatus ok;
    const BackgroundWorkStatus blocked = ok.withReason(BackgroundWorkReason::oemUnknown);
    EXPECT_EQ(blocked.verdict, BackgroundWorkVerdict::blocked);
    // Adding a reason that is already there changes nothing, so callers may report the same one
    // repeatedly.
    EXPECT_EQ(blocked.withReason(BackgroundWorkReason::oemUnknown), blocked);
    EXPECT_EQ(blocked.withReason(BackgroundWorkReason::oemUnknown).reasons.size(), 1u);
    EXPECT_NE(blocked, ok);
    EXPECT_EQ(backgroundWorkReasonCode(BackgroundWorkReason::oemUnknown), "oem_unknown");
}

} // namespace
} // namespace zorvan
