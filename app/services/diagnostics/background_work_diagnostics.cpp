/*
 * Compares download activity at a pause with activity at the next resume to judge whether
 * background work stalls. A pause arms the detector with a snapshot and its time; the resume takes
 * them out as one capture, which is scored once the network check has answered. The detector keeps
 * the streak of stalled periods, and the published status is derived from that streak. Because
 * scoring happens after a suspension, the service guards its members with a life token.
 */
#include "app/services/diagnostics/background_work_diagnostics.h"

#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <QHashFunctions>

#include <algorithm>

namespace zorvan {

QString backgroundWorkReasonCode(BackgroundWorkReason reason)
{
    switch (reason) {
    case BackgroundWorkReason::oemUnknown:
        return QStringLiteral("oem_unknown");
    }
    // Reached only by a value outside the enumerators; leaving out a default lets compilers warn
    // when a new reason has no code.
    return QString();
}

BackgroundWorkStatus BackgroundWorkStatus::withReason(BackgroundWorkReason reason) const
{
    // Keeps the reasons free of duplicates, so adding the same one twice yields an equal status.
    if (std::find(reasons.begin(), reasons.end(), reason) != reasons.end())
        return *this;
    BackgroundWorkStatus next = *this;
    next.verdict = BackgroundWorkVerdict::blocked;
    next.reasons.push_back(reason);
    next.settingsAvailable = false;
    return next;
}

QString BackgroundWorkStatus::verdictText() const
{
    return enumText(verdict);
}

std::size_t qHash(const BackgroundWorkStatus &status, std::size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(status.verdict));
    for (BackgroundWorkReason reason : status.reasons)
        seed = combine(seed, int(reason));
    seed = combine(seed, status.manufacturer.value_or(QString()));
    seed = combine(seed, status.model.value_or(QString()));
    return combine(seed, status.settingsAvailable);
}

void DownloadStallDetector::onPaused(const DownloadActivitySnapshot &snapshot, qint64 timeMs)
{
    // A later pause overwrites the earlier one: when detached follows paused, the elapsed time
    // counts from detached.
    if (snapshot.downloading > 0)
        m_armed = std::make_pair(snapshot, timeMs);
    else
        m_armed.reset();
}

std::optional<BackgroundCapture> DownloadStallDetector::captureResumed(const DownloadActivitySnapshot &snapshot,
                                                                       qint64 timeMs)
{
    if (!m_armed)
        return std::nullopt;
    // The exchange empties the slot, so a second resume without a pause in between yields no
    // capture.
    const auto [paused, since] = *std::exchange(m_armed, std::nullopt);
    return BackgroundCapture{.elapsedMs = timeMs - since, .paused = paused, .resumed = snapshot};
}

bool DownloadStallDetector::evaluate(const BackgroundCapture &capture, bool networkAllows)
{
    const DownloadActivitySnapshot &p = capture.paused;
    const DownloadActivitySnapshot &r = capture.resumed;
    // Progress clears the streak whatever the duration or network. A gain of 65,535 bytes alone is
    // not enough, 65,536 is; a single finished download or any rise in `progress` also counts.
    if (r.completed > p.completed || r.bytes - p.bytes >= kMinByteProgress || r.progress > p.progress) {
        m_streak = 0;
        return false;
    }
    // Counters that went backwards cannot be compared, so the period neither adds to the streak
    // nor clears it. The same holds for the early returns below.
    if (r.bytes < p.bytes || r.progress < p.progress)
        return false;
    if (capture.elapsedMs < kMinBackgroundMs)
        return false;
    // An unknown online state compares unequal to true, so it counts as not online.
    const bool bothOnline = p.online == true && r.online == true;
    if (!networkAllows || !bothOnline || p.sourceGeneration != r.sourceGeneration)
        return false;
    // With 3 downloads running at the pause, 2 at the resume and no new failure, one was probably
    // stopped on purpose, so this is no stall.
    if (!(r.downloading >= p.downloading || r.failed > p.failed))
        return false;
    ++m_streak;
    // Equality makes this true once per streak: the second stall answers true, a third raises the
    // streak to 3 and answers false.
    return m_streak == kStallsToBlock;
}

