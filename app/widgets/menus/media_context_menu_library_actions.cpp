/*
 * Runs the menu entries that change a library or its downloads: adding to and removing from
 * collections and playlists, queueing and deleting downloads, sync rules, and deletion on the
 * server. The longer handlers are coroutines of one shape: copy what they need out of the menu
 * state, suspend on a dialog or server call, then test that the state and its element still exist
 * before using them. Adding goes from the submenu through a picker to addItemToContainer, where a
 * ContainerConfig supplies the calls and texts that differ. Deleting a movie or episode first
 * resolves a DeleteImpact, which feeds both the confirmation warning and the later deletion
 * notices.
 */
#include "app/widgets/menus/media_context_menu.h"

#include "app/downloads/services/download_provider_actions.h"
#include "app/i18n/translations.h"
#include "app/media/delete_impact.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/events/library_refresh_notifier.h"
#include "app/media/items/media_item_merging.h"
#include "app/media/media_server_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/dialogs/collection_picker_dialog.h"
#include "app/widgets/dialogs/download_options_dialogs.h"
#include "app/widgets/media_parts/item_actions_log.h"

#include <QPointer>

namespace zorvan {

// The collection, playlist, download and delete entries of the item menu.
// Changes a server confirmed are published (deletion events, the library
// refresh notices) whatever became of the element the menu was opened from;
// snack bars and the host's callbacks wait for it to be shown still.

namespace {

AppLogger mediaContextMenuLibraryActionsLog()
{
    return appLogger(lcItemActions());
}

// What the shared add flow needs of the menu, copied out of it: the flow
// goes on (and publishes) after the menu state has gone.
struct AddFlowContext
{
    // Shared ownership keeps the environment usable after a suspension, when the menu state that
    // handed it over may already be destroyed.
    std::shared_ptr<MediaContextMenuEnvironment> env;
    LifeGuard::Token life; // the menu state is still there
    // Has to be non-null: addItemToContainer and the config lambdas dereference it without a test.
    std::shared_ptr<MediaServerClient> client;
    MediaItem item;

