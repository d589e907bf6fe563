#pragma once

#include "app/media/items/media_item.h"
#include "app/services/watch/offline_watch_marks.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class DownloadProvider;
class OfflineWatchSyncService;
class SettingsService;
class WatchStateNotifier;
struct OfflineQueueReceipt;

// What the offline watch actions read and ask of the rest of the application.
struct OfflineWatchProviderHooks
{
    // The downloaded item's metadata with its offline watch state laid over
    // it, none when the item has none (then only the item itself is published).
    std::function<std::optional<MediaItem>(const QString &globalKey)> downloadedMetadata;
    // Deletes the completed movie or episode download of the key for the
    // given reason; its title when one was deleted.
    std::function<QCoro::Task<std::optional<QString>>(QString globalKey, QString reason)> deleteWatchedDownload;
    // The settings ("auto_remove_watched_downloads", the specials order); null while not loaded.
    std::function<std::shared_ptr<SettingsService>()> settings;
    std::function<const i18n::Translations *()> texts;
};

// The screens' entry for watch marks made while offline: queues the mark in
// the offline watch sync, publishes it at once to every screen under the
// queued action's patch id (with the item's season and show when its
// metadata is downloaded), removes a watched download when the user asked
// for that, and finds the next episode to play among a show's downloads.
// changed() follows every mark. UI thread only.
class OfflineWatchProvider : public QObject, public OfflineWatchMarks
{
    Q_OBJECT

public:
    static inline const QString kAutoDeleteReason = QStringLiteral("locally-watched");

    OfflineWatchProvider(OfflineWatchSyncService &sync, DownloadProvider &downloads, WatchStateNotifier &notifier,
                         OfflineWatchProviderHooks hooks = {});
    ~OfflineWatchProvider() override;

    // Queueing errors reach the caller; nothing is published then.
    QCoro::Task<void> markAsWatched(QString ratingKey, QString serverId) override;
    QCoro::Task<void> markAsUnwatched(QString ratingKey, QString serverId) override;
    // The first downloaded episode of the show (its id on its server) in
    // watch order that is not watched; the first one when all are; none
    // without downloaded episodes.
    QCoro::Task<std::optional<MediaItem>> getNextUnwatchedEpisode(QString showId);

    // Where the "Auto-removed: <title>" message goes (the main screen's snack bar).
    void setShowMainSnackBar(std::function<void(const QString &)> show) { m_showMainSnackBar = std::move(show); }
    void setHooks(OfflineWatchProviderHooks hooks) { m_hooks = std::move(hooks); }
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> mark(QString ratingKey, QString serverId, bool watched);
    void emitWatchStateChange(const QString &ratingKey, const QString &serverId, bool watched,
                              const OfflineQueueReceipt &receipt);
    QCoro::Task<void> autoDeleteIfWatched(QString globalKey);

    OfflineWatchSyncService &m_sync;
    DownloadProvider &m_downloads;
    WatchStateNotifier &m_notifier;
    OfflineWatchProviderHooks m_hooks;
    std::function<void(const QString &)> m_showMainSnackBar;
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