BackgroundWorkDiagnosticsService::BackgroundWorkDiagnosticsService(NetworkCheck networkCheck, QObject *parent)
    : QObject(parent), m_networkCheck(std::move(networkCheck))
{}

BackgroundWorkDiagnosticsService::~BackgroundWorkDiagnosticsService()
{
    // Ends the life before members go, so a resume check still waiting for the network returns
    // without touching them.
    m_life.end();
}

void BackgroundWorkDiagnosticsService::bindActivitySource(int sourceId, ActivitySource source)
{
    m_sourceId = sourceId;
    m_source = std::move(source);
    // A refresh here would only answer the current status: this platform
    // recomputes nothing.
}

void BackgroundWorkDiagnosticsService::unbindActivitySource(int sourceId)
{
    // A late unbind from a replaced owner must not drop its successor: after binding 1 and then 2,
    // unbinding 1 changes nothing.
    if (m_sourceId != sourceId)
        return;
    m_sourceId.reset();
    m_source = {};
}

QCoro::Task<BackgroundWorkStatus> BackgroundWorkDiagnosticsService::refresh()
{
    co_return BackgroundWorkStatus(m_status);
}

void BackgroundWorkDiagnosticsService::onLifecycleState(AppLifecycleState state)
{
    const qint64 now = appClock().nowMs();
    switch (state) {
    case AppLifecycleState::resumed: {
        std::optional<BackgroundCapture> capture;
        if (m_source)
            capture = m_detector.captureResumed(m_source(), now);
        // Runs detached because this handler cannot wait; without a capture the check only
        // refreshes.
        runDetached(onResumed(std::move(capture)), QStringLiteral("Background work resume check failed"),
                    LogLevel::debug);
        break;
    }
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        if (m_source)
            m_detector.onPaused(m_source(), now);
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
        break;
    }
}

QCoro::Task<void> BackgroundWorkDiagnosticsService::onResumed(std::optional<BackgroundCapture> capture)
{
    // Taken before the first suspension, while the service is certainly alive.
    const LifeGuard::Token life = m_life.token();
    try {
        if (capture) {
            // With no check, or one that throws, the period cannot count as a stall, though
            // progress can still clear the streak.
            bool networkAllows = false;
            if (m_networkCheck) {
                try {
                    networkAllows = co_await m_networkCheck();
                } catch (...) {
                    // `networkAllows` stays false.
                    appLogger(lcStartup())
                            .debug(QStringLiteral("Network check for background work failed"),
                                   errorText(std::current_exception()));
                }
            }
            if (!life.alive())
                co_return;
            // Read before evaluate(), which may reset the streak; the status needs recomputing
            // when it falls from 2 or more to 0.
            const bool wasBlocking = m_detector.stallStreak() >= DownloadStallDetector::kStallsToBlock;
            const bool reached = m_detector.evaluate(*capture, networkAllows);
            if (wasBlocking && m_detector.stallStreak() < DownloadStallDetector::kStallsToBlock)
                applyCurrentStatus();
            if (reached) {
                appLogger(lcStartup())
                        .warning(
                                QStringLiteral("Background downloads made no progress across %1 backgrounded periods — "
                                               "treating as an OEM background restriction")
                                        .arg(DownloadStallDetector::kStallsToBlock));
            }
        }
        co_await refresh();
    } catch (...) {
        appLogger(lcStartup())
                .debug(QStringLiteral("Background work resume check failed: ") + errorText(std::current_exception()));
    }
}

void BackgroundWorkDiagnosticsService::applyCurrentStatus()
{
    BackgroundWorkStatus next;
    if (m_detector.stallStreak() >= DownloadStallDetector::kStallsToBlock)
        next = next.withReason(BackgroundWorkReason::oemUnknown);
    if (next == m_status)
        return;
    // Stored before the signal, so a slot that reads status() sees the new value.
    m_status = next;
    appLogger(lcStartup()).info(QStringLiteral("Background work status: unknown"));
    Q_EMIT statusChanged();
}

} // namespace zorvan
