/*
 * Connects the download and sync-rule dialogs to the running application and wraps their flows in
 * coroutines a screen can start. The first two functions build the two halves of a
 * DownloadDialogSession from the AppContext. The run functions take that session by value, await
 * one dialog flow on it and, where the flow yields an outcome, turn it into a snack bar text or a
 * flag for the caller. The host's version question goes through askDownloadVersion().
 */
#include "app/screens/context_download_dialogs.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_version_utils.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_play_queue_launcher.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/dialogs/provider_download_requests.h"
#include "app/widgets/dialogs/sync_rule_dialogs.h"
#include "app/widgets/dialogs/version_picker_dialog.h"
#include "app/widgets/snack_bar.h"

#include <QPointer>
#include <QQuickItem>

namespace zorvan {

// The callbacks keep references to `app` and to its translations, so both must outlive the
// returned host. The anchor may go earlier, as the callbacks hold it through a QPointer.
std::shared_ptr<DownloadDialogHost> contextDownloadDialogHost(AppContext &app, QQuickItem *anchor)
{
    // Turns null when the item is destroyed, so a message from a flow that outlives its screen is
    // skipped instead of being shown over a dead item.
    const QPointer<QQuickItem> view(anchor);
    const i18n::Translations &texts = app.localeSettings().currentTranslations();
    // Designated initialisers have to follow the order in which the struct declares its members.
    QuickDownloadDialogServices services{
            .showSuccess =
                    [view](const QString &text) {
                        if (view)
                            showSuccessSnackBar(view, text);
                    },
            .showError =
                    [view](const QString &text) {
                        if (view)
                            showErrorSnackBar(view, text);
                    },
            .mounted = {},
            .resolveVersion =
                    [view, &texts](MediaItem item, std::shared_ptr<MediaServerClient> client) {
                        // No fallback versions are passed here, so the declaration's default, an
                        // empty list, applies.
                        return askDownloadVersion(view, texts, std::move(item), std::move(client));
                    },
            .readIncludeSpecials = [&app]() -> std::optional<bool> {
                // Looked up on each call and not when the host is made, so settings that become
                // available later are still found. Without them the answer is none, which stays
                // distinct from a stored false.
                const std::shared_ptr<SettingsService> settings = app.preferences().settingsOrNull();
                if (!settings)
                    return std::nullopt;
                return SettingsCatalogue::downloadIncludeSpecials.readFrom(*settings);
            },
            .writeIncludeSpecials =
                    [&app](bool value) {
                        const std::shared_ptr<SettingsService> settings = app.preferences().settingsOrNull();
                        // The callback returns without waiting for the write to finish. Without
                        // settings the choice is dropped.
                        if (settings)
                            runDetached(settings->write(SettingsCatalogue::downloadIncludeSpecials, value),
                                        QStringLiteral("Storing the include-specials choice failed"));
                    },
    };
    return std::make_shared<QuickDownloadDialogHost>(anchor, texts, std::move(services));
}

std::shared_ptr<DownloadRequests> contextDownloadRequests(AppContext &app)
{
    // Each call makes a new wrapper over the same provider and server manager.
    return std::make_shared<ProviderDownloadRequests>(app.downloadProvider(), app.serverManager());
}

// `texts` stays a reference in the coroutine frame, so the caller must keep the translations alive
// until the task completes. The item, the client and the versions are owned by the frame.
QCoro::Task<std::optional<DownloadVersionConfig>> askDownloadVersion(QQuickItem *anchor,
                                                                     const i18n::Translations &texts, MediaItem item,
                                                                     std::shared_ptr<MediaServerClient> client,
                                                                     QList<MediaVersion> fallbackVersions)
{
    // The raw pointer may dangle after a suspension, so the prompt's callbacks use only this
    // guarded copy.
    const QPointer<QQuickItem> view(anchor);
    const i18n::Translations *t = &texts;
    DownloadVersionPrompt prompt{
            .pick =
                    [view, t](QList<MediaVersion> versions, QString title) {
                        return showVersionPickerDialog(view, *t, std::move(versions), std::move(title));
                    },
            .mounted = [view] { return !view.isNull(); },
            .selectVersionTitle = t->downloads()->selectVersion(),
    };
    std::optional<DownloadVersionConfig> version = co_await resolveDownloadVersion(
            std::move(prompt), std::move(item), std::move(client), std::move(fallbackVersions));
    co_return version;
}

// The dialog functions receive plain references to the host and the downloads state. These stay
// valid across the await because `session` is a by-value parameter stored in this frame; with a
// reference parameter, a temporary session would be gone after the first suspension. The flows
// below rely on the same rule.
QCoro::Task<std::optional<QString>> runDownloadOptions(DownloadDialogSession session,
                                                       std::shared_ptr<MediaServerClient> client, MediaItem item,
                                                       std::function<QCoro::Task<void>()> onDelete)
{
    const std::optional<DownloadResult> result = co_await showDownloadOptionsAndQueue(
            *session.host, std::move(client), *session.downloads, std::move(item), std::move(onDelete));
    if (!result)
        co_return std::nullopt;
    co_return result->toSnackBarMessage(session.host->texts());
}

QCoro::Task<std::optional<QString>> runListDownloadOptions(DownloadDialogSession session,
                                                           std::shared_ptr<MediaServerClient> client,
                                                           QList<MediaItem> items, MediaItem listItem, QString listKind)
{
    const std::optional<DownloadResult> result =
            co_await showListDownloadOptionsAndQueue(*session.host, std::move(client), *session.downloads,
                                                     std::move(items), std::move(listItem), std::move(listKind));
    if (!result)
        co_return std::nullopt;
    co_return result->toSnackBarMessage(session.host->texts());
}

QCoro::Task<void> runPlaylistDownload(DownloadDialogSession session, std::shared_ptr<MediaServerClient> client,
                                      MediaPlaylist playlist)
{
    co_await downloadPlaylist(*session.host, std::move(client), *session.downloads, std::move(playlist));
}

// Nothing is fetched here: the members come from a loader that is handed over together with the
// collection.
QCoro::Task<void> runCollectionDownload(DownloadDialogSession session, std::shared_ptr<MediaServerClient> client,
                                        MediaItem collection)
{
    // These values are read before `collection` is moved into the call below; afterwards they
    // could come from an emptied item.
    const QString id = collection.id();
    const QString libraryId = collection.libraryId().value_or(QString());
    const QString libraryTitle = collection.libraryTitle().value_or(QString());
    // Captures its own copy of the client pointer, because `client` is moved away in the call
    // below. A capture by reference could find it null.
    auto loader = [client, id, libraryId, libraryTitle]() {
        return fetchAllCollectionItemsPaged(client, id, libraryId, libraryTitle);
    };
    co_await fetchAndQueueListDownload(*session.host, std::move(client), *session.downloads, loader,
                                       std::move(collection), QStringLiteral("collection"));
}

QCoro::Task<void> runManageSyncRule(DownloadDialogSession session, QString ruleKey, std::optional<QString> displayTitle)
{
    co_await manageSyncRule(*session.host, *session.downloads, std::move(ruleKey), std::move(displayTitle));
}

// Leaves the outcome message to the flow, whereas runConfirmAndRemoveSyncRule() hands the text
// back for the caller to show.
QCoro::Task<void> runRemoveSyncRuleAndSnack(DownloadDialogSession session, QString title, QString ruleKey)
{
    co_await removeSyncRuleAndSnack(*session.host, std::move(title), *session.downloads, std::move(ruleKey));
}

QCoro::Task<std::optional<QString>> runConfirmAndRemoveSyncRule(DownloadDialogSession session, QString title,
                                                                QString ruleKey)
{
    const std::optional<SyncRuleRemovalResult> removed =
            co_await confirmAndRemoveSyncRule(*session.host, std::move(title), *session.downloads, std::move(ruleKey));
    if (!removed)
        co_return std::nullopt;
    co_return syncRuleRemovalMessage(session.host->texts(), *removed);
}

// The count is the one the caller read earlier. It is passed on as given and not compared with the
// stored rule here.
QCoro::Task<bool> runEditSyncRuleCount(DownloadDialogSession session, int currentCount, QString title, QString ruleKey)
{
    const bool changed = co_await editSyncRuleCount(*session.host, currentCount, std::move(title), *session.downloads,
                                                    std::move(ruleKey));
    co_return changed;
}

} // namespace zorvan
