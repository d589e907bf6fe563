#pragma once

#include "app/media/events/hierarchical_event_mixin.h"
#include "app/media/items/media_item.h"
#include "app/utils/base_notifier.h"
#include "app/utils/enum_traits.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

ZORVAN_ENUM(WatchStateChangeType, watched, unwatched, progressUpdate, removedFromContinueWatching)

// Names one watch-state patch so that a later promotion can find it.
class WatchPatchId
{
public:
    explicit WatchPatchId(QString value) : m_value(std::move(value)) {}

    // "s:<n>": a patch raised in this run.
    static WatchPatchId session(quint64 n) { return WatchPatchId(QStringLiteral("s:") + QString::number(n)); }
    // "o:<profileId>:<rowId>:<revision>": one revision of one queued offline action.
    static WatchPatchId offlineAction(const std::optional<QString> &profileId, qint64 revision, qint64 rowId);

    const QString &value() const { return m_value; }
    QString toString() const { return QStringLiteral("WatchPatchId(") + m_value + QLatin1Char(')'); }
    friend bool operator==(const WatchPatchId &, const WatchPatchId &) = default;

private:
    QString m_value;
};

inline size_t qHash(const WatchPatchId &id, size_t seed = 0)
{
    return qHash(id.value(), seed);
}

struct WatchStateEvent : HierarchicalEventMixin<WatchStateEvent>
{
    QString itemId;
    QString globalKey; // "<serverId>:<itemId>"
    QString serverId; // never blank
    std::optional<QString> cacheServerId; // the scoped server id of the client that made the change
    WatchStateChangeType changeType = WatchStateChangeType::watched;
    QStringList parents; // parent id, then grandparent id
    std::optional<qint64> viewOffset; // ms, for progressUpdate
    std::optional<bool> isNowWatched;
    bool serverAcknowledged = false;
    std::optional<WatchPatchId> patchId;

    QString toString() const;
};

struct WatchedOptions
{
    std::optional<WatchPatchId> patchId;
    bool serverAcknowledged = false;
};

// A playback position to broadcast: watched once position / duration reaches
// the threshold (the client's watched fraction, 0.9 without a client).
struct ProgressUpdate
{
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    double watchedThreshold = 0.9;
    std::optional<QString> cacheServerId;
    bool serverAcknowledged = false;
};

// The application context's broadcast of watched, progress and continue-watching changes.
class WatchStateNotifier : public BaseNotifier<WatchStateEvent>
{
public:
    // Logs "WatchStateNotifier: <event>" at debug level and broadcasts.
    void notify(WatchStateEvent event);
    // A watched or unwatched mark; without a patch id a new session patch id.
    // nullopt (and no event) when the item has no server id.
    std::optional<WatchPatchId> notifyWatched(const MediaItem &item, bool watched,
                                              const std::optional<QString> &cacheServerId,
                                              const WatchedOptions &options = {});
    // A playback position, always with a new session patch id; nullopt (and no
    // event) when the item has no server id.
    std::optional<WatchPatchId> notifyProgress(const MediaItem &item, const ProgressUpdate &update);
    void notifyRemovedFromContinueWatching(const MediaItem &item);

    // The patch counter (only grows; the first session patch of a run is 1).
    quint64 patchCounter() const { return m_counter; }

private:
    WatchStateEvent eventFor(const MediaItem &item, const QString &serverId, WatchStateChangeType type) const;
    quint64 m_counter = 0;
};

} // namespace zorvan
