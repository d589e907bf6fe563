#pragma once

#include "app/media/items/media_item.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace zorvan {

class PreferenceServices;

// When items (and their series) were last played on this device, kept in the
// setting "local_last_played_at" as global key -> ms since the epoch, at most
// 400 entries. Orders continue-watching rows across servers. The application
// context holds the one instance.
class LocalPlaybackHistory
{
public:
    static constexpr int maxEntries = 400;
    static constexpr qint64 repeatWindowMs = 60'000;

    explicit LocalPlaybackHistory(PreferenceServices &preferences) : m_preferences(preferences) {}

    // Records now for the item and its series; the same item again within a
    // minute writes nothing. Never fails (a failure is logged).
    QCoro::Task<void> recordPlayback(MediaItem item);
    // The stored map; empty when it cannot be read.
    QCoro::Task<QMap<QString, qint64>> snapshot();

private:
    PreferenceServices &m_preferences;
    std::optional<QString> m_lastKey;
    qint64 m_lastAtMs = 0;
};

} // namespace zorvan