    // The answer holds only until the next suspension, so the flow asks again after each co_await
    // that precedes a dialog or snack bar. The token is tested first, and isMounted() is asked
    // only while the state lives.
    bool shown() const { return life.alive() && env->isMounted(); }
};

// The created container: what the log line names and the id the eager sync
// runs for (none: no sync).
struct CreatedContainer
{
    QString logged;
    std::optional<QString> syncId;
};

// The differences between adding to a collection and adding to a playlist.
struct ContainerConfig
{
    // Goes into log lines only ("Creating collection ...", "Failed to add item(s) to playlist
    // ..."); what the user reads comes from the translated strings below.
    QString kindName;
    std::function<QCoro::Task<bool>(QString containerId)> add;
    // An empty optional means the server created nothing. Exceptions are a separate path: they
    // pass through addItemToContainer to the catch block of the dialog function that called it.
    std::function<QCoro::Task<std::optional<CreatedContainer>>(QString name)> create;
    QString nameTitle;
    QString nameLabel;
    QString nameHint;
    QString createdLogPrefix;
    QString added;
    QString addFailed;
    QString created;
    QString createFailed;
    // Receives the notifier as an argument instead of capturing one, so publishContainerChange can
    // look it up at the moment of publishing and skip the call when there is none.
    std::function<void(LibraryRefreshNotifier &)> notifyChanged;
};

// Parameters are taken by value because a coroutine keeps such parameters in its own frame. The
// client and the item therefore last until the server answers, even if the closure that started
// the call is gone.
QCoro::Task<bool> addToCollection(std::shared_ptr<MediaServerClient> client, QString collectionId, MediaItem item)
{
    // A named local lives in the coroutine frame, so the list stays valid for the whole awaited
    // call.
    const QList<MediaItem> items{item};
    co_return co_await client->lists().addToCollection(collectionId, items);
}

QCoro::Task<std::optional<CreatedContainer>> createCollection(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                                              QString libraryId, QString name)
{
    const QList<MediaItem> items{item};
    // The item's kind goes along with the library id, so the collection is created for that kind
    // of item in that library and already holds the item.
    const std::optional<QString> id = co_await client->lists().createCollection(item.kind(), items, libraryId, name);
    if (!id)
        co_return std::nullopt;
    // The new id serves twice: as the text of the log line and as the container id for the eager
    // sync lookup.
    co_return CreatedContainer{.logged = *id, .syncId = *id};
}

QCoro::Task<bool> addToPlaylist(std::shared_ptr<MediaServerClient> client, QString playlistId, MediaItem item)
{
    const QList<MediaItem> items{item};
    co_return co_await client->lists().addToPlaylist(items, playlistId);
}

QCoro::Task<std::optional<CreatedContainer>> createPlaylist(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                                            QString name)
{
    const QList<MediaItem> items{item};
    const std::optional<MediaPlaylist> playlist = co_await client->lists().createPlaylist(items, name);
    if (!playlist)
        co_return std::nullopt;
    // Logs the name the user typed and leaves syncId empty, so addItemToContainer skips the eager
    // sync after creating a playlist. Adding to an existing playlist does look for a rule, using
    // the picked id.
    co_return CreatedContainer{.logged = name, .syncId = std::nullopt};
}

// Needs a library id that is already resolved, because creating a collection requires one. It is
// captured by the create lambda only; adding to an existing collection goes by the collection id
// alone.
ContainerConfig collectionConfig(const AddFlowContext &flow, QString libraryId)
{
    const i18n::Translations &texts = flow.env->texts();
    auto *collections = texts.collections();
    std::shared_ptr<MediaServerClient> client = flow.client;
    const MediaItem item = flow.item;
    // The add and create lambdas are ordinary functions that pass copies of their captures to the
    // free coroutines above. Were a lambda itself a coroutine, it would read its captures from the
    // closure after resuming, and the closure might no longer exist by then.
    return ContainerConfig{
            .kindName = QStringLiteral("collection"),
            .add = [client, item](QString id) { return addToCollection(client, std::move(id), item); },
            .create = [client, item,
                       libraryId](QString name) { return createCollection(client, item, libraryId, std::move(name)); },
            .nameTitle = texts.common()->createNew(),
            .nameLabel = collections->collectionName(),
            .nameHint = collections->enterCollectionName(),
            .createdLogPrefix = QStringLiteral("Successfully created collection with ID: "),
            .added = collections->addedToCollection(),
            .addFailed = collections->errorAddingToCollection(),
            .created = collections->created(),
            .createFailed = collections->errorAddingToCollection(),
            .notifyChanged = [](LibraryRefreshNotifier &notifier) { notifier.notifyCollectionsChanged(); },
    };
}

// Unlike collectionConfig it takes no library id: a playlist is created from the item list and a
// name.
ContainerConfig playlistConfig(const AddFlowContext &flow)
{
    auto *playlists = flow.env->texts().playlists();
    std::shared_ptr<MediaServerClient> client = flow.client;
    const MediaItem item = flow.item;
    return ContainerConfig{
            .kindName = QStringLiteral("playlist"),
            .add = [client, item](QString id) { return addToPlaylist(client, std::move(id), item); },
            .create = [client, item](QString name) { return createPlaylist(client, item, std::move(name)); },
            .nameTitle = playlists->create(),
            .nameLabel = playlists->playlistName(),
            .nameHint = playlists->enterPlaylistName(),
            .createdLogPrefix = QStringLiteral("Successfully created playlist: "),
            .added = playlists->itemAdded(),
            .addFailed = playlists->errorAdding(),
            .created = playlists->created(),
            .createFailed = playlists->errorCreating(),
            .notifyChanged = [](LibraryRefreshNotifier &notifier) { notifier.notifyPlaylistsChanged(); },
    };
}

// Runs detached, so both arguments are values: the caller's references end long before the sync
// does. The handler here catches everything in order to log the failure together with the rule
// key.
QCoro::Task<void> runEagerSync(std::shared_ptr<MediaContextMenuEnvironment> env, QString ruleKey)
{
    try {
        co_await env->executeSyncRule(ruleKey);
    } catch (...) {
        mediaContextMenuLibraryActionsLog().warning(QStringLiteral("Eager sync-rule run failed for ") + ruleKey
                                                    + QStringLiteral(": ")
                                                    + displaySafeErrorText(std::current_exception()));
    }
}

// A sync rule that downloads the collection or playlist picks up the new
// item now instead of at its next run. Never throws and never reports.
void triggerEagerSyncIfRuleExists(const std::shared_ptr<MediaContextMenuEnvironment> &env, const QString &serverId,
                                  const QString &containerId)
{
    // Called after the server has confirmed the change. An exception leaving this function would
    // reach the catch block of the dialog flow, which would then report an add that worked as
    // failed.
    try {
        DownloadProviderActions *downloads = env->downloads();
        if (!downloads)
            return;
        // The key must match the one the rule was stored under. With a client for the server, the
        // download provider derives it; without one, the key is built directly from the server id
        // and the container id.
        const QString key = env->servers().tryGetMediaClientForServer(serverId)
                ? downloads->syncRuleKeyFor(serverId, containerId)
                : buildGlobalKey(serverId, containerId);
        if (!downloads->hasSyncRule(key))
            return;
        // Not awaited: the add flow finishes at once while the sync goes on by itself. The
        // coroutine receives its own copy of the environment pointer, which keeps the environment
        // alive until the run ends.
        runDetached(runEagerSync(env, key), QStringLiteral("Eager sync-rule run failed"));
    } catch (...) {
        mediaContextMenuLibraryActionsLog().warning(QStringLiteral("Failed to schedule eager sync-rule run: ")
                                                    + displaySafeErrorText(std::current_exception()));
    }
}

// Does not ask whether the menu is still shown, since the change exists on the server either way.
// An environment without a refresh notifier is accepted and simply publishes nothing.
void publishContainerChange(const AddFlowContext &flow, const ContainerConfig &config)
{
    if (LibraryRefreshNotifier *notifier = flow.env->libraryRefreshNotifier())
        config.notifyChanged(*notifier);
}

// Creates a container seeded with the item ("_create_new"), or adds the item
// to the chosen one.
QCoro::Task<void> addItemToContainer(AddFlowContext flow, ContainerConfig config, QString selection)
{
    // Local copies of the environment and the server id serve the whole flow, including the steps
    // that run after the menu has closed.
    const std::shared_ptr<MediaContextMenuEnvironment> env = flow.env;
    const QString serverId = flow.client->serverId().value();
    // The picker returns one string for both cases: either this marker or the id of an existing
    // container. The marker therefore has to be tested before the selection is used as an id.
    if (selection == QString::fromUtf16(kPickerCreateNew)) {
        const TextInputDialogRequest request{
                .title = config.nameTitle, .labelText = config.nameLabel, .hintText = config.nameHint};
        const std::optional<QString> name = co_await env->showTextInputDialog(request);
        // Last point at which the flow can stop without effect: a cancelled dialog, an empty name
        // or a closed menu all end it before the server is called. After the create call, a closed
        // menu only suppresses the snack bars.
        if (!name || name->isEmpty() || !flow.shown())
            co_return;
        mediaContextMenuLibraryActionsLog().debug(QStringLiteral("Creating ") + config.kindName + QStringLiteral(" \"")
                                                  + *name + QStringLiteral("\" seeded with item ") + flow.item.id());
        // From here on a closed menu must not end the flow early. The container may exist on the
        // server by the time this resumes, and the notice and the sync below still have to run.
        const std::optional<CreatedContainer> created = co_await config.create(*name);
        if (!created) {
            mediaContextMenuLibraryActionsLog().error(QStringLiteral("Failed to create ") + config.kindName
                                                      + QStringLiteral(" - API returned null"));
            if (flow.shown())
                env->showSnackBar(config.createFailed, SnackBarType::error);
            co_return;
        }
        mediaContextMenuLibraryActionsLog().debug(config.createdLogPrefix + created->logged);
        if (flow.shown())
            env->showSnackBar(config.created, SnackBarType::success);
        // Stands outside the shown() condition on purpose of the order above: the snack bar
        // belongs to the open menu, while the notice concerns other lists that show collections or
        // playlists.
        publishContainerChange(flow, config);
        if (created->syncId)
            triggerEagerSyncIfRuleExists(env, serverId, *created->syncId);
        co_return;
    }

    mediaContextMenuLibraryActionsLog().debug(QStringLiteral("Adding item ") + flow.item.id() + QStringLiteral(" to ")
                                              + config.kindName + QLatin1Char(' ') + selection);
    // The result separates two failures: false is logged and shown here with the plain addFailed
    // text, while an exception goes up to the dialog flow, which adds the error's own text.
    const bool added = co_await config.add(selection);
    if (!added) {
        mediaContextMenuLibraryActionsLog().error(QStringLiteral("Failed to add item(s) to ") + config.kindName
                                                  + QLatin1Char(' ') + selection
                                                  + QStringLiteral(" - API returned false"));
        if (flow.shown())
            env->showSnackBar(config.addFailed, SnackBarType::error);
        co_return;
    }
    mediaContextMenuLibraryActionsLog().debug(QStringLiteral("Successfully added item(s) to ") + config.kindName
                                              + QLatin1Char(' ') + selection);
    if (flow.shown())
        env->showSnackBar(config.added, SnackBarType::success);
    publishContainerChange(flow, config);
    // Here the selection is the container id itself, so collections and playlists are both checked
    // for a sync rule.
    triggerEagerSyncIfRuleExists(env, serverId, selection);
}

// The library the item's collection picker lists: the item's own, else the
// one of its full metadata, else its show's. Lookups that fail are logged
// and passed over.
QCoro::Task<std::optional<QString>> resolveLibraryId(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    // An absent id and an empty one count the same in each step. Example: the item has "", its
    // full metadata has none and its show has "5": both lookups run and the result is "5". Had the
    // full metadata held "5", the second lookup would be skipped.
    std::optional<QString> libraryId = item.libraryId();
    mediaContextMenuLibraryActionsLog().debug(QStringLiteral("Resolving libraryId for ")
                                              + item.title().value_or(QString()) + QStringLiteral(" (initial: ")
                                              + libraryId.value_or(QStringLiteral("null")) + QStringLiteral(")"));
    if (!libraryId || libraryId->isEmpty()) {
        try {
            const std::optional<MediaItem> full = co_await client->fetchItem(item.id());
            // Overwrites the earlier value even when the item was not found, so the test for the
            // next lookup sees only this result. When fetchItem throws, the earlier absent or
            // empty value stays, and the next lookup runs just the same.
            libraryId = full ? full->libraryId() : std::nullopt;
            mediaContextMenuLibraryActionsLog().debug(QStringLiteral("  - libraryId from full metadata: ")
                                                      + libraryId.value_or(QStringLiteral("null")));
        } catch (...) {
            mediaContextMenuLibraryActionsLog().warning(QStringLiteral("Failed to get full metadata for libraryId: ")
                                                        + displaySafeErrorText(std::current_exception()));
        }
    }
    // Only items with a grandparent reach this lookup; for others the search ends with what the
    // full metadata gave.
    if ((!libraryId || libraryId->isEmpty()) && item.grandparentId()) {
        try {
            const std::optional<MediaItem> show = co_await client->fetchItem(*item.grandparentId());
            libraryId = show ? show->libraryId() : std::nullopt;
            mediaContextMenuLibraryActionsLog().debug(QStringLiteral("  - libraryId from grandparent: ")
                                                      + libraryId.value_or(QStringLiteral("null")));
        } catch (...) {
            mediaContextMenuLibraryActionsLog().warning(QStringLiteral("Failed to get parent metadata for libraryId: ")
                                                        + displaySafeErrorText(std::current_exception()));
        }
    }
    // Turns an empty id into no id, so the caller needs to test only whether the optional holds a
    // value.
    if (libraryId && libraryId->isEmpty())
        libraryId.reset();
    co_return libraryId;
}

QCoro::Task<void> showAddToCollectionDialog(AddFlowContext flow)
{
    // The flow is a value in this coroutine's frame, and env is a further shared copy, so nothing
    // here depends on the menu state. The catch block below can still use both after a failure at
    // any await.
    const std::shared_ptr<MediaContextMenuEnvironment> env = flow.env;
    const i18n::Translations &texts = env->texts();
    try {
        // May take up to two server requests, which is why the menu is tested again before the
        // picker opens.
        const std::optional<QString> libraryId = co_await resolveLibraryId(flow.client, flow.item);
        if (!libraryId) {
            if (flow.shown())
                env->showSnackBar(texts.messages()->unableToDetermineLibrarySection(), SnackBarType::error);
            co_return;
        }
        if (!flow.shown())
            co_return;
        // Limited to the resolved library; the same id goes to collectionConfig below, so a newly
        // created collection lands in the library whose collections were listed.
        PickerDialogConfig picker = collectionSelectionDialog(texts, flow.client, *libraryId);
        const std::optional<QString> selection = co_await env->showPickerDialog(std::move(picker));
        // An empty optional means no choice was made, which is also what the environment's default
        // picker returns. The flow then ends without a message.
        if (!selection || !flow.shown())
            co_return;
        co_await addItemToContainer(flow, collectionConfig(flow, *libraryId), *selection);
    } catch (...) {
        // The log receives errorText, while the snack bar gets displaySafeErrorText, so the two
        // may differ in detail. The error is kept in a variable because both need it.
        const std::exception_ptr error = std::current_exception();
        mediaContextMenuLibraryActionsLog().error(QStringLiteral("Error in add to collection flow"), errorText(error));
        if (flow.shown())
            env->showSnackBar(texts.collections()->errorAddingToCollection() + QStringLiteral(": ")
                                      + displaySafeErrorText(error),
                              SnackBarType::error);
    }
}

QCoro::Task<void> showAddToPlaylistDialog(AddFlowContext flow)
{
    const std::shared_ptr<MediaContextMenuEnvironment> env = flow.env;
    const i18n::Translations &texts = env->texts();
    try {
        // No library has to be resolved first, so the picker opens straight away; the rest runs
        // like the collection flow with the playlist's config.
        PickerDialogConfig picker = playlistSelectionDialog(texts, flow.client);
        const std::optional<QString> selection = co_await env->showPickerDialog(std::move(picker));
        if (!selection || !flow.shown())
            co_return;
        co_await addItemToContainer(flow, playlistConfig(flow), *selection);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        mediaContextMenuLibraryActionsLog().error(QStringLiteral("Error in add to playlist flow"), errorText(error));
        if (flow.shown())
            env->showSnackBar(texts.playlists()->errorLoading() + QStringLiteral(": ") + displaySafeErrorText(error),
                              SnackBarType::error);
    }
}

// Season, show and movie have titles of their own; any other kind takes the episode title.
// deleteConfirmLabel groups the kinds the same way, so a new kind has to be added to both to keep
// title and button in step.
QString deleteDialogTitle(const i18n::Translations &texts, MediaKind kind)
{
    auto *menu = texts.mediaMenu();
    switch (kind) {
    case MediaKind::season:
        return menu->deleteSeasonTitle();
    case MediaKind::show:
        return menu->deleteShowTitle();
    case MediaKind::movie:
        return menu->deleteMovieTitle();
    default:
        return menu->deleteEpisodeTitle();
    }
}

QString deleteConfirmLabel(const i18n::Translations &texts, MediaKind kind)
{
    auto *menu = texts.mediaMenu();
    switch (kind) {
    case MediaKind::season:
        return menu->deleteSeasonConfirm();
    case MediaKind::show:
        return menu->deleteShowConfirm();
    case MediaKind::movie:
        return menu->deleteMovieConfirm();
    default:
        return menu->deleteEpisodeConfirm();
    }
}

// What deleting the item would also remove, for the confirmation's warning box.
std::optional<QString> deleteWarning(const i18n::Translations &texts, const MediaItem &item, MediaKind kind,
                                     const std::optional<DeleteImpact> &impact)
{
    auto *menu = texts.mediaMenu();
    if (kind == MediaKind::show || kind == MediaKind::season) {
        // childCount stands in only for a season that has no leafCount. A season with no leafCount
        // and a childCount of 10 warns about 10 episodes; a show with no leafCount and a
        // childCount of 3 gets the general warning. A leafCount of 0 also leads to the general
        // warning, without looking at childCount.
        std::optional<int> episodes = item.leafCount();
        if (!episodes && kind == MediaKind::season)
            episodes = item.childCount();
        if (episodes && *episodes > 0)
            return menu->deleteEpisodeCountWarning({.n = *episodes});
        return menu->deleteMultipleWarning();
    }
    if (!impact)
        return std::nullopt;
    // Unverified means the affected files could not be established, so the text gives the reason
    // instead of a list. Exclusive needs no extra warning. Only broad goes on to the lines built
    // below.
    switch (impact->scope) {
    case DeleteImpactScope::unverified:
        return impact->unverifiedReason == DeleteImpactUnverifiedReason::noFileInfo
                ? menu->deleteScopeUnverifiedNoFileInfo()
                : menu->deleteScopeUnverifiedProbeFailed();
    case DeleteImpactScope::exclusive:
        return std::nullopt;
    case DeleteImpactScope::broad:
        break;
    }
    // Example: two files and one other item sharing them give three lines: the multi-part warning
    // with 2, the heading with 1 and one bullet. One file and no shared item give no lines, and
    // the empty list becomes no warning instead of an empty box.
    QStringList lines;
    if (impact->files.size() > 1)
        lines << menu->deleteMultiPartWarning({.n = impact->files.size()});
    if (!impact->sharedItems.isEmpty()) {
        lines << menu->deleteSharedFileHeading({.n = impact->sharedItems.size()});
        for (const MediaItem &shared : impact->sharedItems)
            lines << QStringLiteral("• ") + formatMediaTargetLabel(shared);
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

// The list flows' host over the menu's environment.
class MenuListActionHost final : public ListActionHost
{
public:
    // Holds a share of the environment but not of the menu state, so its methods stay usable when
    // the state goes while a list flow is suspended.
    explicit MenuListActionHost(std::shared_ptr<MediaContextMenuEnvironment> env) : m_env(std::move(env)) {}
    const i18n::Translations &texts() const override { return m_env->texts(); }
    QCoro::Task<bool> confirmDeletion(DeleteConfirmationRequest request) override
    {
        // Not a coroutine itself: it hands back the environment's task, and the request is moved
        // on instead of copied.
        return m_env->showDeleteConfirmation(std::move(request));
    }
    void showSuccessSnackBar(const QString &text) override { m_env->showSnackBar(text, SnackBarType::success); }
    void showErrorSnackBar(const QString &text) override { m_env->showSnackBar(text, SnackBarType::error); }

private:
    std::shared_ptr<MediaContextMenuEnvironment> m_env;
};

// Which files deleting `item` takes, resolved under the loading dialog, which
// `closeLoading` closes also when the element went meanwhile: nothing else would.
QCoro::Task<DeleteImpact> resolveDeleteImpactWhileLoading(std::function<void()> closeLoading,
                                                          std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    // Kept in an optional so that the result can be stored inside the try block, the dialog closed
    // after it, and the value returned last.
    std::optional<DeleteImpact> impact;
    try {
        impact = co_await resolveDeleteImpact(std::move(client), std::move(item));
    } catch (...) {
        // The callback may be empty, and calling an empty std::function throws, hence the test.
        // Each path closes the dialog once: here before the error goes on to the caller, or below
        // after success.
        if (closeLoading)
            closeLoading();
        throw;
    }
    if (closeLoading)
        closeLoading();
    co_return std::move(*impact);
}

// Deletes `item` on its server; once it is gone every list of it (and of the
// items sharing its files) learns it, even when the element went meanwhile.
// False when the server kept it.
QCoro::Task<bool> deleteMediaItemEverywhere(std::shared_ptr<MediaContextMenuEnvironment> env,
                                            std::shared_ptr<MediaServerClient> client, MediaItem item,
                                            std::optional<DeleteImpact> impact)
{
    // Nothing is published unless the server reports success; an exception from the call likewise
    // leaves before the notices.
    if (!co_await client->deleteMediaItem(item))
        co_return false;
    if (DeletionNotifier *notifier = env->deletionNotifier()) {
        // The item itself is announced first, then the items that lost the same file. With one
        // shared item in the impact, two notices go out; for a show or season the impact is empty
        // and only the item is announced.
        notifier->notifyDeletedItem(item);
        if (impact) {
            for (const MediaItem &shared : impact->sharedItems)
                notifier->notifyDeletedItem(shared);
        }
    }
    co_return true;
}

} // namespace

// ---- the environment's defaults

DeletionNotifier *MediaContextMenuEnvironment::deletionNotifier() const
{
    // Null is a valid answer: deleteMediaItemEverywhere tests for it and then deletes without
    // announcing anything.
    return nullptr;
}

LibraryRefreshNotifier *MediaContextMenuEnvironment::libraryRefreshNotifier() const
{
    // Null here means collection and playlist changes go unpublished; the callers in this code
    // test for it before use.
    return nullptr;
}

QCoro::Task<std::optional<QString>> MediaContextMenuEnvironment::showPickerDialog(PickerDialogConfig config)
{
    Q_UNUSED(config);
    // Callers read the empty optional as a cancelled picker, so an environment without its own
    // picker ends the add flows quietly.
    co_return std::nullopt;
}

QCoro::Task<void> MediaContextMenuEnvironment::deleteDownloadWithProgress(QString globalKey)
{
    // Plain deletion through the provider, with no progress display; an environment that has one
    // overrides this.
    if (DownloadProviderActions *provider = downloads())
        co_await provider->deleteDownload(std::move(globalKey));
}

QCoro::Task<std::optional<QString>>
MediaContextMenuEnvironment::showDownloadOptionsAndQueue(std::shared_ptr<MediaServerClient> client, MediaItem item)
{
    Q_UNUSED(client);
    Q_UNUSED(item);
    // No message to show: handleDownload then finishes without a snack bar.
    co_return std::nullopt;
}

QCoro::Task<void> MediaContextMenuEnvironment::downloadCollection(std::shared_ptr<MediaServerClient> client,
                                                                  MediaItem collection)
{
    Q_UNUSED(client);
    Q_UNUSED(collection);
    co_return;
}

QCoro::Task<void> MediaContextMenuEnvironment::downloadPlaylist(std::shared_ptr<MediaServerClient> client,
                                                                MediaPlaylist playlist)
{
    Q_UNUSED(client);
    Q_UNUSED(playlist);
    co_return;
}

QCoro::Task<void> MediaContextMenuEnvironment::manageSyncRule(QString ruleKey, QString displayTitle)
{
    Q_UNUSED(ruleKey);
    Q_UNUSED(displayTitle);
    co_return;
}

QCoro::Task<void> MediaContextMenuEnvironment::removeSyncRule(QString ruleKey, QString displayTitle)
{
    Q_UNUSED(ruleKey);
    Q_UNUSED(displayTitle);
    co_return;
}

QCoro::Task<void> MediaContextMenuEnvironment::executeSyncRule(QString ruleKey)
{
    Q_UNUSED(ruleKey);
    // With this default a matching sync rule is still found and started after an add, but the run
    // has no effect.
    co_return;
}

// ---- the actions

QCoro::Task<void> MediaContextMenuState::showAddToSubmenu()
{
    // The environment, the token and the item are copied before the first suspension. After it,
    // the state may be destroyed, so members are off limits until the token says it is alive.
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    const i18n::Translations &texts = env->texts();
    OptionPickerRequest request{
            .title = texts.common()->addTo(),
            .options = {DialogOption{.icon = int(icons::playlist.codePoint),
                                     .label = texts.playlists()->playlist(),
                                     .value = QStringLiteral("playlist")},
                        DialogOption{.icon = int(icons::collection.codePoint),
                                     .label = texts.collections()->collection(),
                                     .value = QStringLiteral("collection")}},
            .onBeforeClose = {},
            .toggle = std::nullopt,
    };
    const QVariant choice = co_await env->showOptionPicker(std::move(request));
    // Must come before getMediaClientForItem() below, which is a call on this object.
    if (!life.alive() || !env->isMounted())
        co_return;
    // A dismissed picker may give a value that is not a string. It becomes an empty string,
    // matches neither option and ends the method before a client is looked up.
    const QString chosen = choice.typeId() == QMetaType::QString ? choice.toString() : QString();
    if (chosen != u"playlist" && chosen != u"collection")
        co_return;
    // No client: the menu's catch-all reports it.
    AddFlowContext flow{.env = env, .life = life, .client = getMediaClientForItem(), .item = *item};
    // Nothing of this object is used after either await, so the flow may outlast the menu state;
    // it carries all it needs by value.
    if (chosen == u"playlist")
        co_await showAddToPlaylistDialog(std::move(flow));
    else
        co_await showAddToCollectionDialog(std::move(flow));
}

QCoro::Task<void> MediaContextMenuState::handleRemoveFromCollection()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
    // Copied from the configuration before the dialog opens, so the removal uses the id that was
    // current when the entry was chosen.
    const std::optional<QString> collectionId = m_config.collectionId;
    if (!collectionId) {
        mediaContextMenuLibraryActionsLog().error(
                QStringLiteral("Cannot remove from collection: collectionId is null"));
        co_return;
    }
    const i18n::Translations &texts = env->texts();
    auto *collections = texts.collections();
    const DeleteConfirmationRequest request{
            .title = collections->removeFromCollection(),
            .message = collections->removeFromCollectionConfirm({.title = itemDisplayTitle()}),
            .confirmText = std::nullopt,
            .warning = std::nullopt};
    // The message with the item's title was built beforehand, while the state was certain to
    // exist.
    const bool confirmed = co_await env->showDeleteConfirmation(request);
    if (!confirmed || !life.alive() || !env->isMounted())
        co_return;
    mediaContextMenuLibraryActionsLog().debug(QStringLiteral("Removing item ") + item->id()
                                              + QStringLiteral(" from collection ") + *collectionId);
    try {
        const bool removed = co_await client->lists().removeFromCollection(*collectionId, *item);
        // Evaluated once after the server call; no suspension follows in this block, so both the
        // snack bar and the list refresh can rely on it.
        const bool shown = life.alive() && env->isMounted();
        if (!removed) {
            if (shown)
                env->showSnackBar(collections->removeFromCollectionFailed(), SnackBarType::error);
            co_return;
        }
        if (shown)
            env->showSnackBar(collections->removedFromCollection(), SnackBarType::success);
        // Runs for a closed menu too, because the collection has already changed on the server.
        // The list refresh after it is a call on this object and therefore depends on shown.
        if (LibraryRefreshNotifier *notifier = env->libraryRefreshNotifier())
            notifier->notifyCollectionsChanged();
        if (shown)
            notifyListRefresh();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        mediaContextMenuLibraryActionsLog().error(QStringLiteral("Failed to remove from collection"), errorText(error));
        // Tests afresh, since the shown value of the try block is out of scope here and the
        // exception may have arrived after a long wait.
        if (life.alive() && env->isMounted())
            env->showSnackBar(collections->removeFromCollectionError({.error = displaySafeErrorText(error)}),
                              SnackBarType::error);
    }
}

QCoro::Task<void> MediaContextMenuState::handleDownload()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    const i18n::Translations &texts = env->texts();
    try {
        // Inside the try block, so that a failure to find a client is also reported as a download
        // error.
        std::shared_ptr<MediaServerClient> client = env->servers().getMediaClientWithFallback(item->serverId());
        // Returns the text to show once something is queued; an empty optional means there is
        // nothing to tell the user.
        const std::optional<QString> message = co_await env->showDownloadOptionsAndQueue(client, *item);
        if (message && life.alive() && env->isMounted())
            env->showSnackBar(*message, SnackBarType::success);
    } catch (const CellularDownloadBlockedException &) {
        if (life.alive() && env->isMounted())
            env->showSnackBar(texts.settings()->cellularDownloadBlocked(), SnackBarType::error);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        mediaContextMenuLibraryActionsLog().error(QStringLiteral("Failed to queue download"), errorText(error));
        if (life.alive() && env->isMounted())
            env->showSnackBar(texts.messages()->errorLoading({.error = displaySafeErrorText(error)}),
                              SnackBarType::error);
    }
}

QCoro::Task<void> MediaContextMenuState::handleDownloadList(bool isPlaylist)
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    // Looked up before the branches, so a failure to get a client ends both kinds before anything
    // is downloaded.
    std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
    // The flag decides which accessor is asked, playlist() or mediaItem(). If the chosen one
    // yields nothing, the method ends silently.
    if (isPlaylist) {
        if (const std::optional<MediaPlaylist> list = playlist())
            co_await m_life.guard(env->downloadPlaylist(client, *list));
        co_return;
    }
    if (const std::optional<MediaItem> collection = mediaItem())
        co_await env->downloadCollection(client, *collection);
}

