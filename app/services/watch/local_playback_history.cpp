/*
 * Stores the time of each playback for an item and its series in one settings map, and hands that
 * map out as a snapshot. Recording reads the whole map, changes it, trims it to the limit and
 * writes it back. Errors on either path are caught and logged, so callers see a finished task or
 * an empty map.
 */
#include "app/services/watch/local_playback_history.h"

#include "app/services/playback/playback_report_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <vector>

namespace zorvan {

QCoro::Task<void> LocalPlaybackHistory::recordPlayback(MediaItem item)
{
    const qint64 now = appClock().nowMs();
    QString key;
    std::exception_ptr failure;
    try {
        key = item.globalKey();
        // Recorded at 1,000,000 ms, the same item is skipped at 1,059,999 and written again at
        // 1,060,000. A skip does not move the stored time, so frequent repeats cannot stretch the
        // window.
        if (m_lastKey == key && now - m_lastAtMs < repeatWindowMs)
            co_return;
        const std::shared_ptr<SettingsService> settings = co_await m_preferences.settings();
        QMap<QString, qint64> entries = settings->read(SettingsCatalogue::localLastPlayedAt);
        entries.insert(key, now);
        if (const std::optional<QString> series = item.seriesGlobalKey())
            entries.insert(*series, now);
        // One playback adds at most two keys, the item and its series, so a full map of 400 grows
        // to 402 and loses its two oldest entries. The map is sorted by key, hence the separate
        // list ordered by time.
        if (entries.size() > maxEntries) {
            std::vector<std::pair<qint64, QString>> byTime;
            byTime.reserve(entries.size());
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                byTime.emplace_back(it.value(), it.key());
            // Newest first; equal times keep the key order.
            std::stable_sort(byTime.begin(), byTime.end(),
                             [](const auto &a, const auto &b) { return a.first > b.first; });
            QMap<QString, qint64> kept;
            for (int i = 0; i < maxEntries; ++i)
                kept.insert(byTime[i].second, byTime[i].first);
            entries = std::move(kept);
        }
        co_await settings->write(SettingsCatalogue::localLastPlayedAt, entries);
        // Set only after the write has finished; a failed write therefore does not block a new
        // attempt within the window.
        m_lastKey = key;
        m_lastAtMs = now;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        appLogger(lcPlaybackReports())
                .warning(QStringLiteral("Failed to record local playback history for ") + key, errorText(failure));
}

QCoro::Task<QMap<QString, qint64>> LocalPlaybackHistory::snapshot()
{
    std::exception_ptr failure;
    try {
        const std::shared_ptr<SettingsService> settings = co_await m_preferences.settings();
        co_return settings->read(SettingsCatalogue::localLastPlayedAt);
    } catch (...) {
        failure = std::current_exception();
    }
    appLogger(lcPlaybackReports())
            .debug(QStringLiteral("Could not read the local playback history"), errorText(failure));
    co_return QMap<QString, qint64>{};
}

} // namespace zorvan
