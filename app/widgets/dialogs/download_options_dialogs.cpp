/*
 * Runs the user-facing flows that end in a queued download, a stored sync rule or a deleted
 * playlist, as coroutines that wait on one dialog after another. The flows talk to a host
 * interface for dialogs, snack bars and settings, and `QuickDownloadDialogHost` is the
 * implementation that opens real dialogs over a QML item. A dismissed dialog or a host that is no
 * longer mounted ends a flow early, so the mounted check is repeated after waits. Answers travel
 * as enum values inside a QVariant and are cast back once they are known to be present. The
 * outcome of queuing is a `DownloadResult`, which picks its own snack bar text.
 */
#include "app/widgets/dialogs/download_options_dialogs.h"

#include "app/downloads/services/sync_rules_log.h"
#include "app/i18n/translations.h"
#include "app/media/media_log.h"
#include "app/media/media_server_client.h"
#include "app/services/playback/media_list_playback_launcher.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/dialogs/sync_rule_dialogs.h"

namespace zorvan {

// Everything but `host` is taken by value and so lives in the coroutine frame across the waits;
// `host` is a reference and must outlive the task. `isMounted` has to hold a callable, since it is
// called without a test, while `client` and `onDeleted` may be empty.
QCoro::Task<void> deletePlaylistWithConfirm(ListActionHost &host, std::function<bool()> isMounted,
                                            std::shared_ptr<MediaServerClient> client, QString title,
                                            std::function<void()> onDeleted, MediaPlaylist playlist)
{
    auto *playlists = host.texts().playlists();
    const DeleteConfirmationRequest request{.title = title,
                                            .message = playlists->deleteMessage({.name = playlist.name})};
    const bool confirmed = co_await host.confirmDeletion(request);
    // `isMounted` is asked only after a yes; a refusal returns without a message.
    if (!confirmed || !isMounted())
        co_return;
    // Stays false with a null client, with a server that answers false and after an exception, so
    // all three end in the same error snack bar below.
    bool deleted = false;
    try {
        if (client)
            deleted = co_await client->lists().deletePlaylist(playlist);
    } catch (...) {
        appLogger(lcMedia()).error(QStringLiteral("Failed to delete playlist"), errorText(std::current_exception()));
        deleted = false;
    }
    // Deleting took another wait, so the earlier check no longer counts. When the view is gone,
    // neither a snack bar nor `onDeleted` runs, even if the playlist was deleted.
    if (!isMounted())
        co_return;
    if (deleted) {
        host.showSuccessSnackBar(host.texts().playlists()->deleted());
        if (onDeleted)
            onDeleted();
    } else {
        host.showErrorSnackBar(host.texts().playlists()->errorDeleting());
    }
}

// The order of the tests matters. An updated rule wins over everything, for lists too, and a new
// list rule must be tested before the general new-rule case, whose text carries a count. With no
// rule involved, 1 gives the single-item text, while 12 gives the track text for music and the
// episode text otherwise.
QString DownloadResult::toSnackBarMessage(const i18n::Translations &texts) const
{
    const auto *t = texts.downloads();
    if (syncRuleUpdated)
        return t->syncRuleUpdated();
    if (syncRuleCreated && isList)
        return t->syncRuleListCreated();
    if (syncRuleCreated)
        return t->syncRuleCreated({.count = QString::number(queuedCount)});
    if (queuedCount <= 1)
        return t->downloadQueued();
    if (isMusic)
        return t->tracksQueued({.count = queuedCount});
    return t->episodesQueued({.count = queuedCount});
}

// Three outcomes: no value when the dialog was left without an answer, otherwise true or false as
// the dialog closed with it. Callers must keep "no value" apart from false, which is a real
// answer.
QCoro::Task<std::optional<bool>> showListSyncRuleRemovalDialog(QQuickItem *context, const i18n::Translations &texts,
                                                               QString title)
{
    const auto *t = texts.downloads();
    const QVariantMap properties{{QStringLiteral("title"), t->removeSyncRule()},
                                 {QStringLiteral("message"), t->removeListSyncRuleConfirm({.title = title})},
                                 {QStringLiteral("switchLabel"), t->deleteSyncRuleDownloads()},
                                 {QStringLiteral("switchDescription"), t->deleteSyncRuleDownloadsDescription()},
                                 {QStringLiteral("confirmText"), t->removeSyncRule()},
                                 {QStringLiteral("cancelText"), texts.common()->cancel()}};
    const QVariant answer = co_await showScopedDialog(
            context, widgetsFile(QStringLiteral("dialogs/ListSyncRuleRemovalDialog.qml")), properties);
    // A dismissal yields a null QVariant, whose `toBool` would read as false and pass for an
    // answer; testing the type first keeps the two apart.
    if (answer.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return answer.toBool();
}

QuickDownloadDialogHost::QuickDownloadDialogHost(QQuickItem *context, const i18n::Translations &texts,
                                                 QuickDownloadDialogServices services)
    : m_context(context), m_texts(texts), m_services(std::move(services))
{}

bool QuickDownloadDialogHost::isMounted() const
{
    // The context item must still exist, and the `mounted` service, when there is one, must agree.
    // Without that service the item alone decides.
    return m_context && (!m_services.mounted || m_services.mounted());
}

void QuickDownloadDialogHost::showSuccessSnackBar(const QString &text)
{
    if (m_services.showSuccess)
        m_services.showSuccess(text);
}

void QuickDownloadDialogHost::showErrorSnackBar(const QString &text)
{
    if (m_services.showError)
        m_services.showError(text);
}

// Like the other dialog wrappers of this class, it gives the same answer as a dismissal when the
// context item is gone, here false, so callers need no separate case for a vanished view.
QCoro::Task<bool> QuickDownloadDialogHost::confirmDeletion(DeleteConfirmationRequest request)
{
    const QPointer<QQuickItem> context = m_context;
    if (!context)
        co_return false;
    const bool confirmed = co_await showDeleteConfirmation(context, m_texts, std::move(request));
    co_return confirmed;
}

// An invalid QVariant stands for a missing context; callers already treat it as a dismissal.
QCoro::Task<QVariant> QuickDownloadDialogHost::showOptionPicker(OptionPickerRequest request)
{
    const QPointer<QQuickItem> context = m_context;
    if (!context)
        co_return QVariant();
    QVariant chosen = co_await showOptionPickerDialog(context, std::move(request));
    co_return chosen;
}

QCoro::Task<std::optional<QString>> QuickDownloadDialogHost::showTextInput(TextInputDialogRequest request)
{
    const QPointer<QQuickItem> context = m_context;
    if (!context)
        co_return std::nullopt;
    std::optional<QString> text = co_await showTextInputDialog(context, m_texts, std::move(request));
    co_return text;
}

QCoro::Task<bool> QuickDownloadDialogHost::showConfirm(ConfirmDialogRequest request)
{
    const QPointer<QQuickItem> context = m_context;
    if (!context)
        co_return false;
    const bool confirmed = co_await showConfirmDialog(context, m_texts, std::move(request));
    co_return confirmed;
}

// Passes the three-way answer through unchanged; a missing context counts as no answer, not as
// false.
QCoro::Task<std::optional<bool>> QuickDownloadDialogHost::showListSyncRuleRemoval(QString title)
{
    const QPointer<QQuickItem> context = m_context;
    if (!context)
        co_return std::nullopt;
    const std::optional<bool> answer = co_await showListSyncRuleRemovalDialog(context, m_texts, std::move(title));
    co_return answer;
}

QCoro::Task<std::optional<DownloadVersionConfig>>
QuickDownloadDialogHost::resolveDownloadVersion(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    // Without a resolver the default configuration is returned as a present value, so the download
    // goes on. Only a resolver that answers with no value stops the flow.
    if (!m_services.resolveVersion)
        co_return DownloadVersionConfig{};
    std::optional<DownloadVersionConfig> version =
            co_await m_services.resolveVersion(std::move(item), std::move(client));
    co_return version;
}

// No value means either no reader service or nothing stored; the download flow then starts from
// true.
std::optional<bool> QuickDownloadDialogHost::includeSpecialsSetting() const
{
    return m_services.readIncludeSpecials ? m_services.readIncludeSpecials() : std::nullopt;
}

void QuickDownloadDialogHost::setIncludeSpecialsSetting(bool value)
{
    if (m_services.writeIncludeSpecials)
        m_services.writeIncludeSpecials(value);
}

QCoro::Task<bool> confirmBackgroundDownloadRestrictions()
{
    co_return true;
}

namespace {

bool isMusicDownload(const MediaItem &item)
{
    return item.kind() == MediaKind::artist || item.kind() == MediaKind::album || item.kind() == MediaKind::track;
}

QString downloadKindName(MediaKind kind)
{
    // The length is passed along with the pointer, so the name does not have to end in a null
    // character.
    return QString::fromLatin1(enumNameView(kind).data(), qsizetype(enumNameView(kind).size()));
}

// What the episode picker settled on. The default is every episode without a cap; a cap is only
// ever set together with the unwatched filter.
struct DownloadEpisodeChoice
{
    DownloadFilter filter = DownloadFilter::all;
    std::optional<int> cap;
};

} // namespace

// Asks whether to download once or keep the item synced. No value means the dialog was dismissed
// or the host went away while it was open.
QCoro::Task<std::optional<SyncChoice>> showSyncChoiceDialog(DownloadDialogHost &host)
{
    const auto *t = host.texts().downloads();
    OptionPickerRequest request{
            .title = t->downloadNow(),
            .options = {{download_icons::allEpisodes, t->downloadOnce(), QVariant(int(SyncChoice::downloadOnce))},
                        {download_icons::keepSynced, t->keepSynced(), QVariant(int(SyncChoice::keepSynced))}}};
    const QVariant chosen = co_await host.showOptionPicker(std::move(request));
    // Must come before the cast: `toInt` on a null answer gives 0, which would be taken for a
    // choice nobody made.
    if (!chosen.isValid() || chosen.isNull() || !host.isMounted())
        co_return std::nullopt;
    co_return SyncChoice(chosen.toInt());
}

// Shows and seasons go through the episode picker first; other items go straight to version
// resolution. No value means nothing was queued here: a question was dismissed, the host was
// unmounted, or the user chose to delete. Exceptions from creating the rule or from queuing are
// not caught and reach the caller.
QCoro::Task<std::optional<DownloadResult>> showDownloadOptionsAndQueue(DownloadDialogHost &host,
                                                                       std::shared_ptr<MediaServerClient> client,
                                                                       DownloadRequests &downloads, MediaItem item,
                                                                       std::function<QCoro::Task<void>()> onDelete)
{
    const bool allowed = co_await confirmBackgroundDownloadRestrictions();
    if (!allowed || !host.isMounted())
        co_return std::nullopt;
    const auto *t = host.texts().downloads();
    // Kept as an optional because the write-back near the end depends on whether a value was
    // stored, not just on what it was.
    const std::optional<bool> storedSpecials = host.includeSpecialsSetting();
    // Shared with the switch's callback, which may outlive this frame's wait.
    auto includeSpecials = std::make_shared<bool>(storedSpecials.value_or(true));
    const bool isShow = item.isShow();
    DownloadEpisodeChoice choice;
    bool keepSynced = false;

    if (item.isShow() || item.isSeason()) {
        OptionPickerRequest request{
                .title = t->downloadNow(),
                .options = {
                        {download_icons::allEpisodes, t->allEpisodes(), QVariant(int(DownloadChoice::all))},
                        {download_icons::unwatchedOnly, t->unwatchedOnly(), QVariant(int(DownloadChoice::unwatched))},
                        {download_icons::next5, t->nextNUnwatched({.count = 5}), QVariant(int(DownloadChoice::next5))},
                        {download_icons::next10, t->nextNUnwatched({.count = 10}),
                         QVariant(int(DownloadChoice::next10))},
                        {download_icons::customAmount, t->customAmount(), QVariant(int(DownloadChoice::custom))}}};
        // The delete row exists only when the caller can delete, so its case in the switch below
        // is normally reached with `onDelete` set.
        if (onDelete)
            request.options.append(
                    {download_icons::deleteDownload, t->deleteDownload(), QVariant(int(DownloadChoice::delete_))});
        // Seasons get no switch and use the stored setting, or true without one. For a show the
        // callback updates the shared flag on each flip, so it holds the final position by the
        // time the picker answers.
        if (isShow)
            request.toggle = DialogToggle{.icon = download_icons::includeSpecials,
                                          .label = t->includeSpecials(),
                                          .onChanged = [includeSpecials](bool on) { *includeSpecials = on; },
                                          .initialValue = *includeSpecials};
        const QVariant picked = co_await host.showOptionPicker(std::move(request));
        if (!picked.isValid() || picked.isNull() || !host.isMounted())
            co_return std::nullopt;
        // For example, `next5` becomes the unwatched filter with a cap of 5, while `unwatched`
        // sets the same filter and leaves the cap empty.
        switch (DownloadChoice(picked.toInt())) {
        case DownloadChoice::all:
            break;
        case DownloadChoice::unwatched:
            choice.filter = DownloadFilter::unwatched;
            break;
        case DownloadChoice::next5:
            choice = {DownloadFilter::unwatched, 5};
            break;
        case DownloadChoice::next10:
            choice = {DownloadFilter::unwatched, 10};
            break;
        case DownloadChoice::custom: {
            const std::optional<int> count = co_await showEpisodeCountDialog(host);
            // Dismissing the count dialog abandons the whole download; it does not return to the
            // picker.
            if (!count || !host.isMounted())
                co_return std::nullopt;
            choice = {DownloadFilter::unwatched, *count};
            break;
        }
        // Deleting ends the flow with no result, so the caller has no queued count to report.
        case DownloadChoice::delete_:
            if (onDelete)
                co_await onDelete();
            co_return std::nullopt;
        }
        // Only a show narrowed to unwatched episodes can be kept synced. Seasons, and shows
        // downloaded whole, skip the question and leave `keepSynced` false.
        if (isShow && choice.filter == DownloadFilter::unwatched) {
            const std::optional<SyncChoice> sync = co_await showSyncChoiceDialog(host);
            if (!sync || !host.isMounted())
                co_return std::nullopt;
            keepSynced = *sync == SyncChoice::keepSynced;
        }
    }

    // Resolved before any rule is written, because the rule stores the chosen `mediaIndex`, and
    // because backing out here then leaves no rule behind. `item` and `client` are copied, not
    // moved, as both are needed again below.
    const std::optional<DownloadVersionConfig> version = co_await host.resolveDownloadVersion(item, client);
    if (!version || !host.isMounted())
        co_return std::nullopt;

    bool existed = false;
    if (keepSynced) {
        // The item's own server id comes first; the client is asked only when the item has none,
        // and a null client is not dereferenced.
        const QString serverId = item.serverId().value_or(client ? client->serverId().toString() : QString());
        DownloadSyncRules &rules = downloads.syncRules();
        // Read before `createSyncRule`, since afterwards the key could be present either way and
        // the result could not tell a new rule from an updated one.
        existed = rules.hasSyncRule(rules.syncRuleKeyFor(serverId, item.id()));
        // A rule has no optional cap: no cap becomes an `episodeCount` of 0, while `next10` gives
        // 10.
        const SyncRuleCreation creation{.serverId = serverId,
                                        .ratingKey = item.id(),
                                        .targetType = downloadKindName(item.kind()),
                                        .episodeCount = choice.cap.value_or(0),
                                        .mediaIndex = version->mediaIndex,
                                        .item = item,
                                        .includeSpecials = *includeSpecials};
        co_await rules.createSyncRule(creation);
    }
    // Written back only for a show, the one kind with a switch, and only when a value was stored
    // at the start. Otherwise the switch affects this download alone.
    if (isShow && storedSpecials)
        host.setIncludeSpecialsSetting(*includeSpecials);

    const DownloadQueueOptions options{.unwatchedOnly = choice.filter == DownloadFilter::unwatched,
                                       .maxCount = choice.cap,
                                       .includeSpecials = *includeSpecials};
    const int queued = co_await downloads.queueDownload(item, client, *version, options);
    // At most one of the two rule flags is set: with `keepSynced` they split on `existed`, without
    // it both are false.
    co_return DownloadResult{.queuedCount = queued,
                             .syncRuleCreated = keepSynced && !existed,
                             .syncRuleUpdated = keepSynced && existed,
                             .isList = false,
                             .isMusic = isMusicDownload(item)};
}

// The counterpart for playlists and other lists, whose items are already loaded. It asks for the
// filter, then for the sync choice, with either filter, and resolves no media version.
QCoro::Task<std::optional<DownloadResult>> showListDownloadOptionsAndQueue(DownloadDialogHost &host,
                                                                           std::shared_ptr<MediaServerClient> client,
                                                                           DownloadRequests &downloads,
                                                                           QList<MediaItem> items, MediaItem listItem,
                                                                           QString targetType)
{
    const bool allowed = co_await confirmBackgroundDownloadRestrictions();
    if (!allowed || !host.isMounted())
        co_return std::nullopt;
    const auto *t = host.texts().downloads();
    // The options carry `DownloadFilter` values, which is what lets the answer be cast straight
    // back to that enum below.
    OptionPickerRequest request{.title = t->downloadNow(),
                                .options = syncRuleFilterOptions(host.texts(), QVariant(int(DownloadFilter::all)),
                                                                 QVariant(int(DownloadFilter::unwatched)))};
    const QVariant picked = co_await host.showOptionPicker(std::move(request));
    if (!picked.isValid() || picked.isNull() || !host.isMounted())
        co_return std::nullopt;
    const DownloadFilter filter = DownloadFilter(picked.toInt());
    const std::optional<SyncChoice> sync = co_await showSyncChoiceDialog(host);
    if (!sync || !host.isMounted())
        co_return std::nullopt;

    const QString serverId = listItem.serverId().value_or(client ? client->serverId().toString() : QString());
    // Rules keep the filter as text, while queuing takes the enum, so both forms are used below
    // and must agree.
    const QString filterText =
            filter == DownloadFilter::unwatched ? QStringLiteral("unwatched") : QStringLiteral("all");
    bool created = false;
    bool updated = false;
    std::optional<db::SyncRuleItem> rule;
    if (*sync == SyncChoice::keepSynced) {
        DownloadSyncRules &rules = downloads.syncRules();
        const QString ruleKey = rules.syncRuleKeyFor(serverId, listItem.id());
        // An existing rule only gets its filter changed and is reported as updated; creation is
        // left to lists without a rule.
        if (rules.hasSyncRule(ruleKey)) {
            co_await rules.updateSyncRuleFilter(ruleKey, filterText);
            updated = true;
        } else {
            const SyncRuleCreation creation{.serverId = serverId,
                                            .ratingKey = listItem.id(),
                                            .targetType = targetType,
                                            .episodeCount = 0,
                                            .mediaIndex = 0,
                                            .item = listItem,
                                            .downloadFilter = filterText};
            co_await rules.createSyncRule(creation);
            created = true;
        }
        // Read back after the change so that queuing sees the rule with its new filter. For a
        // one-time download it stays empty.
        rule = rules.syncRule(ruleKey);
    }
    const int queued = co_await downloads.queueListDownload(std::move(items), client, filter, rule);
    co_return DownloadResult{.queuedCount = queued,
                             .syncRuleCreated = created,
                             .syncRuleUpdated = updated,
                             .isList = true,
                             .isMusic = false};
}

// Loads the items, runs the list dialogs and reports the outcome. Failures from any of these steps
// end here as a snack bar, so nothing has to be caught by the caller for them.
QCoro::Task<void> fetchAndQueueListDownload(DownloadDialogHost &host, std::shared_ptr<MediaServerClient> client,
                                            DownloadRequests &downloads,
                                            std::function<QCoro::Task<QList<MediaItem>>()> loader, MediaItem listItem,
                                            QString targetType)
{
    try {
        QList<MediaItem> items = co_await loader();
        if (!host.isMounted())
            co_return;
        // `targetType` is copied while the items are moved, because the handler below still needs
        // it for its log line.
        const std::optional<DownloadResult> result = co_await showListDownloadOptionsAndQueue(
                host, client, downloads, std::move(items), std::move(listItem), targetType);
        // A dismissed dialog is not an error and gets no message.
        if (!result || !host.isMounted())
            co_return;
        host.showSuccessSnackBar(result->toSnackBarMessage(host.texts()));
    } catch (const CellularDownloadBlockedException &) {
        if (host.isMounted())
            host.showErrorSnackBar(host.texts().settings()->cellularDownloadBlocked());
    } catch (...) {
        // Held in a variable because it is used twice: the log gets `errorText`, the user gets the
        // display-safe text. Logging happens even when the host is gone; the snack bar does not.
        const std::exception_ptr failure = std::current_exception();
        appLogger(lcSyncRules())
                .error(QStringLiteral("Failed to queue %1 download").arg(targetType), errorText(failure));
        if (host.isMounted())
            host.showErrorSnackBar(host.texts().messages()->errorLoading({.error = displaySafeErrorText(failure)}));
    }
}

QCoro::Task<void> downloadPlaylist(DownloadDialogHost &host, std::shared_ptr<MediaServerClient> client,
                                   DownloadRequests &downloads, MediaPlaylist playlist)
{
    const QString serverId = playlist.serverId.value_or(client ? client->serverId().toString() : QString());
    // The list flow works on a `MediaItem`, so the playlist is wrapped in one. Its id and server
    // id are what the sync rule key is built from.
    const MediaItem listItem = MediaItem::create(playlist.backend, playlist.id, MediaKind::playlist,
                                                 {.title = playlist.name,
                                                  .thumbPath = playlist.thumb,
                                                  .serverId = serverId,
                                                  .serverName = playlist.serverName});
    const QString playlistId = playlist.id;
    // Captures the client and the id by value, so the loader holds its own copies and does not
    // refer to this frame's variables.
    auto loader = [client, playlistId]() { return fetchAllPlaylistItems(client, playlistId); };
    co_await fetchAndQueueListDownload(host, client, downloads, loader, listItem, QStringLiteral("playlist"));
}

} // namespace zorvan