QCoro::Task<void> MediaContextMenuState::handleDeleteDownload()
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    // Taken while the item is at hand, since downloads are deleted by this key and no server
    // client is involved.
    const QString globalKey = item->globalKey();
    const i18n::Translations &texts = env->texts();
    auto *downloads = texts.downloads();
    const DeleteConfirmationRequest request{.title = downloads->deleteDownload(),
                                            .message = downloads->deleteConfirm({.title = itemDisplayTitle()}),
                                            .confirmText = std::nullopt,
                                            .warning = std::nullopt};
    const bool confirmed = co_await env->showDeleteConfirmation(request);
    if (!confirmed || !life.alive() || !env->isMounted())
        co_return;
    try {
        co_await env->deleteDownloadWithProgress(globalKey);
        // One test covers both steps below: the snack bar needs the mounted element, and
        // notifyRefresh is a call on this object.
        if (!life.alive() || !env->isMounted())
            co_return;
        env->showSnackBar(downloads->downloadDeleted(), SnackBarType::success);
        notifyRefresh(*item);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        mediaContextMenuLibraryActionsLog().error(QStringLiteral("Failed to delete download"), errorText(error));
        if (life.alive() && env->isMounted())
            env->showSnackBar(texts.messages()->errorLoading({.error = displaySafeErrorText(error)}),
                              SnackBarType::error);
    }
}

