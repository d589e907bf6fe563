#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/media_item.h"
#include "app/media/media_server_client.h"
#include "app/navigation/screen_routes.h"
#include "app/services/watch/watch_actions.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/menus/app_menu.h"
#include "app/widgets/snack_bar.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class CatalogSourcesProvider;
class DeletionNotifier;
class ProviderExtensions;
class SettingsService;
class WatchStateNotifier;
class WatchStateStore;
class WatchlistMutationGuard;
namespace i18n {
class Translations;
}

// Which button closed a two-button dialog, or none (Back, Escape, a click
// outside).
enum class DialogChoice { confirm, cancel, dismissed };

struct DetailChoiceDialogRequest
{
    QString title;
    QString message;
    QString confirmText;
    QString cancelText;
    bool isDestructive = false;
};

struct DetailPickerOption
{
    QString label;
    int icon = 0;
};

// What the detail screen reads and asks of the application around it: the
// texts, the event buses, the servers, the downloads, the form factor, the
// dialogs and snack bars, and the launch entries. The running application's
// is made over the context and the screen's page; tests give a recording one.
// Every task may outlive the screen: the screen checks that it is still
// mounted after each wait.
class MediaDetailScreenEnvironment
{
public:
    virtual ~MediaDetailScreenEnvironment() = default;

    virtual const i18n::Translations &texts() const = 0;
    virtual WatchStateNotifier &watchStateNotifier() = 0;
    virtual DeletionNotifier &deletionNotifier() = 0;
    // Null when no store is in scope: items are shown as given.
    virtual const WatchStateStore *watchStateStore() const { return nullptr; }
    // Null when there is no multi-server provider above the screen.
    virtual const ProviderExtensions *clientLookup() const = 0;
    virtual bool isServerOnline(const QString &serverId) const = 0;
    // Null when the profile has no downloads state.
    virtual DownloadProviderActions *downloads() { return nullptr; }

    // The profile session's catalogue sources; null without a session.
    virtual CatalogSourcesProvider *catalogSources() { return nullptr; }
    // The watchlist changes running in the whole application; null: the
    // screen changes no watchlist.
    virtual WatchlistMutationGuard *watchlistMutations() { return nullptr; }
    // The profile's settings once they are loaded; null before, and in a
    // screen that reads none (their defaults hold).
    virtual SettingsService *settings() { return nullptr; }

    virtual bool isTv() const { return false; }
    virtual bool isMobile() const { return false; }
    virtual bool isAppleTv() const { return false; }
    virtual bool isKeyboardMode() const { return false; }
    virtual double tvScale() const { return 1.0; }

    // The library section's preferences of a Plex server (text values); an
    // empty map for another backend. Failures reach the caller.
    virtual QCoro::Task<QMap<QString, QString>> librarySectionPreferences(QString serverId, QString libraryId) = 0;
    // A logo from the movie database for the item, or none.
    virtual QCoro::Task<std::optional<QString>> resolveTmdbLogo(std::shared_ptr<MediaServerClient> client,
                                                                MediaItem item) = 0;
    // The stored metadata of a downloaded item, or none.
    virtual QCoro::Task<std::optional<MediaItem>> lookupOfflineMetadata(QString serverId, QString itemId) = 0;
    // The first downloaded episode of the show not watched offline; the first
    // downloaded one when all are; none without downloads.
    virtual QCoro::Task<std::optional<MediaItem>> nextUnwatchedOfflineEpisode(QString showId) = 0;

    virtual void showSnackBar(const QString &text, SnackBarType type) = 0;
    virtual QCoro::Task<DialogChoice> showChoiceDialog(DetailChoiceDialogRequest request) = 0;
    // A destructive confirmation; true when confirmed.
    virtual QCoro::Task<bool> showDeleteConfirmation(QString title, QString message) = 0;
    // The index of the chosen option, or none.
    virtual QCoro::Task<std::optional<int>> showOptionPicker(QString title, QList<DetailPickerOption> options) = 0;
    // The chooser between watchlist sources as an app menu at the request's
    // position (global coordinates); the chosen row's value, or none.
    virtual QCoro::Task<std::optional<QVariant>> showWatchlistSourceChooser(AppMenuRequest request)
    {
        Q_UNUSED(request);
        co_return std::nullopt;
    }
    // The non-dismissible loading dialog; the answer closes it (once).
    virtual std::function<void()> showLoadingDialog() = 0;
    // Pops the screen's route with the result (none: without one).
    virtual void closeScreen(std::optional<bool> result) = 0;

    // Plays the item and waits until playback returns; then, online and
    // while the screen is there, runs `onRefresh`.
    virtual QCoro::Task<void> playWithRefresh(MediaItem item, bool isOffline, std::function<void()> onRefresh,
                                              bool resolveWatchState) = 0;
    virtual void playTrailer(MediaItem trailer) = 0;
    // Pushes the page of one credited person's titles; completes when it is
    // popped.
    virtual QCoro::Task<void> openActorMedia(ActorMediaRequest request) = 0;
    // Pushes the detail page of another item (a card of "More like this");
    // completes when it is popped.
    virtual QCoro::Task<void> openItemDetails(MediaItem item) = 0;
    // True when a chosen version was played and playback has returned.
    virtual QCoro::Task<bool> promptAndPlayVersion(MediaItem item) = 0;
    // True when a shuffled queue was started.
    virtual QCoro::Task<bool> launchShuffledShow(MediaItem item) = 0;
    virtual QCoro::Task<WatchMarkOutcome> setWatched(MediaItem item, bool isOffline, bool watched) = 0;
    // The item's action menu (more actions) opened at `position`, the global
    // centre of the button (none: at the page's centre); completes when it closes.
    virtual QCoro::Task<void> showMoreActions(MediaItem item, std::function<void(const MediaItem &)> onRefresh,
                                              std::optional<QPointF> position) = 0;
    // The menu of an item the page shows (an episode, an extra) opened at a
    // global position (none: from a key); completes when it closes.
    virtual QCoro::Task<void> showItemMenu(MediaContextMenuRequest request, std::optional<QPointF> position)
    {
        co_await showMoreActions(std::move(request.item), std::move(request.onRefresh), position);
    }

    // The version a download takes: none when the user dismissed the choice.
    virtual QCoro::Task<std::optional<DownloadVersionConfig>>
    resolveDownloadVersion(MediaItem item, std::shared_ptr<MediaServerClient> client,
                           QList<MediaVersion> fallbackVersions) = 0;
    // The download options dialog flow; the snack bar text of its result, or
    // none when the user cancelled or chose `onDelete`.
    virtual QCoro::Task<std::optional<QString>>
    showDownloadOptionsAndQueue(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                std::function<QCoro::Task<void>()> onDelete) = 0;
    // Asks, then removes the sync rule; the removal message, or none.
    virtual QCoro::Task<std::optional<QString>> confirmAndRemoveSyncRule(QString title, QString ruleKey) = 0;
    // The count dialog of a sync rule; true when a new count was stored.
    virtual QCoro::Task<bool> editSyncRuleCount(std::optional<int> current, QString title, QString ruleKey) = 0;
};

} // namespace zorvan