QCoro::Task<void> MediaContextMenuState::handleManageSyncRule()
{
    // The local copy keeps the environment alive while its own coroutine is suspended, even if
    // this state is destroyed. The rule key and the title are computed before the call, and no
    // member is used afterwards.
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    co_await env->manageSyncRule(itemSyncRuleKey(), itemDisplayTitle());
}

QCoro::Task<void> MediaContextMenuState::handleRemoveSyncRule()
{
    // Same order as in handleManageSyncRule: arguments first, then the await, and nothing of the
    // state after it.
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    co_await env->removeSyncRule(itemSyncRuleKey(), itemDisplayTitle());
}

QCoro::Task<void> MediaContextMenuState::handleDelete(bool isPlaylist)
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
    const i18n::Translations &texts = env->texts();
    // Captures the environment and the token by value, not this, so it can be called after the
    // state has gone. It also serves as the isMounted callback of the playlist flow.
    const auto shown = [env, life] { return life.alive() && env->isMounted(); };

    if (isPlaylist) {
        const std::optional<MediaPlaylist> list = playlist();
        if (!list)
            co_return;
        // Lives in this coroutine's frame, which lasts until the awaited flow has finished, so the
        // flow can use the host throughout.
        MenuListActionHost host(env);
        // A QPointer becomes null when the object is destroyed. The callback may run after a long
        // wait, and a captured raw this could then dangle.
        QPointer<MediaContextMenuState> self(this);
        const std::function<void()> onDeleted = [self] {
            if (self)
                self->notifyListRefresh();
        };
        const std::function<bool()> isMounted = shown;
        const QString title = texts.playlists()->delete_();
        // The shared list flow asks for confirmation and reports the outcome through the host, so
        // this branch has no dialog or snack bar of its own.
        co_await deletePlaylistWithConfirm(host, isMounted, client, title, onDeleted, *list);
        co_return;
    }

    const std::optional<MediaItem> collection = mediaItem();
    if (!collection)
        co_return;
    auto *collections = texts.collections();
    const DeleteConfirmationRequest request{.title = collections->deleteCollection(),
                                            .message = collections->deleteConfirm({.title = itemDisplayTitle()}),
                                            .confirmText = std::nullopt,
                                            .warning = std::nullopt};
    const bool confirmed = co_await env->showDeleteConfirmation(request);
    if (!confirmed || !shown())
        co_return;
    try {
        const bool deleted = co_await client->lists().deleteCollection(*collection);
        // Both outcomes below touch the element or this object, so a closed menu ends the method
        // here.
        if (!shown())
            co_return;
        if (deleted) {
            env->showSnackBar(collections->deleted(), SnackBarType::success);
            notifyListRefresh();
        } else {
            env->showSnackBar(collections->deleteFailed(), SnackBarType::error);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        mediaContextMenuLibraryActionsLog().error(QStringLiteral("Failed to delete collection"), errorText(error));
        if (shown())
            env->showSnackBar(collections->deleteFailedWithError({.error = displaySafeErrorText(error)}),
                              SnackBarType::error);
    }
}

QCoro::Task<void> MediaContextMenuState::handleDeleteMediaItem(MediaKind kind)
{
    std::shared_ptr<MediaContextMenuEnvironment> env = m_env;
    const LifeGuard::Token life = m_life.token();
    const std::optional<MediaItem> item = mediaItem();
    if (!item)
        co_return;
    std::shared_ptr<MediaServerClient> client = getMediaClientForItem();
    const i18n::Translations &texts = env->texts();
    const auto shown = [env, life] { return life.alive() && env->isMounted(); };

    // Movies and episodes: which files go, under the loading dialog.
    std::optional<DeleteImpact> impact;
    // The other kinds skip this step: impact stays empty, and their warning comes from the episode
    // counts of the item instead.
    if (kind == MediaKind::movie || kind == MediaKind::episode) {
        // The loading dialog opens while the arguments are evaluated, and the returned callback is
        // what closes it. This await stands outside the try block below, so a failure passes to
        // whoever awaits this method, after the dialog has been closed.
        impact = co_await resolveDeleteImpactWhileLoading(env->showLoadingDialog(), client, *item);
        if (!shown())
            co_return;
    }

    auto *menu = texts.mediaMenu();
    // False when no impact was resolved. For a movie whose files could not be checked, the button
    // reads deleteAnyway and the warning gives the reason; with a known impact it carries the
    // usual label for the kind.
    const bool unverified = impact && impact->scope == DeleteImpactScope::unverified;
    const DeleteConfirmationRequest request{
            .title = deleteDialogTitle(texts, kind),
            .message = menu->confirmDeleteTarget({.title = formatMediaTargetLabel(*item)}),
            .confirmText = unverified ? menu->deleteAnyway() : deleteConfirmLabel(texts, kind),
            .warning = deleteWarning(texts, *item, kind, impact)};
    const bool confirmed = co_await env->showDeleteConfirmation(request);
    if (!confirmed || !shown())
        co_return;

    try {
        // The impact shown in the confirmation is passed on, so the items named there as sharing
        // the file are the ones announced as deleted. The announcements are made inside this call,
        // before the test below can end the method.
        const bool deleted = co_await deleteMediaItemEverywhere(env, client, *item, impact);
        if (!shown())
            co_return;
        if (!deleted) {
            env->showSnackBar(menu->mediaFailedToDelete(), SnackBarType::error);
            co_return;
        }
        env->showSnackBar(menu->mediaDeletedSuccessfully(), SnackBarType::success);
        // Comes after the shown() test, since it is a call on this object; the notices to other
        // lists have gone out by now.
        notifyListRefresh();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        mediaContextMenuLibraryActionsLog().error(menu->mediaFailedToDelete(), errorText(error));
        if (shown())
            env->showSnackBar(menu->mediaFailedToDelete(), SnackBarType::error);
    }
}

} // namespace zorvan
